// The application's long work: commits and saves that show their progress
// in the document's window and keep the windows repainting.

#include "VivenzaWork.h"

#include "Vivenza.h"

#include "BitmapWindow.h"
#include "CompactBitmap.h"
#include "ImageFile.h"
#include "Module.h"
#include "Preferences.h"
#include "Q3SView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <future>

namespace {

int delayMilliseconds = 500;
// How often a save's indicator moves on, and how long its pie takes to go
// round once, in milliseconds.
constexpr int kSaveTick = 40;
constexpr double kSaveTurn = 1200.0;

} // namespace

struct VivenzaWork::Work {
    QPointer<BitmapWindow> window;
    QPointer<Q3SView> frozen;
    QString text;
    QElapsedTimer clock;
    const Module *commit = nullptr;
    bool shown = false;
    // A document window that became the active one meanwhile.
    bool contextPending = false;
    QPointer<BitmapWindow> context;
};

VivenzaWork::VivenzaWork(Vivenza &app) : m_app(app) {}

VivenzaWork::~VivenzaWork() = default;

int VivenzaWork::progressDelay() { return delayMilliseconds; }

void VivenzaWork::setProgressDelay(int milliseconds) { delayMilliseconds = std::max(0, milliseconds); }

bool VivenzaWork::isInput(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: return true;
    case QEvent::Close:
        // From the window manager; the program's own closes go on.
        return event->spontaneous();
    default: return event->isInputEvent();
    }
}

bool VivenzaWork::deferContext(BitmapWindow *window)
{
    if (!m_work)
        return false;
    m_work->contextPending = true;
    m_work->context = window;
    return true;
}

void VivenzaWork::begin(BitmapWindow *window, const QString &text)
{
    m_work = std::make_shared<Work>();
    m_work->window = window;
    m_work->text = text;
    m_work->clock.start();
}

void VivenzaWork::show(double fraction)
{
    if (!m_work)
        return;
    if (!m_work->shown) {
        m_work->shown = true;
        QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    if (m_work->window)
        m_work->window->showProgress(fraction, m_work->text);
    Q_EMIT m_app.workProgressed(m_work->window, fraction);
}

void VivenzaWork::end()
{
    const std::shared_ptr<Work> work = std::move(m_work);
    if (!work)
        return;
    if (work->frozen)
        work->frozen->thaw();
    if (work->window)
        work->window->hideProgress();
    if (work->shown)
        QApplication::restoreOverrideCursor();
    // The window that became active meanwhile is the front one now.
    if (work->contextPending && work->context)
        m_app.newContext(work->context);
    // What the work made possible (an undo) can be chosen now.
    m_app.validateMenus();
}

void VivenzaWork::commitProgress(Module *tool, int done, int rows)
{
    if (done == 0 && !m_work) {
        ImageFile *document = m_app.activeImageFile();
        begin(document ? document->window() : nullptr, tr("Applying %1…").arg(m_app.toolTitle(tool)));
        m_work->commit = tool;
        // The preview cannot be drawn while the tool works on the whole
        // image: repaints show the last one.
        if (auto *view = document ? qobject_cast<Q3SView *>(document->view()) : nullptr) {
            view->freeze();
            m_work->frozen = view;
        }
        return;
    }
    if (!m_work || m_work->commit != tool)
        return;
    if (done >= rows) {
        end();
        return;
    }
    if (m_work->clock.elapsed() < progressDelay())
        return;
    show(rows > 0 ? double(done) / rows : 0.0);
    // No row work runs now; input is dropped (notify).
    QCoreApplication::processEvents();
}

bool VivenzaWork::writeShowingProgress(ImageFile *document, const QString &path, ExportType type, QString *error,
                                       int givenQuality, int *qualityUsed)
{
    struct Written {
        bool ok = false;
        QString error;
    };
    // A file that keeps the picture as it was read keeps it no longer.
    document->history().fileWillChange(path);
    // The bitmap is only read meanwhile: nothing can change it while input
    // is dropped.
    const std::shared_ptr<CompactBitmap> bitmap = document->bitmap();
    const ImageMetadata metadata = document->metadata();
    const int quality = givenQuality >= 1 && givenQuality <= 100
        ? givenQuality
        : Vivenza::jpegQualityForSave(Preferences::sharedInstance(m_app.host()).jpegSaveQuality(), document);
    if (qualityUsed)
        *qualityUsed = quality;
    std::future<Written> job = std::async(std::launch::async, [bitmap, metadata, path, type, quality] {
        Written written;
        written.ok = Vivenza::saveBitmap(*bitmap, path, type, &written.error, &metadata, quality);
        return written;
    });
    // Without a delay every save counts as long.
    const auto delay = std::chrono::milliseconds(progressDelay());
    if (!isBusy() && (delay.count() == 0 || job.wait_for(delay) != std::future_status::ready)) {
        begin(document->window(), tr("Saving %1…").arg(QFileInfo(path).fileName()));
        QEventLoop loop;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (job.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                loop.quit();
            else
                show(std::fmod(m_work->clock.elapsed() / kSaveTurn, 1.0));
        });
        tick.start(kSaveTick);
        show(0.0);
        loop.exec();
        end();
    }
    const Written written = job.get();
    if (!written.ok && error)
        *error = written.error;
    return written.ok;
}
