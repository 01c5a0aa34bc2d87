#pragma once
// Balance: a colour cast of a chosen hue and amount that keeps luminance.
// The cast's red, green and blue parts follow the hue (red at 0 degrees,
// green at 120, blue at 240); each channel gets a fixed offset, the cast
// minus its luminance, through one table per channel.

#include "Module.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class BalanceModule : public Module {
    Q_OBJECT
public:
    // Field rows: Amount in percent, Hue in degrees counter-clockwise from
    // red.
    enum Row { Amount, Hue };

    // The tool's names, fields (rows as Row) and record words.
    static const ToolDescription &toolDescription();

    explicit BalanceModule(ModuleHost &host, QObject *parent = nullptr);

    // The fields back to their defaults; a cast given to setCast ends.
    void resetInspector() override;
    void parametersChanged(QObject *sender) override;
    // Builds the 16-bit tables when a deep image arrives without them.
    void currentBitmapChanged(QObject *sender) override;
    void processRowAt(int x, int y, int count) override;

    // The weight of a colour whose centre lies d degrees away: 1 within 60
    // degrees, falling linearly to 0 at 120, 0 beyond; any angle is
    // wrapped. A value that is not finite acts as 0.
    static double huePulse(double d);

    // A cast as action records carry it: the cast's luminance minus its
    // red, green and blue parts, in channel units of 0 ... 1.
    struct Cast {
        double cyan = 0.0;
        double magenta = 0.0;
        double yellow = 0.0;
    };
    // The cast of an Amount (percent) and a Hue (degrees); values that are
    // not finite act as 0.
    static Cast castFor(double amount, double hue);
    // The cast now in effect: the one given to setCast while it holds,
    // otherwise the fields'.
    Cast cast() const;
    // Takes the tables from a cast instead of the fields (the red offset is
    // floor(-cyan x 255 + 0.5), and so on) and rebuilds them; it holds until
    // a field's text changes or the tool is reset.
    void setCast(const Cast &cast);

    // The cast in effect as an action record (Cyan, Magenta, Yellow).
    QString quillaryActionRepresentation() const override;
    // Takes the cast of a record (Cyan, Magenta, Yellow) with setCast.
    bool takeActionRecord(const PropertyList &record, QString *error) override;

    const std::array<uint8_t, 256> &redTransfer() const { return m_redTransfer; }
    const std::array<uint8_t, 256> &greenTransfer() const { return m_greenTransfer; }
    const std::array<uint8_t, 256> &blueTransfer() const { return m_blueTransfer; }
    // The offsets the tables add, red, green and blue.
    const std::array<int32_t, 3> &offsets() const { return m_offsets; }
    // The 16-bit tables (65,536 entries each; the offsets from the same
    // parts x 65535), red, green, blue; built only while the current bitmap
    // is deep, empty before.
    const std::array<std::vector<uint16_t>, 3> &deepTransfers() const { return m_deepTransfers; }

private:
    // The tables from the cast or the fields; no redraw.
    void buildTables();

    std::array<uint8_t, 256> m_redTransfer{};
    std::array<uint8_t, 256> m_greenTransfer{};
    std::array<uint8_t, 256> m_blueTransfer{};
    std::array<int32_t, 3> m_offsets{};
    std::array<std::vector<uint16_t>, 3> m_deepTransfers;
    std::optional<Cast> m_cast;
    // The field texts when the cast was set.
    QStringList m_castTexts;
};
