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
    QFileDialog dialog(nullptr, tr("Export History"),
                       info.isAbsolute() ? info.absolutePath() : QDir::homePath());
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
