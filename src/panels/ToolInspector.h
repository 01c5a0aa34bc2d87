#pragma once
// The tool panel: a floating window with one radio button per tool (tagged
// 0, 1, ... in registration order), the box showing the active tool's pane,
// the commit and reset buttons, and a place for the action well. Choosing a
// button makes its tool the active one. Commit and reset are enabled
// exactly while there is an image in front.

#include "Inspector.h"

#include <QPointer>

class FloatSwitchPanel;
class ModuleHost;
class QHBoxLayout;
class QLRadioButton;
class QPushButton;

class ToolInspector : public Inspector {
    Q_OBJECT
public:
    // Builds the panel (frame and floating state kept under "Settings"; it
    // becomes the active window only for typing) and follows the host's
    // "ContextSwitch".
    explicit ToolInspector(ModuleHost &host, QObject *parent = nullptr);
    ~ToolInspector() override;

    // The one tool panel, made on first use with the host of that call.
    static ToolInspector &sharedInstance(ModuleHost &host);

    // Registers the tool's pane and adds its radio button, titled with the
    // tool's pane name (or the pane's window title).
    bool addInspector(QWidget *pane, QObject *owner) override;
    using Inspector::addInspectorNamedOwner;

    // Enables commit and reset exactly when the host has an active bitmap.
    void contextSwitch();
    // Brings the panel to the front and makes it the active window.
    void showPanel();
    // The active tool's commit and reset.
    void commit(QObject *sender);
    void reset(QObject *sender);

    FloatSwitchPanel *panel() const { return m_window; }
    QPushButton *commitButton() const { return m_commit; }
    QPushButton *resetButton() const { return m_reset; }
    // The radio button with the tag, or none.
    QLRadioButton *radioButton(int tag) const;
    // Puts the action well into its place (the panel takes it) and names it
    // for screen readers where it brings no name and description of its own.
    void setActionWell(QWidget *well);
    QWidget *actionWell() const { return m_actionWell; }
    // The pane shown in place of the tool's box, Reset, Commit and the
    // action well while showsHome is on (no image is open); the panel takes
    // it.
    void setHomePane(QWidget *home);
    void setShowsHome(bool shows);
    bool showsHome() const { return m_showsHome; }

Q_SIGNALS:
    // An image file was dropped on the panel: open it.
    void openRequested(const QString &path);

private:
    ModuleHost &m_host;
    FloatSwitchPanel *m_window = nullptr;
    QWidget *m_chooserRow = nullptr;
    QHBoxLayout *m_chooserLayout = nullptr;
    QList<QLRadioButton *> m_buttons;
    QPushButton *m_commit = nullptr;
    QPushButton *m_reset = nullptr;
    QHBoxLayout *m_wellPlace = nullptr;
    QPointer<QWidget> m_actionWell;
    QPointer<QWidget> m_home;
    bool m_showsHome = false;
};
