/*
 * Hands the view and the parent on to BitmapWindow, adding nothing.
 */
#include "ImageWindow.h"

ImageWindow::ImageWindow(BitmapView *view, QWidget *parent) : BitmapWindow(view, parent) {}
