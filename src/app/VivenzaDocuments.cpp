// The application's documents: opening, saving, reverting and quitting.

#include "VivenzaDocuments.h"

#include "Vivenza.h"

#include "BitmapImageRep.h"
#include "BitmapWriting.h"
#include "BitmapWindow.h"
#include "CompactBitmap.h"
#include "EncoderCatalog.h"
#include "ExportType.h"
#include "FileWriting.h"
#include "ImageFile.h"
#include "ImageRep.h"
#include "JPEGQuality.h"
#include "OutputStream.h"
#include "Preferences.h"
#include "Q3SWindow.h"
#include "RecentFiles.h"
#include "SaveQuestions.h"
#include "StartFolder.h"
#include "ToolInspector.h"
#include "FloatSwitchPanel.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

// How long, in milliseconds, a failure of the folder opener is taken as its
// answer to Show in File Manager.
constexpr int kOpenerAnswerTime = 10000;

// How long, in milliseconds, a window says the quality it was saved at.
constexpr int kSavedNoteTime = 10000;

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

VivenzaDocuments::VivenzaDocuments(Vivenza &app) : m_app(app) {}

VivenzaDocuments::~VivenzaDocuments() = default;

void VivenzaDocuments::deleteAll()
{
    for (ImageFile *document : m_documents)
        delete document;
    m_documents.clear();
}

// --- opening ----------------------------------------------------------------

void VivenzaDocuments::adopt(ImageFile *document)
{
    m_documents.append(document);
    document->history().setBudget(size_t(Preferences::sharedInstance(m_app.host()).undoMemoryMB()) << 20);
    BitmapWindow *window = document->window();
    // A document window stays main while a panel is the active window: the
    // front document changes only when another one becomes active or this
    // one closes.
    QObject::connect(window, &BitmapWindow::becameMain, &m_app, [this, window] { m_app.newContext(window); });
    QObject::connect(document, &BitmapController::zoomed, &m_app, &Vivenza::validateMenus);
    QObject::connect(window, &BitmapWindow::closing, &m_app, [this, document, window] {
        if (m_app.m_activeWindow == window)
            m_app.noContext(window);
        m_documents.removeOne(document);
        document->deleteLater(); // the document lives as long as its window
        m_app.documentsChanged();
    });
    // The new window comes up in front (as the main window) before the
    // platform says so.
    m_app.newContext(window);
    m_app.documentsChanged();
}

void VivenzaDocuments::loadImage()
{
    const ImageFile *front = m_app.activeImageFile();
    QFileDialog dialog(nullptr, m_app.localizedString(QStringLiteral("OpenFile")),
                       StartFolder::forDocumentFile(front ? front->filename() : QString()));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters({readableTypesFilter(), tr("Action records (*.plist)"), tr("All files (*)")});
    if (!m_app.runPanel(dialog))
        return;
    const QStringList chosen = dialog.selectedFiles();
    if (!chosen.isEmpty())
        StartFolder::remember(QFileInfo(chosen.first()).absolutePath());
    for (const QString &path : chosen)
        loadFile(path);
}

bool VivenzaDocuments::applicationOpenFile(const QString &file)
{
    // A relative name counts from where the program is now.
    const QString path = ImageFile::wholePath(file);
    // The program comes forward: its panel above other programs' windows,
    // and the front document (the panel takes the keyboard only when needed).
    if (m_app.m_inspector && m_app.m_inspector->panel())
        m_app.m_inspector->panel()->raise();
    if (BitmapWindow *front = m_app.documentWindow()) {
        front->raise();
        front->activateWindow();
    }
    QTimer::singleShot(1000, &m_app, [this, path] { loadFile(path); });
    return true;
}

ImageFile *VivenzaDocuments::loadFile(const QString &path)
{
    // A new document would switch the tool to its picture in mid-work.
    if (m_app.isBusy()) {
        QTimer::singleShot(100, &m_app, [this, path] { loadFile(path); });
        return nullptr;
    }
    // A record or an exported history: into the tool panel, or onto the
    // picture in front, as Load Preset takes it.
    if (QFileInfo(path).suffix().compare(QStringLiteral("plist"), Qt::CaseInsensitive) == 0) {
        m_app.loadPresetFile(path);
        return nullptr;
    }
    QString error;
    ImageFile *document = ImageFile::initWithContentsOfFile(path, &error);
    if (!document) {
        m_app.alert(m_app.localizedString(QStringLiteral("CannotOpen")),
                    m_app.localizedString(QStringLiteral("CannotOpenText")).arg(QFileInfo(path).fileName(), error));
        return nullptr;
    }
    adopt(document);
    RecentFiles::add(path);
    m_app.updateRecentMenu();
    return document;
}

