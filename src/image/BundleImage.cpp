/*
 * Loads a compiled-in TIFF, decodes it and rewrites it row by row as non-premultiplied RGBA, with
 * a null image for each failure along the way.
 */
#include "BundleImage.h"

#include "BitmapImageRep.h"
#include "ImageBytes.h"
#include "ImageRep.h"
#include "RowAccess.h"

#include <QFile>

QImage bundleImage(const QString &name)
{
    QFile file(QStringLiteral(":/") + name + QStringLiteral(".tiff"));
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    const DecodeResult decoded = imageRepWithData(ImageBytes::fromByteArray(file.readAll()));
    // rep points into decoded, which therefore has to stay alive until the last row is read.
    const BitmapImageRep *rep = decoded ? decoded.rep->asBitmap() : nullptr;
    if (!rep || rep->colorSpaceName() > ColorSpace::DeviceRGB)
        return QImage();
    // The row reader hands out colour and alpha apart (not premultiplied).
    QImage image(rep->pixelsWide(), rep->pixelsHigh(), QImage::Format_RGBA8888);
    if (image.isNull())
        return QImage();
    for (int y = 0; y < image.height(); ++y)
        QLGetRowRGBA(rep->getBitmapDataPlanes(), image.scanLine(y), 0, y, image.width(), rep->bytesPerRow(),
                     rep->bitsPerSample(), rep->samplesPerPixel(), rep->colorSpaceName(), rep->isPlanar(),
                     rep->hasAlpha());
    // A picture read with its alpha keeps it in a plane of its own.
    if (const uint8_t *alpha = rep->compactAlpha(); alpha && rep->bitsPerSample() == 8)
        for (int y = 0; y < image.height(); ++y) {
            // The reader has already filled the fourth byte of each pixel; the separate plane, one
            // byte per pixel at 8 bits, replaces it here.
            uchar *line = image.scanLine(y);
            const uint8_t *a = alpha + size_t(y) * size_t(rep->compactAlphaBytesPerRow());
            for (int x = 0; x < image.width(); ++x)
                line[4 * x + 3] = a[x];
        }
    return image;
}
