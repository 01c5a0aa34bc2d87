#pragma once
// A panel: a small top-level window that saves its frame under an autosave
// name, may float above the other windows, and may become the active
// (keyboard) window only when a control in it needs typing. Closing a panel
// never ends the program.

#include <QString>
#include <QWidget>

class Panel : public QWidget {
    Q_OBJECT
public:
    explicit Panel(QWidget *parent = nullptr);
    ~Panel() override;

    // Restores the frame saved under the name (in the class library's
    // defaults store, under "WindowFrame/name") and saves it there whenever
    // the panel moves or changes size.
    virtual void setFrameAutosaveName(const QString &name);
    QString frameAutosaveName() const { return m_autosaveName; }
    // Whether setFrameAutosaveName found a frame stored under the name.
    bool hasStoredFrame() const { return m_frameStored; }
    // Saves the frame now (nothing without an autosave name, or while
    // saving is held).
    void saveFrame();
    // Held, the frame is not saved: the panel is placed for a while (docked
    // beside a window) and its own frame is to come back.
    void setFrameSavingHeld(bool held) { m_savingHeld = held; }

    // A floating panel stays above the other windows.
    bool isFloatingPanel() const { return m_floating; }
    virtual void setFloatingPanel(bool floating);

    // When on, the panel is shown without becoming active and becomes active
    // only when a press lands on a control that takes typing.
    void setBecomesKeyOnlyIfNeeded(bool flag);
    bool becomesKeyOnlyIfNeeded() const { return m_keyOnlyIfNeeded; }
    // Whether the window may be given keyboard focus right now.
    bool acceptsFocus() const { return !windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus); }

    // Shows the panel in front and makes it the active window.
    void makeKeyAndOrderFront();
    // Shows the panel in front without making it active.
    void orderFront();
    // Sends the panel behind the other windows.
    void orderBack();

    // Whether a press on the widget asks for the keyboard (a text control).
    static bool needsPanelToBecomeKey(const QWidget *widget);

protected:
    // Sees every event for the panel's widgets before they do.
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Whether the object is this panel or a widget inside it.
    bool isInPanel(QObject *object) const;

private:
    // Changes one window flag without hiding and re-showing the window.
    void setWindowFlagLive(Qt::WindowType flag, bool on);

    QString m_autosaveName;
    bool m_frameStored = false;
    bool m_savingHeld = false;
    bool m_floating = false;
    bool m_keyOnlyIfNeeded = false;
};
