#include "BrightnessModule.h"

#include "ChannelHistogram.h"
#include "CompactBitmap.h"
#include "FieldValue.h"
#include "ToolDescription.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <thread>

namespace {

// b, c and m are Brightness, Contrast and Midtone in percent. Contrast is
// held to -100 ... 95 (so +inf is 95 and -inf -100); a value that is not
// finite otherwise (NaN contrast, any non-finite brightness or midtone)
// acts as 0.
// Entry i of `out` (maximum + 1 entries, maximum 255 or 65535) is the
// output for value i / maximum, in the same units.
template <class Sample>
void fillTransfer(double brightness, double contrast, double midtone, Sample *out, int maximum)
{
    const double b = std::isfinite(brightness) ? brightness / 100.0 : 0.0;
    double c = std::isnan(contrast) ? 0.0 : contrast / 100.0;
    const double m = std::isfinite(midtone) ? midtone / 100.0 : 0.0;
    if (c > 0.95)
        c = 0.95;
    if (c < -1.0)
        c = -1.0;
    const double k = c > 0 ? 1.0 / (1.0 - c) : 1.0 + c;
    for (int i = 0; i <= maximum; ++i) {
        const double t = k * (double(i) / maximum - 0.5) + 0.5;
        const double u = t + m * (t - t * t);
        // Huge fields saturate here; an overflow to inf - inf (NaN) gives 0.
        const int32_t v = roundToInt32((u + b) * maximum);
        out[i] = Sample(v < 0 ? 0 : v > maximum ? maximum : v);
    }
}

void buildTransfer(double brightness, double contrast, double midtone, std::array<uint8_t, 256> &transfer)
{
    fillTransfer(brightness, contrast, midtone, transfer.data(), 255);
}

} // namespace

const ToolDescription &BrightnessModule::toolDescription()
{
    static const ToolDescription tool{
        .name = QStringLiteral("brightness"),
        .title = QStringLiteral(QT_TRANSLATE_NOOP("Tool", "Brightness")),
        .actionTitle = QStringLiteral("Brightness"),
        .moduleName = QStringLiteral("BrightnessContrast"),
        .fields =
            {
                {.key = QStringLiteral("brightness"),
                 .label = QStringLiteral(QT_TRANSLATE_NOOP("ToolField", "Brightness")),
                 .recordKey = QStringLiteral("Brightness"),
                 .defaultText = QStringLiteral("0.0"),
                 .recordDecimals = 6},
                {.key = QStringLiteral("contrast"),
                 .label = QStringLiteral(QT_TRANSLATE_NOOP("ToolField", "Contrast")),
                 .recordKey = QStringLiteral("Contrast"),
                 .defaultText = QStringLiteral("0.0"),
                 .recordDecimals = 6},
                {.key = QStringLiteral("midtone"),
                 .label = QStringLiteral(QT_TRANSLATE_NOOP("ToolField", "Midtone")),
                 .recordKey = QStringLiteral("Midtone"),
                 .defaultText = QStringLiteral("0.0"),
                 .recordDecimals = 6},
            },
        .make = makeEngine<BrightnessModule>,
    };
    return tool;
}

BrightnessModule::BrightnessModule(ModuleHost &host, QObject *parent) : Module(host, toolDescription(), parent)
{
    // The defaults' table until the first parametersChanged, without asking
    // for a redraw.
    buildTransfer(fieldValue(Brightness), fieldValue(Contrast), fieldValue(Midtone), m_transfer);
}

namespace {

// The eleven cutoff points of an image, from its channel histogram.
std::array<BrightnessModule::CutoffPoint, 11> cutoffPointsOf(const CompactBitmap &image)
{
    std::array<BrightnessModule::CutoffPoint, 11> points{};
    int64_t histogram[256];
    // A deep image counts in the 8-bit bins (eightBitsOf), so that an image
    // at 16 bits gets the guide of its 8-bit rounding.
    countChannelSamples(image, histogram);
    const int width = image.pixelsWide();
    const uint64_t total = uint64_t(3) * uint64_t(width) * uint64_t(image.pixelsHigh());
    for (int j = 0; j <= 10; ++j) {
        const int64_t lowCount = int64_t(uint64_t(j) * total / 100);
        const int64_t highCount = int64_t(uint64_t(100 - j) * total / 100);
        int low = -1;
        int high = -1;
        int64_t sum = 0;
        for (int i = 0; i < 256 && high < 0; ++i) {
            sum += histogram[i];
            if (low < 0 && sum > lowCount)
                low = i;
            if (sum >= highCount)
                high = i;
        }
        const double lowValue = low / 255.0;
        const double highValue = high / 255.0;
        points[size_t(j)] = {float((1.0 + lowValue - highValue) * 100.0), float((1.0 - lowValue - highValue) * 50.0)};
    }
    return points;
}

} // namespace

