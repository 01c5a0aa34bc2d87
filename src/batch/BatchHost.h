#pragma once
// The application's side of the tools, for vivenza-batch: the image being
// processed is the document in front; there is no window to redraw.

#include "ModuleHost.h"

class BatchHost : public ModuleHost {
    Q_OBJECT
public:
    void setBitmap(std::shared_ptr<CompactBitmap> bitmap) { m_bitmap = std::move(bitmap); }

    std::shared_ptr<CompactBitmap> activeBitmap() override { return m_bitmap; }
    Divider *activeImageFile() override { return nullptr; }
    void drawMainWindow() override {}
    void markMainDocumentEdited() override {}

private:
    std::shared_ptr<CompactBitmap> m_bitmap;
};
