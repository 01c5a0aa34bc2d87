#include "RawCodec.h"

#include "BitmapImageRep.h"
#include "DecoderCatalog.h"
#include "OutsideText.h"
#include "TIFFDirectory.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kTagPhotometric = 262;
constexpr uint16_t kTagStripOffsets = 273;
constexpr uint16_t kTagStripByteCounts = 279;
constexpr uint16_t kTagTileOffsets = 324;
constexpr uint16_t kTagTileByteCounts = 325;
constexpr uint16_t kTagSubIFDs = 330;
constexpr uint16_t kTagDNGVersion = 50706;
constexpr uint16_t kPhotometricCFA = 32803;

// What the directories of a TIFF-structured file's first bytes say.
struct TIFFLook {
    bool raw = false;
    // A colour-filter-array directory whose data lies past the file's end.
    bool endsEarly = false;
};

// The values (shorts or longs) of an entry, as far as they lie in the bytes.
std::vector<uint64_t> entryValues(const TIFFDirectory &directory, const TIFFEntry &entry)
{
    std::vector<uint64_t> values;
    if (entry.type != TIFFEntry::Short && entry.type != TIFFEntry::Long)
        return values;
    const auto where = directory.valueBytes(entry);
    if (!where)
        return values;
    const size_t size = TIFFEntry::typeSize(entry.type);
    for (size_t i = 0; i < entry.count; ++i) {
        const size_t at = where->first + i * size;
        values.push_back(size == 2 ? directory.load16(at) : directory.load32(at));
    }
    return values;
}

// Whether the data of a colour-filter-array directory runs past fileSize.
bool dataPastEnd(const TIFFDirectory &directory, uint64_t fileSize)
{
    for (const auto &[offsetsTag, countsTag] : {std::pair{kTagStripOffsets, kTagStripByteCounts},
                                                std::pair{kTagTileOffsets, kTagTileByteCounts}}) {
        const auto offsets = directory.find(offsetsTag);
        const auto counts = directory.find(countsTag);
        if (!offsets || !counts)
            continue;
        const std::vector<uint64_t> starts = entryValues(directory, *offsets);
        const std::vector<uint64_t> lengths = entryValues(directory, *counts);
        for (size_t i = 0; i < std::min(starts.size(), lengths.size()); ++i)
            if (starts[i] + lengths[i] > fileSize)
                return true;
    }
    return false;
}

void lookAtDirectory(const uint8_t *data, size_t size, ByteOrder order, uint64_t offset, uint64_t fileSize,
                     TIFFLook &look, bool followSubDirectories)
{
    const TIFFDirectory directory(data, size, order, offset);
    if (!directory.isValid())
        return;
    if (directory.find(kTagDNGVersion))
        look.raw = true;
    if (const auto photometric = directory.find(kTagPhotometric)) {
        const std::vector<uint64_t> values = entryValues(directory, *photometric);
        if (!values.empty() && values[0] == kPhotometricCFA) {
            look.raw = true;
            look.endsEarly = look.endsEarly || dataPastEnd(directory, fileSize);
        }
    }
    if (!followSubDirectories)
        return;
    if (const auto sub = directory.find(kTagSubIFDs))
        for (const uint64_t at : entryValues(directory, *sub))
            lookAtDirectory(data, size, order, at, fileSize, look, false);
}

TIFFLook lookAtTIFF(const uint8_t *data, size_t size, const TIFFHeader &header, uint64_t fileSize)
{
    TIFFLook look;
    // Canon's CR2 signs its header.
    if (size >= 10 && data[8] == 'C' && data[9] == 'R')
        look.raw = true;
    if (header.bigTIFF)
        return look;
    for (const uint64_t offset : tiffDirectoryChain(data, size, header))
        lookAtDirectory(data, size, header.order, offset, fileSize, look, true);
    return look;
}

bool startsWith(const uint8_t *head, size_t size, size_t at, const char *text)
{
    const size_t length = std::strlen(text);
    return size >= at + length && std::memcmp(head + at, text, length) == 0;
}

// The first bytes of the raws that are not TIFF-structured (or not with
// TIFF's version number): Olympus, Panasonic, Fujifilm, Canon CR3 and CRW,
// Minolta, Sigma.
bool looksLikeOtherRaw(const uint8_t *head, size_t size)
{
    return startsWith(head, size, 0, "IIRO") || startsWith(head, size, 0, "IIRS") || startsWith(head, size, 0, "MMOR")
        || (startsWith(head, size, 0, "IIU") && size >= 4 && head[3] == 0) || startsWith(head, size, 0, "FUJIFILM")
        || startsWith(head, size, 4, "ftypcrx") || startsWith(head, size, 6, "HEAPCCDR")
        || (size >= 4 && std::memcmp(head, "\0MRM", 4) == 0) || startsWith(head, size, 0, "FOVb");
}

