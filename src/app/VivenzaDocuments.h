#pragma once
// The application's documents: the list of those open, opening them (the
// open dialog, files from the command line or dropped, the clipboard),
// saving them (in place or through the save dialog), reverting, showing
// their folder, and closing them all at the end.

#include "ExportType.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class CompactBitmap;
class ImageFile;
class QFileDialog;
class Vivenza;
struct ImageMetadata;

class VivenzaDocuments {
    // Its texts are the application's.
    Q_DECLARE_TR_FUNCTIONS(Vivenza)

public:
    explicit VivenzaDocuments(Vivenza &app);
    ~VivenzaDocuments();
    VivenzaDocuments(const VivenzaDocuments &) = delete;
    VivenzaDocuments &operator=(const VivenzaDocuments &) = delete;

    // The open documents, in the order they were opened.
    const QList<ImageFile *> &list() const { return m_documents; }
    // Deletes every open document (the application is ending).
    void deleteAll();

    // Vivenza's operations of the same names.
    void loadImage();
    bool applicationOpenFile(const QString &path);
    ImageFile *loadFile(const QString &path);
    ImageFile *newDocument();
    void openHandedOver(const QStringList &paths);

    static std::optional<ExportType> prudentExportTypeForFile(const ImageFile *document);
    static bool saveBitmap(const CompactBitmap &bitmap, const QString &path, ExportType type, QString *error,
                           const ImageMetadata *metadata, int quality);
    static int jpegQualityForSave(int setting, const ImageFile *document);
    bool autosaveImage(ImageFile *document);
    void saveImage();
    bool saveImageAs(ImageFile *document, int tag);
    void outFormatChanged(ExportType type);
    QString requiredExtension() const { return m_requiredExtension; }
    QFileDialog *savePanel();
    void revertImage();
    void showInFileManager();

    bool applicationShouldTerminate();
    void terminate();
    // Whether File > Quit is closing the documents (the last one closing
    // does not bring the tool panel back then).
    bool isTerminating() const { return m_terminating; }

private:
    // A new document joins the list, and its window comes up in front.
    void adopt(ImageFile *document);

    Vivenza &m_app;
    QList<ImageFile *> m_documents;
    std::unique_ptr<QFileDialog> m_savePanel;
    QString m_requiredExtension = QStringLiteral("tiff");
    bool m_terminating = false;
};
