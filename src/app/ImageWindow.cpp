#include "ImageWindow.h"

ImageWindow::ImageWindow(QWidget *parent) : BitmapWindow(parent) {}
