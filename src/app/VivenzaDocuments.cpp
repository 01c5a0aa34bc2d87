// The application's documents: opening, saving, reverting and quitting.

#include "Vivenza.h"

#include "BitmapImageRep.h"
#include "BitmapWindow.h"
#include "CompactBitmap.h"
#include "EncoderCatalog.h"
#include "ExportType.h"
#include "FileWriting.h"
#include "ImageFile.h"
#include "ImageRep.h"
#include "JPEGQuality.h"
#include "OutputStream.h"
#include "Q3SWindow.h"
#include "RecentFiles.h"
#include "ToolInspector.h"
#include "FloatSwitchPanel.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

// How long, in milliseconds, a failure of the folder opener is taken as its
// answer to Show in File Manager.
constexpr int kOpenerAnswerTime = 10000;

// The open dialog's filter: every type the program reads.
QString readableTypesFilter()
{
    const QStringList types = imageFileTypes();
    QStringList patterns;
    for (const QString &type : types)
        patterns << QStringLiteral("*.") + type;
    // Upper-case names too: the dialog's patterns are case sensitive.
    for (const QString &type : types)
        patterns << QStringLiteral("*.") + type.toUpper();
    patterns.removeDuplicates();
    return Vivenza::tr("Images (%1)").arg(patterns.join(QLatin1Char(' ')));
}

// An extension, in any spelling, of a format the program writes: the save
// dialog's chosen format replaces it.
bool isExportExtension(const QString &suffix)
{
    return !suffix.isEmpty() && exportTypeForFileName(QStringLiteral("name.") + suffix).has_value();
}

} // namespace

// --- opening ----------------------------------------------------------------

void Vivenza::loadImage()
{
    QFileDialog dialog(nullptr, localizedString(QStringLiteral("OpenFile")), QDir::homePath());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters({readableTypesFilter(), tr("All files (*)")});
    if (!runPanel(dialog))
        return;
    for (const QString &path : dialog.selectedFiles())
        loadFile(path);
}

bool Vivenza::applicationOpenFile(const QString &file)
{
    // A relative name counts from where the program is now.
    const QString path = ImageFile::wholePath(file);
    // The program comes forward: its panel above other programs' windows,
    // and the front document (the panel takes the keyboard only when needed).
    if (m_inspector && m_inspector->panel())
        m_inspector->panel()->raise();
    if (BitmapWindow *front = documentWindow()) {
        front->raise();
        front->activateWindow();
    }
    QTimer::singleShot(1000, this, [this, path] { loadFile(path); });
    return true;
}

ImageFile *Vivenza::loadFile(const QString &path)
{
    // A new document would switch the tool to its picture in mid-work.
    if (isBusy()) {
        QTimer::singleShot(100, this, [this, path] { loadFile(path); });
        return nullptr;
    }
    QString error;
    ImageFile *document = ImageFile::initWithContentsOfFile(path, &error);
    if (!document) {
        alert(localizedString(QStringLiteral("CannotOpen")),
              localizedString(QStringLiteral("CannotOpenText")).arg(QFileInfo(path).fileName(), error));
        return nullptr;
    }
    adopt(document);
    RecentFiles::add(path);
    updateRecentMenu();
    return document;
}

ImageFile *Vivenza::newDocument()
{
    QString error;
    ImageFile *document = ImageFile::initWithContentsOfPasteboard(pasteboard()->mimeData(), &error);
    if (!document) {
        alert(localizedString(QStringLiteral("CannotOpen")), error);
        return nullptr;
    }
    adopt(document);
    return document;
}

// --- saving -----------------------------------------------------------------

std::optional<ExportType> Vivenza::prudentExportTypeForFile(const ImageFile *document)
{
    if (!document || !document->isRevertable())
        return std::nullopt;
    // A file is rewritten in place only under its format's own extension,
    // as it is written: "TIFF", "tif" and "jpeg" go through the save dialog.
    const QString &name = document->filename();
    const std::optional<ExportType> format = exportTypeForFileName(name);
    if (!format || QFileInfo(name).suffix() != extensionForExportType(*format))
        return std::nullopt;
    int compression = 0;
    float factor = 0.0f;
    document->getCompression(&compression, &factor);
    return exportTypeKeepingCompression(*format, compression, factor);
}

