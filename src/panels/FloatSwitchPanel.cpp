/*
 * Ties the panel's window type to its floating state and the state to a stored boolean. Both the
 * stored choice and a right press go through setFloatingPanel, which rebuilds the native window
 * only when the type really changes.
 */
#include "FloatSwitchPanel.h"

#include "QLDefaults.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

FloatSwitchPanel::FloatSwitchPanel(QWidget *parent) : Panel(parent) {}

void FloatSwitchPanel::setFrameAutosaveName(const QString &name)
{
    setFloatingPanel(QLStringForKey(name).isNull() || QLBoolForKey(name));
    Panel::setFrameAutosaveName(name);
}

void FloatSwitchPanel::setFloatingPanel(bool floating)
{
    const Qt::WindowType type = floating ? Qt::Tool : Qt::Window;
    if (windowType() != type) {
        // A new type takes a new native window: hidden, then shown again.
        const bool shown = isVisible();
        // Position and size are taken before the flags change, since setWindowFlags hides the
        // window and may lose its place.
        const QPoint at = pos();
        const QSize size = this->size();
        setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | type);
        if (shown) {
            resize(size);
            move(at);
            show();
        }
    }
    Panel::setFloatingPanel(floating);
}

void FloatSwitchPanel::saveLocation()
{
    if (!frameAutosaveName().isEmpty())
        QLRegisterBool(frameAutosaveName(), isFloatingPanel());
}

bool FloatSwitchPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && isInPanel(watched)
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        // The state is switched first, because saveLocation stores whatever isFloatingPanel then
        // reports.
        setFloatingPanel(!isFloatingPanel());
        saveLocation();
        if (!isFloatingPanel())
            orderBack();
        return true;
    }
    // Just the mouse's menu request is swallowed; one made from the keyboard goes on to the base
    // class.
    if (event->type() == QEvent::ContextMenu && isInPanel(watched)
        && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Mouse)
        return true;
    return Panel::eventFilter(watched, event);
}
