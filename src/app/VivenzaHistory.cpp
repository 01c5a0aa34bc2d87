// The application's side of the documents' histories: Edit > Undo and Redo.

#include "VivenzaHistory.h"

#include "Vivenza.h"

#include "ActionRecord.h"
#include "CompactBitmap.h"
#include "EditHistory.h"
#include "BitmapWindow.h"
#include "ImageFile.h"
#include "Module.h"
#include "FileWriting.h"
#include "HistoryPanel.h"
#include "ModuleHost.h"
#include "Panel.h"
#include "Preferences.h"
#include "PropertyList.h"
#include "PropertyListText.h"
#include "ToolDescription.h"
#include "ToolInspector.h"
#include "ActionDragView.h"

#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

VivenzaHistory::VivenzaHistory(Vivenza &app) : m_app(app) {}

VivenzaHistory::~VivenzaHistory() = default;

// Takes one step through the front document's history: redo when forward is true, undo otherwise.
// The history hands back the picture for the new position, and this method passes it on to the
// document, the active tool, the edited flag and the menus. It does nothing while work is running,
// without a picture, or when there is no step in that direction.
void VivenzaHistory::step(bool forward)
{
    ImageFile *document = m_app.activeImageFile();
    if (m_app.isBusy() || !document || !document->bitmap())
        return;
    EditHistory &history = document->history();
    // An empty title is the history's sign that no step is left that way; otherwise the title
    // names the step in the alert below.
    const QString title = forward ? history.redoTitle() : history.undoTitle();
    if (title.isEmpty())
        return;
    QString error;
    std::shared_ptr<CompactBitmap> bitmap =
        forward ? history.redo(document->bitmap(), &error) : history.undo(document->bitmap(), &error);
    if (!bitmap) {
        // The document has not been touched yet, so after a failure it goes on showing the picture
        // it had.
        m_app.alert(forward ? tr("Cannot redo %1").arg(title) : tr("Cannot undo %1").arg(title),
                    tr("The picture before that step cannot be had again: %1.").arg(error));
        m_app.validateMenus();
        return;
    }
    document->replaceBitmap(bitmap);
    // The tool previews the picture now shown (and counts what it counts
    // from it anew).
    if (Module *tool = m_app.activeModule(); tool && tool->isActive())
        tool->setCurrentBitmap(bitmap);
    // The flag is taken from the history, not simply set, because a step back or forward can also
    // arrive at a state that counts as unedited.
    document->setEdited(history.isEdited());
    m_app.drawMainWindow();
    m_app.validateMenus();
}

void VivenzaHistory::applyUndoBudget()
{
    // The setting is in megabytes and the budget in bytes: 256 becomes 256 << 20 = 268435456.
    // Widening to size_t before the shift keeps 2048 MB and more from overflowing an int. adopt()
    // does the same sum for a newly opened document, so the two must stay alike.
    const size_t bytes = size_t(Preferences::sharedInstance(m_app.host()).undoMemoryMB()) << 20;
    for (ImageFile *document : m_app.documents())
        document->history().setBudget(bytes);
    m_app.validateMenus();
}

// Writes the records of the steps now in effect to a file that takePreset() can read back. False
// means there was nothing to export, the dialog was cancelled or the writing failed; only the last
// shows an alert.
bool VivenzaHistory::exportHistory()
{
    ImageFile *document = m_app.activeImageFile();
    if (!document || document->history().current() == 0)
        return false;
    const EditHistory &history = document->history();
    QStringList records;
    // Stops at the current position, so undone steps are left out: with five entries and current()
    // at 3, entries 0, 1 and 2 are written.
    for (int i = 0; i < history.current(); ++i)
        records << history.entry(i).record;

    // A document whose name is not an absolute path has no folder of its own to offer, so the
    // dialog starts in the home folder.
    const QFileInfo info(document->filename());
    QFileDialog dialog(nullptr, tr("Export History"), info.isAbsolute() ? info.absolutePath() : QDir::homePath());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("plist"));
    dialog.setNameFilters({tr("Action records (*.plist)"), tr("All files (*)")});
    // Only the last extension is dropped: "scan.v2.tiff" proposes "scan.v2-history.plist".
    dialog.selectFile(info.completeBaseName().isEmpty() ? QStringLiteral("history.plist")
                                                        : info.completeBaseName() + QStringLiteral("-history.plist"));
    if (!m_app.runPanel(dialog))
        return false;
    const QString path = dialog.selectedFiles().value(0);
    if (path.isEmpty())
        return false;
    QString error;
    if (!writeToFile(actionChainText(records).toUtf8(), path, &error)) {
        m_app.alert(m_app.localizedString(QStringLiteral("CannotSave")),
                    m_app.localizedString(QStringLiteral("CannotSaveText")).arg(path, error));
        return false;
    }
    return true;
}

