#include "NoiseReductionModule.h"

#include "ActionRecord.h"
#include "FieldValue.h"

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

} // namespace

NoiseReductionModule::NoiseReductionModule(ModuleHost &host, QObject *parent) : BlurredModule(host, parent)
{
    setFieldCount(2, QString());
    setFieldText(NoiseLevel, QStringLiteral("0.0"));
    setFieldText(Reduction, QStringLiteral("75.0"));
    buildTransfer(0.0, 75.0, m_weights, transferTable());
}

QString NoiseReductionModule::nibName() const { return QStringLiteral("NoiseReduction"); }

QStringList NoiseReductionModule::fieldKeys() const
{
    return {QStringLiteral("noise-level"), QStringLiteral("reduction")};
}

void NoiseReductionModule::resetInspector()
{
    setFieldText(NoiseLevel, QStringLiteral("0.0"));
    setFieldText(Reduction, QStringLiteral("75.0"));
    Q_EMIT fieldsReset();
    BlurredModule::resetInspector();
}

void NoiseReductionModule::parametersChanged(QObject *sender)
{
    buildTransfer(fieldValue(NoiseLevel), fieldValue(Reduction), m_weights, transferTable());
    BlurredModule::parametersChanged(sender);
}

QString NoiseReductionModule::quillaryActionRepresentation() const
{
    const QString name = QStringLiteral("noise-reduction");
    PropertyList record = actionRecordStart(name);
    insertCompositing(record);
    insertIntensity(record);
    insertModuleName(record, name);
    record.insert(QStringLiteral("NoiseLevel"), actionNumber(fieldValue(NoiseLevel) / 100.0, 4));
    record.insert(QStringLiteral("Reduction"), actionNumber(fieldValue(Reduction) / 100.0, 4));
    insertUpdateTime(record);
    return actionRecordText(record);
}
