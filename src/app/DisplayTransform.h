#pragma once
// The conversion of drawn pixels from a document's ICC profile to the
// display's, through Little CMS. Tools work on the file's own numbers; only
// what is painted goes through this, and only the part being painted.

#include <QByteArray>

#include <memory>

class CompactBitmap;

class DisplayTransform {
public:
    ~DisplayTransform();
    DisplayTransform(const DisplayTransform &) = delete;
    DisplayTransform &operator=(const DisplayTransform &) = delete;

    // The transform from the profile `source` (empty: sRGB) to `display`
    // (empty: sRGB), perceptual intent; null when there is nothing to do
    // (both sRGB, or the same bytes) or a profile is not a usable RGB one.
    static std::unique_ptr<DisplayTransform> make(const QByteArray &source, const QByteArray &display);

    // Converts every pixel of the bitmap in place.
    void apply(CompactBitmap &bitmap) const;

private:
    explicit DisplayTransform(void *transform) : m_transform(transform) {}
    void *m_transform;
};

// The bytes of the ICC file at `path`; empty for an empty path or a file
// that cannot be read.
QByteArray displayProfileBytes(const QString &path);
