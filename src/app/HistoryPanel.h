#pragma once
// Tools > History: a small floating panel listing the front document's
// history, one line per state ("Original", then each step as its tool's
// title and field texts as typed, "Brightness 20.0 / 10.0 / 0.0"), the
// current state marked. Choosing a line asks to go to that state.

#include "EditHistory.h"

#include <QObject>

class Panel;
class QListWidget;

class HistoryPanel : public QObject {
    Q_OBJECT
public:
    explicit HistoryPanel(QObject *parent = nullptr);
    ~HistoryPanel() override;

    Panel *panel() const { return m_panel; }
    QListWidget *list() const { return m_list; }
    // The lines for the history, or none without a document.
    void showHistory(const EditHistory *history);
    // A step's line.
    static QString lineFor(const EditHistory::Entry &entry);

Q_SIGNALS:
    // The user chose the line of that state (0 is the picture as read).
    void stateChosen(int state);

private:
    Panel *m_panel = nullptr;
    QListWidget *m_list = nullptr;
    bool m_filling = false;
};
