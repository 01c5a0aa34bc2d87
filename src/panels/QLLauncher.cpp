/*
 * Puts up a small window during start-up and takes it down again after a delay. The two launch
 * hooks drive it: the first makes the shared instance and shows the panel, the second puts up the
 * closing text and starts the timer that ends in closePanel. In between, callers set a number of
 * steps and advance through them; nextStep and setTitle repaint synchronously, so progress shows
 * even while no event loop is running. An event filter on the application holds the panel in front
 * from showPanel until closePanel.
 */
#include "QLLauncher.h"

#include "MemoryManagement.h"
#include "Panel.h"
#include "PanelResources.h"
#include "QLProgressBar.h"
#include "QLShadowTextView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace {

QFont helveticaBold(int size)
{
    QFont font(QStringLiteral("Helvetica"), size, QFont::Bold);
    font.setPointSizeF(size);
    return font;
}

QLShadowTextView *textView(QWidget *parent, const QRect &frame, int size)
{
    auto *view = new QLShadowTextView(parent);
    view->setGeometry(frame);
    view->setFont(helveticaBold(size));
    view->setTitleColor(PanelResources::white());
    view->setShadowColor(PanelResources::black());
    return view;
}

// Keeps the launch panel above the program's other windows while it is up:
// whenever another one is shown, raised or activated, the panel is raised
// again once that is done (a floating tool panel shares its layer).
class StayInFront : public QObject {
public:
    explicit StayInFront(QWidget *panel) : QObject(panel), m_panel(panel) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show || type == QEvent::ZOrderChange || type == QEvent::WindowActivate) {
            // Installed on the application, the filter sees the events of every object, so
            // non-widgets, child widgets and the panel itself are sorted out here. Reacting to the
            // panel would let its own raise() trigger the next one.
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && widget->isWindow() && widget != m_panel && m_panel->isVisible())
                QTimer::singleShot(0, m_panel, [panel = m_panel] {
                    // The panel may have been closed between the event and this call, so
                    // visibility is tested again.
                    if (panel->isVisible())
                        panel->raise();
                });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_panel;
};

void centreOnScreen(QWidget *window)
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

} // namespace

const PanelResources &QLLauncher::resources()
{
    // Held by a pointer that is never deleted, so the table stays valid while other static objects
    // are destroyed at exit.
    static const PanelResources *shared = new PanelResources(PanelResources::stringsPath());
    return *shared;
}

QLLauncher &QLLauncher::sharedInstance()
{
    static QLLauncher *instance = [] {
        // Loads the shared table first, since the constructor already looks up texts in it.
        resources();
        return allocWithDedicatedZone<QLLauncher>();
    }();
    return *instance;
}

void QLLauncher::applicationWillFinishLaunching() { sharedInstance().showPanel(); }
void QLLauncher::applicationDidFinishLaunching() { sharedInstance().delayedClosePanel(); }

QLLauncher::QLLauncher()
{
    // The "Launcher" layout: a frameless panel of 400 x 190 points.
    m_panel = new Panel;
    // Above every other window of the program for as long as it is up.
    m_panel->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_panel->setFixedSize(400, 190);
    m_panel->setAutoFillBackground(true);
    QPalette palette = m_panel->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.32f, 0.38f, 0.5f));
    m_panel->setPalette(palette);

    QLShadowTextView *name = textView(m_panel, QRect(20, 20, 360, 50), 32);
    name->setTitle(QStringLiteral("Vivenza"));

    m_version = textView(m_panel, QRect(20, 72, 360, 22), 12);
    m_version->setTitle(localizedString(QStringLiteral("AppVersion")));
    m_version->setAlignment(QLShadowTextView::AlignRight);

    m_comment = textView(m_panel, QRect(20, 104, 360, 24), 14);
    m_comment->setTitle(QString());

    m_progress = new QLProgressBar(m_panel);
    m_progress->setGeometry(20, 134, 360, 10);
    m_progress->setBarColor(PanelResources::darkBlue());

    m_steps = 1;
}

QString QLLauncher::localizedString(const QString &key) const { return resources().localizedString(key); }

void QLLauncher::showPanel()
{
    // A second call while the panel is up keeps the one filter; closePanel sets the pointer back
    // to null, so a later show installs a new one.
    if (!m_stayInFront) {
        m_stayInFront = new StayInFront(m_panel);
        qApp->installEventFilter(m_stayInFront);
    }
    centreOnScreen(m_panel);
    m_panel->makeKeyAndOrderFront();
    m_panel->repaint();
    // Handles the waiting events so that the window comes up without a running event loop. User
    // input stays queued until later.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Returns at once: 3.0 seconds become a 3000 ms timer, and the panel is its context object, so the
// call lapses if the panel is destroyed first.
void QLLauncher::delayedClosePanel()
{
    setTitle(localizedString(QStringLiteral("Done")));
    // A coarse timer may fire up to 5 % early.
    QTimer::singleShot(int(kCloseDelay * 1000), Qt::PreciseTimer, m_panel, [this] { closePanel(); });
}

void QLLauncher::closePanel()
{
    // Does nothing on a repeated call. Deleting the filter at once is possible because the raises
    // it has queued hold only the panel pointer.
    if (m_stayInFront) {
        qApp->removeEventFilter(m_stayInFront);
        delete m_stayInFront;
        m_stayInFront = nullptr;
    }
    m_panel->close();
}

void QLLauncher::setWillHaveSteps(int steps)
{
    // The lower bound of 1 keeps the division in nextStep from dividing by zero. The bar itself
    // keeps its old fraction until the next step.
    m_steps = steps < 1 ? 1 : steps;
    m_step = 0;
}

void QLLauncher::resetSteps() { m_step = 0; }

void QLLauncher::nextStep()
{
    m_step += 1;
    // With 4 steps the third call gives 3 / 4 = 0.75; a fifth gives 1.25, which the bar draws as
    // full.
    m_progress->setDoubleValue(double(m_step) / double(m_steps));
    m_progress->parentWidget()->repaint();
}

void QLLauncher::setTitle(const QString &title)
{
    m_comment->setTitle(title);
    m_comment->parentWidget()->repaint();
}

void QLLauncher::nextStepWithTitle(const QString &title)
{
    nextStep();
    setTitle(title);
}
