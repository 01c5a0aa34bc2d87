#include "ImageMetadata.h"

#include "ByteOrder.h"
#include "ICCProfile.h"
#include "JPEGSegments.h"
#include "OutsideText.h"
#include "PNGChunks.h"
#include "TIFFDirectory.h"

// exiv2 0.27 hands images out as std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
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
        // The namespace of the pointer to extended XMP, which exiv2 lacks.
        Exiv2::XmpProperties::registerNs("http://ns.adobe.com/xmp/note/", "xmpNote");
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

// XMP in JPEG: one APP1 segment holds a standard packet of at most 65,504
// bytes; what does not fit goes into extended XMP, a serialized packet cut
// into APP1 portions that each name it by its GUID (the upper-case hex MD5
// of the whole), its length and the portion's offset. The standard packet
// names the GUID in xmpNote:HasExtendedXMP.
constexpr char kXMPSignature[] = "http://ns.adobe.com/xap/1.0/"; // and its NUL
constexpr char kExtendedSignature[] = "http://ns.adobe.com/xmp/extension/";
constexpr size_t kXMPSignatureSize = sizeof kXMPSignature;           // 29
constexpr size_t kExtendedSignatureSize = sizeof kExtendedSignature; // 35
constexpr size_t kStandardXMPLimit = 65533 - kXMPSignatureSize;
constexpr size_t kExtendedPortion = 65400;
// How exiv2 serializes the packet it writes into a JPEG (padded, as the XMP
// Toolkit pads by default); the parts of a split packet are serialized so too.
constexpr uint16_t kJPEGXMPFormat = Exiv2::XmpParser::useCompactFormat | Exiv2::XmpParser::omitAllFormatting;
// What the smallest properties may take of the standard packet, as they
// measure alone; the rest of it is for the padding and the pointer.
constexpr size_t kStandardXMPBudget = 60000;
const char *const kHasExtendedXMP = "Xmp.xmpNote.HasExtendedXMP";

// The top-level property a key belongs to ("Xmp.xmpMM.History" for
// "Xmp.xmpMM.History[2]/stEvt:action").
std::string topLevelProperty(const std::string &key)
{
    const size_t name = key.find('.', 4);
    if (name == std::string::npos)
        return key;
    return key.substr(0, key.find_first_of("[/", name));
}

std::string encodedXMP(const Exiv2::XmpData &xmp, uint16_t flags)
{
    std::string packet;
    if (Exiv2::XmpParser::encode(packet, xmp, flags) != 0)
        throw Exiv2::Error(Exiv2::kerErrorMessage, "the XMP packet could not be serialized");
    return packet;
}

void appendAPP1(QByteArray &out, const QByteArray &body)
{
    const qsizetype length = body.size() + 2;
    out += char(0xff);
    out += char(0xe1);
    out += char(length >> 8);
    out += char(length & 0xff);
    out += body;
}

