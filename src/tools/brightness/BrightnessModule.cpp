#include "BrightnessModule.h"

#include "ActionRecord.h"
#include "CompactBitmap.h"
#include "FieldValue.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// b, c and m are Brightness, Contrast and Midtone in percent. Contrast is
// held to -100 ... 95 (so +inf is 95 and -inf -100); a value that is not
// finite otherwise (NaN contrast, any non-finite brightness or midtone)
// acts as 0.
void buildTransfer(double brightness, double contrast, double midtone, std::array<uint8_t, 256> &transfer)
{
    const double b = std::isfinite(brightness) ? brightness / 100.0 : 0.0;
    double c = std::isnan(contrast) ? 0.0 : contrast / 100.0;
    const double m = std::isfinite(midtone) ? midtone / 100.0 : 0.0;
    if (c > 0.95)
        c = 0.95;
    if (c < -1.0)
        c = -1.0;
    const double k = c > 0 ? 1.0 / (1.0 - c) : 1.0 + c;
    for (int i = 0; i < 256; ++i) {
        const double t = k * (i / 255.0 - 0.5) + 0.5;
        const double u = t + m * (t - t * t);
        // Huge fields saturate here; an overflow to inf - inf (NaN) gives 0.
        const int32_t v = roundToInt32((u + b) * 255.0);
        transfer[size_t(i)] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

// How many channel samples of the image (red, green and blue alike) have
// each value. Four partial counts let neighbouring samples of one value be
// counted without waiting on each other; they are 32-bit and emptied into
// the total before they could overflow.
void countSamples(const CompactBitmap &image, uint64_t histogram[256])
{
    uint32_t partial[4][256] = {};
    std::fill(histogram, histogram + 256, uint64_t(0));
    const size_t samplesPerRow = size_t(3) * size_t(image.pixelsWide());
    const auto flush = [&] {
        for (int v = 0; v < 256; ++v) {
            histogram[v] += uint64_t(partial[0][v]) + partial[1][v] + partial[2][v] + partial[3][v];
            partial[0][v] = partial[1][v] = partial[2][v] = partial[3][v] = 0;
        }
    };
    uint64_t pending = 0;
    for (int y = 0; y < image.pixelsHigh(); ++y) {
        if (pending + samplesPerRow > UINT32_MAX) {
            flush();
            pending = 0;
        }
        const uint8_t *row = image.bitmapData() + size_t(y) * size_t(image.bytesPerRow());
        size_t i = 0;
        for (; i + 4 <= samplesPerRow; i += 4) {
            ++partial[0][row[i]];
            ++partial[1][row[i + 1]];
            ++partial[2][row[i + 2]];
            ++partial[3][row[i + 3]];
        }
        for (; i < samplesPerRow; ++i)
            ++partial[0][row[i]];
        pending += samplesPerRow;
    }
    flush();
}

} // namespace

BrightnessModule::BrightnessModule(ModuleHost &host, QObject *parent) : Module(host, parent)
{
    setFieldCount(3, QStringLiteral("0.0"));
    // Neutral until the first parametersChanged, without asking for a redraw.
    buildTransfer(0.0, 0.0, 0.0, m_transfer);
}

QString BrightnessModule::nibName() const { return QStringLiteral("Brightness"); }

QStringList BrightnessModule::fieldKeys() const
{
    return {QStringLiteral("brightness"), QStringLiteral("contrast"), QStringLiteral("midtone")};
}

void BrightnessModule::resetInspector()
{
    for (int row = 0; row < 3; ++row)
        setFieldText(row, QStringLiteral("0.0"));
    Q_EMIT fieldsReset();
    Module::resetInspector();
}

void BrightnessModule::currentBitmapChanged(QObject *sender)
{
    if (const CompactBitmap *image = currentBitmap().get()) {
        uint64_t histogram[256];
        countSamples(*image, histogram);
        const int width = image->pixelsWide();
        const uint64_t total = uint64_t(3) * uint64_t(width) * uint64_t(image->pixelsHigh());
        for (int j = 0; j <= 10; ++j) {
            const uint64_t lowCount = uint64_t(j) * total / 100;
            const uint64_t highCount = uint64_t(100 - j) * total / 100;
            int low = -1;
            int high = -1;
            uint64_t sum = 0;
            for (int i = 0; i < 256 && high < 0; ++i) {
                sum += histogram[i];
                if (low < 0 && sum > lowCount)
                    low = i;
                if (sum >= highCount)
                    high = i;
            }
            const double lowValue = low / 255.0;
            const double highValue = high / 255.0;
            m_cutoff[size_t(j)] = {float((1.0 + lowValue - highValue) * 100.0),
                                   float((1.0 - lowValue - highValue) * 50.0)};
        }
    }
    Q_EMIT cutoffChanged();
    Module::currentBitmapChanged(sender);
}

void BrightnessModule::parametersChanged(QObject *sender)
{
    buildTransfer(fieldValue(Brightness), fieldValue(Contrast), fieldValue(Midtone), m_transfer);
    Module::parametersChanged(sender);
}

void BrightnessModule::processRowAt(int x, int y, int count)
{
    const CompactBitmap &input = *source();
    const size_t offset = size_t(y) * size_t(input.bytesPerRow()) + size_t(3) * size_t(x);
    const uint8_t *in = input.bitmapData() + offset;
    uint8_t *out = destination()->bitmapData() + offset;
    const uint8_t *table = m_transfer.data();
    // Byte by byte: each sample is read just before its own place is written.
    for (int i = 0; i < 3 * count; ++i)
        out[i] = table[in[i]];
}

QString BrightnessModule::quillaryActionRepresentation() const
{
    const QString name = QStringLiteral("brightness");
    PropertyList record = actionRecordStart(name);
    record.insert(QStringLiteral("Brightness"), actionNumber(fieldValue(Brightness) / 100.0, 6));
    insertCompositing(record);
    record.insert(QStringLiteral("Contrast"), actionNumber(fieldValue(Contrast) / 100.0, 6));
    insertIntensity(record);
    record.insert(QStringLiteral("Midtone"), actionNumber(fieldValue(Midtone) / 100.0, 6));
    insertModuleName(record, name);
    insertUpdateTime(record);
    return actionRecordText(record);
}
