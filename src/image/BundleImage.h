#pragma once
// The program's own small images ("Knob", "Mark", "action", ...), drawn at
// build time and compiled in as the resources ":/<name>.tiff".

#include <QImage>
#include <QString>

// The image with its alpha (RGBA), or a null image when there
// is no such resource or it cannot be read.
QImage bundleImage(const QString &name);