bool Vivenza::saveBitmap(const CompactBitmap &bitmap, const QString &path, ExportType type, QString *error,
                         const ImageMetadata *metadata, int quality)
{
    const std::unique_ptr<BitmapImageRep> rep = bitmap.nsBitmapRepresentation();
    const auto encode = [&](OutputStream &out, QString *reason) {
        return metadata ? writeDataForBitmap(*rep, type, *metadata, out, reason, quality)
                        : writeDataForBitmap(*rep, type, out, reason, quality);
    };
    return saveAtomically(path, encode, error) == SaveFailure::None;
}

int Vivenza::jpegQualityForSave(int setting, const ImageFile *document)
{
    if (setting >= 1 && setting <= 100)
        return setting;
    int compression = 0;
    float factor = 0.0f;
    if (document)
        document->getCompression(&compression, &factor);
    return compression == TIFFCompression::JPEG ? jpegQualityForFactor(factor) : kDefaultJPEGQuality;
}

bool Vivenza::autosaveImage(ImageFile *document)
{
    if (!document || !document->bitmap())
        return false;
    const std::optional<ExportType> type = prudentExportTypeForFile(document);
    if (!type)
        return saveImageAs(document, 11);
    QString error;
    if (!m_work.writeShowingProgress(document, document->filename(), *type, &error)) {
        alert(localizedString(QStringLiteral("CannotSave")),
              localizedString(QStringLiteral("CannotSaveText")).arg(document->filename(), error));
        return false;
    }
    document->makeRevertable();
    validateMenus();
    return true;
}

void Vivenza::saveImage()
{
    if (ImageFile *document = activeImageFile())
        autosaveImage(document);
}

QFileDialog *Vivenza::savePanel()
{
    if (!m_savePanel) {
        m_savePanel = std::make_unique<QFileDialog>(nullptr, localizedString(QStringLiteral("SaveAs")));
        m_savePanel->setOption(QFileDialog::DontUseNativeDialog);
        m_savePanel->setAcceptMode(QFileDialog::AcceptSave);
        m_savePanel->setFileMode(QFileDialog::AnyFile);
        // One filter per line of the encoder catalogue, in its order.
        QStringList filters;
        for (const Encoder &encoder : encoders())
            filters << localizedString(QLatin1String(encoder.panelLabel))
                    + QStringLiteral(" (*.%1)").arg(encoder.extension());
        m_savePanel->setNameFilters(filters);
        connect(m_savePanel.get(), &QFileDialog::filterSelected, this, [this](const QString &filter) {
            outFormatChanged(exportTypeAt(int(m_savePanel->nameFilters().indexOf(filter))).value_or(ExportType::TIFF));
        });
        outFormatChanged(ExportType::TIFF);
    }
    return m_savePanel.get();
}

void Vivenza::outFormatChanged(ExportType type)
{
    const QString extension =
        extensionForExportType(type).isEmpty() ? QStringLiteral("tiff") : extensionForExportType(type);
    m_requiredExtension = extension;
    if (!m_savePanel)
        return;
    // The proposed name follows the format.
    const QString typed = m_savePanel->selectedFiles().value(0);
    if (!typed.isEmpty() && !QFileInfo(typed).fileName().isEmpty()) {
        const QFileInfo info(typed);
        const QString base = isExportExtension(info.suffix()) ? info.completeBaseName() : info.fileName();
        m_savePanel->selectFile(base + QLatin1Char('.') + extension);
    }
}