bool rawSniff(const uint8_t *head, size_t size)
{
    return readTIFFHeader(head, size).has_value() || looksLikeOtherRaw(head, size);
}

// What the probe hands the decoding: the file's bytes and LibRaw opened on
// them, with what its data error callback saw.
struct RawState {
    ImageBytes bytes;
    std::unique_ptr<LibRaw> raw;
    // LibRaw's data callback: -1 when the data ended early, else the
    // offset of the damaged data (-2: nothing seen).
    int dataError = -2;
};

void onDataError(void *data, const char *, const int offset)
{
    auto *state = static_cast<RawState *>(data);
    if (state->dataError == -2)
        state->dataError = offset;
}

// LibRaw's error code as the reason, of the kind it names.
DecodeError libRawError(int code)
{
    const QStringList why{outsideLine(libraw_strerror(code))};
    if (code == LIBRAW_IO_ERROR)
        return DecodeError::of(DecodeText::RawTruncated);
    if (code == LIBRAW_UNSUFFICIENT_MEMORY || code == LIBRAW_TOO_BIG || code == LIBRAW_MEMPOOL_OVERFLOW)
        return DecodeError::of(DecodeText::RawTooLarge, why);
    if (code == LIBRAW_FILE_UNSUPPORTED)
        return DecodeError::of(DecodeText::RawUnsupported, why);
    return DecodeError::of(DecodeText::RawDamaged, why);
}

// LibRaw's own ceiling for its allocations, from the memory budget.
unsigned libRawMemoryLimitMB()
{
    return unsigned(std::clamp<qint64>(maximumImageMemoryMB(), 1, 1 << 20));
}

// What LibRaw's buffers take a pixel beside the compact bitmap: the raw
// samples (2 bytes), the four-sample working image (8), and the developed
// copy it hands out (6).
constexpr qint64 kLibRawBytesPerPixel = 16;

ImageProbe rawProbe(ImageSource &source, ProbeDepth)
{
    uint8_t head[kSniffBytes] = {};
    const ssize_t got = source.readAt(0, head, sizeof head);
    const size_t headSize = got > 0 ? size_t(got) : 0;
    const std::optional<TIFFHeader> tiff = readTIFFHeader(head, headSize);
    TIFFLook look;
    if (tiff) {
        std::vector<uint8_t> first(size_t(std::min<uint64_t>(source.size(), kHeaderProbeBytes)));
        const ssize_t read = source.readAt(0, first.data(), first.size());
        if (read <= 0)
            return ImageProbe::failure(DecodeError::of(DecodeText::RawNotThisFormat));
        look = lookAtTIFF(first.data(), size_t(read), *tiff, source.size());
        if (!look.raw)
            return ImageProbe::failure(DecodeError::of(DecodeText::RawNotThisFormat));
    } else if (!looksLikeOtherRaw(head, headSize)) {
        return ImageProbe::failure(DecodeError::of(DecodeText::RawNotThisFormat));
    }

    DecodeError error;
    auto state = std::make_shared<RawState>();
    state->bytes = source.bytes(&error);
    if (state->bytes.empty())
        return ImageProbe::failure(error ? error : DecodeError::emptyFile());
    state->raw = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
    LibRaw &raw = *state->raw;
    raw.set_dataerror_handler(onDataError, state.get());
    raw.imgdata.params.max_raw_memory_mb = libRawMemoryLimitMB();
    int code = LIBRAW_SUCCESS;
    try {
        code = raw.open_buffer(const_cast<uint8_t *>(state->bytes.data), state->bytes.size);
    } catch (...) {
        code = LIBRAW_UNSPECIFIED_ERROR;
    }
    if (code != LIBRAW_SUCCESS) {
        // Bytes LibRaw does not know are some other reader's, unless their
        // tags said raw.
        if (!tiff && code == LIBRAW_FILE_UNSUPPORTED)
            return ImageProbe::failure(DecodeError::of(DecodeText::RawNotThisFormat));
        return ImageProbe::failure(libRawError(code));
    }
    const libraw_image_sizes_t &sizes = raw.imgdata.sizes;
    if (sizes.width == 0 || sizes.height == 0)
        return ImageProbe::failure(DecodeError::of(DecodeText::RawNoSize));
    ImageProbe probe;
    // The developed size, upright: LibRaw applies the orientation.
    const bool turned = sizes.flip & 4;
    probe.width = turned ? sizes.height : sizes.width;
    probe.height = turned ? sizes.width : sizes.height;
    probe.samplesPerPixel = 3;
    probe.bitsPerSample = 16;
    probe.deep = true;
    probe.bufferBytesPerPixel = kLibRawBytesPerPixel;
    if (look.endsEarly)
        probe.fileFault = DecodeError::of(DecodeText::RawTruncated);
    probe.state = state;
    return probe;
}

