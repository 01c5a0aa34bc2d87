#pragma once
// Where the tool panel stands beside the image windows. Floating, it is
// placed beside a new window in front when it covers part of it, and beside
// the program's first window when no place of its own was kept. In Single
// Window mode it is docked to the front window: touching its right side (or
// the left one where the right has no room), as high as it, and it follows
// that window as it moves and as another one comes to the front; leaving the
// mode puts the panel back where it was.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class BitmapWindow;
class Panel;

class ToolPanelPlacement : public QObject {
    Q_OBJECT
public:
    // Single Window as stored under singleWindowKey (nothing stored: off).
    explicit ToolPanelPlacement(Panel *panel, QObject *parent = nullptr);
    ~ToolPanelPlacement() override;

    // The defaults key of View > Single Window.
    static QString singleWindowKey() { return QStringLiteral("SingleWindow"); }

    // The window now in front (none: no document window in front).
    void frontWindowChanged(BitmapWindow *window);

    bool singleWindow() const { return m_single; }
    // Docks or undocks the panel and stores the choice.
    void setSingleWindow(bool on);

    // Places or docks the panel for the front window now.
    void placePanel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window's frame on the screen (decorations included; those of the
    // panel where the window's own are not known yet).
    QRect frameOf(const QWidget *window) const;
    QSize panelDecorations() const;
    void dock();

    QPointer<Panel> m_panel;
    QPointer<BitmapWindow> m_front;
    bool m_single = false;
    // Whether a window has come to the front yet.
    bool m_firstWindowSeen = false;
    // The panel's own place while it is docked.
    QPoint m_floatingAt;
    QSize m_floatingSize;
    bool m_docking = false;
};
