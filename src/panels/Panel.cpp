/*
 * Keeps a window's frame in the defaults store and controls when the window may take the keyboard.
 * In the only-if-needed mode the window carries WindowDoesNotAcceptFocus while inactive; a press
 * on a text control, caught by the application-wide filter, lifts the flag, and losing activation
 * puts it back.
 */
#include "Panel.h"

#include "QLDefaults.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSettings>
#include <QWindow>

namespace {

QString frameKey(const QString &name) { return QStringLiteral("WindowFrame/") + name; }

} // namespace

Panel::Panel(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_QuitOnClose, false);
    // Installed on the application because a filter on the panel alone would not see presses that
    // go to its child widgets.
    qApp->installEventFilter(this);
}

Panel::~Panel() = default;

void Panel::setFrameAutosaveName(const QString &name)
{
    m_autosaveName = name;
    QSettings *store = QLDefaultsStore();
    if (name.isEmpty() || !store)
        return;
    const QVariant frame = store->value(frameKey(name));
    // True only when a value was stored and Qt could restore it.
    m_frameStored = frame.isValid() && restoreGeometry(frame.toByteArray());
}

void Panel::saveFrame()
{
    QSettings *store = QLDefaultsStore();
    // A panel embedded in another widget is not a window and has no frame of its own to save.
    if (!m_autosaveName.isEmpty() && store && !m_savingHeld && isWindow())
        store->setValue(frameKey(m_autosaveName), saveGeometry());
}

// QWidget::setWindowFlags would hide the window, so the flags are overridden and passed to the
// native window. Before that window exists there is no handle, and the flags take effect when it
// is created.
void Panel::setWindowFlagLive(Qt::WindowType flag, bool on)
{
    Qt::WindowFlags flags = windowFlags();
    if (flags.testFlag(flag) == on)
        return;
    flags.setFlag(flag, on);
    overrideWindowFlags(flags);
    if (QWindow *window = windowHandle())
        window->setFlags(flags);
}

void Panel::setFloatingPanel(bool floating)
{
    m_floating = floating;
    setWindowFlagLive(Qt::WindowStaysOnTopHint, floating);
}

void Panel::setBecomesKeyOnlyIfNeeded(bool flag)
{
    m_keyOnlyIfNeeded = flag;
    setAttribute(Qt::WA_ShowWithoutActivating, flag);
    // A panel that is active now keeps the keyboard; the flag is then set when it is deactivated.
    setWindowFlagLive(Qt::WindowDoesNotAcceptFocus, flag && !isActiveWindow());
}

void Panel::makeKeyAndOrderFront()
{
    // The flag is lifted first, since a window that refuses focus could not be activated.
    setWindowFlagLive(Qt::WindowDoesNotAcceptFocus, false);
    show();
    raise();
    activateWindow();
}

void Panel::orderFront()
{
    show();
    raise();
}

void Panel::orderBack() { lower(); }

bool Panel::needsPanelToBecomeKey(const QWidget *widget)
{
    return widget && widget->isEnabled() && (widget->focusPolicy() & Qt::ClickFocus)
        && widget->testAttribute(Qt::WA_InputMethodEnabled);
}

bool Panel::isInPanel(QObject *object) const
{
    auto *widget = qobject_cast<QWidget *>(object);
    return widget && widget->window() == this;
}

bool Panel::eventFilter(QObject *watched, QEvent *event)
{
    // isInPanel has to come before the cast, as it proves that the watched object is a widget.
    if (m_keyOnlyIfNeeded && event->type() == QEvent::MouseButtonPress && !acceptsFocus() && isInPanel(watched)
        && needsPanelToBecomeKey(static_cast<QWidget *>(watched))) {
        setWindowFlagLive(Qt::WindowDoesNotAcceptFocus, false);
        activateWindow();
    }
    return QWidget::eventFilter(watched, event);
}

bool Panel::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate && m_keyOnlyIfNeeded)
        setWindowFlagLive(Qt::WindowDoesNotAcceptFocus, true);
    return QWidget::event(event);
}

void Panel::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Moves made before the panel is shown, such as those of restoring its frame, are not written
    // back.
    if (isVisible())
        saveFrame();
}

void Panel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        saveFrame();
}

void Panel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, for example on minimising, and is not
    // saved.
    if (!event->spontaneous())
        saveFrame();
}