struct MemImageDeleter {
    void operator()(libraw_processed_image_t *image) const { LibRaw::dcraw_clear_mem(image); }
};

Decoded rawDecode(ImageSource &, const ImageProbe &probe)
{
    auto &state = *static_cast<RawState *>(probe.state.get());
    LibRaw &raw = *state.raw;
    libraw_output_params_t &params = raw.imgdata.params;
    params.use_camera_wb = 1;
    params.output_bps = 16;
    params.output_color = 1; // sRGB
    params.no_auto_bright = 1;
    params.user_flip = -1; // the file's own orientation
    std::unique_ptr<libraw_processed_image_t, MemImageDeleter> image;
    int code = LIBRAW_SUCCESS;
    try {
        code = raw.unpack();
        if (code == LIBRAW_SUCCESS && state.dataError == -2)
            code = raw.dcraw_process();
        if (code == LIBRAW_SUCCESS && state.dataError == -2)
            image.reset(raw.dcraw_make_mem_image(&code));
    } catch (...) {
        code = LIBRAW_UNSPECIFIED_ERROR;
    }
    if (state.dataError != -2)
        return Decoded::failure(state.dataError == -1
                                    ? DecodeError::of(DecodeText::RawTruncated)
                                    : DecodeError::of(DecodeText::RawDamagedData, {QString::number(state.dataError)}));
    if (code != LIBRAW_SUCCESS || !image)
        return Decoded::failure(libRawError(code == LIBRAW_SUCCESS ? LIBRAW_UNSPECIFIED_ERROR : code));
    if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 16 || (image->colors != 3 && image->colors != 1)
        || image->width == 0 || image->height == 0
        || qint64(image->width) * image->height > probe.width * probe.height)
        return Decoded::failure(DecodeError::of(DecodeText::RawUnexpectedPicture));
    const int width = image->width;
    const int height = image->height;
    std::unique_ptr<BitmapImageRep> rep = BitmapImageRep::allocateCompact(width, height, 16, false);
    if (!rep)
        return Decoded::failure(DecodeError::outOfMemory(width, height));
    const size_t stride = size_t(rep->bytesPerRow());
    const auto *samples = reinterpret_cast<const uint16_t *>(image->data);
    const size_t rowSamples = size_t(width) * image->colors;
    for (int y = 0; y < height; ++y) {
        const uint16_t *in = samples + size_t(y) * rowSamples;
        auto *out = reinterpret_cast<uint16_t *>(rep->bitmapData() + size_t(y) * stride);
        if (image->colors == 3) {
            std::memcpy(out, in, rowSamples * 2);
        } else {
            for (int x = 0; x < width; ++x)
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
        }
    }
    image.reset();
    raw.recycle();
    rep->setCompression(TIFFCompression::None, 0.0f);
    Decoded decoded;
    decoded.rep = std::move(rep);
    decoded.metadata.bitsPerSample = 16;
    decoded.metadata.developedRaw = true;
    decoded.metadataFrom = state.bytes;
    return decoded;
}

QStringList rawExtensions()
{
    return {QStringLiteral("dng"), QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("crw"),
            QStringLiteral("nef"), QStringLiteral("nrw"), QStringLiteral("arw"), QStringLiteral("srf"),
            QStringLiteral("sr2"), QStringLiteral("raf"), QStringLiteral("orf"), QStringLiteral("rw2"),
            QStringLiteral("pef"), QStringLiteral("srw"), QStringLiteral("mrw"), QStringLiteral("x3f"),
            QStringLiteral("3fr"), QStringLiteral("iiq"), QStringLiteral("rwl"), QStringLiteral("erf")};
}

} // namespace

const ImageReader &rawReader()
{
    static const ImageReader reader{"camera raw", rawExtensions, rawSniff, rawProbe, rawDecode};
    return reader;
}