bool Vivenza::saveImageAs(ImageFile *document, int tag)
{
    QFileDialog *panel = savePanel();
    const bool copy = tag == 12;
    ExportType type = prudentExportTypeForFile(document).value_or(ExportType::TIFFLZW);
    panel->selectNameFilter(panel->nameFilters().value(int(type)));
    outFormatChanged(type);
    if (!document || !document->bitmap())
        return false;

    const QFileInfo info(document->filename());
    const QString folder = info.isAbsolute() ? info.absolutePath() : QDir::homePath();
    panel->setDirectory(folder);
    panel->selectFile(info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName());
    if (!runPanel(*panel))
        return false;
    type = exportTypeAt(int(panel->nameFilters().indexOf(panel->selectedNameFilter()))).value_or(ExportType::TIFFLZW);
    m_requiredExtension = extensionForExportType(type);
    QString path = panel->selectedFiles().value(0);
    if (path.isEmpty())
        return false;
    // The chosen format decides the extension: another format's extension
    // is replaced, anything else kept as part of the name.
    const QFileInfo chosen(path);
    if (chosen.suffix() != m_requiredExtension) {
        if (isExportExtension(chosen.suffix()))
            path = chosen.dir().filePath(chosen.completeBaseName());
        path += QLatin1Char('.') + m_requiredExtension;
    }

    QString error;
    if (!m_work.writeShowingProgress(document, path, type, &error)) {
        alert(localizedString(QStringLiteral("CannotSave")),
              localizedString(QStringLiteral("CannotSaveText")).arg(path, error));
        return false;
    }
    if (!copy) {
        document->setFilename(path);
        document->makeRevertable();
        validateMenus();
        RecentFiles::add(path);
        updateRecentMenu();
    }
    return true;
}

void Vivenza::revertImage()
{
    ImageFile *document = activeImageFile();
    if (!document || !document->isRevertable())
        return;
    const QString path = document->filename();
    if (document->isEdited()) {
        const QString name = QFileInfo(path).fileName();
        const int answer = ask(tr("Revert to the saved file?"),
                               tr("The changes to “%1” since it was last saved will be lost.").arg(name),
                               {tr("Revert"), tr("Cancel")}, document->window(), 1);
        if (answer != 0)
            return;
    }
    document->close();
    loadFile(path);
}

void Vivenza::showInFileManager()
{
    ImageFile *document = activeImageFile();
    if (!document || !document->isRevertable())
        return;
    const QString folder = QFileInfo(document->filename()).absolutePath();
    auto failed = [this, folder](const QString &reason) {
        alert(localizedString(QStringLiteral("CannotShowFolder")),
              localizedString(QStringLiteral("CannotShowFolderText")).arg(folder, reason));
    };

    // The desktop's opener says when it found nothing to open the folder
    // with; Qt's own call only says whether it could start it.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
            failed(localizedString(QStringLiteral("NoFolderOpener")));
        return;
    }
    auto *process = new QProcess(this);
    process->setProgram(opener);
    process->setArguments({folder});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // Only an answer that comes soon is about the folder; a file manager the
    // opener waits for may end much later, for its own reasons.
    auto *listening = new QTimer(process);
    listening->setSingleShot(true);
    listening->start(kOpenerAnswerTime);
    connect(process, &QProcess::errorOccurred, this, [this, process, opener, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        failed(localizedString(QStringLiteral("OpenerDidNotStart")).arg(opener, process->errorString()));
        process->deleteLater();
    });
    connect(
        process, &QProcess::finished, this, [this, process, listening, failed](int code, QProcess::ExitStatus status) {
            process->deleteLater();
            if (!listening->isActive() || (status == QProcess::NormalExit && code == 0))
                return;
            const QStringList said =
                QString::fromLocal8Bit(process->readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            failed(!said.isEmpty()                      ? said.last().trimmed()
                       : status == QProcess::NormalExit ? localizedString(QStringLiteral("OpenerExitCode")).arg(code)
                                                        : localizedString(QStringLiteral("OpenerCrashed")));
        });
    process->start();
}

// --- quitting -----------------------------------------------------------------

bool Vivenza::applicationShouldTerminate()
{
    Q3SWindow::setCanCancel(false);
    const QList<ImageFile *> open = m_documents;
    bool all = true;
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if (!m_documents.contains(*it) || !(*it)->window())
            continue;
        if (!(*it)->window()->close()) {
            all = false;
            break;
        }
    }
    Q3SWindow::setCanCancel(true);
    return all;
}

void Vivenza::terminate()
{
    if (applicationShouldTerminate())
        quit();
}
