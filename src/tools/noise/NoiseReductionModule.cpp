#include "NoiseReductionModule.h"

#include "ToolDescription.h"

#include <algorithm>
#include <cmath>

namespace {

// Fills the weights and the table from the two fields' values, in percent.
void buildTransfer(double noiseLevel, double reduction, std::array<int, 511> &weights,
                   std::array<uint8_t, 65536> &transfer)
{
    double r = reduction / 100.0;
    if (!(r <= 1.0)) // above 100 %, or not a number
        r = 1.0;
    if (r < 0.0)
        r = 0.0;
    // Non-finite noise levels act as 0. The bounds stay in double precision:
    // for typed values beyond the 32-bit range they keep their order, and
    // below it they are the integers exactly.
    const double x = std::isfinite(noiseLevel) ? noiseLevel / 100.0 * 255.0 : 0.0;
    const double hi = std::floor(x + 0.5);
    const double lo = std::floor(x * 0.75 + 0.5);
    // 0 or negative for negative noise levels, where the quotient below
    // follows IEEE arithmetic: +inf and 0 / 0 count as the end of the ramp.
    const double width = hi - lo + 1.0;
    for (int i = 0; i < 256; ++i) {
        const double quotient = (i - lo) / width;
        const double tau = quotient <= 0.0 ? 0.0 : quotient <= 1.0 ? quotient : 1.0;
        const int w = int(std::floor(r * 256.0 * (1.0 - tau) + 0.5));
        weights[size_t(255 + i)] = w;
        weights[size_t(255 - i)] = w;
    }

    uint8_t *entry = transfer.data();
    for (int o = 0; o < 256; ++o) {
        for (int b = 0; b < 256; ++b) {
            const int w = weights[size_t(o - b + 255)];
            *entry++ = uint8_t(w <= 0 ? o : (w * b + (256 - w) * o) >> 8);
        }
    }
}

// The weights at 16 bits, by |o - b| (0 ... 65535): the ramp of
// buildTransfer with the difference in 8-bit levels (|o - b| / 257), not
// rounded to one, so that a weight follows a 16-bit difference smoothly
// and meets the 8-bit weight wherever the difference is a whole level.
void buildDeepWeights(double noiseLevel, double reduction, std::vector<uint16_t> &weights)
{
    double r = reduction / 100.0;
    if (!(r <= 1.0))
        r = 1.0;
    if (r < 0.0)
        r = 0.0;
    const double x = std::isfinite(noiseLevel) ? noiseLevel / 100.0 * 255.0 : 0.0;
    const double hi = std::floor(x + 0.5);
    const double lo = std::floor(x * 0.75 + 0.5);
    const double width = hi - lo + 1.0;
    weights.resize(65536);
    for (int i = 0; i < 65536; ++i) {
        const double quotient = (i / 257.0 - lo) / width;
        const double tau = quotient <= 0.0 ? 0.0 : quotient <= 1.0 ? quotient : 1.0;
        weights[size_t(i)] = uint16_t(std::max(0.0, std::floor(r * 256.0 * (1.0 - tau) + 0.5)));
    }
}

} // namespace

const ToolDescription &NoiseReductionModule::toolDescription()
{
    static const ToolDescription tool{
        .name = QStringLiteral("noise-reduction"),
        .title = QStringLiteral(QT_TRANSLATE_NOOP("Tool", "Noise Reduction")),
        .actionTitle = QStringLiteral("Noise Reduction"),
        .moduleName = QStringLiteral("NoiseReduction"),
        .fields =
            {
                {.key = QStringLiteral("noise-level"),
                 .label = QStringLiteral(QT_TRANSLATE_NOOP("ToolField", "Noise level")),
                 .recordKey = QStringLiteral("NoiseLevel"),
                 .defaultText = QStringLiteral("0.0"),
                 .minimum = 0.0},
                {.key = QStringLiteral("reduction"),
                 .label = QStringLiteral(QT_TRANSLATE_NOOP("ToolField", "Reduction")),
                 .recordKey = QStringLiteral("Reduction"),
                 .defaultText = QStringLiteral("75.0"),
                 .minimum = 0.0},
            },
        .make = makeEngine<NoiseReductionModule>,
    };
    return tool;
}

NoiseReductionModule::NoiseReductionModule(ModuleHost &host, QObject *parent)
    : BlurredModule(host, toolDescription(), parent)
{
    buildTransfer(fieldValue(NoiseLevel), fieldValue(Reduction), m_weights, transferTable());
}

void NoiseReductionModule::parametersChanged(QObject *sender)
{
    buildTransfer(fieldValue(NoiseLevel), fieldValue(Reduction), m_weights, transferTable());
    if (needsDeepTables())
        buildDeepWeights(fieldValue(NoiseLevel), fieldValue(Reduction), m_deepWeights);
    else
        m_deepWeights.clear();
    BlurredModule::parametersChanged(sender);
}

void NoiseReductionModule::currentBitmapChanged(QObject *sender)
{
    // Emptied while the image was 8-bit; the fields have not changed since.
    if (needsDeepTables() && m_deepWeights.empty())
        buildDeepWeights(fieldValue(NoiseLevel), fieldValue(Reduction), m_deepWeights);
    BlurredModule::currentBitmapChanged(sender);
}

void NoiseReductionModule::processDeepRun(const uint16_t *in, const uint16_t *blurred, uint16_t *out,
                                          size_t samples) const
{
    const uint16_t *weights = m_deepWeights.data();
    for (size_t i = 0; i < samples; ++i) {
        const int o = in[i];
        const int b = blurred[i];
        const int w = weights[o > b ? o - b : b - o];
        // The 8-bit blend (w b + (256 - w) o) / 256, rounded.
        out[i] = uint16_t((w * b + (256 - w) * o + 128) >> 8);
    }
}
