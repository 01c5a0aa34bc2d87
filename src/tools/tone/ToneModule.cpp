#include "ToneModule.h"

#include "CompactBitmap.h"
#include "DeepGrey.h"
#include "FieldValue.h"
#include "ToolDescription.h"

#include <algorithm>
#include <cmath>

namespace {

// The gain of a tone set to `percent`: (1 + v)^2 with v = percent / 100;
// below -100 or NaN acts as -100, +inf (no number to scale by) as 0.
double gain(double percent)
{
    double v = percent / 100.0;
    if (v < -1.0 || std::isnan(v))
        v = -1.0;
    else if (std::isinf(v))
        v = 0.0;
    return (1.0 + v) * (1.0 + v);
}

// table[L * 256 + c] = L + (c - L) * gain rounded, clamped to 0..255, where
// the gain is `above` for c > L and `below` for c <= L.
void buildTransfer(double above, double below, std::array<uint8_t, 65536> &table)
{
    // difference[256 + d] for d = -256 .. 255. A gain that overflowed to
    // +inf gives 0 * inf = NaN at d = 0, which roundToInt32 makes 0.
    int32_t difference[512];
    for (int j = 0; j < 512; ++j) {
        const int d = j - 256;
        difference[j] = roundToInt32(double(d) * (d > 0 ? above : below));
    }
    uint8_t *entry = table.data();
    for (int luminance = 0; luminance < 256; ++luminance) {
        for (int c = 0; c < 256; ++c) {
            // 64 bits: a saturated difference plus the luminance stays exact.
            const int64_t v = int64_t(luminance) + difference[256 + c - luminance];
            *entry++ = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
}

void buildTransfers(const double gains[6], std::array<uint8_t, 65536> &red, std::array<uint8_t, 65536> &green,
                    std::array<uint8_t, 65536> &blue)
{
    using Row = ToneModule::Row;
    buildTransfer(gains[Row::Red], gains[Row::Cyan], red);
    buildTransfer(gains[Row::Green], gains[Row::Magenta], green);
    buildTransfer(gains[Row::Blue], gains[Row::Yellow], blue);
}

} // namespace

const ToolDescription &ToneModule::toolDescription()
{
    static const ToolDescription tool{
        .name = QStringLiteral("tone"),
        .title = QStringLiteral(QT_TRANSLATE_NOOP("Tool", "Tone")),
        .actionTitle = QStringLiteral("Tone"),
        .moduleName = QStringLiteral("ToneGain"),
        .fields =
            {
                {.key = QStringLiteral("red"),
                 .label = QStringLiteral(QT_TRANSLATE_NOOP("ToolField", "Red")),
                 .recordKey = QStringLiteral("Red"),
                 .defaultText = QStringLiteral("0.0")},
                {.key = QStringLiteral("yellow"),
                 .label = QStringLiteral(QT_TRANSLATE_NOOP("ToolField", "Yellow")),
                 .recordKey = QStringLiteral("Yellow"),
                 .defaultText = QStringLiteral("0.0")},
                {.key = QStringLiteral("green"),
                 .label = QStringLiteral(QT_TRANSLATE_NOOP("ToolField", "Green")),
                 .recordKey = QStringLiteral("Green"),
                 .defaultText = QStringLiteral("0.0")},
                {.key = QStringLiteral("cyan"),
                 .label = QStringLiteral(QT_TRANSLATE_NOOP("ToolField", "Cyan")),
                 .recordKey = QStringLiteral("Cyan"),
                 .defaultText = QStringLiteral("0.0")},
                {.key = QStringLiteral("blue"),
                 .label = QStringLiteral(QT_TRANSLATE_NOOP("ToolField", "Blue")),
                 .recordKey = QStringLiteral("Blue"),
                 .defaultText = QStringLiteral("0.0")},
                {.key = QStringLiteral("magenta"),
                 .label = QStringLiteral(QT_TRANSLATE_NOOP("ToolField", "Magenta")),
                 .recordKey = QStringLiteral("Magenta"),
                 .defaultText = QStringLiteral("0.0")},
            },
        // The record lists the tones around the colour circle, not by name.
        .recordOrder = ToolDescription::RecordOrder::RowsAfterModuleName,
        .make = makeEngine<ToneModule>,
    };
    return tool;
}

ToneModule::ToneModule(ModuleHost &host, QObject *parent) : Module(host, toolDescription(), parent)
{
    // The defaults' tables until the first parametersChanged, without asking
    // for a redraw.
    buildTables();
}

void ToneModule::parametersChanged(QObject *sender)
{
    buildTables();
    Module::parametersChanged(sender);
}

void ToneModule::buildTables()
{
    double gains[6];
    for (int row = 0; row < 6; ++row)
        gains[row] = gain(fieldValue(row));
    buildTransfers(gains, m_transferR, m_transferG, m_transferB);
    // At 16 bits: the same gains held below 1e6 (a difference of one level
    // already leaves the range there), so that +inf never reaches them.
    const auto held = [&](int row) { return float(std::min(gains[row], 1e6)); };
    m_deepAbove = {held(Red), held(Green), held(Blue)};
    m_deepBelow = {held(Cyan), held(Magenta), held(Yellow)};
}

void ToneModule::processRowAt(int x, int y, int count)
{
    if (source()->isDeep()) {
        // The tables' rule at 16 bits: L + round((c - L) * gain), limited,
        // with the gain of c's side of L.
        const uint16_t *in = source()->samplesAt(x, y);
        uint16_t *out = destination()->samplesAt(x, y);
        const std::array<float, 3> above = m_deepAbove;
        const std::array<float, 3> below = m_deepBelow;
        for (int i = 0; i < count; ++i, in += 3, out += 3) {
            const int c[3] = {in[0], in[1], in[2]};
            const int luminance = deepGreyOf(c[0], c[1], c[2]);
            const float base = float(luminance) + 0.5f;
            for (int k = 0; k < 3; ++k) {
                const int d = c[k] - luminance;
                const float gain = d > 0 ? above[size_t(k)] : below[size_t(k)];
                out[k] = uint16_t(std::clamp(base + float(d) * gain, 0.0f, 65535.0f));
            }
        }
        return;
    }
    const uint8_t *in = source()->bytesAt(x, y);
    uint8_t *out = destination()->bytesAt(x, y);
    const uint8_t *tableR = m_transferR.data();
    const uint8_t *tableG = m_transferG.data();
    const uint8_t *tableB = m_transferB.data();
    for (int i = 0; i < count; ++i, in += 3, out += 3) {
        // All three samples are read before any is written: in may be out.
        const unsigned r = in[0];
        const unsigned g = in[1];
        const unsigned b = in[2];
        const unsigned row = ((r + 2 * g + b) >> 2) << 8;
        out[0] = tableR[row + r];
        out[1] = tableG[row + g];
        out[2] = tableB[row + b];
    }
}
