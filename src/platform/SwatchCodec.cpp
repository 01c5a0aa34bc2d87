/*
 * Reads a small grey image format: a header gives the size, and the rows go straight into an
 * 8-bit, one-sample bitmap. The probe takes width and height from the header, and decode relies on
 * them without reading the header again, so the probe must have succeeded first.
 */
#include "SwatchCodec.h"

#include "BitmapImageRep.h"
#include "DecoderCatalog.h"

#include <cstring>

namespace {

constexpr size_t kHeaderBytes = 8;

bool sniff(const uint8_t *head, size_t size) { return size >= 4 && std::memcmp(head, "SWCH", 4) == 0; }

QStringList extensions() { return {QStringLiteral("swatch")}; }

ImageProbe probe(ImageSource &source, ProbeDepth)
{
    uint8_t header[kHeaderBytes];
    // A failed read from memory can only mean too few bytes, so an IO fault there is reported as a
    // truncated file.
    if (const DecodeError fault = source.readFullyAt(0, header, sizeof header))
        return ImageProbe::failure(
            fault.kind == DecodeErrorKind::IO && source.inMemory() ? DecodeError::truncated("swatch") : fault);
    ImageProbe probe;
    // Low byte first: 0x2C, 0x01 gives 44 + 256 = 300; the largest side is 65535.
    probe.width = header[4] | (header[5] << 8);
    probe.height = header[6] | (header[7] << 8);
    probe.samplesPerPixel = 1;
    probe.bitsPerSample = 8;
    probe.bufferBytesPerPixel = 1; // the grey bitmap, copied into the compact one
    return probe;
}

Decoded decode(ImageSource &source, const ImageProbe &probe)
{
    auto rep =
        BitmapImageRep::allocate(int(probe.width), int(probe.height), 8, 1, false, false, ColorSpace::CalibratedWhite);
    if (!rep)
        return Decoded::failure(DecodeError::outOfMemory(probe.width, probe.height));
    source.seek(kHeaderBytes);
    // Rows are placed by bytesPerRow, which may exceed the width; one short row fails the whole
    // picture.
    for (int y = 0; y < probe.height; ++y)
        if (!source.readExactly(rep->bitmapData() + size_t(y) * size_t(rep->bytesPerRow()), size_t(probe.width)))
            return Decoded::failure(source.shortRead("swatch"));
    rep->setCompression(TIFFCompression::None, 0.0f);
    Decoded decoded;
    decoded.rep = std::move(rep);
    decoded.metadata.bitsPerSample = 8;
    return decoded;
}

} // namespace

const ImageReader &swatchReader()
{
    static const ImageReader reader{"Swatch", extensions, sniff, probe, decode};
    return reader;
}