// One count of an image's cutoff points, made on a thread of its own. The
// points are taken once the thread has been joined, which orders them (and
// the count's reads of the image) before whatever the module does next; the
// thread's own reference to the job is gone by then, so the job and its
// thread always end on the module's thread.
struct BrightnessModule::CutoffJob {
    std::array<CutoffPoint, 11> points{};
    std::thread thread;
};

BrightnessModule::~BrightnessModule() { waitForCutoff(); }

void BrightnessModule::currentBitmapChanged(QObject *sender)
{
    if (std::shared_ptr<CompactBitmap> image = currentBitmap()) {
        // The whole image is read for the guide; the preview need not wait
        // for that, so it is counted beside the event loop.
        waitForCutoff();
        auto job = std::make_shared<CutoffJob>();
        m_job = job;
        QPointer<BrightnessModule> self(this);
        try {
            job->thread = std::thread([job, image, self] {
                job->points = cutoffPointsOf(*image);
                if (QCoreApplication *application = QCoreApplication::instance())
                    QMetaObject::invokeMethod(
                        application,
                        [job, self] {
                            if (self)
                                self->takeCutoff(job);
                        },
                        Qt::QueuedConnection);
            });
        } catch (const std::system_error &) {
            // No thread to be had: the count is made here.
            job->points = cutoffPointsOf(*image);
        }
    } else {
        Q_EMIT cutoffChanged();
    }
    // A deep image needs the 16-bit table of the fields as they stand.
    if (needsDeepTables()
        && m_deepTransferTexts != QStringList{fieldText(Brightness), fieldText(Contrast), fieldText(Midtone)})
        buildDeepTransfer();
    Module::currentBitmapChanged(sender);
}

const std::array<BrightnessModule::CutoffPoint, 11> &BrightnessModule::cutoff()
{
    waitForCutoff();
    return m_cutoff;
}

void BrightnessModule::waitForCutoff() { takeCutoff(m_job); }

void BrightnessModule::takeCutoff(const std::shared_ptr<CutoffJob> &job)
{
    // Only the count of the image that is current now, and only once.
    if (!job || job != m_job)
        return;
    if (job->thread.joinable())
        job->thread.join();
    m_cutoff = job->points;
    m_job.reset();
    Q_EMIT cutoffChanged();
}

void BrightnessModule::sourceChanged(QObject *sender)
{
    // A commit writes the image in place: the count must be over by then.
    waitForCutoff();
    Module::sourceChanged(sender);
}

void BrightnessModule::moduleWillDeactivate()
{
    waitForCutoff();
    Module::moduleWillDeactivate();
}

void BrightnessModule::buildDeepTransfer()
{
    m_deepTransfer.resize(65536);
    fillTransfer(fieldValue(Brightness), fieldValue(Contrast), fieldValue(Midtone), m_deepTransfer.data(), 65535);
    m_deepTransferTexts = QStringList{fieldText(Brightness), fieldText(Contrast), fieldText(Midtone)};
}

void BrightnessModule::parametersChanged(QObject *sender)
{
    buildTransfer(fieldValue(Brightness), fieldValue(Contrast), fieldValue(Midtone), m_transfer);
    if (needsDeepTables())
        buildDeepTransfer();
    else
        m_deepTransferTexts.clear();
    Module::parametersChanged(sender);
}

void BrightnessModule::processRowAt(int x, int y, int count)
{
    if (source()->isDeep())
        processRowWithDeepTable(x, y, count, m_deepTransfer.data());
    else
        processRowWithTable(x, y, count, m_transfer);
}