void VivenzaDocuments::openHandedOver(const QStringList &paths)
{
    // Opened when long work is over, as every file to open is.
    if (m_app.isBusy()) {
        QTimer::singleShot(100, &m_app, [this, paths] { openHandedOver(paths); });
        return;
    }
    QPointer<ImageFile> last;
    for (const QString &path : paths)
        if (ImageFile *document = loadFile(path))
            last = document;
    // The launch was the user's asking for the program: it comes forward.
    if (last && last->window()) {
        last->window()->raise();
        last->window()->activateWindow();
    } else if (BitmapWindow *front = m_app.documentWindow()) {
        front->raise();
        front->activateWindow();
    } else {
        m_app.openInspector();
    }
}

ImageFile *VivenzaDocuments::newDocument()
{
    QString error;
    ImageFile *document = ImageFile::initWithContentsOfPasteboard(m_app.pasteboard()->mimeData(), &error);
    if (!document) {
        m_app.alert(m_app.localizedString(QStringLiteral("CannotOpen")), error);
        return nullptr;
    }
    adopt(document);
    // Nothing holds the picture but the window: closing it asks, as for an
    // edited document, and so does going back to it by undoing.
    document->history().markUnsaved();
    document->setEdited(true);
    return document;
}

// --- saving -----------------------------------------------------------------

std::optional<ExportType> VivenzaDocuments::prudentExportTypeForFile(const ImageFile *document)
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

bool VivenzaDocuments::saveBitmap(const CompactBitmap &bitmap, const QString &path, ExportType type, QString *error,
                                  const ImageMetadata *metadata, int quality)
{
    // Written as vivenza-batch writes it: 16-bit samples rounded and alpha
    // flattened onto white for a type that has no place for them.
    const auto encode = [&](OutputStream &out, QString *reason) {
        return writeBitmap(bitmap, type, metadata ? *metadata : ImageMetadata(), out, reason, quality);
    };
    return saveAtomically(path, encode, error) == SaveFailure::None;
}

int VivenzaDocuments::jpegQualityForSave(int setting, const ImageFile *document)
{
    if (setting >= 1 && setting <= 100)
        return setting;
    int compression = 0;
    float factor = 0.0f;
    if (document)
        document->getCompression(&compression, &factor);
    return compression == TIFFCompression::JPEG ? jpegQualityForFactor(factor) : kDefaultJPEGQuality;
}

bool VivenzaDocuments::mayGoOnSaving(ImageFile *document, ExportType type)
{
    return ::mayGoOnSaving(*document->bitmap(), type, [this, document](const SaveQuestion &question) {
        return m_app.ask(question.title, question.text, question.buttons, document->window(), question.cancelButton,
                         question.informative);
    });
}

bool VivenzaDocuments::write(ImageFile *document, const QString &path, ExportType type, int quality)
{
    QString error;
    int used = 0;
    if (!m_app.m_work.writeShowingProgress(document, path, type, &error, quality, &used)) {
        m_app.alert(m_app.localizedString(QStringLiteral("CannotSave")),
                    m_app.localizedString(QStringLiteral("CannotSaveText")).arg(path, error));
        return false;
    }
    // Save asks nothing about the quality, so the window says which one it
    // took, in the row below the picture, for a while.
    const QString note = savedQualityNote(type, used);
    BitmapWindow *window = document->window();
    if (!note.isEmpty() && window && !window->progressShown()) {
        QLabel *line = window->progressText();
        line->setText(note);
        line->show();
        // Each save's note gets its whole time: an earlier one's end
        // leaves a later one up.
        const int shown = line->property("savedNotes").toInt() + 1;
        line->setProperty("savedNotes", shown);
        QTimer::singleShot(kSavedNoteTime, line, [window, line, note, shown] {
            if (line->property("savedNotes").toInt() == shown && line->text() == note && !window->progressShown())
                line->hide();
        });
    }
    return true;
}

