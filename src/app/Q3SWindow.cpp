/*
 * Guards the closing of a document window and takes files dropped on it. Closing goes through
 * shouldClose, which asks about an edited document and may save it; closeEvent just passes the
 * answer on to Qt. Dropped image files are opened by the application after a short delay, and
 * other drags are offered to its preset handling.
 */
#include "Q3SWindow.h"

#include "BitmapScroll.h"
#include "ImageFile.h"
#include "InspectorView.h"
#include "Q3SView.h"
#include "Vivenza.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>

// Shared by all windows, so setCanCancel changes the question for each of them.
bool Q3SWindow::s_cancel = true;

Q3SWindow::Q3SWindow(QWidget *parent) : ImageWindow(new Q3SView, parent)
{
    // The cast relies on the constructor having handed a Q3SView to the base class as the scrolled
    // widget.
    m_view = static_cast<Q3SView *>(scroll()->widget());
    setAcceptDrops(true);
}

void Q3SWindow::setCanCancel(bool on) { s_cancel = on; }
bool Q3SWindow::canCancel() { return s_cancel; }

ImageFile *Q3SWindow::document() const { return qobject_cast<ImageFile *>(owner()); }

bool Q3SWindow::isRevertable() const
{
    const ImageFile *file = document();
    return file && file->isRevertable();
}

void Q3SWindow::changeEvent(QEvent *event)
{
    // This event also comes when the window loses activation, hence the second test. The view
    // needs the focus to receive Tab and Escape.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_view->setFocus(Qt::ActiveWindowFocusReason);
    ImageWindow::changeEvent(event);
}

void Q3SWindow::closeEvent(QCloseEvent *event)
{
    if (shouldClose())
        event->accept();
    else
        event->ignore();
}

bool Q3SWindow::shouldClose()
{
    ImageFile *file = document();
    Vivenza *app = Vivenza::instance();
    if (!file || !app || !file->isEdited())
        return true;
    // The order matters: ask answers with a button's index, which the switch below decodes.
    QStringList buttons = {app->localizedString(QStringLiteral("CLOSE3")),
                           app->localizedString(QStringLiteral("CLOSE4"))};
    if (s_cancel)
        buttons << app->localizedString(QStringLiteral("CLOSE5"));
    // "/a/b.tif" is shown as "b.tif"; a name whose last part is empty is shown whole.
    const QString name =
        QFileInfo(file->filename()).fileName().isEmpty() ? file->filename() : QFileInfo(file->filename()).fileName();
    const QString message = app->localizedString(QStringLiteral("CLOSE2")).replace(QLatin1String("%@"), name);
    const int answer = app->ask(app->localizedString(QStringLiteral("CLOSE1")), message, buttons, this);
    switch (answer) {
    case 0: {
        // This window's own document, whichever window is in front.
        if (app->autosaveImage(file))
            return true;
        // When the save reports failure the window stays open, so the edits are not lost.
        app->alert(app->localizedString(QStringLiteral("NotClosed")),
                   app->localizedString(QStringLiteral("NotClosedText")).arg(name));
        return false;
    }
    case 1: return true;
    // Takes in the optional third button and any other answer: the window stays.
    default: return false;
    }
}

// --- drops ---------------------------------------------------------------------

void Q3SWindow::dragEnterEvent(QDragEnterEvent *event) { dragMoveEvent(event); }

void Q3SWindow::dragMoveEvent(QDragMoveEvent *event)
{
    // Image files come first; presetDragEvent is asked just when the drag has none.
    if (InspectorView::imageFilesIn(event->mimeData()).isEmpty()) {
        // A record or a history, as the tool panel takes it.
        if (!Vivenza::instance() || !Vivenza::instance()->presetDragEvent(event))
            event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void Q3SWindow::dropEvent(QDropEvent *event)
{
    const QStringList paths = InspectorView::imageFilesIn(event->mimeData());
    if (paths.isEmpty()) {
        if (!Vivenza::instance() || !Vivenza::instance()->presetDragEvent(event))
            event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The drag source is still waiting for the drop to finish.
    QTimer::singleShot(InspectorView::kOpenDelay, Vivenza::instance(), [paths] {
        for (const QString &path : paths)
            Vivenza::instance()->applicationOpenFile(path);
    });
}
