#include "SaturationModule.h"

#include "CompactBitmap.h"
#include "DeepGrey.h"
#include "FieldValue.h"
#include "ToolDescription.h"

#include <algorithm>
#include <cmath>

namespace {

// Fills the table for a Saturation of `percent`: below -100 acts as -100,
// and +inf or NaN (no number to scale by) as 0.
void buildTransfer(double percent, std::array<uint8_t, 65536> &transfer)
{
    double s = percent / 100.0;
    if (s < -1.0)
        s = -1.0;
    else if (!std::isfinite(s))
        s = 0.0;
    // k overflows to +inf for huge values; the zero difference then gives
    // 0 * inf = NaN, which roundToInt32 makes 0, as it should be.
    const double k = (1.0 + s) * (1.0 + s);

    // difference[256 + d]: d * k rounded, for d = -256 .. 255.
    int32_t difference[512];
    for (int j = 0; j < 512; ++j)
        difference[j] = roundToInt32(double(j - 256) * k);

    uint8_t *entry = transfer.data();
    for (int grey = 0; grey < 256; ++grey) {
        for (int c = 0; c < 256; ++c) {
            // 64 bits: a saturated difference plus the grey level stays exact.
            const int64_t v = int64_t(grey) + difference[256 + c - grey];
            *entry++ = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
}

// The factor a Saturation of `percent` scales differences by at 16 bits: the
// same (1 + s)^2 as the table's, held below 1e6 (any difference of one
// level or more already leaves the range there), so that +inf and the
// 0 * inf of a zero difference never reach the arithmetic.
float deepFactor(double percent)
{
    double s = percent / 100.0;
    if (s < -1.0)
        s = -1.0;
    else if (!std::isfinite(s))
        s = 0.0;
    return float(std::min((1.0 + s) * (1.0 + s), 1e6));
}

} // namespace

const ToolDescription &SaturationModule::toolDescription()
{
    static const ToolDescription tool{
        .name = QStringLiteral("saturation"),
        .title = QStringLiteral(QT_TRANSLATE_NOOP("Tool", "Saturation")),
        .actionTitle = QStringLiteral("Saturation"),
        .moduleName = QStringLiteral("ColorSaturation"),
        .fields =
            {
                {.key = QStringLiteral("saturation"),
                 .label = QStringLiteral(QT_TRANSLATE_NOOP("ToolField", "Saturation")),
                 .recordKey = QStringLiteral("Saturation"),
                 .defaultText = QStringLiteral("0.0")},
            },
        .make = makeEngine<SaturationModule>,
    };
    return tool;
}

SaturationModule::SaturationModule(ModuleHost &host, QObject *parent) : Module(host, toolDescription(), parent)
{
    // The default's table until the first parametersChanged, without asking
    // for a redraw.
    buildTransfer(fieldValue(0), m_transfer);
    m_deepFactor = deepFactor(fieldValue(0));
}

void SaturationModule::parametersChanged(QObject *sender)
{
    buildTransfer(fieldValue(0), m_transfer);
    m_deepFactor = deepFactor(fieldValue(0));
    Module::parametersChanged(sender);
}

void SaturationModule::processRowAt(int x, int y, int count)
{
    if (source()->isDeep()) {
        // The table's rule at 16 bits: grey + round((c - grey) * k), limited.
        const uint16_t *in = source()->samplesAt(x, y);
        uint16_t *out = destination()->samplesAt(x, y);
        const float k = m_deepFactor;
        for (int i = 0; i < count; ++i, in += 3, out += 3) {
            const int r = in[0];
            const int g = in[1];
            const int b = in[2];
            const int grey = deepGreyOf(r, g, b);
            const float base = float(grey) + 0.5f;
            out[0] = uint16_t(std::clamp(base + float(r - grey) * k, 0.0f, 65535.0f));
            out[1] = uint16_t(std::clamp(base + float(g - grey) * k, 0.0f, 65535.0f));
            out[2] = uint16_t(std::clamp(base + float(b - grey) * k, 0.0f, 65535.0f));
        }
        return;
    }
    const uint8_t *in = source()->bytesAt(x, y);
    uint8_t *out = destination()->bytesAt(x, y);
    const uint8_t *table = m_transfer.data();
    for (int i = 0; i < count; ++i, in += 3, out += 3) {
        // All three samples are read before any is written: in may be out.
        const unsigned r = in[0];
        const unsigned g = in[1];
        const unsigned b = in[2];
        const uint8_t *row = table + (((r + 2 * g + b) >> 2) << 8);
        out[0] = row[r];
        out[1] = row[g];
        out[2] = row[b];
    }
}
