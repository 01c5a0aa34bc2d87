#pragma once

#include "TestSupport.h"
// A stand-in for the application object: one document in front with its
// bitmap and divider, a visible rectangle of a chosen size, and counters for
// what the tools asked of it.

#include "CompactBitmap.h"
#include "Divider.h"
#include "ModuleHost.h"

#include <QSizeF>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class Module;

using Pixel = std::array<uint8_t, 3>;

std::shared_ptr<CompactBitmap> bitmapOf(int width, int height, const std::vector<Pixel> &pixels);
Pixel pixelAt(const CompactBitmap &bitmap, int x, int y);
// count pixels of assorted colours, the same for the same seed.
std::vector<Pixel> assortedPixels(int count, uint32_t seed);
// Builds the preview over the whole of `bitmap` (no document, so no
// divider: every row is processed) and leaves source and destination.
void preview(Module &tool, const std::shared_ptr<CompactBitmap> &bitmap);
// Entry i is i mod 256.
bool isIdentity(const std::array<uint8_t, 65536> &table);

class FakeHost : public ModuleHost, public Divider::Owner {
    Q_OBJECT
public:
    FakeHost() : divider(*this) {}

    std::shared_ptr<CompactBitmap> activeBitmap() override { return bitmap; }
    Divider *activeImageFile() override { return hasDocument ? &divider : nullptr; }
    void drawMainWindow() override { ++redraws; }
    void markMainDocumentEdited() override { ++edits; }

    QSizeF visibleSize() const override { return visible; }
    bool preferenceShowDivider() const override { return showDividerPreference; }
    bool preferenceShowsLabels() const override { return showsLabelsPreference; }

    // Brings another document to the front.
    void switchTo(std::shared_ptr<CompactBitmap> next)
    {
        bitmap = std::move(next);
        Q_EMIT contextSwitch();
    }

    std::shared_ptr<CompactBitmap> bitmap;
    bool hasDocument = true;
    QSizeF visible{400, 300};
    bool showDividerPreference = false;
    bool showsLabelsPreference = false;
    int redraws = 0;
    int edits = 0;
    Divider divider;
};
