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
class QLabel;
class QSpinBox;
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

    // The save dialog's JPEG quality (1 ... 100), shown for the types with
    // JPEG data; made with the dialog.
    QSpinBox *qualityField() const { return m_qualityField; }

private:
    // A new document joins the list, and its window comes up in front.
    void adopt(ImageFile *document);
    // Asks what a save as the type would lose (SaveQuestions): whether to
    // go on.
    bool mayGoOnSaving(ImageFile *document, ExportType type);
    // Writes the document as the type and says in its window at which
    // quality a JPEG type was written; a failure is shown in an alert.
    bool write(ImageFile *document, const QString &path, ExportType type, int quality);

    Vivenza &m_app;
    QList<ImageFile *> m_documents;
    std::unique_ptr<QFileDialog> m_savePanel;
    QSpinBox *m_qualityField = nullptr;
    QLabel *m_qualityLabel = nullptr;
    QString m_requiredExtension = QStringLiteral("tiff");
    bool m_terminating = false;
};
