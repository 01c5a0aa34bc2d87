#include "BalanceModule.h"

#include "ActionRecord.h"
#include "CompactBitmap.h"
#include "FieldValue.h"
#include "RowAccess.h"

#include <cmath>

namespace {

// Entry i is i + offset, limited to 0 ... 255.
void fillTable(int32_t offset, std::array<uint8_t, 256> &table)
{
    for (int i = 0; i < 256; ++i) {
        // 64 bits: a saturated offset plus i stays exact.
        const int64_t v = int64_t(i) + offset;
        table[size_t(i)] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

} // namespace

BalanceModule::BalanceModule(ModuleHost &host, QObject *parent) : Module(host, parent)
{
    setFieldCount(2, QStringLiteral("0.0"));
    // Neutral until the first parametersChanged, without asking for a redraw.
    fillTable(0, m_redTransfer);
    fillTable(0, m_greenTransfer);
    fillTable(0, m_blueTransfer);
}

QString BalanceModule::nibName() const { return QStringLiteral("Balance"); }

QStringList BalanceModule::fieldKeys() const { return {QStringLiteral("amount"), QStringLiteral("hue")}; }

void BalanceModule::resetInspector()
{
    m_cast.reset();
    setFieldText(Amount, QStringLiteral("0.0"));
    setFieldText(Hue, QStringLiteral("0.0"));
    Q_EMIT fieldsReset();
    Module::resetInspector();
}

double BalanceModule::huePulse(double d)
{
    if (!std::isfinite(d))
        d = 0.0;
    // Into 0 ... 360 in one exact step: adding or subtracting 360 until
    // there would never end for huge angles.
    d = std::fmod(d, 360.0);
    if (d < 0)
        d += 360.0;
    if (d > 180.0)
        d = 360.0 - d;
    if (d <= 60.0)
        return 1.0;
    if (d >= 120.0)
        return 0.0;
    return 1.0 - (d - 60.0) / 60.0;
}

void BalanceModule::parametersChanged(QObject *sender)
{
    if (m_cast && QStringList{fieldText(Amount), fieldText(Hue)} != m_castTexts)
        m_cast.reset();
    if (m_cast) {
        m_offsets = {roundToInt32(-m_cast->cyan * 255.0), roundToInt32(-m_cast->magenta * 255.0),
                     roundToInt32(-m_cast->yellow * 255.0)};
    } else {
        const double amount = fieldValue(Amount);
        const double hue = fieldValue(Hue);
        const double a = std::isfinite(amount) ? amount / 100.0 : 0.0;
        const double h = std::isfinite(hue) ? hue : 0.0;
        const double r = a * huePulse(h);
        const double g = a * huePulse(h - 120.0);
        const double b = a * huePulse(h - 240.0);
        const double lum = r * QLWeightR / 256.0 + g * QLWeightG / 256.0 + b * QLWeightB / 256.0;
        m_offsets = {roundToInt32((r - lum) * 255.0), roundToInt32((g - lum) * 255.0),
                     roundToInt32((b - lum) * 255.0)};
    }
    fillTable(m_offsets[0], m_redTransfer);
    fillTable(m_offsets[1], m_greenTransfer);
    fillTable(m_offsets[2], m_blueTransfer);
    Module::parametersChanged(sender);
}

BalanceModule::Cast BalanceModule::castFor(double amount, double hue)
{
    const double a = std::isfinite(amount) ? amount / 100.0 : 0.0;
    const double h = std::isfinite(hue) ? hue : 0.0;
    const double r = a * huePulse(h - 0.0);
    const double g = a * huePulse(h - 120.0);
    const double b = a * huePulse(h - 240.0);
    // Green's weight first: the sum the receiving program was given.
    const double lum = g * QLWeightG / 256.0 + r * QLWeightR / 256.0 + b * QLWeightB / 256.0;
    return {lum - r, lum - g, lum - b};
}

BalanceModule::Cast BalanceModule::cast() const
{
    if (m_cast && QStringList{fieldText(Amount), fieldText(Hue)} == m_castTexts)
        return *m_cast;
    return castFor(fieldValue(Amount), fieldValue(Hue));
}

void BalanceModule::setCast(const Cast &cast)
{
    m_cast = cast;
    m_castTexts = {fieldText(Amount), fieldText(Hue)};
    parametersChanged(this);
}

QString BalanceModule::quillaryActionRepresentation() const
{
    const QString name = QStringLiteral("balance");
    const Cast c = cast();
    PropertyList record = actionRecordStart(name);
    insertCompositing(record);
    record.insert(QStringLiteral("Cyan"), actionNumber(c.cyan, 6));
    insertIntensity(record);
    record.insert(QStringLiteral("Luminosity"), 0);
    record.insert(QStringLiteral("Magenta"), actionNumber(c.magenta, 6));
    insertModuleName(record, name);
    insertUpdateTime(record);
    record.insert(QStringLiteral("Yellow"), actionNumber(c.yellow, 6));
    return actionRecordText(record);
}

void BalanceModule::processRowAt(int x, int y, int count)
{
    const uint8_t *in = source()->bytesAt(x, y);
    uint8_t *out = destination()->bytesAt(x, y);
    const uint8_t *red = m_redTransfer.data();
    const uint8_t *green = m_greenTransfer.data();
    const uint8_t *blue = m_blueTransfer.data();
    // Each sample is read just before its own place is written: in may be out.
    for (int i = 0; i < count; ++i, in += 3, out += 3) {
        out[0] = red[in[0]];
        out[1] = green[in[1]];
        out[2] = blue[in[2]];
    }
}
