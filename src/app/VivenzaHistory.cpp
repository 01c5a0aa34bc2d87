// The application's side of the documents' histories: Edit > Undo and Redo.

#include "Vivenza.h"

#include "ActionRecord.h"
#include "CompactBitmap.h"
#include "EditHistory.h"
#include "ImageFile.h"
#include "Module.h"
#include "FileWriting.h"
#include "HistoryPanel.h"
#include "Panel.h"
#include "Preferences.h"
#include "PropertyList.h"
#include "PropertyListText.h"
#include "ToolDescription.h"
#include "ToolInspector.h"
#include "ActionDragView.h"

#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

void Vivenza::undo() { stepHistory(false); }

void Vivenza::redo() { stepHistory(true); }

void Vivenza::stepHistory(bool forward)
{
    ImageFile *document = activeImageFile();
    if (isBusy() || !document || !document->bitmap())
        return;
    EditHistory &history = document->history();
    const QString title = forward ? history.redoTitle() : history.undoTitle();
    if (title.isEmpty())
        return;
    QString error;
    std::shared_ptr<CompactBitmap> bitmap =
        forward ? history.redo(document->bitmap(), &error) : history.undo(document->bitmap(), &error);
    if (!bitmap) {
        alert(forward ? tr("Cannot redo %1").arg(title) : tr("Cannot undo %1").arg(title),
              tr("The picture before that step cannot be had again: %1.").arg(error));
        validateMenus();
        return;
    }
    document->replaceBitmap(bitmap);
    // The tool previews the picture now shown (and counts what it counts
    // from it anew).
    if (Module *tool = activeModule(); tool && tool->isActive())
        tool->setCurrentBitmap(bitmap);
    document->setEdited(history.isEdited());
    drawMainWindow();
    validateMenus();
}

void Vivenza::applyUndoBudget()
{
    const size_t bytes = size_t(Preferences::sharedInstance(host()).undoMemoryMB()) << 20;
    for (ImageFile *document : m_documents)
        document->history().setBudget(bytes);
    validateMenus();
}

bool Vivenza::exportHistory()
{
    ImageFile *document = activeImageFile();
    if (!document || document->history().current() == 0)
        return false;
    const EditHistory &history = document->history();
    QStringList records;
    for (int i = 0; i < history.current(); ++i)
        records << history.entry(i).record;

    const QFileInfo info(document->filename());
    QFileDialog dialog(nullptr, tr("Export History"), info.isAbsolute() ? info.absolutePath() : QDir::homePath());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("plist"));
    dialog.setNameFilters({tr("Action records (*.plist)"), tr("All files (*)")});
    dialog.selectFile(info.completeBaseName().isEmpty() ? QStringLiteral("history.plist")
                                                        : info.completeBaseName() + QStringLiteral("-history.plist"));
    if (!runPanel(dialog))
        return false;
    const QString path = dialog.selectedFiles().value(0);
    if (path.isEmpty())
        return false;
    QString error;
    if (!writeToFile(actionChainText(records).toUtf8(), path, &error)) {
        alert(localizedString(QStringLiteral("CannotSave")),
              localizedString(QStringLiteral("CannotSaveText")).arg(path, error));
        return false;
    }
    return true;
}

void Vivenza::showHistoryPanel()
{
    if (!m_historyPanel) {
        m_historyPanel = std::make_unique<HistoryPanel>();
        // Later: the list is filled anew, its clicked line too.
        connect(m_historyPanel.get(), &HistoryPanel::stateChosen, this, &Vivenza::goToState, Qt::QueuedConnection);
    }
    ImageFile *document = activeImageFile();
    m_historyPanel->showHistory(document ? &document->history() : nullptr);
    m_historyPanel->panel()->orderFront();
}

void Vivenza::goToState(int state)
{
    ImageFile *document = activeImageFile();
    if (!document)
        return;
    EditHistory &history = document->history();
    while (history.current() != state) {
        const int before = history.current();
        stepHistory(state > before);
        if (history.current() == before)
            break;
    }
    validateMenus();
}

// --- presets into the panel ---------------------------------------------------

void Vivenza::loadPreset()
{
    QFileDialog dialog(nullptr, tr("Load Preset"), QDir::homePath());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({tr("Action records (*.plist)"), tr("All files (*)")});
    if (!runPanel(dialog))
        return;
    const QString path = dialog.selectedFiles().value(0);
    if (!path.isEmpty())
        loadPresetFile(path);
}

bool Vivenza::loadPresetFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        alert(tr("Cannot load the preset"),
              tr("“%1” cannot be read: %2.").arg(QFileInfo(path).fileName(), file.errorString()));
        return false;
    }
    return takePreset(QString::fromUtf8(file.readAll()), QFileInfo(path).fileName());
}

bool Vivenza::takePreset(const QString &text, const QString &source)
{
    const QString title = tr("Cannot load the preset");
    PropertyListTextError parseError;
    const PropertyList given = propertyListFromText(text, &parseError);
    if (given.isNone()) {
        alert(title, tr("“%1” is no action record: %2.").arg(source, parseError.toString()));
        return false;
    }
    QList<ActionStep> steps;
    QString error;
    if (!actionRecordsOf(given, &steps, &error)) {
        alert(title, tr("“%1” is no action record: %2.").arg(source, error));
        return false;
    }
    if (steps.size() > 1) {
        alert(title,
              tr("“%1” holds %2 records, a chain of steps: the tool panel takes one at a time. "
                 "Run the chain with vivenza-batch apply --action; File ▸ Export History writes "
                 "such chains.")
                  .arg(source)
                  .arg(steps.size()));
        return false;
    }
    int index = -1;
    for (size_t i = 0; i < m_tools.size(); ++i)
        if (m_tools[i]->description() == steps[0].tool)
            index = int(i);
    if (index < 0)
        return false;
    Module *tool = m_tools[size_t(index)].get();
    // A record that cannot be taken changes nothing: the panel stays as it is.
    if (!tool->takeActionRecord(steps[0].record, &error)) {
        alert(title, tr("“%1” is no action record: %2.").arg(source, error));
        return false;
    }
    m_inspector->setInspectorIndex(index);
    // The pane shows the texts the record gave.
    Q_EMIT tool->fieldsReset();
    tool->parametersChanged(tool);
    return true;
}

bool Vivenza::presetDragEvent(QEvent *event)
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
        if (event->type() == QEvent::Drop)
            text = QString::fromUtf8(data->data(ActionDragView::actionType()));
    } else if (data->hasUrls() && data->urls().size() == 1 && data->urls()[0].isLocalFile()
               && QFileInfo(data->urls()[0].toLocalFile())
                       .suffix()
                       .compare(QStringLiteral("plist"), Qt::CaseInsensitive)
                   == 0) {
        offered = true;
        source = data->urls()[0].toLocalFile();
    } else if (!data->hasUrls() && data->hasText()) {
        // Plain text that reads as a property list.
        PropertyListTextError unused;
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
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
    // After the drop has finished: the drag source waits for it.
    if (data->hasFormat(ActionDragView::actionType()) || !data->hasUrls())
        QTimer::singleShot(0, this, [this, text, source] { takePreset(text, source); });
    else
        QTimer::singleShot(0, this, [this, source] { loadPresetFile(source); });
    return true;
}
