#include "JPEGCodec.h"

#include "BitmapImageRep.h"
#include "JPEGQuality.h"
#include "DecoderCatalog.h"
#include "JPEGSegments.h"
#include "RasterRows.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>

#include <jpeglib.h>
// After jpeglib.h: the message codes.
#include <jerror.h>

bool jpegIsComplete(const uint8_t *data, size_t size)
{
    JPEGSegments segments(data, size);
    JPEGSegment segment;
    while (segments.next(segment)) {
    }
    return segments.stop() == JPEGSegments::Stop::EndOfImage;
}

QString jpegEndMarkerMissingNote() { return QStringLiteral("the JPEG end marker is missing; every scanline is there"); }

namespace {

// Whether the file ends in the entropy-coded data of a scan, with nothing
// after it: cut there, or missing only its end marker.
bool endsInScanData(const uint8_t *data, size_t size)
{
    JPEGSegments segments(data, size);
    JPEGSegment segment;
    bool inScan = false;
    while (segments.next(segment))
        inScan = segment.marker == JPEGSegment::kSOS;
    return inScan && segments.stop() == JPEGSegments::Stop::EndOfData && segments.position() == size;
}

// libjpeg's errors end the decoding through a jump; so does its warning
// that the entropy-coded data ran out where bits were needed (the decoder
// would pad the rest of the picture with grey). Once decompression has
// started, the end of the data itself is only noted: libjpeg's memory
// source then supplies an end marker, and a file that lacks only that
// marker decodes whole.
struct Errors {
    jpeg_error_mgr manager{};
    std::jmp_buf jump;
    QString reason;
    bool truncated = false;
    bool started = false;
    bool endOfData = false;
};

void failed(j_common_ptr info)
{
    auto *errors = reinterpret_cast<Errors *>(info->err);
    char text[JMSG_LENGTH_MAX] = {};
    info->err->format_message(info, text);
    errors->reason = outsideLine(text);
    std::longjmp(errors->jump, 1);
}

void message(j_common_ptr info, int level)
{
    if (level >= 0)
        return; // trace messages
    auto *errors = reinterpret_cast<Errors *>(info->err);
    const int code = info->err->msg_code;
    if (code == JWRN_JPEG_EOF && errors->started) {
        errors->endOfData = true;
        return;
    }
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) {
        errors->truncated = true;
        std::longjmp(errors->jump, 1);
    }
    // Other warnings (extraneous bytes, a damaged marker that is skipped)
    // leave the picture whole; they are not reported.
    info->err->num_warnings++;
}

struct Decoding {
    jpeg_decompress_struct info{};
    Errors errors;
    ImageBytes bytes;
    bool pixels = false; // false: the probe, which stops after the header
    std::unique_ptr<BitmapImageRep> rep;
    std::optional<UprightRows> rows;
    int orientation = 1;
    bool grey = false;
    bool started = false;
    // Set when the file is better left to Qt's reader (CMYK, YCCK, or a
    // header libjpeg refuses: Qt names the fault the way it always has).
    bool toQt = false;
    DecodeError refusal;
};

// Once every scanline is made with no bit of a scan missing: whether every
// scan the picture needs was there (what matters when the data ran out). A
// sequential file must hold all its components in its one scan; a
// progressive one must have every coefficient of every component refined
// to its last bit. libjpeg's arithmetic decoder pads missing data without
// a warning, so such a file is never taken as whole.
bool wholeWithoutEndMarker(const jpeg_decompress_struct &info)
{
    if (info.arith_code || info.output_scanline < info.output_height)
        return false;
    if (!info.progressive_mode)
        return info.input_scan_number == 1 && info.comps_in_scan == info.num_components;
    if (!info.coef_bits)
        return false;
    for (int c = 0; c < info.num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (info.coef_bits[c][k] != 0)
                return false;
    return true;
}

// Everything between the jump target and the calls that may jump: only
// `d` changes, and it lives in the caller's frame.
void run(Decoding &d)
{
    if (setjmp(d.errors.jump)) {
        if (!d.started && !d.errors.truncated)
            d.toQt = true;
        return;
    }
    jpeg_mem_src(&d.info, d.bytes.data, static_cast<unsigned long>(d.bytes.size));
    jpeg_save_markers(&d.info, JPEG_APP0 + 1, 0xffff);
    if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) {
        d.toQt = true;
        return;
    }
    if (d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK) {
        d.toQt = true;
        return;
    }
    for (jpeg_saved_marker_ptr marker = d.info.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6
            && std::memcmp(marker->data, "Exif\0\0", 6) == 0) {
            d.orientation = exifOrientation(marker->data, marker->data_length);
            break;
        }
    d.grey = d.info.num_components == 1;
    if (!d.pixels)
        return;

    const qint64 width = d.info.image_width;
    const qint64 height = d.info.image_height;
    d.info.out_color_space = d.grey ? JCS_GRAYSCALE : JCS_RGB;
    const bool turned = orientationSwapsSides(d.orientation);
    const int outWidth = int(turned ? height : width);
    const int outHeight = int(turned ? width : height);
    d.rep = d.grey ? BitmapImageRep::allocate(outWidth, outHeight, 8, 1, false, false, ColorSpace::CalibratedWhite)
                   : BitmapImageRep::allocateCompactRGB(outWidth, outHeight);
    if (!d.rep) {
        d.refusal = DecodeError::outOfMemory(outWidth, outHeight);
        return;
    }
    d.started = true;
    d.errors.started = true;
    jpeg_start_decompress(&d.info);
    UprightRows &rows = d.rows.emplace(*d.rep, int(d.info.output_width), int(d.info.output_height), d.orientation);
    JSAMPROW batch[UprightRows::kBatch];
    while (d.info.output_scanline < d.info.output_height) {
        const int first = int(d.info.output_scanline);
        const int count = std::min<int>(UprightRows::kBatch, int(d.info.output_height) - first);
        for (int i = 0; i < count; ++i)
            batch[i] = rows.rowFor(first + i);
        const int got = int(jpeg_read_scanlines(&d.info, batch, JDIMENSION(count)));
        for (int i = 0; i < got; ++i)
            rows.put(first + i);
    }
    // Asked before the end, which frees what libjpeg knows of the scans.
    const bool whole = wholeWithoutEndMarker(d.info);
    jpeg_finish_decompress(&d.info);
    if (d.errors.endOfData && !whole)
        d.errors.truncated = true;
}

