#pragma once
// The base of the tools that look each channel value up together with the
// same channel of a blurred copy of the image (Sharpness, Noise reduction).
//
// The blur is made once per image, over the whole image at full resolution;
// each new or moved preview source gets the piece of the blurred copy that
// matches it pixel for pixel, so one byte offset addresses source,
// destination and blurred piece. Subclasses fill the table from their fields.

#include "Module.h"

#include <array>
#include <cstdint>
#include <memory>

class BlurredModule : public Module {
    Q_OBJECT
public:
    BlurredModule(ModuleHost &host, const ToolDescription &description, QObject *parent = nullptr);
    ~BlurredModule() override;

    // The blurred copy of the whole current image, or none.
    const std::shared_ptr<CompactBitmap> &blurBitmap() const { return m_blurBitmap; }
    // The part of blurBitmap that matches the preview source: blurBitmap
    // itself when the source is the whole image at its own pixel size (always
    // during commit), else a piece cut from it by the source's resampling.
    const std::shared_ptr<CompactBitmap> &blurViewBitmap() const { return m_blurViewBitmap; }

    // Entry o * 256 + b: the output for channel value o whose blurred value is b.
    const std::array<uint8_t, 65536> &transfer() const { return m_transfer; }

    // Blurs a copy of the new image (one 1 4 6 4 1 pass along rows, then columns).
    void currentBitmapChanged(QObject *sender) override;
    // Shares or cuts the blurred piece for the new preview geometry.
    void sourceChanged(QObject *sender) override;
    // Lets go of the blurred copy too.
    void moduleWillDeactivate() override;
    // Each byte through the table with its blurred counterpart, or a deep
    // run through processDeepRun; safe in place.
    void processRowAt(int x, int y, int count) override;

protected:
    std::array<uint8_t, 65536> &transferTable() { return m_transfer; }
    // The work of a run of a deep source: `samples` 16-bit samples of the
    // source, of the blurred piece at the same place, and of the
    // destination, which may be the source (read each sample before writing
    // it). Called once a run, so no virtual call per pixel; the base copies.
    virtual void processDeepRun(const uint16_t *in, const uint16_t *blurred, uint16_t *out, size_t samples) const;

private:
    std::shared_ptr<CompactBitmap> m_blurBitmap;
    std::shared_ptr<CompactBitmap> m_blurViewBitmap;
    std::array<uint8_t, 65536> m_transfer{};
};