void VivenzaHistory::showHistoryPanel()
{
    // The panel is made at the first request and kept, so the connection is made just once.
    if (!m_historyPanel) {
        m_historyPanel = std::make_unique<HistoryPanel>();
        // Later: the list is filled anew, its clicked line too.
        QObject::connect(m_historyPanel.get(), &HistoryPanel::stateChosen, &m_app, &Vivenza::goToState,
                         Qt::QueuedConnection);
    }
    ImageFile *document = m_app.activeImageFile();
    m_historyPanel->showHistory(document ? &document->history() : nullptr);
    m_historyPanel->panel()->orderFront();
}

// Walks to the chosen state by single undo or redo steps, so the picture, tool and edited flag are
// updated at each one. From position 5 to state 2 that is three undos.
void VivenzaHistory::goToState(int state)
{
    ImageFile *document = m_app.activeImageFile();
    if (!document)
        return;
    EditHistory &history = document->history();
    while (history.current() != state) {
        const int before = history.current();
        step(state > before);
        // step() returns nothing, so an unchanged position is how a refusal shows: work running, a
        // failed step, or no step left. Without this check the loop would never end.
        if (history.current() == before)
            break;
    }
    m_app.validateMenus();
}

// --- presets into the panel ---------------------------------------------------

void VivenzaHistory::loadPreset()
{
    QFileDialog dialog(nullptr, tr("Load Preset"), QDir::homePath());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({tr("Action records (*.plist)"), tr("All files (*)")});
    if (!m_app.runPanel(dialog))
        return;
    const QString path = dialog.selectedFiles().value(0);
    if (!path.isEmpty())
        loadPresetFile(path);
}

// Reads the file as UTF-8 and leaves the rest to takePreset(), which gets the bare file name for
// its messages.
bool VivenzaHistory::loadPresetFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_app.alert(tr("Cannot load the preset"),
                    tr("“%1” cannot be read: %2.").arg(QFileInfo(path).fileName(), file.errorString()));
        return false;
    }
    return takePreset(QString::fromUtf8(file.readAll()), QFileInfo(path).fileName());
}

// Decides where a property list goes: several records are applied to the front picture as a chain,
// a single one is set in its tool in the panel. The source is only a name for the messages.
bool VivenzaHistory::takePreset(const QString &text, const QString &source)
{
    const QString title = tr("Cannot load the preset");
    PropertyListTextError parseError;
    const PropertyList given = propertyListFromText(text, &parseError);
    if (given.isNone()) {
        m_app.alert(title, tr("“%1” is no action record: %2.").arg(source, parseError.toString()));
        return false;
    }
    // A list of several records is a history: its steps go to the picture.
    if (given.isArray() && given.count() > 1)
        return applyChain(given, source);
    QList<ActionStep> steps;
    QString error;
    // A list with one record also comes this way. The code below reads steps[0], so success here
    // has to mean at least one step.
    if (!actionRecordsOf(given, &steps, &error)) {
        m_app.alert(title, tr("“%1” is no action record: %2.").arg(source, error));
        return false;
    }
    int index = -1;
    const auto &tools = m_app.tools();
    for (size_t i = 0; i < tools.size(); ++i)
        if (tools[i]->description() == steps[0].tool)
            index = int(i);
    // No tool in the panel answers to the record's description; this ends without an alert.
    if (index < 0)
        return false;
    Module *tool = tools[size_t(index)].get();
    // A record that cannot be taken changes nothing: the panel stays as it is.
    if (!tool->takeActionRecord(steps[0].record, &error)) {
        m_app.alert(title, tr("“%1” is no action record: %2.").arg(source, error));
        return false;
    }
    // The panel turns to the tool only after the record was taken, so a refused one does not
    // switch tools either.
    m_app.toolInspector().setInspectorIndex(index);
    // The pane shows the texts the record gave.
    Q_EMIT tool->fieldsReset();
    tool->parametersChanged(tool);
    return true;
}

