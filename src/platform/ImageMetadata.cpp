#include "ImageMetadata.h"

#include "ByteOrder.h"
#include "JPEGSegments.h"
#include "OutsideText.h"
#include "PNGChunks.h"
#include "TIFFDirectory.h"

// exiv2 0.27 hands images out as std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <set>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// exiv2 reports what it could not read through one global handler; the
// messages of the reading in progress on this thread are collected here.
thread_local QStringList *t_messages = nullptr;

void collectMessage(int level, const char *text)
{
    if (t_messages && level >= Exiv2::LogMsg::warn && text)
        t_messages->append(outsideLine(text));
}

void prepareExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
        Exiv2::LogMsg::setHandler(collectMessage);
        Exiv2::XmpParser::initialize();
    });
}

struct MessageScope {
    QStringList messages;
    QStringList *previous;
    MessageScope() : previous(t_messages) { t_messages = &messages; }
    ~MessageScope() { t_messages = previous; }
};

// Tags of the image's own directory that describe the layout of the pixels
// (or point to other blocks); the writer makes its own.
bool isLayoutTag(uint16_t tag)
{
    static const std::set<uint16_t> tags{254, 255, 256, 257, 258,   259,   262,   263,   266,   273,  277, 278, 279,
                                         280, 281, 282, 283, 284,   296,   317,   320,   322,   323,  324, 325, 330,
                                         338, 339, 347, 512, 513,   514,   515,   517,   518,   519,  520, 521, 529,
                                         530, 531, 532, 700, 33723, 34377, 34665, 34675, 34853, 40965};
    return tags.count(tag) != 0;
}

// Whether an EXIF entry of the input is carried: not the layout of the old
// pixels, not a thumbnail or another picture's directory.
bool isCarried(const Exiv2::Exifdatum &datum)
{
    const std::string group = datum.groupName();
    if (group == "Image")
        return !isLayoutTag(datum.tag());
    if (group == "Thumbnail" || group.rfind("SubImage", 0) == 0 || group.rfind("SubThumb", 0) == 0
        || (group.rfind("Image", 0) == 0 && group.size() > 5))
        return false;
    if (group == "Photo")
        return datum.tag() != 40965; // interoperability pointer
    return true;
}

QByteArray bytesOf(const Exiv2::DataBuf &buffer)
{
    if (buffer.size_ <= 0 || !buffer.pData_)
        return {};
    return QByteArray(reinterpret_cast<const char *>(buffer.pData_), qsizetype(buffer.size_));
}

QString firstLine(const QStringList &messages)
{
    return messages.isEmpty() ? QString() : QStringLiteral(" (") + messages.first() + QLatin1Char(')');
}

// Sets the JFIF density of a JPEG file that starts with a JFIF APP0
// segment to x by y dots per inch.
void setJFIFDensity(QByteArray &file, double x, double y)
{
    auto *b = reinterpret_cast<uint8_t *>(file.data());
    if (file.size() < 18 || b[0] != 0xff || b[1] != 0xd8 || b[2] != 0xff || b[3] != 0xe0
        || std::memcmp(b + 6, "JFIF\0", 5) != 0)
        return;
    const auto density = [](double v) { return uint16_t(std::clamp(std::lround(v), 1L, 65535L)); };
    const uint16_t dx = density(x), dy = density(y);
    b[13] = 1; // dots per inch
    storeBigEndian16(b + 14, dx);
    storeBigEndian16(b + 16, dy);
}

// Calls visit(segment) for each marker segment of a JPEG file from SOI up
// to its image data; stops early when visit answers false. Answers where
// the walk ended: at the scan, at the end or at a damaged segment.
template <typename Visit>
size_t walkJPEGSegments(const uint8_t *data, size_t size, Visit visit)
{
    JPEGSegments segments(data, size);
    JPEGSegment segment;
    while (segments.next(segment)) {
        if (segment.marker == JPEGSegment::kSOS || segment.marker == JPEGSegment::kEOI || !visit(segment))
            return segment.start;
    }
    return segments.position();
}

