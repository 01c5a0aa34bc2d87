#include "ImageRep.h"

#include "DecoderCatalog.h"
#include "EPSImageRep.h"
#include "QtImageCodec.h"
#include "TIFFCodec.h"

#include <QSettings>

#include <algorithm>
#include <atomic>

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
        *error = DecodeError::overBudget(needed, width, height, allowed).reason;
    return false;
}

qint64 maximumImagePixels() { return maximumPixelsSetting().load(); }

void setMaximumImagePixels(qint64 pixels) { maximumPixelsSetting().store(pixels > 0 ? pixels : kDefaultMaximumPixels); }

DecodeResult imageRepWithContentsOfFile(const QString &path)
{
    // Read through the file: Netpbm rasters, PNG and uncompressed TIFF have
    // their rows read as they are needed rather than after a copy of the
    // whole file; the other readers take a private copy of it.
    DecodeError error;
    ImageSource source = ImageSource::openFile(path, &error);
    if (!source.isOpen())
        return {nullptr, error.reason, {}, error.kind};
    return decodeImage(source);
}

DecodeResult imageRepWithData(const ImageBytes &bytes)
{
    if (bytes.empty())
        return {nullptr, DecodeError::emptyFile().reason, {}, DecodeErrorKind::IO};
    ImageSource source(bytes);
    return decodeImage(source);
}

QStringList imageFileTypes()
{
    // In the order the Open panel has always shown them: TIFF and
    // PostScript, then what Qt's plugins list (JPEG, PNG and Netpbm among
    // them), then any other reader's.
    QStringList types = tiffReader().extensions() + postScriptReader().extensions() + qtReader().extensions();
    types.removeDuplicates();
    for (const ImageReader *reader : imageReaders())
        for (const QString &type : reader->extensions())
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
