#include "QtImageCodec.h"

#include "BitmapImageRep.h"
#include "ByteOrder.h"
#include "DecoderCatalog.h"
#include "JPEGCodec.h"
#include "JPEGQuality.h"
#include "PNGChunks.h"
#include "RasterRows.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include <zlib.h>

namespace {

// Qt's readers produce at most 8 bytes a pixel (16-bit RGBA).
constexpr qint64 kMaxReaderBytesPerPixel = 8;

// A LONG field of a BMP header: signed, little-endian.
int32_t bmpLong(const uint8_t *p) { return int32_t(loadLittleEndian32(p)); }

// The pixels-per-metre fields of a Windows BMP information header.
std::optional<StatedResolution> bmpResolution(const uint8_t *data, size_t size)
{
    if (size < 46 || bmpLong(data + 14) < 40)
        return std::nullopt;
    const int32_t x = bmpLong(data + 38);
    const int32_t y = bmpLong(data + 42);
    if (x <= 0 || y <= 0)
        return std::nullopt;
    return StatedResolution{x * 0.0254, y * 0.0254};
}

// The resolution the file states. QImage cannot tell a stated resolution
// from its own default, so the header is read here.
std::optional<StatedResolution> statedResolution(const QByteArray &format, const ImageBytes &bytes)
{
    if (format == "png")
        return pngStatedResolution(bytes.data, bytes.size);
    if (format == "jpeg")
        return jpegStatedResolution(bytes.data, bytes.size);
    if (format == "bmp")
        return bmpResolution(bytes.data, bytes.size);
    return std::nullopt;
}

// Qt's JPEG, GIF and BMP readers fill in what a file cut short lacks and
// report success; these walks of the file structure tell a complete file
// from a truncated one. Anything after the end of the picture is ignored.

// Sub-blocks end with a zero-length block; returns the position after it.
std::optional<size_t> skipGifSubBlocks(const uint8_t *data, size_t size, size_t pos)
{
    while (pos < size) {
        const size_t length = data[pos];
        ++pos;
        if (length == 0)
            return pos;
        if (length > size - pos)
            return std::nullopt;
        pos += length;
    }
    return std::nullopt;
}

// Complete when every image started is whole; a missing trailer after the
// last whole image is tolerated.
bool gifIsComplete(const uint8_t *data, size_t size)
{
    if (size < 13)
        return false;
    size_t pos = 13;
    if (data[10] & 0x80)
        pos += size_t(3) << ((data[10] & 7) + 1);
    bool sawImage = false;
    while (pos < size) {
        const uint8_t block = data[pos++];
        if (block == 0x3b)
            return sawImage;
        if (block == 0x21) {
            if (pos >= size)
                return sawImage;
            const auto next = skipGifSubBlocks(data, size, pos + 1);
            if (!next)
                return sawImage;
            pos = *next;
        } else if (block == 0x2c) {
            if (size - pos < 10)
                return false;
            const uint8_t flags = data[pos + 8];
            pos += 9;
            if (flags & 0x80)
                pos += size_t(3) << ((flags & 7) + 1);
            if (pos >= size)
                return false;
            const auto next = skipGifSubBlocks(data, size, pos + 1); // after the LZW code size
            if (!next)
                return false;
            pos = *next;
            sawImage = true;
        } else {
            return sawImage;
        }
    }
    return sawImage;
}

// Uncompressed BMP pixel data must all be there.
bool bmpIsComplete(const uint8_t *data, size_t size)
{
    if (size < 26)
        return false;
    const int32_t header = bmpLong(data + 14);
    int64_t width, height;
    int bits;
    if (header == 12) { // OS/2 core header: 16-bit fields
        width = loadLittleEndian16(data + 18);
        height = loadLittleEndian16(data + 20);
        bits = loadLittleEndian16(data + 24);
    } else if (header >= 40 && size >= 54) {
        const uint32_t compression = uint32_t(bmpLong(data + 30));
        if (compression != 0 && compression != 3)
            return true; // run-length data has no fixed size
        width = bmpLong(data + 18);
        height = std::abs(int64_t(bmpLong(data + 22)));
        bits = loadLittleEndian16(data + 28);
    } else {
        return true; // other headers: left to Qt
    }
    // Width below 2^31 and depth below 2^16 keep the row size within 64
    // bits; its product with the height may not be, so that is compared by
    // division.
    const uint64_t offset = uint32_t(bmpLong(data + 10));
    if (width <= 0 || offset > size)
        return false;
    const uint64_t stride = ((uint64_t(width) * uint64_t(bits) + 31) / 32) * 4;
    return height == 0 || stride <= (size - offset) / uint64_t(height);
}

// A chunk type as text on one line: letters as they are, any other byte in
// hexadecimal ("[0A]"), as libpng shows them.
QString pngChunkName(const uint8_t *type)
{
    QString name;
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = type[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            name += QLatin1Char(char(c));
        else
            name += QStringLiteral("[%1]").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
    return name;
}

// What libpng would stop at, found first: libpng reports its errors on
// standard error itself, past Qt. A chunk cut short, a critical chunk whose
// CRC is wrong, image data that does not inflate or that ends early. A
// file that ends after the whole image data is left to Qt.
std::optional<QString> pngDamage(const uint8_t *data, size_t size)
{
    if (size < 8)
        return truncatedMessage("png");
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return std::nullopt;
    std::vector<Bytef> discard(size_t(1) << 16);
    bool inflated = false;
    std::optional<QString> damage;
    PNGChunks chunks(data, size);
    PNGChunk chunk;
    while (!damage) {
        if (chunks.remaining() < PNGChunk::kOverhead) {
            if (!inflated)
                damage = truncatedMessage("png");
            break;
        }
        chunks.next(chunk);
        const QString name = pngChunkName(chunk.type);
        if (chunk.length > PNGChunk::kMaxLength) {
            damage = DecodeError::of(DecodeText::PNGDamaged,
                                     {DecodeError::of(DecodeText::PNGChunkLengthOutOfRange, {name}).reason})
                         .reason;
            break;
        }
        if (!chunk.whole) {
            damage = truncatedMessage("png");
            break;
        }
        if (chunk.isCritical() && !chunk.crcMatches()) {
            damage = DecodeError::of(DecodeText::PNGDamaged, {DecodeError::of(DecodeText::PNGCRCError, {name}).reason})
                         .reason;
            break;
        }
        if (chunk.is("IDAT") && !inflated) {
            zs.next_in = const_cast<Bytef *>(chunk.data);
            zs.avail_in = uInt(chunk.length);
            while (zs.avail_in > 0 && !inflated) {
                zs.next_out = discard.data();
                zs.avail_out = uInt(discard.size());
                const int result = inflate(&zs, Z_NO_FLUSH);
                if (result == Z_STREAM_END) {
                    inflated = true;
                } else if (result != Z_OK) {
                    damage = DecodeError::of(DecodeText::PNGDamaged,
                                             {zs.msg ? QString::fromLatin1(zs.msg)
                                                     : DecodeError::of(DecodeText::PNGImageDataDoesNotInflate).reason})
                                 .reason;
                    break;
                }
            }
        }
        if (chunk.is("IEND")) {
            if (!inflated)
                damage =
                    DecodeError::of(DecodeText::PNGDamaged, {DecodeError::of(DecodeText::PNGImageDataEndsEarly).reason})
                        .reason;
            break;
        }
    }
    inflateEnd(&zs);
    return damage;
}

// The chunks before the image data, which libpng reads with the header:
// a chunk whose length runs past the end of the file is refused before
// libpng allocates that length (a few hundred bytes could ask for 2 GB).
std::optional<QString> pngHeaderDamage(const uint8_t *data, size_t size)
{
    PNGChunks chunks(data, size);
    PNGChunk chunk;
    while (chunks.next(chunk)) {
        if (chunk.length > PNGChunk::kMaxLength)
            return DecodeError::of(
                       DecodeText::PNGDamaged,
                       {DecodeError::of(DecodeText::PNGChunkLengthOutOfRange, {pngChunkName(chunk.type)}).reason})
                .reason;
        if (!chunk.whole)
            return truncatedMessage("png");
        if (chunk.is("IDAT"))
            break;
    }
    return std::nullopt;
}

std::optional<QString> truncationReason(const QByteArray &format, const ImageBytes &bytes)
{
    if (format == "png")
        return pngDamage(bytes.data, bytes.size);
    bool complete = true;
    if (format == "jpeg")
        complete = jpegIsComplete(bytes.data, bytes.size);
    else if (format == "gif")
        complete = gifIsComplete(bytes.data, bytes.size);
    else if (format == "bmp")
        complete = bmpIsComplete(bytes.data, bytes.size);
    if (complete)
        return std::nullopt;
    return truncatedMessage(format);
}

// Qt's readers may allocate what the memory budget allows, no more (the
// pixel limit already refused the rest); a limit of 0, no limit at all, is
// left as it is.
void setAllocationLimitFromBudget()
{
    const int wanted = int(std::min<qint64>(maximumImageMemoryMB() + 1, std::numeric_limits<int>::max()));
    if (QImageReader::allocationLimit() != 0)
        QImageReader::setAllocationLimit(wanted);
}

// The bytes a pixel that Qt's reader decodes into and the bitmap made from
// it take together; the layout the header announces, else 32-bit colour.
qint64 decodedBytesPerPixel(QImage::Format format)
{
    const int depth = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytes = std::max(1, (depth + 7) / 8);
    return bytes + std::min<qint64>(bytes, kMaxReaderBytesPerPixel);
}

bool isIndexedFormat(QImage::Format format)
{
    return format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8;
}

// QImage::isGrayscale() says no to every 1-bit image; a palette is grey
// when all its entries are.
bool isGrey(const QImage &image)
{
    if (isIndexedFormat(image.format())) {
        const QList<QRgb> table = image.colorTable();
        if (table.isEmpty())
            return false;
        for (QRgb colour : table)
            if (!qIsGray(colour))
                return false;
        return true;
    }
    return image.isGrayscale();
}

// Turns the image into one of three layouts that rows can be read from
// as straight RGBA: 8-bit indexed, 8-bit grey, or RGBA8888.
void normaliseLayout(QImage &image)
{
    if (isIndexedFormat(image.format()))
        image.convertTo(QImage::Format_Indexed8);
    else if (image.format() != QImage::Format_Grayscale8)
        image.convertTo(QImage::Format_RGBA8888);
}

// One row of the normalised image as straight RGBA bytes.
void readRow(const QImage &image, const std::vector<QRgb> &palette, int y, uint8_t *rgba)
{
    const uchar *line = image.constScanLine(y);
    const int width = image.width();
    switch (image.format()) {
    case QImage::Format_Indexed8:
        for (int x = 0; x < width; ++x) {
            const QRgb colour = palette[line[x]];
            rgba[4 * x] = uint8_t(qRed(colour));
            rgba[4 * x + 1] = uint8_t(qGreen(colour));
            rgba[4 * x + 2] = uint8_t(qBlue(colour));
            rgba[4 * x + 3] = uint8_t(qAlpha(colour));
        }
        break;
    case QImage::Format_Grayscale8:
        for (int x = 0; x < width; ++x) {
            rgba[4 * x] = rgba[4 * x + 1] = rgba[4 * x + 2] = line[x];
            rgba[4 * x + 3] = 255;
        }
        break;
    default: std::memcpy(rgba, line, size_t(width) * 4); break;
    }
}

// Opaque pictures as they always were (grey kept grey); a picture with
// alpha goes into the compact layout, its colour and its alpha as the file
// has them (unassociated).
std::unique_ptr<BitmapImageRep> repFromImage(QImage &image, DecodeError *error)
{
    const bool alpha = image.hasAlphaChannel();
    const bool grey = !alpha && isGrey(image);
    normaliseLayout(image);
    if (image.isNull()) {
        *error = DecodeError::of(DecodeText::NoMemoryToConvert);
        return nullptr;
    }
    const int width = image.width();
    const int height = image.height();
    auto rep = alpha ? BitmapImageRep::allocateCompact(width, height, 8, true)
                     : BitmapImageRep::allocate(width, height, 8, grey ? 1 : 3, false, false,
                                                grey ? ColorSpace::CalibratedWhite : ColorSpace::CalibratedRGB);
    if (!rep) {
        *error = DecodeError::outOfMemory(width, height);
        return nullptr;
    }
    std::vector<QRgb> palette(256, qRgba(0, 0, 0, 255));
    const QList<QRgb> table = image.colorTable();
    for (qsizetype i = 0; i < table.size() && i < 256; ++i)
        palette[size_t(i)] = table[i];

    std::vector<uint8_t> rgba(size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        readRow(image, palette, y, rgba.data());
        uint8_t *out = rep->bitmapData() + size_t(y) * size_t(rep->bytesPerRow());
        const uint8_t *in = rgba.data();
        if (alpha) {
            uint8_t *a = rep->compactAlpha() + size_t(y) * size_t(rep->compactAlphaBytesPerRow());
            for (int x = 0; x < width; ++x, in += 4, out += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                a[x] = in[3];
            }
        } else if (grey) {
            for (int x = 0; x < width; ++x, in += 4)
                *out++ = in[0];
        } else {
            for (int x = 0; x < width; ++x, in += 4, out += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        }
    }
    return rep;
}

// Qt's image plugins pass on what libpng and libjpeg say (warnings and
// errors alike) as Qt warnings. While a LibraryMessages is alive on a
// thread, that thread's messages are kept in it instead of reaching
// standard error; every other message goes where it went before.
thread_local QStringList *t_libraryMessages = nullptr;
QtMessageHandler g_otherMessages = nullptr;

void keepLibraryMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (t_libraryMessages && type != QtFatalMsg) {
        t_libraryMessages->append(message.simplified());
        return;
    }
    if (g_otherMessages)
        g_otherMessages(type, context, message);
}

class LibraryMessages {
public:
    LibraryMessages()
    {
        static std::once_flag installed;
        std::call_once(installed, [] { g_otherMessages = qInstallMessageHandler(keepLibraryMessage); });
        m_outer = t_libraryMessages;
        t_libraryMessages = &m_messages;
    }
    ~LibraryMessages() { t_libraryMessages = m_outer; }
    LibraryMessages(const LibraryMessages &) = delete;
    LibraryMessages &operator=(const LibraryMessages &) = delete;

    bool contain(QLatin1String text) const
    {
        return std::any_of(m_messages.begin(), m_messages.end(),
                           [&](const QString &message) { return message.contains(text, Qt::CaseInsensitive); });
    }
    // The reason with what the library said, on one line.
    QString addedTo(const QString &reason) const
    {
        if (m_messages.isEmpty())
            return reason;
        QStringList distinct = m_messages;
        distinct.removeDuplicates();
        return reason + QStringLiteral(" (") + distinct.join(QStringLiteral("; ")) + QLatin1Char(')');
    }

private:
    QStringList m_messages;
    QStringList *m_outer = nullptr;
};

} // namespace

namespace {

// Qt's reader over the whole file, held in memory (Qt's plugins read from a
// device they may seek in at will).
struct Reading {
    ImageBytes bytes;
    QByteArray data;
    QBuffer buffer;
    QImageReader reader;
    QByteArray format;
    QSize headerSize;