// The JPEG file with its profile in APP2 ICC_PROFILE segments of 65,519
// profile bytes each (the most a segment holds), in place of the ones
// there, where the first of them was.
QByteArray withICCSegments(const QByteArray &file, const QByteArray &icc)
{
    constexpr qsizetype kChunk = 65519;
    const auto *data = reinterpret_cast<const uint8_t *>(file.constData());
    const size_t size = size_t(file.size());
    QByteArray out = file.left(2);
    bool placed = false;
    auto place = [&] {
        const qsizetype count = (icc.size() + kChunk - 1) / kChunk;
        if (count > 255)
            return false;
        for (qsizetype i = 0; i < count; ++i) {
            const QByteArray part = icc.mid(i * kChunk, kChunk);
            const qsizetype length = 2 + 12 + 2 + part.size();
            out += char(0xff);
            out += char(0xe2);
            out += char(length >> 8);
            out += char(length & 0xff);
            out += QByteArray("ICC_PROFILE", 12);
            out += char(i + 1);
            out += char(count);
            out += part;
        }
        placed = true;
        return true;
    };
    bool refused = false;
    const size_t pos = walkJPEGSegments(data, size, [&](const JPEGSegment &segment) {
        const bool profile = segment.marker == JPEGSegment::kAPP2 && segment.length >= 14
            && std::memcmp(segment.data, "ICC_PROFILE\0", 12) == 0;
        if (!profile)
            out.append(reinterpret_cast<const char *>(data + segment.start), qsizetype(segment.end() - segment.start));
        else if (!placed && !place())
            refused = true;
        return !refused;
    });
    if (refused || !placed)
        return file;
    out.append(reinterpret_cast<const char *>(data + pos), qsizetype(size - pos));
    return out;
}

Exiv2::URational rationalFor(double dpi) { return {uint32_t(std::lround(dpi * 100.0)), 100u}; }

} // namespace

ImageMetadata ImageMetadata::stripped() const
{
    ImageMetadata plain;
    plain.xDpi = xDpi;
    plain.yDpi = yDpi;
    plain.bitsPerSample = bitsPerSample;
    plain.notes = notes;
    return plain;
}

namespace {

// A copy of a JPEG file's marker segments and data without its APP1 EXIF
// segments; empty when it has none.
QByteArray withoutEXIFSegments(const uint8_t *data, size_t size)
{
    QByteArray kept;
    bool dropped = false;
    kept.append(reinterpret_cast<const char *>(data), 2);
    const size_t copied = walkJPEGSegments(data, size, [&](const JPEGSegment &segment) {
        const bool exif = segment.marker == JPEGSegment::kAPP1 && segment.length >= 6
            && std::memcmp(segment.data, "Exif\0\0", 6) == 0;
        if (exif)
            dropped = true;
        else
            kept.append(reinterpret_cast<const char *>(data + segment.start), qsizetype(segment.end() - segment.start));
        return true;
    });
    if (!dropped)
        return {};
    kept.append(reinterpret_cast<const char *>(data + copied), qsizetype(size - copied));
    return kept;
}

// The body of a PNG file's eXIf chunk (a TIFF-structured EXIF block), which
// exiv2 does not read; empty without one.
QByteArray pngEXIFChunk(const uint8_t *data, size_t size)
{
    if (size < 8 || std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) != 0)
        return {};
    PNGChunks chunks(data, size);
    PNGChunk chunk;
    while (chunks.next(chunk) && chunk.whole && !chunk.is("IEND"))
        if (chunk.is("eXIf"))
            return QByteArray(reinterpret_cast<const char *>(chunk.data), qsizetype(chunk.length));
    return {};
}

// The carried entries of an EXIF block, encoded again.
QByteArray carriedEXIF(const Exiv2::ExifData &exif)
{
    Exiv2::ExifData carried;
    for (const Exiv2::Exifdatum &datum : exif)
        if (isCarried(datum))
            carried.add(datum);
    if (carried.empty())
        return {};
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, carried);
    return QByteArray(reinterpret_cast<const char *>(blob.data()), qsizetype(blob.size()));
}

