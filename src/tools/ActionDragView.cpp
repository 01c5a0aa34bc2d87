/*
 * Shows an icon that can be dragged out with the left button, carrying the tool's record in the
 * single format ActionType. The press starts the drag with an ActionMimeData, which asks the
 * record function for its text only when the data is requested. A drag that no target accepts ends
 * with the icon gliding back to its place.
 */
#include "ActionDragView.h"

#include "BundleImage.h"

#include "ActionRecord.h"

#include <QCursor>
#include <QDrag>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

namespace {

// How long a failed drop's icon takes to fly back, in milliseconds.
constexpr int kSlideBackMs = 250;

} // namespace

ActionMimeData::ActionMimeData(std::function<QString()> record) : m_record(std::move(record)) {}

QStringList ActionMimeData::formats() const { return ActionDragView::types(); }

bool ActionMimeData::hasFormat(const QString &type) const { return type == ActionDragView::actionType(); }

QVariant ActionMimeData::retrieveData(const QString &type, QMetaType) const
{
    if (type != ActionDragView::actionType() || !m_record)
        return QVariant();
    // Built anew at every request, so the text is what m_record returns at that moment, not at the
    // press; m_builds counts the builds.
    ++m_builds;
    return QVariant(actionPasteboardText(m_record()).toUtf8());
}

ActionDragView::ActionDragView(std::function<QString()> record, QWidget *parent)
    : QWidget(parent), m_record(std::move(record))
{
    // Never takes the keyboard: a click only drags.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(tr("Drag the tool's settings to another program"));
}

QString ActionDragView::actionType() { return QStringLiteral("ActionType"); }

QStringList ActionDragView::types() { return {actionType()}; }

const QPixmap &ActionDragView::action()
{
    // Loaded at the first call, which must come after the application object exists, as a QPixmap
    // needs it.
    static const QPixmap icon = QPixmap::fromImage(bundleImage(QStringLiteral("action")));
    return icon;
}

QPointF ActionDragView::imageOrigin() const
{
    const QPixmap &icon = action();
    return QPointF(float(width() - icon.width()) / 2.0f, float(height() - icon.height()) / 2.0f);
}

QSize ActionDragView::sizeHint() const { return action().size() + QSize(8, 8); }

void ActionDragView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.drawPixmap(imageOrigin(), action());
}

void ActionDragView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    auto *data = new ActionMimeData(m_record);
    auto *drag = new QDrag(this);
    // The drag owns data from here on.
    drag->setMimeData(data);
    drag->setPixmap(action());
    // The icon stays where it was drawn under the pointer.
    const QPoint hotSpot = event->position().toPoint() - imageOrigin().toPoint();
    // A press at (20, 15) with the icon drawn at (8, 8) gives the hot spot (12, 7).
    drag->setHotSpot(hotSpot);
    // Emitted before exec, which returns only when the drag is over.
    Q_EMIT dragStarted(data);
    // The pointer's position less the hot spot is the top left corner of the dragged icon, where
    // the flight back begins.
    if (drag->exec(Qt::CopyAction, Qt::CopyAction) == Qt::IgnoreAction)
        slideBack(QCursor::pos() - hotSpot);
}

void ActionDragView::slideBack(QPoint from)
{
    const QPoint to = mapToGlobal(imageOrigin().toPoint());
    if (from == to || !isVisible())
        return;
    // Without a parent the icon can cross the whole screen. Closing it at the end of the flight
    // deletes it, and the animation with it as its child.
    auto *flyer = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    flyer->setAttribute(Qt::WA_TranslucentBackground);
    flyer->setAttribute(Qt::WA_TransparentForMouseEvents);
    flyer->setAttribute(Qt::WA_DeleteOnClose);
    flyer->setAttribute(Qt::WA_ShowWithoutActivating);
    flyer->setPixmap(action());
    flyer->resize(action().size());
    flyer->move(from);
    flyer->show();
    auto *animation = new QPropertyAnimation(flyer, "pos", flyer);
    animation->setDuration(kSlideBackMs);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QPropertyAnimation::finished, flyer, &QWidget::close);
    animation->start();
}