    // The reader opened on the bytes, with the checks the header allows.
    DecodeError open(ImageSource &source, ProbeDepth depth)
    {
        DecodeError error;
        bytes = depth == ProbeDepth::Header ? source.head(kHeaderProbeBytes, &error) : source.bytes(&error);
        if (error)
            return error;
        if (bytes.empty())
            return DecodeError::emptyFile();
        // The bytes outlive the reader; no copy is made.
        data = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes.data), qsizetype(bytes.size));
        buffer.setBuffer(&data);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setDecideFormatFromContent(true);
        reader.setAutoTransform(true);
        if (!reader.canRead()) {
            if (reader.error() == QImageReader::UnsupportedFormatError)
                return DecodeError::of(DecodeText::UnknownFormat);
            return DecodeError::damaged(reader.errorString());
        }
        format = reader.format();
        if (format == "png" && bytes.size >= 8)
            if (const std::optional<QString> reason = pngHeaderDamage(bytes.data, bytes.size))
                return DecodeError::damaged(*reason);
        // From the header, before anything else reads the whole file.
        headerSize = reader.size();
        return {};
    }
};

ImageProbe probe(ImageSource &source, ProbeDepth depth)
{
    const LibraryMessages libraryMessages;
    Reading r;
    if (const DecodeError fault = r.open(source, depth))
        return ImageProbe::failure(fault);
    ImageProbe probe;
    // The layout is asked only of a header that gave a size within the
    // pixel limit, as the budget needs it: a plugin that could not read the
    // header may leave it unset.
    if (r.headerSize.isValid()) {
        probe.width = r.headerSize.width();
        probe.height = r.headerSize.height();
    }
    if (r.headerSize.isValid() && !exceedsPixelLimit(probe.width, probe.height)) {
        const QImage::Format layout = r.reader.imageFormat();
        if (layout != QImage::Format_Invalid) {
            const QPixelFormat pixel = QImage::toPixelFormat(layout);
            probe.samplesPerPixel = pixel.channelCount();
            probe.bitsPerSample = pixel.channelCount() > 0 ? pixel.bitsPerPixel() / pixel.channelCount() : 0;
            probe.alpha = pixel.alphaUsage() == QPixelFormat::UsesAlpha;
        }
        probe.bufferBytesPerPixel = decodedBytesPerPixel(layout);
    }
    if (depth == ProbeDepth::Decoding)
        if (const std::optional<QString> reason = truncationReason(r.format, r.bytes))
            probe.fileFault = DecodeError::make(DecodeErrorKind::Truncated, *reason);
    return probe;
}