// Reads what exiv2 finds; throws what exiv2 throws.
void readBlocks(const uint8_t *data, size_t size, ImageMetadata &metadata, const QStringList &messages)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(data, long(size));
    if (!image.get())
        return;
    image->readMetadata();
    if (image->iccProfileDefined())
        metadata.icc = bytesOf(*image->iccProfile());

    // Anything exiv2 complained of while reading is taken to be in the
    // EXIF block, the one it parses as a structure of its own: the block
    // is dropped rather than half carried.
    if (!messages.isEmpty()) {
        metadata.notes << QStringLiteral("damaged EXIF data dropped") + firstLine(messages);
    } else {
        metadata.exif = carriedEXIF(image->exifData());
        if (metadata.exif.isEmpty()) {
            const QByteArray chunk = pngEXIFChunk(data, size);
            if (!chunk.isEmpty()) {
                Exiv2::ExifData exif;
                Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(chunk.constData()),
                                          uint32_t(chunk.size()));
                if (messages.isEmpty())
                    metadata.exif = carriedEXIF(exif);
                else
                    metadata.notes << QStringLiteral("damaged EXIF data dropped") + firstLine(messages);
            }
        }
    }
    // A camera's JPEG often states its resolution in EXIF only.
    if (metadata.xDpi <= 0 && messages.isEmpty()) {
        const Exiv2::ExifData &exif = image->exifData();
        const auto x = exif.findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
        const auto y = exif.findKey(Exiv2::ExifKey("Exif.Image.YResolution"));
        const auto unit = exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
        const long code = unit != exif.end() && unit->count() > 0 ? unit->toLong() : 2;
        const double perInch = code == 2 ? 1.0 : code == 3 ? 2.54 : 0.0;
        if (x != exif.end() && y != exif.end() && x->count() > 0 && y->count() > 0 && perInch > 0) {
            const double xDpi = x->toFloat() * perInch, yDpi = y->toFloat() * perInch;
            if (std::isfinite(xDpi) && std::isfinite(yDpi) && xDpi > 0 && yDpi > 0) {
                metadata.xDpi = xDpi;
                metadata.yDpi = yDpi;
            }
        }
    }
    const std::string &packet = image->xmpPacket();
    if (!packet.empty())
        metadata.xmp = QByteArray(packet.data(), qsizetype(packet.size()));
    if (!image->iptcData().empty())
        metadata.iptc = bytesOf(Exiv2::IptcParser::encode(image->iptcData()));
}

// The carried entries of the block added to `exif` (replacing the ones
// there under the same key), corrected for pixels written upright at their
// new size; `resolution` states the stated resolution in EXIF too. The
// thumbnail is dropped.
void addCorrectedEXIF(Exiv2::ExifData &exif, const ImageMetadata &metadata, int width, int height, bool resolution)
{
    Exiv2::ExifData carried;
    Exiv2::ExifParser::decode(carried, reinterpret_cast<const Exiv2::byte *>(metadata.exif.constData()),
                              uint32_t(metadata.exif.size()));
    for (const Exiv2::Exifdatum &datum : carried) {
        if (!isCarried(datum))
            continue;
        const auto at = exif.findKey(Exiv2::ExifKey(datum.key()));
        if (at != exif.end())
            exif.erase(at);
        exif.add(datum);
    }
    // The pixels are written upright, at their new size.
    exif["Exif.Image.Orientation"] = uint16_t(1);
    exif["Exif.Image.Software"] = std::string("Vivenza");
    exif["Exif.Photo.PixelXDimension"] = uint32_t(width);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(height);
    if (resolution) {
        exif["Exif.Image.XResolution"] = rationalFor(metadata.xDpi);
        exif["Exif.Image.YResolution"] = rationalFor(metadata.yDpi);
        exif["Exif.Image.ResolutionUnit"] = uint16_t(2);
    }
    Exiv2::ExifThumb(exif).erase();
}

