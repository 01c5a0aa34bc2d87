#include "BitmapWindow.h"

#include "BitmapController.h"
#include "BitmapScroll.h"
#include "QLProgressPieImage.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>

#include <cmath>

namespace {

// The zoom factors offered, x 1000.
constexpr int kZoomTags[] = {125, 250, 500, 1000, 2000, 4000};
// The progress pie's side, in view units.
constexpr int kPieSize = 20;

} // namespace

BitmapWindow::BitmapWindow(BitmapView *view, QWidget *parent)
    : QWidget(parent, Qt::Window), m_scroll(new BitmapScroll(view)), m_zoomPopup(new QComboBox),
      m_progressPie(new QLabel), m_progressText(new QLabel)
{
    for (int tag : kZoomTags)
        m_zoomPopup->addItem(zoomTitle(tag), tag);
    m_zoomPopup->setCurrentIndex(m_zoomPopup->findData(1000));
    m_zoomPopup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_scroll->setAccessibleName(tr("Image area"));

    auto *bottom = new QWidget;
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(4, 2, 4, 2);
    // The label names the pop-up for screen readers too (on Linux they read
    // a pop-up's label, not its accessible name) and gives it a key.
    auto *zoomLabel = new QLabel(tr("&Zoom:"), bottom);
    zoomLabel->setBuddy(m_zoomPopup);
    row->addWidget(zoomLabel);
    row->addWidget(m_zoomPopup);
    row->addSpacing(8);
    row->addWidget(m_progressPie);
    row->addWidget(m_progressText);
    row->addStretch(1);
    m_progressPie->setFixedSize(kPieSize, kPieSize);
    m_progressPie->hide();
    m_progressText->hide();
    // A fixed height keeps the window's extent below the scroll area known
    // before the window is first laid out.
    m_bottomHeight = bottom->sizeHint().height();
    bottom->setFixedHeight(m_bottomHeight);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_scroll, 1);
    column->addWidget(bottom);
    setMinimumSize(column->totalMinimumSize());
    // Zoomed past the window, the picture brings scroll bars: the window
    // grows by them (as far as its limits let it), so that as much of the
    // picture stays in view.
    connect(m_scroll, &BitmapScroll::barsTookRoom, this, [this](QSize room) {
        if (!isFullScreen())
            resize((size() + room).boundedTo(maximumSize()).boundedTo(availableFrameSize()));
    });
}

BitmapWindow::~BitmapWindow() = default;

QSize BitmapWindow::frameSizeFor(QSizeF docSize) const
{
    // The border alone: the scroll bars show only where the picture does
    // not fit, and a window this size fits it.
    const QSize scrollExtra = m_scroll->size() - m_scroll->maximumViewportSize();
    const QSize doc(int(std::ceil(std::max(0.0, docSize.width()))), int(std::ceil(std::max(0.0, docSize.height()))));
    return doc + scrollExtra + QSize(0, m_bottomHeight + m_topHeight);
}

QSize BitmapWindow::getFrameSize(QSizeF docSize)
{
    const QSize frame = frameSizeFor(docSize);
    // A full-screen window takes the screen, whatever the image.
    if (!isFullScreen())
        setMaximumSize(frame);
    return frame;
}

void BitmapWindow::sizeFrameFromDoc(QSize frameSize)
{
    resize(frameSize.boundedTo(availableFrameSize()).expandedTo(minimumSize()));
}

QRect BitmapWindow::availableArea(const QWidget *window)
{
    const QSize size = BitmapController::screenSize();
    const QScreen *screen = window && window->isVisible() ? window->screen() : QGuiApplication::primaryScreen();
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (screen && primary && primary->size() == size)
        return screen->availableGeometry();
    return QRect(QPoint(0, 0), size);
}

QSize BitmapWindow::availableFrameSize() const
{
    // The decorations are known once a window is shown: this one's, else
    // the largest of the program's other shown windows.
    QSize decorations(0, 0);
    for (const QWidget *shown : QApplication::topLevelWidgets())
        if (shown->isVisible() && (shown == this || !isVisible()))
            decorations = decorations.expandedTo(shown->frameGeometry().size() - shown->size());
    return (availableArea(this).size() - decorations).expandedTo(QSize(0, 0));
}

void BitmapWindow::setMenuBar(QMenuBar *bar)
{
    if (!bar || !layout())
        return;
    layout()->setMenuBar(bar);
    m_topHeight = bar->sizeHint().height();
    setMinimumSize(layout()->totalMinimumSize());
}

void BitmapWindow::setLiveScrollers(bool on) { m_scroll->setScrollsDynamically(on); }

void BitmapWindow::showProgress(double fraction, const QString &text)
{
    const double ratio = devicePixelRatioF();
    QPixmap pie = QPixmap::fromImage(::progressPie(fraction, QSizeF(kPieSize * ratio, kPieSize * ratio), false));
    pie.setDevicePixelRatio(ratio);
    m_progressPie->setPixmap(pie);
    m_progressText->setText(text);
    m_progressPie->show();
    m_progressText->show();
}

void BitmapWindow::hideProgress()
{
    m_progressPie->hide();
    m_progressText->hide();
}

bool BitmapWindow::progressShown() const { return !m_progressPie->isHidden(); }

int BitmapWindow::zoomTag(const QComboBox *popup, int index)
{
    const QVariant tag = popup->itemData(index);
    return tag.isValid() ? tag.toInt() : -1;
}

QString BitmapWindow::zoomTitle(int tag) { return QString::asprintf("%d%%", tag / 10); }

bool BitmapWindow::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Close && event->isAccepted())
        Q_EMIT closing();
    return handled;
}

void BitmapWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            Q_EMIT becameMain();
        else
            Q_EMIT resignedMain();
    }
}