Decoded decode(ImageSource &source, const ImageProbe &)
{
    // The header is read again, so that what the libraries say about it
    // joins what they say about the pixels.
    const LibraryMessages libraryMessages;
    Reading r;
    if (const DecodeError fault = r.open(source, ProbeDepth::Decoding))
        return Decoded::failure(fault);
    const ImageBytes &bytes = r.bytes;
    const QByteArray &format = r.format;
    QImageReader &reader = r.reader;
    setAllocationLimitFromBudget();

    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        const QString reason = reader.errorString();
        return Decoded::failure(DecodeError::damaged(
            libraryMessages.addedTo(reason.isEmpty() ? DecodeError::unreadable().reason : reason)));
    }
    // libjpeg pads data that ends early (before an end marker that is
    // there) with grey and only warns.
    if (format == "jpeg" && libraryMessages.contain(QLatin1String("premature end of data segment")))
        return Decoded::failure(DecodeError::truncated(format));
    if (exceedsPixelLimit(image.width(), image.height()))
        return Decoded::failure(DecodeError::tooLarge(image.width(), image.height()));

    int bitsPerSample = 8;
    switch (image.format()) {
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied: bitsPerSample = 16; break;
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied: bitsPerSample = 32; break;
    default: break;
    }

    DecodeError error;
    std::unique_ptr<BitmapImageRep> rep = repFromImage(image, &error);
    if (!rep)
        return Decoded::failure(error);

    Decoded decoded;
    decoded.metadata.bitsPerSample = bitsPerSample;
    // Qt's deeper layouts are read at 8 bits.
    decoded.metadata.reducedToEight = bitsPerSample > 8;
    decoded.sizeFromResolution = true;
    if (std::optional<StatedResolution> stated = statedResolution(format, bytes)) {
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            std::swap(stated->x, stated->y);
        decoded.resolution = stated;
    }
    if (format == "jpeg") {
        const int quality = estimateJPEGQuality(bytes.data, bytes.size);
        rep->setCompression(TIFFCompression::JPEG, jpegFactorForQuality(quality > 0 ? quality : 75));
    } else {
        rep->setCompression(TIFFCompression::None, 0.0f);
    }
    decoded.rep = std::move(rep);
    decoded.metadataFrom = bytes;
    return decoded;
}

bool sniff(const uint8_t *, size_t) { return true; }

} // namespace

const ImageReader &qtReader()
{
    static const ImageReader reader{"Qt", qtImageFileTypes, sniff, probe, decode};
    return reader;
}

DecodeResult decodeWithQt(const ImageBytes &bytes)
{
    ImageSource source(bytes);
    return decodeImageWith(qtReader(), source);
}

QStringList qtImageFileTypes()
{
    QStringList types;
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        const QString type = QString::fromLatin1(format).toLower();
        if (!types.contains(type))
            types << type;
    }
    // The PPM reader reads every Netpbm kind, whatever the file is called;
    // "pnm" is the family's common name and no format of its own.
    if (types.contains(QLatin1String("ppm")) && !types.contains(QLatin1String("pnm")))
        types << QStringLiteral("pnm");
    return types;
}

QStringList qtImageMimeTypes()
{
    QStringList types;
    for (const QByteArray &mime : QImageReader::supportedMimeTypes()) {
        const QString type = QString::fromLatin1(mime).toLower();
        if (!types.contains(type))
            types << type;
    }
    return types;
}
