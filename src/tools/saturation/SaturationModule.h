#pragma once
// Saturation: moves each channel away from (or toward) the pixel's grey
// level Y = (R + 2G + B) >> 2 by the factor (1 + s)^2, s = Saturation / 100,
// through one table indexed by (Y, channel value); at 16 bits the same
// rule is computed for each pixel.

#include "Module.h"

#include <array>
#include <cstdint>

class SaturationModule : public Module {
    Q_OBJECT
public:
    // The tool's names, its one field and record words.
    static const ToolDescription &toolDescription();

    explicit SaturationModule(ModuleHost &host, QObject *parent = nullptr);

    void parametersChanged(QObject *sender) override;
    void processRowAt(int x, int y, int count) override;

    // Entry Y * 256 + c: the output for channel value c at grey level Y.
    const std::array<uint8_t, 65536> &transfer() const { return m_transfer; }

private:
    std::array<uint8_t, 65536> m_transfer{};
    // The factor a deep image's differences from grey are scaled by.
    float m_deepFactor = 1.0f;
};
