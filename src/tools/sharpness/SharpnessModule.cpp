#include "SharpnessModule.h"

#include "ToolDescription.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Non-finite field values act as 0.
double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

// Fills the table from the three fields' values, in percent.
void buildTransfer(double strength, double noiseLevel, double maxChange, std::array<uint8_t, 65536> &transfer)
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
    buildTransfer(fieldValue(Strength), fieldValue(NoiseLevel), fieldValue(MaxChange), transferTable());
}

void SharpnessModule::parametersChanged(QObject *sender)
{
    buildTransfer(fieldValue(Strength), fieldValue(NoiseLevel), fieldValue(MaxChange), transferTable());
    BlurredModule::parametersChanged(sender);
}
