/*
 * Adds a fixed offset to each colour channel through lookup tables, so that the row loop does no
 * arithmetic on samples. The offsets come from the Amount and Hue fields or, while one holds, from
 * a cast set directly or read from an action record. Every change passes through
 * parametersChanged, which rebuilds the tables before the base class hears of it. The 16-bit
 * tables exist only once a deep bitmap has needed them, and processRowAt relies on their being
 * filled by then.
 */
#include "BalanceModule.h"

#include "ActionRecord.h"
#include "CompactBitmap.h"
#include "FieldValue.h"
#include "RowAccess.h"
#include "ToolDescription.h"

#include <cmath>

namespace {

// Entry i is i + offset, limited to 0 ... 255.
void fillTable(int32_t offset, std::array<uint8_t, 256> &table)
{
    for (int i = 0; i < 256; ++i) {
        // 64 bits: a saturated offset plus i stays exact.
        const int64_t v = int64_t(i) + offset;
        // With offset -51, entry 40 becomes 0 and entry 100 becomes 49.
        table[size_t(i)] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

// Entry i is i + offset, limited to 0 ... 65535 (65,536 entries).
void fillDeepTable(int32_t offset, std::vector<uint16_t> &table)
{
    // All 65,536 entries are needed, since a 16-bit sample indexes the table without a bounds
    // check.
    table.resize(65536);
    for (int i = 0; i < 65536; ++i) {
        const int64_t v = int64_t(i) + offset;
        table[size_t(i)] = uint16_t(v < 0 ? 0 : v > 65535 ? 65535 : v);
    }
}

// The record's key of part i of a cast: Cyan, Magenta, Yellow.
QString castKey(int i)
{
    static const QString keys[3] = {QStringLiteral("Cyan"), QStringLiteral("Magenta"), QStringLiteral("Yellow")};
    return keys[i];
}

} // namespace

const ToolDescription &BalanceModule::toolDescription()
{
    // The record carries the cast (Cyan, Magenta, Yellow), not the fields.
    static const ToolDescription tool{
        .name = QStringLiteral("balance"),
        .title = QStringLiteral(QT_TRANSLATE_NOOP("Tool", "Balance")),
        .actionTitle = QStringLiteral("Balance"),
        .moduleName = QStringLiteral("ColorCast"),
        .fields =
            {
                {.key = QStringLiteral("amount"),
                 .label = QStringLiteral(QT_TRANSLATE_NOOP("ToolField", "Amount")),
                 .defaultText = QStringLiteral("0.0"),
                 .minimum = 0.0},
                {.key = QStringLiteral("hue"),
                 .label = QStringLiteral(QT_TRANSLATE_NOOP("ToolField", "Hue")),
                 .defaultText = QStringLiteral("0.0"),
                 .minimum = -180.0,
                 .maximum = 180.0},
            },
        .make = makeEngine<BalanceModule>,
    };
    return tool;
}

BalanceModule::BalanceModule(ModuleHost &host, QObject *parent) : Module(host, toolDescription(), parent)
{
    // Neutral until the first parametersChanged, without asking for a redraw.
    fillTable(0, m_redTransfer);
    fillTable(0, m_greenTransfer);
    fillTable(0, m_blueTransfer);
}

void BalanceModule::resetInspector()
{
    // Has to be done explicitly: if the fields held their default texts when the cast was set, the
    // reset leaves those texts equal and the comparison in buildTables would keep the cast.
    m_cast.reset();
    Module::resetInspector();
}

double BalanceModule::huePulse(double d)
{
    if (!std::isfinite(d))
        d = 0.0;
    // Into 0 ... 360 in one exact step: adding or subtracting 360 until
    // there would never end for huge angles.
    d = std::fmod(d, 360.0);
    // fmod keeps the sign of its argument, so -90 arrives here as -90 and becomes 270.
    if (d < 0)
        d += 360.0;
    // Folds the circle to a distance of 0 ... 180: 270 becomes 90, which the last line turns into
    // a weight of 0.5.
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
    buildTables();
    Module::parametersChanged(sender);
}

void BalanceModule::buildTables()
{
    // The cast holds only while both texts are exactly those seen by setCast; even "0" in place of
    // "0.0" ends it. Once dropped here, it does not return when the old text is typed again.
    if (m_cast && QStringList{fieldText(Amount), fieldText(Hue)} != m_castTexts)
        m_cast.reset();
    // The same parts of the channel range at 8 and at 16 bits.
    double parts[3];
    if (m_cast) {
        // A cast is luminance minus colour, the offsets are colour minus luminance, hence the
        // sign. A cyan of 0.2 gives a red offset of -51 at 8 bits and -13107 at 16.
        parts[0] = -m_cast->cyan;
        parts[1] = -m_cast->magenta;
        parts[2] = -m_cast->yellow;
    } else {
        const double amount = fieldValue(Amount);
        const double hue = fieldValue(Hue);
        const double a = std::isfinite(amount) ? amount / 100.0 : 0.0;
        const double h = std::isfinite(hue) ? hue : 0.0;
        // At hue 90 the weights are 0.5 for red, 1 for green and 0 for blue, each scaled by the
        // amount. An amount of 0 makes all parts 0 and the tables neutral.
        const double r = a * huePulse(h);
        const double g = a * huePulse(h - 120.0);
        const double b = a * huePulse(h - 240.0);
        const double lum = r * QLWeightR / 256.0 + g * QLWeightG / 256.0 + b * QLWeightB / 256.0;
        parts[0] = r - lum;
        parts[1] = g - lum;
        parts[2] = b - lum;
    }
    for (int c = 0; c < 3; ++c)
        m_offsets[size_t(c)] = roundToInt32(parts[c] * 255.0);
    if (needsDeepTables()) {
        for (int c = 0; c < 3; ++c)
            fillDeepTable(roundToInt32(parts[c] * 65535.0), m_deepTransfers[size_t(c)]);
    } else {
        // Emptied rather than left stale: currentBitmapChanged takes an empty table as the sign
        // that a deep image needs a rebuild.
        for (std::vector<uint16_t> &table : m_deepTransfers)
            table.clear();
    }
    fillTable(m_offsets[0], m_redTransfer);
    fillTable(m_offsets[1], m_greenTransfer);
    fillTable(m_offsets[2], m_blueTransfer);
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
    // The negative of the parts buildTables derives from the same fields.
    return {lum - r, lum - g, lum - b};
}

BalanceModule::Cast BalanceModule::cast() const
{
    // Being const, this only passes over an outdated cast; buildTables is what discards it.
    if (m_cast && QStringList{fieldText(Amount), fieldText(Hue)} == m_castTexts)
        return *m_cast;
    return castFor(fieldValue(Amount), fieldValue(Hue));
}

void BalanceModule::setCast(const Cast &cast)
{
    m_cast = cast;
    // Must be stored before parametersChanged, or buildTables would find the texts different and
    // drop the new cast at once. The fields themselves keep their texts and do not show the cast.
    m_castTexts = {fieldText(Amount), fieldText(Hue)};
    parametersChanged(this);
}

QString BalanceModule::quillaryActionRepresentation() const
{
    const Cast c = cast();
    const double parts[3] = {c.cyan, c.magenta, c.yellow};
    // Luminosity is written as a constant 0, and takeActionRecord does not read it.
    QList<QPair<QString, PropertyList>> values = {{QStringLiteral("Luminosity"), 0}};
    for (int i = 0; i < 3; ++i)
        values.append({castKey(i), actionNumber(parts[i], 6)});
    return actionRecordText(actionRecord(toolDescription(), values));
}

bool BalanceModule::takeActionRecord(const PropertyList &record, QString *error)
{
    // All three numbers are read before anything is set, so a record that fails on one key leaves
    // the current cast and tables as they were.
    double parts[3];
    for (int i = 0; i < 3; ++i) {
        QString text;
        if (!readActionNumber(record, castKey(i), &text, error))
            return false;
        parts[i] = fieldNumericValue(text);
    }
    setCast({parts[0], parts[1], parts[2]});
    return true;
}

void BalanceModule::currentBitmapChanged(QObject *sender)
{
    // A deep image needs the 16-bit tables: built anew from the fields (or
    // the cast) as they stand, without a redraw.
    if (needsDeepTables() && m_deepTransfers[0].empty())
        buildTables();
    Module::currentBitmapChanged(sender);
}

void BalanceModule::processRowAt(int x, int y, int count)
{
    // Only the source's depth is tested, so the destination must have the same. Count is in pixels
    // of three interleaved samples: red, green, blue.
    if (source()->isDeep()) {
        const uint16_t *in = source()->samplesAt(x, y);
        uint16_t *out = destination()->samplesAt(x, y);
        const uint16_t *red = m_deepTransfers[0].data();
        const uint16_t *green = m_deepTransfers[1].data();
        const uint16_t *blue = m_deepTransfers[2].data();
        for (int i = 0; i < count; ++i, in += 3, out += 3) {
            out[0] = red[in[0]];
            out[1] = green[in[1]];
            out[2] = blue[in[2]];
        }
        return;
    }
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
