/*
 * Watches left presses through an application-wide filter that activates the panel and then moves
 * the focus to the child picked by focusAfterPress. The press itself is passed on, so the control
 * under it still works.
 */
#include "PanelClickFocus.h"

#include "Panel.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

namespace {

bool takesFocus(const QWidget *widget, Qt::FocusPolicy policy)
{
    // All the bits of the policy must be present, so a control with StrongFocus passes for both
    // ClickFocus and TabFocus.
    return widget && widget->isEnabled() && widget->isVisible() && (widget->focusPolicy() & policy) == policy;
}

class ClickFocus : public QObject {
public:
    explicit ClickFocus(Panel *panel) : QObject(panel), m_panel(panel) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonPress || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        auto *pressed = qobject_cast<QWidget *>(watched);
        if (!pressed || !m_panel || pressed->window() != m_panel)
            return false;
        // Activated through the panel's own method, which also lifts a flag that refuses focus.
        if (!m_panel->isActiveWindow())
            m_panel->makeKeyAndOrderFront();
        if (QWidget *child = focusAfterPress(m_panel, pressed))
            child->setFocus(Qt::MouseFocusReason);
        return false;
    }

private:
    QPointer<Panel> m_panel;
};

} // namespace

void takeKeyboardOnClick(Panel *panel)
{
    // The panel owns the filter, so the filter goes when the panel does.
    if (panel && qApp)
        qApp->installEventFilter(new ClickFocus(panel));
}

QWidget *focusAfterPress(Panel *panel, QWidget *pressed)
{
    if (!panel || !pressed)
        return nullptr;
    if (takesFocus(pressed, Qt::ClickFocus))
        return nullptr;
    // A buddy that is hidden, disabled or not focusable by clicking is passed over, and the search
    // goes on below.
    if (auto *label = qobject_cast<QLabel *>(pressed); label && takesFocus(label->buddy(), Qt::ClickFocus))
        return label->buddy();
    if (QWidget *last = panel->focusWidget(); last && last != panel && last->isVisible() && last->isEnabled())
        return last;
    // The focus chain is a ring, so coming back to the panel ends the search. Widgets that belong
    // to other windows are skipped.
    for (QWidget *next = panel->nextInFocusChain(); next && next != panel; next = next->nextInFocusChain())
        if (next->window() == panel && takesFocus(next, Qt::TabFocus))
            return next;
    return nullptr;
}
