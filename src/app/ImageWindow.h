#pragma once
// The document window of an image: a bitmap window whose owner is its
// ImageFile. It can always become the active (key and main) window.

#include "BitmapWindow.h"

class ImageWindow : public BitmapWindow {
    Q_OBJECT
public:
    explicit ImageWindow(BitmapView *view = nullptr, QWidget *parent = nullptr);
    bool canBecomeKeyWindow() const { return true; }
    bool canBecomeMainWindow() const { return true; }
};