// The XMP packet, corrected likewise; false when there is none or it does
// not parse (it is then not written).
bool correctedXMP(const ImageMetadata &metadata, int width, int height, Exiv2::XmpData &xmp)
{
    if (metadata.xmp.isEmpty() || Exiv2::XmpParser::decode(xmp, metadata.xmp.toStdString()) != 0)
        return false;
    if (xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")) != xmp.end())
        xmp["Xmp.tiff.Orientation"] = std::string("1");
    if (xmp.findKey(Exiv2::XmpKey("Xmp.exif.PixelXDimension")) != xmp.end())
        xmp["Xmp.exif.PixelXDimension"] = std::to_string(width);
    if (xmp.findKey(Exiv2::XmpKey("Xmp.exif.PixelYDimension")) != xmp.end())
        xmp["Xmp.exif.PixelYDimension"] = std::to_string(height);
    return true;
}

// The entries of the directory at `offset` of a TIFF block that exiv2
// encoded, their values turned to this machine's order; the offsets of the
// EXIF and GPS directories it points to are answered instead of kept as
// entries. Entries of a type not carried or whose values lie outside the
// block are left out.
std::vector<TIFFTagValue> directoryEntries(const QByteArray &block, const TIFFHeader &header, uint64_t offset,
                                           uint32_t *exifAt = nullptr, uint32_t *gpsAt = nullptr)
{
    std::vector<TIFFTagValue> entries;
    const auto *b = reinterpret_cast<const uint8_t *>(block.constData());
    const TIFFDirectory directory(b, size_t(block.size()), header.order, offset);
    if (offset < 8 || !directory.isValid())
        return entries;
    for (size_t i = 0; i < directory.entryCount(); ++i) {
        const std::optional<TIFFEntry> field = directory.entry(i);
        if (!field)
            break;
        if (field->tag == 0x8769 || field->tag == 0x8825) {
            uint32_t *pointer = field->tag == 0x8769 ? exifAt : gpsAt;
            if (pointer)
                *pointer = field->valueField;
            continue;
        }
        const auto values = directory.valueBytes(*field);
        if (!values)
            continue;
        const auto [from, bytes] = *values;
        TIFFTagValue entry;
        entry.tag = field->tag;
        entry.type = field->type;
        entry.count = field->count;
        entry.values = QByteArray(reinterpret_cast<const char *>(b + from), qsizetype(bytes));
        // Into this machine's order, value by value (rationals as two longs).
        const size_t unit = TIFFEntry::typeSize(entry.type);
        const size_t word = entry.type == TIFFEntry::Rational || entry.type == TIFFEntry::SRational ? 4 : unit;
        auto *v = reinterpret_cast<uint8_t *>(entry.values.data());
        for (size_t k = 0; word > 1 && k + word <= bytes; k += word) {
            if (word == 2) {
                const uint16_t value = load16(v + k, header.order);
                std::memcpy(v + k, &value, 2);
            } else if (word == 4) {
                const uint32_t value = load32(v + k, header.order);
                std::memcpy(v + k, &value, 4);
            } else {
                const uint64_t value = load64(v + k, header.order);
                std::memcpy(v + k, &value, 8);
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}
} // namespace

void readImageMetadata(const uint8_t *data, size_t size, ImageMetadata &metadata)
{
    if (!data || size == 0 || size > size_t(std::numeric_limits<long>::max()))
        return;
    prepareExiv2();
    QString reason;
    {
        MessageScope scope;
        try {
            readBlocks(data, size, metadata, scope.messages);
            return;
        } catch (const Exiv2::AnyError &e) {
            if (e.code() == Exiv2::kerFileContainsUnknownImageType
                || e.code() == Exiv2::kerMemoryContainsUnknownImageType)
                return; // a format exiv2 does not read: nothing to carry
            reason = outsideLine(e.what());
        } catch (const std::exception &e) {
            reason = outsideLine(e.what());
        }
    }
    const ImageMetadata plain = metadata;
    metadata = plain.stripped();
    metadata.icc.clear();
    // A JPEG's EXIF block is where exiv2 fails; the others are read
    // without it.
    const bool jpeg = size > 2 && data[0] == 0xff && data[1] == 0xd8;
    const QByteArray rest = jpeg ? withoutEXIFSegments(data, size) : QByteArray();
    if (!rest.isEmpty()) {
        MessageScope scope;
        try {
            ImageMetadata others = metadata;
            readBlocks(reinterpret_cast<const uint8_t *>(rest.constData()), size_t(rest.size()), others,
                       scope.messages);
            metadata = others;
            metadata.notes << QStringLiteral("damaged EXIF data dropped (%1)").arg(reason);
            return;
        } catch (const std::exception &) {
        }
    }
    metadata.notes << QStringLiteral("damaged metadata dropped (%1)").arg(reason);
}

QByteArray embedImageMetadata(const QByteArray &file, const ImageMetadata &metadata, int width, int height,
                              QString *error)
{
    const auto *b = reinterpret_cast<const uint8_t *>(file.constData());
    const bool jpeg = file.size() > 2 && b[0] == 0xff && b[1] == 0xd8;
    const bool stated = metadata.xDpi > 0 && metadata.yDpi > 0;
    QByteArray result = file;
    if (jpeg && stated)
        setJFIFDensity(result, metadata.xDpi, metadata.yDpi);
    if (!metadata.hasBlocks())
        return result;
    prepareExiv2();
    MessageScope scope;
    try {
        Exiv2::Image::AutoPtr image =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(result.constData()), long(result.size()));
        image->readMetadata();

        Exiv2::ExifData exif = image->exifData(); // a TIFF's own layout tags
        if (!metadata.exif.isEmpty())
            addCorrectedEXIF(exif, metadata, width, height, jpeg && stated);
        image->setExifData(exif);

        Exiv2::XmpData xmp;
        if (correctedXMP(metadata, width, height, xmp))
            image->setXmpData(xmp);
        if (!metadata.iptc.isEmpty()) {
            Exiv2::IptcData iptc;
            if (Exiv2::IptcParser::decode(iptc, reinterpret_cast<const Exiv2::byte *>(metadata.iptc.constData()),
                                          uint32_t(metadata.iptc.size()))
                == 0)
                image->setIptcData(iptc);
        }
        if (!metadata.icc.isEmpty()) {
            Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte *>(metadata.icc.constData()),
                                   long(metadata.icc.size()));
            image->setIccProfile(profile, false);
        }
        image->writeMetadata();

        Exiv2::BasicIo &io = image->io();
        if (io.open() != 0)
            throw Exiv2::Error(Exiv2::kerDataSourceOpenFailed, "memory", "");
        QByteArray written(qsizetype(io.size()), Qt::Uninitialized);
        const long got = io.read(reinterpret_cast<Exiv2::byte *>(written.data()), long(written.size()));
        io.close();
        if (got != long(written.size()) || written.isEmpty())
            throw Exiv2::Error(Exiv2::kerFailedToReadImageData);
        if (jpeg && !metadata.icc.isEmpty())
            return withICCSegments(written, metadata.icc);
        return written;
    } catch (const std::exception &e) {
        if (error)
            *error = QStringLiteral("could not write the metadata (%1)").arg(outsideLine(e.what()));
        return {};
    }
}

bool tiffMetadataFor(const ImageMetadata &metadata, int width, int height, TIFFMetadata *tags, QString *error)
{
    *tags = TIFFMetadata();
    tags->icc = metadata.icc;
    if (!metadata.hasBlocks())
        return true;
    prepareExiv2();
    MessageScope scope;
    try {
        if (!metadata.exif.isEmpty()) {
            Exiv2::ExifData exif;
            addCorrectedEXIF(exif, metadata, width, height, false);
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
            const QByteArray block(reinterpret_cast<const char *>(blob.data()), qsizetype(blob.size()));
            const std::optional<TIFFHeader> header =
                readTIFFHeader(reinterpret_cast<const uint8_t *>(block.constData()), size_t(block.size()));
            if (header && !header->bigTIFF) {
                uint32_t exifAt = 0, gpsAt = 0;
                for (TIFFTagValue &entry : directoryEntries(block, *header, header->firstDirectory, &exifAt, &gpsAt)) {
                    // The writer states the layout, the orientation (upright)
                    // and the software itself.
                    if (!isLayoutTag(entry.tag) && entry.tag != 274 && entry.tag != 305)
                        tags->image.push_back(std::move(entry));
                }
                if (exifAt)
                    for (TIFFTagValue &entry : directoryEntries(block, *header, exifAt))
                        if (entry.tag != 40965) // interoperability directory
                            tags->exif.push_back(std::move(entry));
                if (gpsAt)
                    tags->gps = directoryEntries(block, *header, gpsAt);
            }
        }
        Exiv2::XmpData xmp;
        if (correctedXMP(metadata, width, height, xmp)) {
            std::string packet;
            if (Exiv2::XmpParser::encode(packet, xmp) == 0)
                tags->xmp = QByteArray(packet.data(), qsizetype(packet.size()));
        }
        if (!metadata.iptc.isEmpty()) {
            Exiv2::IptcData iptc;
            if (Exiv2::IptcParser::decode(iptc, reinterpret_cast<const Exiv2::byte *>(metadata.iptc.constData()),
                                          uint32_t(metadata.iptc.size()))
                == 0)
                tags->iptc = bytesOf(Exiv2::IptcParser::encode(iptc));
        }
        return true;
    } catch (const std::exception &e) {
        if (error)
            *error = QStringLiteral("could not write the metadata (%1)").arg(outsideLine(e.what()));
        return false;
    }
}

QString iccProfileDescription(const QByteArray &icc)
{
    const auto *p = reinterpret_cast<const uint8_t *>(icc.constData());
    const size_t size = size_t(icc.size());
    if (size < 132)
        return {};
    const uint32_t count = loadBigEndian32(p + 128);
    for (uint32_t i = 0; i < count && 132 + size_t(i + 1) * 12 <= size; ++i) {
        const uint8_t *entry = p + 132 + size_t(i) * 12;
        if (std::memcmp(entry, "desc", 4) != 0)
            continue;
        const size_t offset = loadBigEndian32(entry + 4);
        const size_t length = loadBigEndian32(entry + 8);
        if (offset > size || length > size - offset || length < 12)
            return {};
        const uint8_t *tag = p + offset;
        if (std::memcmp(tag, "desc", 4) == 0) {
            const size_t chars = loadBigEndian32(tag + 8);
            if (chars == 0 || chars > length - 12)
                return {};
            return QString::fromLatin1(reinterpret_cast<const char *>(tag + 12), qsizetype(chars))
                .section(QChar(0), 0, 0)
                .trimmed();
        }
        if (std::memcmp(tag, "mluc", 4) == 0 && length >= 16) {
            const size_t records = loadBigEndian32(tag + 8);
            const size_t recordSize = loadBigEndian32(tag + 12);
            if (records == 0 || recordSize < 12 || (length - 16) / recordSize < records)
                return {};
            // English (US) where it is there, else the first.
            size_t chosen = 0;
            for (size_t r = 0; r < records; ++r)
                if (std::memcmp(tag + 16 + r * recordSize, "enUS", 4) == 0) {
                    chosen = r;
                    break;
                }
            const uint8_t *record = tag + 16 + chosen * recordSize;
            const size_t textLength = loadBigEndian32(record + 4);
            const size_t textOffset = loadBigEndian32(record + 8);
            if (textOffset > length || textLength > length - textOffset)
                return {};
            QString text;
            for (size_t k = 0; k + 1 < textLength; k += 2)
                text += QChar(char16_t(loadBigEndian16(tag + textOffset + k)));
            return text.section(QChar(0), 0, 0).trimmed();
        }
        return {};
    }
    return {};
}

CameraSummary cameraSummary(const ImageMetadata &metadata)
{
    CameraSummary summary;
    if (metadata.exif.isEmpty())
        return summary;
    prepareExiv2();
    MessageScope scope;
    try {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(metadata.exif.constData()),
                                  uint32_t(metadata.exif.size()));
        auto text = [&](const char *key) {
            const auto at = exif.findKey(Exiv2::ExifKey(key));
            return at == exif.end() ? QString() : outsideText(QByteArray::fromStdString(at->toString()).trimmed());
        };
        summary.make = text("Exif.Image.Make");
        summary.model = text("Exif.Image.Model");
        summary.dateTaken = text("Exif.Photo.DateTimeOriginal");
        const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (orientation != exif.end() && orientation->count() > 0)
            summary.orientation = int(orientation->toLong());
    } catch (const std::exception &) {
    }
    return summary;
}