// The APP1 segments of an XMP packet too large for one: standard XMP with
// the smallest top-level properties, as many as fit, and extended XMP with
// the others.
QByteArray splitXMPSegments(const Exiv2::XmpData &xmp)
{
    std::map<std::string, Exiv2::XmpData> groups;
    for (const Exiv2::Xmpdatum &datum : xmp)
        if (datum.key() != kHasExtendedXMP)
            groups[topLevelProperty(datum.key())].add(datum);
    std::vector<std::pair<size_t, std::string>> bySize;
    for (const auto &[name, group] : groups)
        bySize.emplace_back(encodedXMP(group, kJPEGXMPFormat).size(), name);
    std::sort(bySize.begin(), bySize.end());

    // The GUID is the same length whatever it is, so the standard packet
    // can be measured before the extended one is known.
    const std::string placeholder(32, '0');
    std::set<std::string> standard;
    size_t estimate = 0;
    for (const auto &[bytes, name] : bySize) {
        if (estimate + bytes > kStandardXMPBudget)
            break;
        estimate += bytes;
        standard.insert(name);
    }
    auto partOf = [&](bool inStandard) {
        Exiv2::XmpData part;
        for (const Exiv2::Xmpdatum &datum : xmp)
            if (datum.key() != kHasExtendedXMP && (standard.count(topLevelProperty(datum.key())) != 0) == inStandard)
                part.add(datum);
        return part;
    };
    Exiv2::XmpData standardPart = partOf(true);
    standardPart[kHasExtendedXMP] = placeholder;
    while (encodedXMP(standardPart, kJPEGXMPFormat).size() > kStandardXMPLimit && !standard.empty()) {
        // Largest first out.
        for (auto at = bySize.rbegin(); at != bySize.rend(); ++at)
            if (standard.erase(at->second))
                break;
        standardPart = partOf(true);
        standardPart[kHasExtendedXMP] = placeholder;
    }
    const std::string extended = encodedXMP(partOf(false), kJPEGXMPFormat | Exiv2::XmpParser::omitPacketWrapper);
    const QByteArray guid =
        QCryptographicHash::hash(QByteArray::fromRawData(extended.data(), qsizetype(extended.size())),
                                 QCryptographicHash::Md5)
            .toHex()
            .toUpper();
    standardPart[kHasExtendedXMP] = guid.toStdString();
    const std::string packet = encodedXMP(standardPart, kJPEGXMPFormat);
    if (packet.size() > kStandardXMPLimit || extended.size() > std::numeric_limits<uint32_t>::max())
        throw Exiv2::Error(Exiv2::kerErrorMessage, "the XMP packet is too large for a JPEG file");

    QByteArray segments;
    appendAPP1(segments,
               QByteArray(kXMPSignature, kXMPSignatureSize) + QByteArray(packet.data(), qsizetype(packet.size())));
    for (size_t offset = 0; offset < extended.size(); offset += kExtendedPortion) {
        uint8_t numbers[8];
        storeBigEndian32(numbers, uint32_t(extended.size()));
        storeBigEndian32(numbers + 4, uint32_t(offset));
        appendAPP1(segments,
                   QByteArray(kExtendedSignature, kExtendedSignatureSize) + guid
                       + QByteArray(reinterpret_cast<const char *>(numbers), 8)
                       + QByteArray(extended.data() + offset,
                                    qsizetype(std::min(kExtendedPortion, extended.size() - offset))));
    }
    return segments;
}

// The JPEG file with `segments` after its leading APP0 and APP1 segments.
QByteArray withSegmentsAfterAPP1(const QByteArray &file, const QByteArray &segments)
{
    const auto *data = reinterpret_cast<const uint8_t *>(file.constData());
    const size_t at = walkJPEGSegments(data, size_t(file.size()), [](const JPEGSegment &segment) {
        return segment.marker == JPEGSegment::kAPP0 || segment.marker == JPEGSegment::kAPP1;
    });
    return file.left(qsizetype(at)) + segments + file.mid(qsizetype(at));
}

// The extended XMP of a JPEG file named `guid`, put together from its
// portions; empty unless every byte of it is there.
QByteArray extendedXMP(const uint8_t *data, size_t size, const std::string &guid)
{
    constexpr size_t header = kExtendedSignatureSize + 32 + 8;
    QByteArray whole;
    uint32_t fullLength = 0;
    std::vector<std::pair<uint32_t, uint32_t>> pieces; // offset, length
    bool consistent = true;
    walkJPEGSegments(data, size, [&](const JPEGSegment &segment) {
        if (segment.marker != JPEGSegment::kAPP1 || segment.length <= header
            || std::memcmp(segment.data, kExtendedSignature, kExtendedSignatureSize) != 0
            || guid.compare(0, 32, reinterpret_cast<const char *>(segment.data + kExtendedSignatureSize), 32) != 0)
            return true;
        const uint32_t length = loadBigEndian32(segment.data + kExtendedSignatureSize + 32);
        const uint32_t offset = loadBigEndian32(segment.data + kExtendedSignatureSize + 36);
        const size_t portion = segment.length - header;
        // The whole cannot be larger than the file that holds it.
        if (whole.isEmpty()) {
            if (length == 0 || length > size)
                return consistent = false;
            fullLength = length;
            whole = QByteArray(qsizetype(length), '\0');
        }
        if (length != fullLength || offset > length || portion > length - offset)
            return consistent = false;
        std::memcpy(whole.data() + offset, segment.data + header, portion);
        pieces.emplace_back(offset, uint32_t(portion));
        return true;
    });
    if (!consistent || whole.isEmpty())
        return {};
    std::sort(pieces.begin(), pieces.end());
    uint64_t covered = 0;
    for (const auto &[offset, length] : pieces) {
        if (offset > covered)
            return {};
        covered = std::max<uint64_t>(covered, uint64_t(offset) + length);
    }
    return covered == fullLength ? whole : QByteArray();
}