bool VivenzaDocuments::autosaveImage(ImageFile *document)
{
    if (!document || !document->bitmap())
        return false;
    const std::optional<ExportType> type = prudentExportTypeForFile(document);
    if (!type)
        return saveImageAs(document, 11);
    if (!mayGoOnSaving(document, *type) || !write(document, document->filename(), *type, 0))
        return false;
    document->makeRevertable();
    m_app.validateMenus();
    return true;
}

void VivenzaDocuments::saveImage()
{
    if (ImageFile *document = m_app.activeImageFile())
        autosaveImage(document);
}

QFileDialog *VivenzaDocuments::savePanel()
{
    if (!m_savePanel) {
        m_savePanel = std::make_unique<QFileDialog>(nullptr, m_app.localizedString(QStringLiteral("SaveAs")));
        m_savePanel->setOption(QFileDialog::DontUseNativeDialog);
        m_savePanel->setAcceptMode(QFileDialog::AcceptSave);
        m_savePanel->setFileMode(QFileDialog::AnyFile);
        // One filter per line of the encoder catalogue, in its order.
        QStringList filters;
        for (const Encoder &encoder : encoders())
            filters << m_app.localizedString(QLatin1String(encoder.panelLabel))
                    + QStringLiteral(" (*.%1)").arg(encoder.extension());
        m_savePanel->setNameFilters(filters);
        QObject::connect(m_savePanel.get(), &QFileDialog::filterSelected, &m_app, [this](const QString &filter) {
            outFormatChanged(exportTypeAt(int(m_savePanel->nameFilters().indexOf(filter))).value_or(ExportType::TIFF));
        });
        // The JPEG quality of this save, below the format.
        m_qualityLabel = new QLabel(tr("JPEG quality:"));
        m_qualityField = new QSpinBox;
        m_qualityField->setObjectName(QStringLiteral("jpegQuality"));
        m_qualityField->setRange(1, 100);
        m_qualityField->setValue(kDefaultJPEGQuality);
        m_qualityField->setAccessibleName(tr("JPEG quality"));
        m_qualityLabel->setBuddy(m_qualityField);
        if (auto *grid = qobject_cast<QGridLayout *>(m_savePanel->layout())) {
            const int row = grid->rowCount();
            grid->addWidget(m_qualityLabel, row, 0);
            grid->addWidget(m_qualityField, row, 1, Qt::AlignLeft);
        } else {
            m_savePanel->layout()->addWidget(m_qualityLabel);
            m_savePanel->layout()->addWidget(m_qualityField);
        }
        outFormatChanged(ExportType::TIFF);
    }
    return m_savePanel.get();
}

void VivenzaDocuments::outFormatChanged(ExportType type)
{
    const QString extension =
        extensionForExportType(type).isEmpty() ? QStringLiteral("tiff") : extensionForExportType(type);
    m_requiredExtension = extension;
    if (!m_savePanel)
        return;
    const Encoder *encoder = encoderFor(type);
    const bool quality = encoder && encoder->options.quality;
    m_qualityLabel->setVisible(quality);
    m_qualityField->setVisible(quality);
    // The proposed name follows the format.
    const QString typed = m_savePanel->selectedFiles().value(0);
    if (!typed.isEmpty() && !QFileInfo(typed).fileName().isEmpty()) {
        const QFileInfo info(typed);
        const QString base = isExportExtension(info.suffix()) ? info.completeBaseName() : info.fileName();
        m_savePanel->selectFile(base + QLatin1Char('.') + extension);
    }
}

