#pragma once
// Tone: gains for six colour tones. Each channel's deviation from the
// pixel's luminance L = (R + 2G + B) >> 2 is scaled by the gain of its own
// primary when above L and of the complementary tone when below, through
// three tables indexed by (L, channel value); at 16 bits the same rule is
// computed for each pixel.

#include "Module.h"

#include <array>
#include <cstdint>

class ToneModule : public Module {
    Q_OBJECT
public:
    // Field rows, following the colour circle.
    enum Row { Red, Yellow, Green, Cyan, Blue, Magenta };

    // The tool's names, fields (rows as Row) and record words.
    static const ToolDescription &toolDescription();

    explicit ToneModule(ModuleHost &host, QObject *parent = nullptr);

    void parametersChanged(QObject *sender) override;
    void processRowAt(int x, int y, int count) override;

    const std::array<uint8_t, 65536> &transferR() const { return m_transferR; }
    const std::array<uint8_t, 65536> &transferG() const { return m_transferG; }
    const std::array<uint8_t, 65536> &transferB() const { return m_transferB; }

private:
    // The three tables from the fields.
    void buildTables();

    std::array<uint8_t, 65536> m_transferR{};
    std::array<uint8_t, 65536> m_transferG{};
    std::array<uint8_t, 65536> m_transferB{};
    // The gains of a deep image's channels (red, green, blue) above and
    // below the luminance.
    std::array<float, 3> m_deepAbove{1.0f, 1.0f, 1.0f};
    std::array<float, 3> m_deepBelow{1.0f, 1.0f, 1.0f};
};