// Applies all the steps or none: the records are checked, the user is asked, the history computes
// the result, and only then does the document get the new picture.
bool VivenzaHistory::applyChain(const PropertyList &given, const QString &source)
{
    const QString title = tr("Cannot apply “%1”").arg(source);
    ImageFile *document = m_app.activeImageFile();
    if (!document || !document->bitmap()) {
        m_app.alert(title, tr("There is no picture open to apply its steps to."));
        return false;
    }
    if (m_app.isBusy())
        return false;
    QList<ActionStep> steps;
    QString error;
    if (!actionRecordsOf(given, &steps, &error)) {
        m_app.alert(title, tr("“%1” is no history of steps: %2. Nothing was applied.").arg(source, error));
        return false;
    }
    // Each record is checked first by an engine of its tool taking it, as
    // vivenza-batch checks a chain; the texts it shows then are the step's,
    // as a commit keeps the texts of the pane.
    std::vector<EditHistory::Entry> entries;
    QStringList titles;
    for (int i = 0; i < steps.size(); ++i) {
        const ActionStep &step = steps[i];
        EditHistory::Entry entry;
        entry.tool = step.tool;
        entry.title = step.tool->name;
        // The title the application shows for the tool is preferred; the description's own name
        // stands in when no tool in the panel matches.
        for (const auto &tool : m_app.tools())
            if (tool->description() == step.tool)
                entry.title = m_app.toolTitle(tool.get());
        // The host is declared before the engine made with it, so it is destroyed after it.
        BitmapOnlyHost host;
        const std::unique_ptr<Module> engine = step.tool->make(host);
        engine->inspectorDidChangeTo(nullptr, nullptr);
        const bool taken = engine->takeActionRecord(step.record, &error);
        for (int row = 0; taken && row < engine->fieldCount(); ++row)
            entry.fieldTexts << engine->fieldText(row);
        // Ends what inspectorDidChangeTo() began, on failure too, which is why it comes before the
        // check of taken. The field texts are read before it, while the engine is still set up.
        engine->inspectorWillEnd(nullptr, nullptr);
        if (!taken) {
            m_app.alert(title,
                        tr("Step %1 of %2 (%3): %4. Nothing was applied.")
                            .arg(i + 1)
                            .arg(steps.size())
                            .arg(entry.title, error));
            return false;
        }
        entry.record = actionRecordText(step.record);
        // The entries are moved into the history later; this separate list keeps the names for the
        // question and for a failure message.
        titles << entry.title;
        entries.push_back(std::move(entry));
    }

    // Closing a window deletes its document through the handler set in adopt(), and this pointer
    // then turns null, while the plain one would dangle.
    const QPointer<ImageFile> asked(document);
    const QFileInfo info(document->filename());
    const QString picture = info.fileName().isEmpty() ? document->filename() : info.fileName();
    const int answer = m_app.ask(tr("Apply the %1 steps of “%2” to “%3”?").arg(steps.size()).arg(source, picture),
                                 tr("%1. Each becomes a step of the picture's history, undone one at a time.")
                                     .arg(titles.join(QStringLiteral(", "))),
                                 {tr("Apply"), tr("Cancel")}, document->window(), 1);
    // The question waits for the user: the document may have gone meanwhile.
    if (answer != 0 || !asked)
        return false;

    int failed = -1;
    std::shared_ptr<CompactBitmap> applied;
    {
        // The block around this ends before the result is looked at, so the normal cursor is back
        // by the time an alert opens.
        struct BusyCursor {
            BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
            ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
        } busy;
        applied = document->history().apply(document->bitmap(), std::move(entries), &failed, &error);
    }
    if (!applied) {
        // The failed index counts from zero and the message from one: index 1 of four steps reads
        // "Step 2 of 4".
        m_app.alert(title,
                    tr("Step %1 of %2 (%3) could not be applied: %4. Nothing was applied.")
                        .arg(failed + 1)
                        .arg(steps.size())
                        .arg(titles.value(failed), error));
        return false;
    }
    document->replaceBitmap(applied);
    // The tool previews the picture now shown, as after a redo.
    if (Module *tool = m_app.activeModule(); tool && tool->isActive())
        tool->setCurrentBitmap(applied);
    document->setEdited(document->history().isEdited());
    m_app.drawMainWindow();
    m_app.validateMenus();
    return true;
}

// Answers drags over the panel as well as the drop itself. The cast holds for enter, move and drop
// events, but not for a drag-leave event, which is no QDropEvent. True means the drag was
// accepted, not that the preset loaded: that happens later and reports its own errors.
bool VivenzaHistory::presetDragEvent(QEvent *event)
{
    auto *drag = static_cast<QDropEvent *>(event);
    const QMimeData *data = drag->mimeData();
    if (!data)
        return false;
    // What the drag holds: a record, a record file, or text.
    QString text;
    QString source;
    bool offered = false;
    if (data->hasFormat(ActionDragView::actionType())) {
        offered = true;
        source = tr("the dragged record");
        // The record's data is fetched only at the drop; while the drag moves, its format is
        // enough to accept it.
        if (event->type() == QEvent::Drop)
            text = QString::fromUtf8(data->data(ActionDragView::actionType()));
    } else if (data->hasUrls() && data->urls().size() == 1 && data->urls()[0].isLocalFile()
               && QFileInfo(data->urls()[0].toLocalFile())
                       .suffix()
                       .compare(QStringLiteral("plist"), Qt::CaseInsensitive)
                   == 0) {
        offered = true;
        // Here the source is the whole path, since loadPresetFile() is given it below.
        source = data->urls()[0].toLocalFile();
    } else if (!data->hasUrls() && data->hasText()) {
        // Plain text that reads as a property list.
        PropertyListTextError unused;
        // Parsed on each event, so text that is no property list is already refused while it
        // hovers.
        offered = !propertyListFromText(data->text(), &unused).isNone();
        source = tr("the dropped text");
        text = data->text();
    }
    if (!offered)
        return false;
    if (event->type() != QEvent::Drop) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    // A copy action tells the drag's source to keep its own data.
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
    // After the drop has finished: the drag source waits for it.
    if (data->hasFormat(ActionDragView::actionType()) || !data->hasUrls())
        QTimer::singleShot(0, &m_app, [this, text, source] { takePreset(text, source); });
    else
        QTimer::singleShot(0, &m_app, [this, source] { loadPresetFile(source); });
    return true;
}
