#include "RawCodec.h"

#include "BitmapImageRep.h"
#include "DecoderCatalog.h"
#include "OutsideText.h"
#include "TIFFClient.h"
#include "TIFFDirectory.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kPhotometricCFA = 32803;
// How many directories of the main chain are looked at.
constexpr int kDirectoriesLookedAt = 8;

// What the directories of a TIFF-structured file say.
struct TIFFLook {
    bool raw = false;
    // A colour-filter-array directory whose data lies past the file's end.
    bool endsEarly = false;
};

// The current directory's DNG version and colour-filter-array data.
void lookAtDirectory(TIFF *tif, uint64_t fileSize, TIFFLook &look)
{
    uint8_t *version = nullptr;
    if (TIFFGetField(tif, TIFFTAG_DNGVERSION, &version) == 1)
        look.raw = true;
    uint16_t photometric = 0;
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1 || photometric != kPhotometricCFA)
        return;
    look.raw = true;
    const uint32_t pieces = TIFFNumberOfStrips(tif);
    for (uint32_t i = 0; i < pieces && !look.endsEarly; ++i) {
        int error = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &error);
        const uint64_t count = TIFFGetStrileByteCountWithErr(tif, i, &error);
        look.endsEarly = error || offset > fileSize || count > fileSize - offset;
    }
}

// The directories libtiff reads from the file (the main chain's first few
// and their sub-directories), read where they are without the rows.
TIFFLook lookAtTIFF(ImageSource &source, const uint8_t *head, size_t headSize)
{
    TIFFLook look;
    // Canon's CR2 signs its header.
    if (headSize >= 10 && head[8] == 'C' && head[9] == 'R')
        look.raw = true;
    TIFFClient::FileStream stream{&source, source.size(), 0, {}};
    TIFFClient::Messages messages;
    const TIFFClient::TIFFHandle handle = TIFFClient::openFileStream(stream, messages);
    if (!handle)
        return look;
    TIFF *tif = handle.get();
    for (int d = 0; d < kDirectoriesLookedAt; ++d) {
        if (d > 0 && !TIFFSetDirectory(tif, tdir_t(d)))
            break;
        lookAtDirectory(tif, source.size(), look);
        uint16_t count = 0;
        uint64_t *offsets = nullptr;
        if (TIFFGetField(tif, TIFFTAG_SUBIFD, &count, &offsets) == 1 && count > 0) {
            const std::vector<uint64_t> subDirectories(offsets, offsets + std::min<uint16_t>(count, 8));
            for (const uint64_t offset : subDirectories)
                if (TIFFSetSubDirectory(tif, offset))
                    lookAtDirectory(tif, source.size(), look);
        }
    }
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
        look = lookAtTIFF(source, head, headSize);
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