// libjpeg over the whole file: the header only (the probe), or the picture.
DecodeError read(Decoding &d)
{
    d.info.err = jpeg_std_error(&d.errors.manager);
    d.errors.manager.error_exit = failed;
    d.errors.manager.emit_message = message;
    jpeg_create_decompress(&d.info);
    run(d);
    jpeg_destroy_decompress(&d.info);
    if (d.toQt)
        return DecodeError::of(DecodeText::UnknownFormat);
    // What libjpeg refuses after the data ran out comes of the end.
    if (d.errors.truncated || (d.errors.endOfData && !d.errors.reason.isEmpty()))
        return DecodeError::truncated("jpeg");
    if (d.refusal)
        return d.refusal;
    if (!d.errors.reason.isEmpty())
        return DecodeError::damaged(d.errors.reason);
    return {};
}

// libjpeg reads from memory: the whole file is taken at once (or its start,
// for the header alone).
ImageBytes inMemory(ImageSource &source, ProbeDepth depth, DecodeError *error)
{
    const ImageBytes bytes = depth == ProbeDepth::Header ? source.head(kHeaderProbeBytes, error) : source.bytes(error);
    if (bytes.empty() && !*error)
        *error = DecodeError::emptyFile();
    return bytes;
}

ImageProbe probe(ImageSource &source, ProbeDepth depth)
{
    Decoding d;
    DecodeError error;
    d.bytes = inMemory(source, depth, &error);
    if (error)
        return ImageProbe::failure(error);
    if (const DecodeError fault = read(d))
        return ImageProbe::failure(fault);
    ImageProbe probe;
    probe.width = d.info.image_width;
    probe.height = d.info.image_height;
    probe.samplesPerPixel = d.info.num_components;
    probe.bitsPerSample = d.info.data_precision;
    probe.orientation = d.orientation;
    // The colour pixels go straight into the bitmap that is kept (the 3
    // bytes a pixel counted for the displayed copy); grey ones are copied
    // into it once.
    probe.bufferBytesPerPixel = d.grey ? 1 : 0;
    if (std::optional<StatedResolution> stated = jpegStatedResolution(d.bytes.data, d.bytes.size)) {
        if (orientationSwapsSides(d.orientation))
            std::swap(stated->x, stated->y);
        probe.resolution = stated;
    }
    // A file that ends in its scan data may lack only its end marker: the
    // decoding tells. Past the pixel limit, where nothing is decoded, it is
    // named as cut short.
    if (depth == ProbeDepth::Decoding && !jpegIsComplete(d.bytes.data, d.bytes.size)
        && (!endsInScanData(d.bytes.data, d.bytes.size) || exceedsPixelLimit(probe.width, probe.height)))
        probe.fileFault = DecodeError::truncated("jpeg");
    return probe;
}

Decoded decode(ImageSource &source, const ImageProbe &probe)
{
    Decoding d;
    DecodeError error;
    d.bytes = inMemory(source, ProbeDepth::Decoding, &error);
    d.pixels = true;
    if (!error)
        error = read(d);
    if (error || !d.rep)
        return Decoded::failure(error ? error : DecodeError::unreadable());
    Decoded decoded;
    decoded.rep = std::move(d.rep);
    decoded.mayBeGrey = !d.grey;
    decoded.metadata.bitsPerSample = 8;
    decoded.sizeFromResolution = true;
    decoded.resolution = probe.resolution;
    const int quality = estimateJPEGQuality(d.bytes.data, d.bytes.size);
    decoded.rep->asBitmap()->setCompression(TIFFCompression::JPEG, jpegFactorForQuality(quality > 0 ? quality : 75));
    decoded.metadataFrom = d.bytes;
    if (d.errors.endOfData)
        decoded.metadata.notes << jpegEndMarkerMissingNote();
    return decoded;
}

QStringList extensions() { return {QStringLiteral("jpg"), QStringLiteral("jpeg")}; }

bool sniff(const uint8_t *data, size_t size)
{
    return size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
}

} // namespace

bool looksLikeJPEG(const ImageBytes &bytes) { return sniff(bytes.data, bytes.size); }

const ImageReader &jpegReader()
{
    static const ImageReader reader{"JPEG", extensions, sniff, probe, decode};
    return reader;
}

DecodeResult decodeJPEG(const ImageBytes &bytes)
{
    ImageSource source(bytes);
    return decodeImageWith(jpegReader(), source);
}
