/*
 * Shows an edit history as a list in which the row number is the state number, and reports the row
 * a user picks through stateChosen. It changes no history itself and keeps no pointer to one, so
 * showHistory has to be called again after each change.
 */
#include "HistoryPanel.h"

#include "Panel.h"

#include <QFont>
#include <QListWidget>
#include <QVBoxLayout>

HistoryPanel::HistoryPanel(QObject *parent) : QObject(parent)
{
    // The panel has no parent, so the destructor deletes it, and the list goes with it as its
    // child.
    m_panel = new Panel;
    m_panel->setWindowTitle(tr("History"));
    auto *column = new QVBoxLayout(m_panel);
    m_list = new QListWidget(m_panel);
    m_list->setAccessibleName(tr("History"));
    m_list->setAccessibleDescription(tr("The image's commits; choosing one goes back or forward to it"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    column->addWidget(m_list);
    m_panel->resize(260, 220);
    m_panel->setFrameAutosaveName(QStringLiteral("History"));
    m_panel->setFloatingPanel(true);
    // A click or the keyboard's choice (Return) goes to that state.
    auto choose = [this](QListWidgetItem *item) {
        // Choices are ignored while showHistory refills the list, when rows do not yet match the
        // states.
        if (!m_filling && item)
            Q_EMIT stateChosen(m_list->row(item));
    };
    connect(m_list, &QListWidget::itemClicked, this, choose);
    connect(m_list, &QListWidget::itemActivated, this, choose);
}

HistoryPanel::~HistoryPanel() { delete m_panel; }

// A tool without fields gives its title alone, with no trailing space.
QString HistoryPanel::lineFor(const EditHistory::Entry &entry)
{
    return entry.fieldTexts.isEmpty() ? entry.title
                                      : entry.title + QLatin1Char(' ') + entry.fieldTexts.join(QStringLiteral(" / "));
}

// A null history just leaves the list empty.
void HistoryPanel::showHistory(const EditHistory *history)
{
    m_filling = true;
    m_list->clear();
    if (history) {
        // This extra first line is state 0, so entry i lands on row i + 1, the state it produces:
        // two entries give rows 0 to 2.
        QStringList lines{tr("Original")};
        for (int i = 0; i < history->count(); ++i)
            lines << lineFor(history->entry(i));
        for (int state = 0; state < lines.size(); ++state) {
            auto *item = new QListWidgetItem(lines[state], m_list);
            // The current state in bold; what could be redone greyed.
            QFont font = item->font();
            font.setBold(state == history->current());
            item->setFont(font);
            if (state > history->current())
                item->setForeground(m_list->palette().brush(QPalette::Disabled, QPalette::Text));
            // A state that cannot be had stays listed, so the numbering holds, but it is disabled
            // and cannot be chosen.
            if (!history->canBuild(state))
                item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        }
        m_list->setCurrentRow(history->current());
    }
    m_filling = false;
}
