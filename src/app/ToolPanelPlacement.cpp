#include "ToolPanelPlacement.h"

#include "BitmapWindow.h"
#include "Panel.h"
#include "QLDefaults.h"
#include "WindowPlacement.h"

#include <QEvent>

#include <algorithm>

namespace {

// Set on a window once the panel has been placed for it.
constexpr const char *kPlacedProperty = "toolPanelPlaced";

} // namespace

ToolPanelPlacement::ToolPanelPlacement(Panel *panel, QObject *parent) : QObject(parent), m_panel(panel)
{
    if (QLBoolForKey(singleWindowKey()))
        setSingleWindow(true);
}

ToolPanelPlacement::~ToolPanelPlacement() = default;

QSize ToolPanelPlacement::panelDecorations() const
{
    return m_panel && m_panel->isVisible() ? m_panel->frameGeometry().size() - m_panel->size() : QSize(0, 0);
}

QRect ToolPanelPlacement::frameOf(const QWidget *window) const
{
    const QSize own = window->frameGeometry().size();
    // A window the window manager has not framed yet has no decorations.
    const QSize size = own != window->size() ? own : window->size() + panelDecorations();
    return QRect(window->pos(), size);
}

void ToolPanelPlacement::frontWindowChanged(BitmapWindow *window)
{
    if (m_front == window)
        return;
    if (m_front)
        m_front->removeEventFilter(this);
    m_front = window;
    if (!window)
        return;
    window->installEventFilter(this);
    placePanel();
}

void ToolPanelPlacement::placePanel()
{
    if (!m_panel || !m_front || !m_front->isVisible() || m_front->isFullScreen())
        return;
    if (m_single) {
        dock();
        return;
    }
    const bool first = !m_firstWindowSeen;
    m_firstWindowSeen = true;
    // Only a new window moves a floating panel; one brought to the front
    // again leaves it where the user has it.
    if (m_front->property(kPlacedProperty).toBool())
        return;
    m_front->setProperty(kPlacedProperty, true);
    if (!m_panel->isVisible())
        return;
    const QRect window = frameOf(m_front);
    const QRect panel = m_panel->frameGeometry();
    if (!(first && !m_panel->hasStoredFrame()) && !panel.intersects(window))
        return;
    m_panel->move(
        WindowPlacement::toolPanelFrame(BitmapWindow::availableArea(m_front), window, panel.size()).topLeft());
}

void ToolPanelPlacement::dock()
{
    if (m_docking)
        return;
    m_docking = true;
    const QRect window = frameOf(m_front);
    const QSize decorations = panelDecorations();
    // As high as the window, and no lower than the panel can be.
    const int height = std::max(window.height(), m_panel->minimumSize().height() + decorations.height());
    const QRect frame = WindowPlacement::dockedPanelFrame(BitmapWindow::availableArea(m_front), window,
                                                          QSize(m_panel->frameGeometry().width(), height));
    m_panel->resize(frame.size() - decorations);
    m_panel->move(frame.topLeft());
    // A panel the user closed stays closed, docked where it will come up.
    if (m_panel->isVisible())
        m_panel->raise();
    m_docking = false;
}

void ToolPanelPlacement::setSingleWindow(bool on)
{
    QLRegisterBool(singleWindowKey(), on);
    if (on == m_single || !m_panel)
        return;
    m_single = on;
    if (on) {
        m_floatingAt = m_panel->pos();
        m_floatingSize = m_panel->size();
        m_panel->setFrameSavingHeld(true);
        placePanel();
    } else {
        m_panel->resize(m_floatingSize);
        m_panel->move(m_floatingAt);
        m_panel->setFrameSavingHeld(false);
        m_panel->saveFrame();
    }
}

bool ToolPanelPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (m_single && watched == m_front.data()
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placePanel();
    return QObject::eventFilter(watched, event);
}
