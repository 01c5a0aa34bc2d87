#pragma once
// The tool panel's window: the user switches it between floating above the
// image windows and lying among them with the right mouse button, and the
// choice is kept under the panel's autosave name. Floating, it is a utility
// window (Qt::Tool, which window managers keep above the program's other
// windows) that also asks to stay on top; lying among them, a plain window.

#include "Panel.h"

class FloatSwitchPanel : public Panel {
    Q_OBJECT
public:
    explicit FloatSwitchPanel(QWidget *parent = nullptr);

    // Floating as stored under the name itself (nothing stored: floating),
    // then the frame saving under that name.
    void setFrameAutosaveName(const QString &name) override;
    // Also makes the panel a utility window while it floats; a shown panel
    // is shown again where it was.
    void setFloatingPanel(bool floating) override;
    // Stores the floating state under the autosave name, if there is one.
    void saveLocation();
    // The panel may become the active window.
    bool canBecomeKeyWindow() const { return true; }

protected:
    // A right press anywhere in the panel inverts the floating state, stores
    // it, and sends a panel that stopped floating behind the other windows;
    // neither the press nor the context menu it would open reach the panel's
    // widgets. Everything else goes on as usual.
    bool eventFilter(QObject *watched, QEvent *event) override;
};
