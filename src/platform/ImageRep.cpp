#include "ImageRep.h"

#include "BitmapImageRep.h"
#include "EPSImageRep.h"
#include "JPEGCodec.h"
#include "PNGCodec.h"
#include "PNMCodec.h"
#include "QtImageCodec.h"
#include "TIFFCodec.h"

#include <QSettings>

#include <algorithm>
#include <atomic>
#include <limits>

#include <unistd.h>

namespace {

constexpr qint64 kDefaultMaximumPixels = 1000000000;

std::atomic<qint64> &maximumPixelsSetting()
{
    static std::atomic<qint64> value = [] {
        QSettings settings(QStringLiteral("Vivenza"), QStringLiteral("Vivenza"));
        bool ok = false;
        const qint64 stored = settings.value(QStringLiteral("MaxImagePixels")).toLongLong(&ok);
        return ok && stored > 0 ? stored : kDefaultMaximumPixels;
    }();
    return value;
}

// Budgets beyond any machine are held at 2^32 MB, so that the bytes fit 64 bits.
constexpr qint64 kLargestMemoryMB = qint64(1) << 32;

std::atomic<qint64> &maximumMemorySetting()
{
    static std::atomic<qint64> value = [] {
        QSettings settings(QStringLiteral("Vivenza"), QStringLiteral("Vivenza"));
        bool ok = false;
        const qint64 stored = settings.value(QStringLiteral("MaxImageMemoryMB")).toLongLong(&ok);
        return ok && stored > 0 ? std::min(stored, kLargestMemoryMB) : defaultImageMemoryMB();
    }();
    return value;
}

// Bytes as "2.5 GB" or "300.0 MB" (units of 1024).
QString memoryText(double bytes)
{
    const double megabytes = bytes / (1024.0 * 1024.0);
    if (megabytes >= 1024.0)
        return QStringLiteral("%1 GB").arg(megabytes / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(megabytes, 0, 'f', 1);
}

} // namespace

qint64 defaultImageMemoryMB()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 1024;
    return std::max<qint64>(1, qint64(pages) * pageSize / 4 / (1024 * 1024));
}

qint64 maximumImageMemoryMB() { return maximumMemorySetting().load(); }

void setMaximumImageMemoryMB(qint64 megabytes)
{
    maximumMemorySetting().store(megabytes > 0 ? std::min(megabytes, kLargestMemoryMB) : defaultImageMemoryMB());
}

bool checkImageMemory(qint64 width, qint64 height, qint64 bytesPerPixelDecoded, QString *error)
{
    if (width <= 0 || height <= 0)
        return true;
    // In doubles: the product of a damaged header may not fit 64 bits.
    const double needed = double(width) * double(height) * double(3 + std::max<qint64>(0, bytesPerPixelDecoded));
    const double allowed = double(maximumImageMemoryMB()) * 1024.0 * 1024.0;
    if (needed <= allowed)
        return true;
    if (error)
        *error = QStringLiteral("needs %1 of memory for a %2 x %3 image, more than the %4 allowed (MaxImageMemoryMB)")
                     .arg(memoryText(needed))
                     .arg(width)
                     .arg(height)
                     .arg(memoryText(allowed));
    return false;
}

qint64 maximumImagePixels() { return maximumPixelsSetting().load(); }

void setMaximumImagePixels(qint64 pixels) { maximumPixelsSetting().store(pixels > 0 ? pixels : kDefaultMaximumPixels); }

namespace {

// What the file carries beside the pixels, read from `bytes` (the file, or
// for a PNG read from its file, the file without its image data).
void addMetadata(DecodeResult &decoded, const ImageBytes &bytes)
{
    if (!decoded)
        return;
    const bool stated = decoded.metadata.xDpi > 0;
    readImageMetadata(bytes.data, bytes.size, decoded.metadata);
    // A resolution stated in EXIF only gives the size in points; one so
    // small that the size would not fit a float is dropped.
    BitmapImageRep *bitmap = decoded.rep->asBitmap();
    if (!stated && decoded.metadata.xDpi > 0 && bitmap) {
        const double width = bitmap->pixelsWide() * 72.0 / decoded.metadata.xDpi;
        const double height = bitmap->pixelsHigh() * 72.0 / decoded.metadata.yDpi;
        if (width <= std::numeric_limits<float>::max() && height <= std::numeric_limits<float>::max()) {
            bitmap->setSize({float(width), float(height)});
        } else {
            decoded.metadata.xDpi = 0;
            decoded.metadata.yDpi = 0;
        }
    }
}

} // namespace

DecodeResult imageRepWithContentsOfFile(const QString &path)
{
    QString error;
    // Netpbm rasters and uncompressed TIFF are as large as their pixels,
    // and PNG data is seldom much smaller: their rows are read as they are
    // needed rather than after a copy of the whole file.
    size_t size = 0;
    const int fd = ImageBytes::openFile(path, &size, &error);
    if (fd < 0)
        return DecodeResult::failure(error);
    uint8_t start[8] = {};
    const ssize_t got = pread(fd, start, sizeof start, 0);
    if (got > 0 && looksLikePNM(start, size_t(got))) {
        DecodeResult decoded = decodePNMFile(fd, size);
        close(fd);
        return decoded;
    }
    if (got >= 4) {
        ImageBytes head;
        head.data = start;
        head.size = size_t(got);
        ImageBytes rest;
        if (looksLikeTIFF(head))
            if (std::optional<DecodeResult> decoded = decodeTIFFFile(fd, size, &rest)) {
                close(fd);
                addMetadata(*decoded, rest);
                return std::move(*decoded);
            }
    }
    if (got > 0 && looksLikePNG(start, size_t(got))) {
        const QByteArray chunks = pngChunksBesideImageData(fd, size);
        DecodeResult decoded = decodePNGFile(fd, size, chunks);
        close(fd);
        addMetadata(decoded, ImageBytes::fromByteArray(chunks));
        return decoded;
    }
    close(fd);
    const ImageBytes bytes = ImageBytes::mapFile(path, &error);
    if (bytes.empty())
        return DecodeResult::failure(error);
    return imageRepWithData(bytes);
}

DecodeResult imageRepWithData(const ImageBytes &bytes)
{
    if (bytes.empty())
        return DecodeResult::failure(QStringLiteral("the file is empty"));
    if (looksLikePostScript(bytes))
        return EPSImageRep::imageRepWithData(bytes);
    DecodeResult decoded = looksLikeTIFF(bytes) ? decodeTIFF(bytes)
        : looksLikeJPEG(bytes)                  ? decodeJPEG(bytes)
        : looksLikePNG(bytes)                   ? decodePNG(bytes)
        : looksLikePNM(bytes.data, bytes.size)  ? decodePNM(bytes)
                                                : decodeWithQt(bytes);
    addMetadata(decoded, bytes);
    return decoded;
}

QStringList imageFileTypes()
{
    QStringList types{QStringLiteral("tiff"), QStringLiteral("tif"),  QStringLiteral("eps"),
                      QStringLiteral("epsf"), QStringLiteral("epsi"), QStringLiteral("ps")};
    for (const QString &type : qtImageFileTypes())
        if (!types.contains(type))
            types << type;
    return types;
}

QStringList imagePasteboardTypes()
{
    QStringList types{QStringLiteral("image/tiff"), QStringLiteral("image/png")};
    // PostScript last: it is rendered, the others are read.
    const QStringList others =
        qtImageMimeTypes() + QStringList{QStringLiteral("application/postscript"), QStringLiteral("image/x-eps")};
    for (const QString &type : others)
        if (!types.contains(type))
            types << type;
    return types;
}
