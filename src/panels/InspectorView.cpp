/*
 * Lends its area to one pane by reparenting it, after noting the pane's parent, position and
 * visibility so that returnCurrentBox can undo the loan. Changes of size, alignment or pane all
 * end in placeCurrentBox. Drops take a separate path: the drag handlers and the drop filter the
 * files through imageFilesIn, and openEntries later emits one request per path.
 */
#include "InspectorView.h"

#include "ImageRep.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QUrl>

#include <cmath>

InspectorView::InspectorView(QWidget *parent) : QWidget(parent) { setAcceptDrops(true); }

// Runs before QWidget deletes its children, which would otherwise include the borrowed pane.
InspectorView::~InspectorView() { returnCurrentBox(); }

void InspectorView::setInspector(QWidget *pane)
{
    if (pane == m_currBox)
        return;
    returnCurrentBox();
    if (!pane) {
        update();
        return;
    }
    // These three are read before setParent, which changes the parent and hides the pane. isHidden
    // is asked rather than isVisible, so that a pane whose mother is off screen still counts as
    // shown.
    m_boxMother = pane->parentWidget();
    m_homePosition = pane->pos();
    m_wasVisible = m_boxMother && !pane->isHidden();
    // A pane that was never given a size gets the one it asks for.
    if (!pane->testAttribute(Qt::WA_Resized))
        pane->resize(pane->sizeHint().expandedTo(pane->minimumSizeHint()));
    pane->setParent(this);
    m_currBox = pane;
    // Grows in each direction separately and does not shrink: 200x300 followed by 250x100 gives
    // 250x300, which keeps the panel from changing size with its panes.
    m_largest = m_largest.expandedTo(pane->size());
    updateGeometry();
    placeCurrentBox();
    pane->show();
    update();
}

void InspectorView::invalidate()
{
    returnCurrentBox();
    update();
}

void InspectorView::returnCurrentBox()
{
    QWidget *pane = m_currBox;
    m_currBox = nullptr;
    if (!pane)
        return;
    pane->hide();
    // If the mother has been deleted meanwhile, the pane becomes a hidden widget without a parent.
    pane->setParent(m_boxMother);
    if (m_boxMother) {
        pane->move(m_homePosition);
        if (m_wasVisible)
            pane->show();
    }
    m_boxMother = nullptr;
}

void InspectorView::placeCurrentBox()
{
    if (!m_currBox)
        return;
    // With a slack of 100, code 0 gives 50, code 1 gives 0 across and 100 down, and code 2 the
    // reverse. A pane larger than the box has negative slack: -5 is floored to -3.
    const auto offset = [](int code, int own, int pane, bool upwards) {
        const double slack = double(own - pane);
        if (code == 1)
            return upwards ? slack : 0.0;
        if (code == 2)
            return upwards ? 0.0 : slack;
        return std::floor(slack / 2.0);
    };
    const QSize paneSize = m_currBox->size();
    m_currBox->move(int(offset(m_hor, width(), paneSize.width(), false)),
                    int(offset(m_vert, height(), paneSize.height(), true)));
}

void InspectorView::setHorAlignment(int code)
{
    m_hor = code;
    placeCurrentBox();
}

void InspectorView::setVertAlignment(int code)
{
    m_vert = code;
    placeCurrentBox();
}

QSize InspectorView::sizeHint() const { return m_largest; }

QSize InspectorView::minimumSizeHint() const { return m_largest; }

void InspectorView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

void InspectorView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCurrentBox();
}

QStringList InspectorView::imageFilesIn(const QMimeData *data)
{
    static const QStringList types = imageFileTypes();
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // Only the last extension is looked at, in lower case; the file itself is not opened.
        if (types.contains(QFileInfo(path).suffix().toLower()))
            paths << path;
    }
    return paths;
}

void InspectorView::acceptImageFiles(QDropEvent *event)
{
    if (imageFilesIn(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    // Forcing a copy keeps a source that offered a move from removing its file.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void InspectorView::dragEnterEvent(QDragEnterEvent *event) { acceptImageFiles(event); }

void InspectorView::dragMoveEvent(QDragMoveEvent *event) { acceptImageFiles(event); }

void InspectorView::dropEvent(QDropEvent *event)
{
    // The paths are taken now, as the event's data does not outlast the drop; the timer holds its
    // own copy and is dropped if the box is deleted first.
    const QStringList paths = imageFilesIn(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The drag source is still waiting for the drop to finish.
    QTimer::singleShot(kOpenDelay, this, [this, paths] { openEntries(paths); });
}

void InspectorView::openEntries(const QStringList &paths)
{
    for (const QString &path : paths)
        Q_EMIT openRequested(path);
}
