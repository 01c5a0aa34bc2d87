#pragma once
// File-system conveniences: directory creation along an absolute path,
// filtered directory listings and the image-file test.

#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <optional>

// Decides which entries a listing keeps.
class QLFileFilter {
public:
    virtual ~QLFileFilter() = default;
    virtual bool isOkFile(const QString &path, bool isDirectory) = 0;
};

class QLFileManager {
public:
    static QLFileManager &defaultManager();
    static QString pathSeparator() { return QStringLiteral("/"); }

    // Not owned; nullptr keeps every entry.
    void setFilter(QLFileFilter *filter) { m_filter = filter; }
    QLFileFilter *filter() const { return m_filter; }

    // Creates every missing directory along an absolute path ("~" is the
    // home folder), with the permissions when given. Existing directories,
    // and symbolic links in the way, are passed through; anything else in
    // the way, a relative path or a failing creation answers false.
    bool createDirectoriesAtPath(const QString &path,
                                 std::optional<QFileDevice::Permissions> permissions = std::nullopt);

    // Appends the names of the directory's entries (sorted by name) that
    // exist and that the filter, if any, accepts by full path.
    void getFiles(QStringList &out, const QString &directory) const;
    // The same list for a path that may start with "~".
    QStringList filesAtPath(const QString &directory) const;

    // Whether directory/name exists and is a directory.
    bool isDirectoryNamed(const QString &name, const QString &directory) const;
    // Whether the path's extension (in any case) is one the image decoders
    // read.
    static bool isFilterableToImage(const QString &path);

    // "~" and "~/..." made absolute with the home folder.
    static QString expandTilde(const QString &path);

private:
    QLFileManager() = default;
    QLFileFilter *m_filter = nullptr;
};
