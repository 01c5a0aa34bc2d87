/*
 * Decides whether a mouse press turns into a drag by running a nested event loop until the pointer
 * has moved far enough, the button is released or the view is destroyed. An event filter on the
 * application watches the mouse meanwhile and stops the loop.
 */
#include "QLMouseDragged.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <cmath>

namespace {

class DragWatcher : public QObject {
public:
    DragWatcher(Qt::MouseButton button, QPointF start, QEventLoop &loop)
        : m_button(button), m_start(start), m_loop(loop)
    {}

    bool dragged() const { return m_dragged; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Events reach the window first and the widget after; only the
        // widget's copy is taken.
        if (m_done || !watched->isWidgetType())
            return false;
        if (event->type() == QEvent::MouseButtonRelease) {
            if (static_cast<QMouseEvent *>(event)->button() != m_button)
                return false;
            finish(false);
            // Swallowed, so the widget does not see the release that ended the wait.
            return true;
        }
        if (event->type() == QEvent::MouseMove) {
            const auto *move = static_cast<QMouseEvent *>(event);
            if (!(move->buttons() & m_button))
                return false;
            const QPointF d = move->globalPosition() - m_start;
            // Each axis counts alone: (3, 0) is a drag, (2, 2) is not.
            if (std::abs(d.x()) >= 3 || std::abs(d.y()) >= 3)
                finish(true);
            return true;
        }
        return false;
    }

private:
    void finish(bool dragged)
    {
        // Events arriving before the loop has returned now pass through untouched.
        m_done = true;
        m_dragged = dragged;
        m_loop.quit();
    }

    Qt::MouseButton m_button;
    QPointF m_start;
    QEventLoop &m_loop;
    bool m_done = false;
    bool m_dragged = false;
};

} // namespace

bool waitForMouseDrag(QWidget *view, const QMouseEvent &event)
{
    if (!view || !QCoreApplication::instance())
        return false;
    const Qt::MouseButton button = event.button() == Qt::LeftButton ? Qt::LeftButton : Qt::RightButton;
    QEventLoop loop;
    DragWatcher watcher(button, event.globalPosition(), loop);
    // Handlers run inside the loop may delete the view, so it is checked again before use.
    QPointer<QWidget> guard(view);
    const auto connection = QObject::connect(view, &QObject::destroyed, &loop, &QEventLoop::quit);
    QCoreApplication::instance()->installEventFilter(&watcher);
    loop.exec();
    QCoreApplication::instance()->removeEventFilter(&watcher);
    if (guard)
        QObject::disconnect(connection);
    return guard && watcher.dragged();
}