bool VivenzaDocuments::saveImageAs(ImageFile *document, int tag)
{
    QFileDialog *panel = savePanel();
    const bool copy = tag == 12;
    ExportType type = prudentExportTypeForFile(document).value_or(ExportType::TIFFLZW);
    panel->selectNameFilter(panel->nameFilters().value(int(type)));
    outFormatChanged(type);
    if (!document || !document->bitmap())
        return false;

    const QFileInfo info(document->filename());
    panel->setDirectory(StartFolder::forDocumentFile(document->filename()));
    panel->selectFile(info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName());
    m_qualityField->setValue(
        Vivenza::jpegQualityForSave(Preferences::sharedInstance(m_app.host()).jpegSaveQuality(), document));
    if (!m_app.runPanel(*panel))
        return false;
    type = exportTypeAt(int(panel->nameFilters().indexOf(panel->selectedNameFilter()))).value_or(ExportType::TIFFLZW);
    m_requiredExtension = extensionForExportType(type);
    QString path = panel->selectedFiles().value(0);
    if (path.isEmpty())
        return false;
    StartFolder::remember(QFileInfo(path).absolutePath());
    // The chosen format decides the extension: another format's extension
    // is replaced, anything else kept as part of the name.
    const QFileInfo chosen(path);
    if (chosen.suffix() != m_requiredExtension) {
        if (isExportExtension(chosen.suffix()))
            path = chosen.dir().filePath(chosen.completeBaseName());
        path += QLatin1Char('.') + m_requiredExtension;
    }

    if (!mayGoOnSaving(document, type) || !write(document, path, type, m_qualityField->value()))
        return false;
    if (!copy) {
        document->setFilename(path);
        document->makeRevertable();
        m_app.validateMenus();
        RecentFiles::add(path);
        m_app.updateRecentMenu();
    }
    return true;
}

void VivenzaDocuments::revertImage()
{
    ImageFile *document = m_app.activeImageFile();
    if (!document || !document->isRevertable())
        return;
    const QString path = document->filename();
    if (document->isEdited()) {
        const QString name = QFileInfo(path).fileName();
        const int answer = m_app.ask(tr("Revert to the saved file?"),
                                     tr("The changes to “%1” since it was last saved will be lost.").arg(name),
                                     {tr("Revert"), tr("Cancel")}, document->window(), 1);
        if (answer != 0)
            return;
    }
    QString error;
    if (!document->revertToSaved(&error)) {
        m_app.alert(m_app.localizedString(QStringLiteral("CannotOpen")),
                    m_app.localizedString(QStringLiteral("CannotOpenText")).arg(QFileInfo(path).fileName(), error));
        return;
    }
    m_app.validateMenus();
}

void VivenzaDocuments::showInFileManager()
{
    ImageFile *document = m_app.activeImageFile();
    if (!document || !document->isRevertable())
        return;
    const QString folder = QFileInfo(document->filename()).absolutePath();
    auto failed = [this, folder](const QString &reason) {
        m_app.alert(m_app.localizedString(QStringLiteral("CannotShowFolder")),
                    m_app.localizedString(QStringLiteral("CannotShowFolderText")).arg(folder, reason));
    };

    // The desktop's opener says when it found nothing to open the folder
    // with; Qt's own call only says whether it could start it.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
            failed(m_app.localizedString(QStringLiteral("NoFolderOpener")));
        return;
    }
    auto *process = new QProcess(&m_app);
    process->setProgram(opener);
    process->setArguments({folder});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // Only an answer that comes soon is about the folder; a file manager the
    // opener waits for may end much later, for its own reasons.
    auto *listening = new QTimer(process);
    listening->setSingleShot(true);
    listening->start(kOpenerAnswerTime);
    QObject::connect(
        process, &QProcess::errorOccurred, &m_app, [this, process, opener, failed](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            failed(m_app.localizedString(QStringLiteral("OpenerDidNotStart")).arg(opener, process->errorString()));
            process->deleteLater();
        });
    QObject::connect(
        process, &QProcess::finished, &m_app,
        [this, process, listening, failed](int code, QProcess::ExitStatus status) {
            process->deleteLater();
            if (!listening->isActive() || (status == QProcess::NormalExit && code == 0))
                return;
            const QStringList said =
                QString::fromLocal8Bit(process->readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            failed(!said.isEmpty() ? said.last().trimmed()
                       : status == QProcess::NormalExit
                       ? m_app.localizedString(QStringLiteral("OpenerExitCode")).arg(code)
                       : m_app.localizedString(QStringLiteral("OpenerCrashed")));
        });
    process->start();
}

// --- quitting -----------------------------------------------------------------

bool VivenzaDocuments::applicationShouldTerminate()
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

void VivenzaDocuments::terminate()
{
    m_terminating = true;
    // Quitting closes the remaining windows (the tool panel among them)
    // before it returns.
    if (applicationShouldTerminate())
        m_app.quit();
    m_terminating = false;
}
