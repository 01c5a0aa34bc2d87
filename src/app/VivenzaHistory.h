#pragma once
// The application's side of the documents' histories: Edit > Undo and
// Redo, the history panel, exporting the steps as records, presets (action
// records) taken into the tool panel, and exported histories applied to the
// front picture as steps of its history.

#include <QCoreApplication>
#include <QString>

#include <memory>

class HistoryPanel;
class PropertyList;
class QEvent;
class Vivenza;

class VivenzaHistory {
    // Its texts are the application's.
    Q_DECLARE_TR_FUNCTIONS(Vivenza)

public:
    explicit VivenzaHistory(Vivenza &app);
    ~VivenzaHistory();
    VivenzaHistory(const VivenzaHistory &) = delete;
    VivenzaHistory &operator=(const VivenzaHistory &) = delete;

    // Vivenza's operations of the same names.
    void undo() { step(false); }
    void redo() { step(true); }
    bool exportHistory();
    void showHistoryPanel();
    HistoryPanel *historyPanel() const { return m_historyPanel.get(); }
    void goToState(int state);
    void loadPreset();
    bool takePreset(const QString &text, const QString &source);
    bool loadPresetFile(const QString &path);
    void applyUndoBudget();
    // A record dragged onto the tool panel's box: as an ActionType drag, a
    // record file or plain text. Whether the drag event was the program's.
    bool presetDragEvent(QEvent *event);

private:
    // Undo (false) or redo (true) on the front document.
    void step(bool forward);
    // A list of several records (an exported history) applied to the front
    // picture, one history step each, once the user agrees. Whether it was.
    bool applyChain(const PropertyList &given, const QString &source);

    Vivenza &m_app;
    std::unique_ptr<HistoryPanel> m_historyPanel;
};
