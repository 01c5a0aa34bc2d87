// The window's speed beside a reference measured in the same run: opening
// the 24-megapixel TIFF into a window at its automatic zoom (up to the first
// painted preview) against the plain decode of the same file, scrolling
// by one screen at 100 % (scroll to painted frame) against memcpy of the
// visible area's bytes, and undo and redo of a commit against memcpy of the
// image's bytes (with its copy kept) or against ten commits (with only the
// file as read to start from).

#include "BitmapController.h"
#include "BitmapScroll.h"
#include "BitmapView.h"
#include "BitmapWindow.h"
#include "BenchImage.h"
#include "CompactBitmap.h"
#include "Divider.h"
#include "ImageFile.h"
#include "Module.h"
#include "ToolDescription.h"
#include "Preferences.h"
#include "ToolInspector.h"
#include "Vivenza.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Handles events until the condition holds (no sleeping between).
template <class Condition>
bool waitUntil(Condition condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

bool waitUntilExposed(QWidget *window)
{
    return waitUntil([window] { return window->windowHandle() && window->windowHandle()->isExposed(); });
}

void BM_PlainDecode(benchmark::State &state)
{
    for (auto _ : state) {
        auto bitmap = CompactBitmap::initWithContentsOfFile(benchImage());
        benchmark::DoNotOptimize(bitmap.get());
    }
}
BENCHMARK(BM_PlainDecode)->Unit(benchmark::kMillisecond);

void BM_OpenIntoWindow(benchmark::State &state)
{
    Vivenza &app = *Vivenza::instance();
    for (auto _ : state) {
        app.activeModule()->setPixelsWide(0);
        ImageFile *document = app.loadFile(benchImage());
        // The platform's own delay in putting the window on the screen is
        // not counted; the first preview is then painted at once.
        state.PauseTiming();
        if (!waitUntilExposed(document->window()))
            state.SkipWithError("the window did not come up");
        app.activeModule()->setPixelsWide(0);
        state.ResumeTiming();
        document->view()->repaint();
        state.PauseTiming();
        if (app.activeModule()->pixelsWide() <= 0)
            state.SkipWithError("no preview was painted");
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenIntoWindow)->Unit(benchmark::kMillisecond);

// The two above, alternating within each iteration, so that both meet the
// same state of the machine (page cache, free huge pages): the counters give
// their mean times and the ratio.
void BM_OpenAgainstDecode(benchmark::State &state)
{
    Vivenza &app = *Vivenza::instance();
    double decodeNs = 0.0;
    double openNs = 0.0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        {
            auto bitmap = CompactBitmap::initWithContentsOfFile(benchImage());
            benchmark::DoNotOptimize(bitmap.get());
        }
        decodeNs += double(clock.nsecsElapsed());

        app.activeModule()->setPixelsWide(0);
        clock.start();
        ImageFile *document = app.loadFile(benchImage());
        double opened = double(clock.nsecsElapsed());
        if (!document || !waitUntilExposed(document->window())) {
            state.SkipWithError("the window did not come up");
            break;
        }
        app.activeModule()->setPixelsWide(0);
        clock.start();
        document->view()->repaint();
        opened += double(clock.nsecsElapsed());
        if (app.activeModule()->pixelsWide() <= 0)
            state.SkipWithError("no preview was painted");
        openNs += opened;
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["decode_ms"] = decodeNs / n / 1e6;
    state.counters["open_ms"] = openNs / n / 1e6;
    state.counters["ratio"] = decodeNs > 0 ? openNs / decodeNs : 0.0;
}
BENCHMARK(BM_OpenAgainstDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrollOneScreen(benchmark::State &state)
{
    Vivenza &app = *Vivenza::instance();
    ImageFile *document = app.loadFile(benchImage());
    waitUntilExposed(document->window());
    document->zoomToFactor(1.0, true);
    document->view()->repaint();
    QScrollBar *bar = document->scroll()->verticalScrollBar();
    const int screen = int(document->view()->visibleRect().height());
    state.counters["visible_w"] = document->view()->visibleRect().width();
    state.counters["visible_h"] = screen;
    int direction = 1;
    // Each step must paint a new preview: the tool's frame moves.
    const float before = app.activeModule()->frame().y;
    bar->setValue(bar->value() + (bar->value() + screen <= bar->maximum() ? screen : -screen));
    document->view()->repaint();
    if (app.activeModule()->frame().y == before)
        state.SkipWithError("scrolling painted no preview");
    for (auto _ : state) {
        if (bar->value() + direction * screen > bar->maximum() || bar->value() + direction * screen < 0)
            direction = -direction;
        bar->setValue(bar->value() + direction * screen);
        document->view()->repaint();
    }
    document->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_ScrollOneScreen)->Unit(benchmark::kMicrosecond);

// A window on the 24-megapixel image at 100 % whose visible area is
// 1920 x 1080, painted once.
ImageFile *openFullHDWindow()
{
    Vivenza &app = *Vivenza::instance();
    BitmapController::setScreenSize(QSize(4000, 3000));
    ImageFile *document = app.loadFile(benchImage());
    BitmapController::setScreenSize(QSize(1920, 1080));
    if (!document)
        return nullptr;
    waitUntilExposed(document->window());
    document->zoomToFactor(1.0, true);
    const QSize viewport = document->scroll()->viewport()->size();
    document->window()->resize(document->window()->size() + QSize(1920, 1080) - viewport);
    QCoreApplication::processEvents();
    document->view()->repaint();
    return document;
}

bool hasFullHDView(ImageFile *document, benchmark::State &state)
{
    const QRectF visible = document ? document->view()->visibleRect() : QRectF();
    state.counters["visible_w"] = visible.width();
    state.counters["visible_h"] = visible.height();
    if (visible.size() != QSizeF(1920, 1080)) {
        state.SkipWithError("the visible area is not 1920 x 1080");
        return false;
    }
    return true;
}

// A changed tool parameter up to the repainted window: the table rebuilt,
// the preview processed, divider and labels painted, the frame drawn.
void BM_ParameterChangeToFrame(benchmark::State &state)
{
    Vivenza &app = *Vivenza::instance();
    ImageFile *document = openFullHDWindow();
    Module *tool = app.activeModule();
    if (!hasFullHDView(document, state) || !tool)
        return;
    int step = 0;
    for (auto _ : state) {
        tool->setFieldText(0, QString::number(10 + (++step % 2) * 10));
        tool->parametersChanged(tool);
        document->view()->repaint();
    }
    document->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_ParameterChangeToFrame)->Unit(benchmark::kMicrosecond);

// Colour-managed drawing while it lives: the display profile is Adobe RGB,
// so every drawn frame goes through the document's Little CMS transform.
class AdobeDisplay {
public:
    explicit AdobeDisplay(benchmark::State &state)
        : m_field(Preferences::sharedInstance(Vivenza::instance()->host()).displayProfileField())
    {
        const QString profile = QDir::tempPath() + QStringLiteral("/vivenza-bench/display-adobe.icc");
        QFile file(profile);
        if (!file.open(QIODevice::WriteOnly) || file.write(QColorSpace(QColorSpace::AdobeRgb).iccProfile()) <= 0) {
            state.SkipWithError("cannot write the display profile");
            return;
        }
        m_field->setText(profile);
        m_set = true;
    }
    ~AdobeDisplay() { m_field->clear(); }
    AdobeDisplay(const AdobeDisplay &) = delete;
    AdobeDisplay &operator=(const AdobeDisplay &) = delete;
    explicit operator bool() const { return m_set; }

private:
    QLineEdit *m_field;
    bool m_set = false;
};

// BM_ParameterChangeToFrame with colour-managed drawing.
void BM_ParameterChangeToFrameWithProfile(benchmark::State &state)
{
    Vivenza &app = *Vivenza::instance();
    const AdobeDisplay display(state);
    if (!display)
        return;
    ImageFile *document = openFullHDWindow();
    Module *tool = app.activeModule();
    if (hasFullHDView(document, state) && tool) {
        int step = 0;
        for (auto _ : state) {
            tool->setFieldText(0, QString::number(10 + (++step % 2) * 10));
            tool->parametersChanged(tool);
            document->view()->repaint();
        }
    }
    if (document)
        document->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_ParameterChangeToFrameWithProfile)->Unit(benchmark::kMicrosecond);

// One step of dragging the divider: the line moved, the window repainted.
void BM_DividerDragStep(benchmark::State &state)
{
    ImageFile *document = openFullHDWindow();
    if (!hasFullHDView(document, state))
        return;
    Divider &line = document->divider();
    int x = 400;
    for (auto _ : state) {
        x = x >= 1500 ? 400 : x + 7;
        line.moveDividerTo(QPointF(x, 540));
        document->view()->repaint();
    }
    document->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_DividerDragStep)->Unit(benchmark::kMicrosecond);

// BM_DividerDragStep with colour-managed drawing: only the pixels about the
// old and the new line are converted again.
void BM_DividerDragStepWithProfile(benchmark::State &state)
{
    const AdobeDisplay display(state);
    if (!display)
        return;
    ImageFile *document = openFullHDWindow();
    if (hasFullHDView(document, state)) {
        Divider &line = document->divider();
        int x = 400;
        for (auto _ : state) {
            x = x >= 1500 ? 400 : x + 7;
            line.moveDividerTo(QPointF(x, 540));
            document->view()->repaint();
        }
    }
    if (document)
        document->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_DividerDragStepWithProfile)->Unit(benchmark::kMicrosecond);

// memcpy of a 1920 x 1080 preview frame's bytes (three per pixel).
void BM_MemcpyFullHDFrame(benchmark::State &state)
{
    const size_t bytes = size_t(1920) * 1080 * 3;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyFullHDFrame)->Unit(benchmark::kMicrosecond);

// memcpy of the bytes of the visible area of BM_ScrollOneScreen's window.
void BM_MemcpyVisibleArea(benchmark::State &state)
{
    Vivenza &app = *Vivenza::instance();
    ImageFile *document = app.loadFile(benchImage());
    document->zoomToFactor(1.0, true);
    const QRectF visible = document->view()->visibleRect();
    document->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const size_t bytes = size_t(visible.width()) * size_t(visible.height()) * 3;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyVisibleArea)->Unit(benchmark::kMicrosecond);

// --- undo and redo on the 24-megapixel image ----------------------------------

// The saturation tool active with a setting that changes every pixel.
Module *chooseSaturation(Vivenza &app)
{
    for (size_t i = 0; i < app.tools().size(); ++i)
        if (app.tools()[i]->description()->name == QLatin1String("saturation")) {
            app.toolInspector().setInspectorIndex(int(i));
            return app.tools()[i].get();
        }
    return nullptr;
}

void commitSaturation(Vivenza &app, Module *tool, int step)
{
    tool->setFieldText(0, QString::number(-10 - 5 * step));
    tool->parametersChanged(tool);
    app.toolInspector().commit(nullptr);
}

// The image opened with `steps` commits, the history's budget in bytes.
ImageFile *openWithSteps(Vivenza &app, int steps, size_t budget)
{
    Module *tool = chooseSaturation(app);
    ImageFile *document = app.loadFile(benchImage());
    waitUntilExposed(document->window());
    document->history().setBudget(budget);
    for (int i = 0; i < steps; ++i)
        commitSaturation(app, tool, i);
    return document;
}

void closeDocument(ImageFile *document)
{
    document->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// memcpy of the whole image's bytes: the reference for undo and redo.
void BM_MemcpyImage(benchmark::State &state)
{
    const size_t bytes = size_t(CompactBitmap::bytesPerRowForWidth(kBenchWidth)) * kBenchHeight;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyImage)->Unit(benchmark::kMillisecond);

// Edit > Undo of one commit (the copy kept), the tool following; the redo
// between is not timed.
void BM_UndoOneStep(benchmark::State &state)
{
    Vivenza &app = *Vivenza::instance();
    ImageFile *document = openWithSteps(app, 1, size_t(1024) << 20);
    for (auto _ : state) {
        app.undo();
        state.PauseTiming();
        app.redo();
        state.ResumeTiming();
    }
    closeDocument(document);
}
BENCHMARK(BM_UndoOneStep)->Unit(benchmark::kMillisecond);

void BM_RedoOneStep(benchmark::State &state)
{
    Vivenza &app = *Vivenza::instance();
    ImageFile *document = openWithSteps(app, 1, size_t(1024) << 20);
    for (auto _ : state) {
        state.PauseTiming();
        app.undo();
        state.ResumeTiming();
        app.redo();
    }
    closeDocument(document);
}
BENCHMARK(BM_RedoOneStep)->Unit(benchmark::kMillisecond);

// Ten commits of the tool: the reference for undo without copies.
void BM_TenCommits(benchmark::State &state)
{
    Vivenza &app = *Vivenza::instance();
    ImageFile *document = openWithSteps(app, 0, 0);
    Module *tool = chooseSaturation(app);
    for (auto _ : state)
        for (int i = 0; i < 10; ++i)
            commitSaturation(app, tool, i);
    closeDocument(document);
}
BENCHMARK(BM_TenCommits)->Unit(benchmark::kMillisecond);

// Ten steps, no copies kept (budget 0): undoing the tenth rebuilds the ninth
// state from the file as read (a decode and nine commits); the redo between
// is not timed (it runs the tenth step again on the current picture).
void BM_UndoTenthStepFromTheFile(benchmark::State &state)
{
    Vivenza &app = *Vivenza::instance();
    ImageFile *document = openWithSteps(app, 10, 0);
    for (auto _ : state) {
        app.undo();
        state.PauseTiming();
        app.redo();
        state.ResumeTiming();
    }
    closeDocument(document);
}
BENCHMARK(BM_UndoTenthStepFromTheFile)->Unit(benchmark::kMillisecond);

// The same ten steps undone one after another back to the picture as read.
void BM_UndoAllTenStepsFromTheFile(benchmark::State &state)
{
    Vivenza &app = *Vivenza::instance();
    ImageFile *document = openWithSteps(app, 10, 0);
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i)
            app.undo();
        state.PauseTiming();
        for (int i = 0; i < 10; ++i)
            app.redo();
        state.ResumeTiming();
    }
    closeDocument(document);
}
BENCHMARK(BM_UndoAllTenStepsFromTheFile)->Unit(benchmark::kMillisecond)->Iterations(2);

// The memory the copies of ten steps take within the default budget.
void BM_TenStepsMemory(benchmark::State &state)
{
    Vivenza &app = *Vivenza::instance();
    ImageFile *document = openWithSteps(app, 10, size_t(1024) << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(document->history().memoryUsed());
    state.counters["copies_MB"] = double(document->history().memoryUsed()) / double(1 << 20);
    closeDocument(document);
}
BENCHMARK(BM_TenStepsMemory)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BitmapController::setScreenSize(QSize(1920, 1080));
    Vivenza app(argc, argv);
    app.setAlertHandler([](const QString &, const QString &text) { fprintf(stderr, "%s\n", qPrintable(text)); });
    benchImage();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
