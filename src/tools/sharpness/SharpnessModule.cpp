#include "SharpnessModule.h"

#include "ToolDescription.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Added before truncating a 16-bit result.
constexpr float kDeepRounding = 0.5f;

// Non-finite field values act as 0.
double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

// Fills the table from the three fields' values, in percent, and the
// constants of the same rule at 16 bits.
void buildTransfer(double strength, double noiseLevel, double maxChange, std::array<uint8_t, 65536> &transfer,
                   SharpnessModule::DeepRule &deep)
{
    double s = strength / 100.0;
    if (!(s >= -1.0)) // below -100 %, or not a number
        s = -1.0;
    else if (!std::isfinite(s)) // +inf, as any other non-finite value, acts as 0
        s = 0.0;
    // Beyond this gain every difference outside the noise band already
    // reaches any change limit; the cap keeps the products below exact
    // integers in double precision (256 * 255 * k < 2^53).
    constexpr double kMaxGain = 1e9;
    const double k = std::min((1.0 + s) * (1.0 + s), kMaxGain);
    const double t = std::floor(finiteOrZero(noiseLevel / 100.0) * 255.0 + 0.5);
    const double m = std::floor(finiteOrZero(maxChange / 100.0) * 255.0 + 0.5);

    // The fixed-point terms 256 * i * k and 256 * i * (1 - k), rounded with
    // floor(x + 0.5), held as integer-valued doubles so that no gain
    // overflows them; below 2^31 they are the 32-bit integers exactly.
    // At 16 bits the change is (k - 1) (o - b), the levels' units x 257.
    // A difference counts as noise up to halfway to the next 8-bit level
    // beyond the noise level, where the table's rule turns.
    deep.gain = float(k - 1.0);
    deep.threshold = t < 0 ? -1.0f : float(std::min(t * 257.0 + 128.0, 1e9));
    deep.limit = float(std::clamp(m * 257.0, -1e9, 1e9));

    double p[256];
    double q[256];
    for (int i = 0; i < 256; ++i) {
        p[i] = std::floor(256.0 * i * k + 0.5);
        q[i] = std::floor(256.0 * i * (1.0 - k) + 0.5);
    }

    uint8_t *entry = transfer.data();
    for (int o = 0; o < 256; ++o) {
        for (int b = 0; b < 256; ++b) {
            const int d = o - b;
            if (-t <= d && d <= t) {
                *entry++ = uint8_t(o);
                continue;
            }
            // floor of the exact quotient: the arithmetic shift right by 8.
            double v = std::floor((p[o] + q[b]) / 256.0);
            const double e = v - o;
            if (e < -m)
                v = o - m;
            if (e > m)
                v = o + m;
            *entry++ = uint8_t(std::clamp(v, 0.0, 255.0));
        }
    }
}

} // namespace

const ToolDescription &SharpnessModule::toolDescription()
{
    // The record carries the fields as typed: the tool limits Strength in
    // its own formula only.
    static const ToolDescription tool{
        .name = QStringLiteral("sharpness"),
        .title = QStringLiteral(QT_TRANSLATE_NOOP("Tool", "Sharpness")),
        .actionTitle = QStringLiteral("Sharp"),
        .moduleName = QStringLiteral("UnsharpMask"),
        .fields =
            {
                {.key = QStringLiteral("strength"),
                 .label = QStringLiteral(QT_TRANSLATE_NOOP("ToolField", "Strength")),
                 .recordKey = QStringLiteral("Strength"),
                 .defaultText = QStringLiteral("0.0")},
                {.key = QStringLiteral("noise-level"),
                 .label = QStringLiteral(QT_TRANSLATE_NOOP("ToolField", "Noise level")),
                 .recordKey = QStringLiteral("NoiseLevel"),
                 .defaultText = QStringLiteral("2.0"),
                 .minimum = 0.0},
                {.key = QStringLiteral("max-change"),
                 .label = QStringLiteral(QT_TRANSLATE_NOOP("ToolField", "Max change")),
                 .recordKey = QStringLiteral("MaxChange"),
                 .defaultText = QStringLiteral("20.0"),
                 .minimum = 0.0},
            },
        .make = makeEngine<SharpnessModule>,
    };
    return tool;
}

SharpnessModule::SharpnessModule(ModuleHost &host, QObject *parent) : BlurredModule(host, toolDescription(), parent)
{
    buildTransfer(fieldValue(Strength), fieldValue(NoiseLevel), fieldValue(MaxChange), transferTable(), m_deep);
}

void SharpnessModule::parametersChanged(QObject *sender)
{
    buildTransfer(fieldValue(Strength), fieldValue(NoiseLevel), fieldValue(MaxChange), transferTable(), m_deep);
    BlurredModule::parametersChanged(sender);
}

void SharpnessModule::processDeepRun(const uint16_t *in, const uint16_t *blurred, uint16_t *out, size_t samples) const
{
    const float gain = m_deep.gain;
    const float threshold = m_deep.threshold;
    const float limit = m_deep.limit;
    for (size_t i = 0; i < samples; ++i) {
        const float o = in[i];
        const float d = o - float(blurred[i]);
        const float e = d * gain;
        // As the table: first the lower limit, then the upper one.
        float change = e < -limit ? -limit : e;
        change = e > limit ? limit : change;
        const float v = std::clamp(o + change + kDeepRounding, 0.0f, 65535.0f);
        out[i] = std::fabs(d) <= threshold ? in[i] : uint16_t(v);
    }
}
