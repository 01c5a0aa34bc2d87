// libFuzzer target: whatever bytes exiv2 is given as a file, reading their
// metadata never crashes or throws, and what it read is either written onto
// a small JPEG or refused with a reason. The seeds are a 32 x 64 JPEG and
// LZW TIFF written by vivenza-batch, given camera data, orientation 6, XMP
// and IPTC by exiftool, and that JPEG with its XMP in a standard packet and
// an extended one of two portions, written last one first.

#include "BitmapImageRep.h"
#include "ImageMetadata.h"

#include <QBuffer>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QByteArray &smallJPEG()
{
    static const QByteArray bytes = [] {
        QImage image(8, 8, QImage::Format_RGB888);
        image.fill(Qt::gray);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        return out;
    }();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ImageMetadata metadata;
    readImageMetadata(data, size, metadata);
    (void)iccProfileDescription(metadata.icc);
    (void)cameraSummary(metadata);
    if (!metadata.hasBlocks())
        return 0;
    QString error;
    const QByteArray written = embedImageMetadata(smallJPEG(), metadata, 8, 8, &error);
    if (written.isEmpty() && error.isEmpty())
        std::abort();
    return 0;
}