// The standard packet of a JPEG file with its extended XMP merged in, as one
// packet; the standard packet without the pointer to it, with a note, when
// the extended XMP is missing or damaged.
std::string withExtendedXMP(const uint8_t *data, size_t size, const std::string &packet, QStringList &notes)
{
    Exiv2::XmpData standard;
    if (Exiv2::XmpParser::decode(standard, packet) != 0)
        return packet;
    const auto pointer = standard.findKey(Exiv2::XmpKey(kHasExtendedXMP));
    if (pointer == standard.end())
        return packet;
    const std::string guid = pointer->toString();
    standard.erase(pointer);
    const QByteArray extended = guid.size() == 32 ? extendedXMP(data, size, guid) : QByteArray();
    Exiv2::XmpData more;
    MessageScope scope;
    if (extended.isEmpty() || Exiv2::XmpParser::decode(more, extended.toStdString()) != 0
        || !scope.messages.isEmpty()) {
        notes << QStringLiteral("damaged extended XMP data dropped") + firstLine(scope.messages);
        return encodedXMP(standard, 0);
    }
    std::set<std::string> replaced;
    for (const Exiv2::Xmpdatum &datum : more)
        replaced.insert(topLevelProperty(datum.key()));
    Exiv2::XmpData merged;
    for (const Exiv2::Xmpdatum &datum : standard)
        if (!replaced.count(topLevelProperty(datum.key())))
            merged.add(datum);
    for (const Exiv2::Xmpdatum &datum : more)
        merged.add(datum);
    return encodedXMP(merged, 0);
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

    // What exiv2 complained of is put down to the block that shows it again
    // when parsed alone (the XMP packet) or that exiv2 names (IPTC); the
    // rest is taken to be in the EXIF block, the one it parses as a
    // structure of its own. A damaged block is dropped rather than half
    // carried.
    const std::string &packet = image->xmpPacket();
    QStringList exifMessages = messages;
    bool xmpDamaged = false;
    // A TIFF's packet that does not parse is left in its tag only.
    std::string xmpText = packet;
    const auto tag = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.XMLPacket"));
    if (xmpText.empty() && tag != image->exifData().end() && tag->size() > 0) {
        std::vector<Exiv2::byte> bytes(tag->size());
        tag->copy(bytes.data(), Exiv2::invalidByteOrder);
        xmpText.assign(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    }
    if (!messages.isEmpty() && !xmpText.empty()) {
        QStringList xmpMessages;
        {
            MessageScope scope;
            Exiv2::XmpData parsed;
            xmpDamaged = Exiv2::XmpParser::decode(parsed, xmpText) != 0 || !scope.messages.isEmpty();
            xmpMessages = scope.messages;
        }
        if (xmpDamaged) {
            if (xmpMessages.isEmpty())
                xmpMessages << QStringLiteral("the packet does not parse");
            metadata.notes << QStringLiteral("damaged XMP data dropped") + firstLine(xmpMessages);
            for (const QString &message : xmpMessages)
                exifMessages.removeAll(message);
            exifMessages.removeAll(QStringLiteral("Failed to decode XMP metadata."));
        }
    }
    // exiv2 names the IPTC block or dataset it could not read; the reason
    // given is the first that says more than that it gave up.
    QStringList iptcMessages;
    for (const QString &message : std::as_const(exifMessages))
        if (message.contains(QLatin1String("IPTC")))
            iptcMessages << message;
    for (const QString &message : std::as_const(iptcMessages))
        exifMessages.removeAll(message);
    const bool iptcDamaged = !iptcMessages.isEmpty();
    iptcMessages.removeAll(QStringLiteral("Failed to decode IPTC metadata."));
    if (iptcDamaged)
        metadata.notes << QStringLiteral("damaged IPTC data dropped") + firstLine(iptcMessages);
    if (!exifMessages.isEmpty()) {
        metadata.notes << QStringLiteral("damaged EXIF data dropped") + firstLine(exifMessages);
    } else {
        metadata.exif = carriedEXIF(image->exifData());
        if (metadata.exif.isEmpty()) {
            const QByteArray chunk = pngEXIFChunk(data, size);
            if (!chunk.isEmpty()) {
                Exiv2::ExifData exif;
                const qsizetype before = messages.size();
                Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(chunk.constData()),
                                          uint32_t(chunk.size()));
                if (messages.size() == before)
                    metadata.exif = carriedEXIF(exif);
                else
                    metadata.notes << QStringLiteral("damaged EXIF data dropped") + firstLine(messages.mid(before));
            }
        }
    }
    // A camera's JPEG often states its resolution in EXIF only.
    if (metadata.xDpi <= 0 && exifMessages.isEmpty()) {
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
    if (!packet.empty() && !xmpDamaged) {
        const bool jpeg = size > 2 && data[0] == 0xff && data[1] == 0xd8;
        const std::string whole = jpeg ? withExtendedXMP(data, size, packet, metadata.notes) : packet;
        metadata.xmp = QByteArray(whole.data(), qsizetype(whole.size()));
    }
    if (!image->iptcData().empty() && !iptcDamaged)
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

namespace {

// Reads the blocks, dropping a damaged one with a note.
void readMetadataBlocks(const uint8_t *data, size_t size, ImageMetadata &metadata);

} // namespace

void readImageMetadata(const uint8_t *data, size_t size, ImageMetadata &metadata)
{
    if (!data || size == 0 || size > size_t(std::numeric_limits<long>::max()))
        return;
    readMetadataBlocks(data, size, metadata);
    // A broken profile is not carried: the picture is taken to be sRGB.
    if (!metadata.icc.isEmpty()) {
        QString damage;
        if (!iccProfileIsSound(metadata.icc, &damage)) {
            metadata.icc.clear();
            metadata.notes << QStringLiteral("damaged ICC profile dropped (%1)").arg(damage);
        }
    }
}

namespace {

void readMetadataBlocks(const uint8_t *data, size_t size, ImageMetadata &metadata)
{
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

} // namespace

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

        // A packet too large for one JPEG segment is written beside what
        // exiv2 writes, as standard and extended XMP.
        Exiv2::XmpData xmp;
        QByteArray xmpSegments;
        if (correctedXMP(metadata, width, height, xmp)) {
            if (jpeg && encodedXMP(xmp, kJPEGXMPFormat).size() > kStandardXMPLimit)
                xmpSegments = splitXMPSegments(xmp);
            else
                image->setXmpData(xmp);
        }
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
        if (!xmpSegments.isEmpty())
            written = withSegmentsAfterAPP1(written, xmpSegments);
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

bool correctedBlocksFor(const ImageMetadata &metadata, int width, int height, CorrectedBlocks *blocks, QString *error)
{
    *blocks = CorrectedBlocks();
    if (metadata.exif.isEmpty() && metadata.xmp.isEmpty())
        return true;
    prepareExiv2();
    MessageScope scope;
    try {
        if (!metadata.exif.isEmpty()) {
            Exiv2::ExifData exif;
            addCorrectedEXIF(exif, metadata, width, height, false);
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
            blocks->exif = QByteArray(reinterpret_cast<const char *>(blob.data()), qsizetype(blob.size()));
        }
        Exiv2::XmpData xmp;
        if (correctedXMP(metadata, width, height, xmp)) {
            std::string packet;
            if (Exiv2::XmpParser::encode(packet, xmp) == 0)
                blocks->xmp = QByteArray(packet.data(), qsizetype(packet.size()));
        }
        return true;
    } catch (const std::exception &e) {
        if (error)
            *error = QStringLiteral("could not write the metadata (%1)").arg(outsideLine(e.what()));
        return false;
    }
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
