#pragma once
// The readers, one entry each, and the one way every file is read through
// them: sniff the first bytes, probe the header, admit the image (pixel
// limit, memory budget), decode it into its final buffer, and finish it
// (the metadata, grey detection, the size in points).
//
// A reader offers four things: its name and file name extensions; a sniff
// of the first bytes; a probe that reads the header and says what the
// decoding will allocate; and the decoding. A new format is its reader (one
// file pair) and one line in imageReaders().

#include "DecodeError.h"
#include "ImageRep.h"
#include "ImageSource.h"
#include "RasterRows.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// How many first bytes a sniff is shown (fewer for a shorter file).
constexpr size_t kSniffBytes = 16;
// How much of a file the probe of a reader that reads from memory takes for
// the header alone (ProbeDepth::Header): enough for the metadata segments
// before a JPEG's frame; a header past it gives no size.
constexpr size_t kHeaderProbeBytes = size_t(1) << 20;

enum class ProbeDepth {
    // The header only, without reading the rest of the file: what a memory
    // estimate needs.
    Header,
    // Also what must be known before the image is admitted and decoded,
    // which may take the whole file (whether a JPEG is complete).
    Decoding,
};

// What a reader learns from a file's header before any pixel buffer exists.
struct ImageProbe {
    // Why there is no picture (NotThisFormat: another reader may take it).
    DecodeError error;
    // The size as stored (0 when the header does not tell: PostScript).
    qint64 width = 0;
    qint64 height = 0;
    int samplesPerPixel = 0;
    int bitsPerSample = 0; // of the stored samples (1 ... 16; 0 when unsaid)
    // What the picture is decoded to: 16 bits a sample (deep) or 8, and
    // whether it keeps an alpha plane.
    bool deep = false;
    bool alpha = false;
    int orientation = 1;   // 1 ... 8, as EXIF numbers them
    std::optional<StatedResolution> resolution;
    // The bytes a pixel the decoder's own buffers take beside those of the
    // compact bitmap (0 when the pixels are decoded straight into it).
    qint64 bufferBytesPerPixel = 0;
    // The bytes a pixel of the compact bitmap: 3 or 6 for the colour, and 1
    // or 2 more with alpha.
    qint64 compactBytesPerPixel() const { return (deep ? 2 : 1) * (alpha ? 4 : 3); }
    // A fault the header shows that is reported unless the pixel limit
    // refuses the image first.
    DecodeError headerFault;
    // A fault of the whole file (it ends early) that is reported unless the
    // memory budget refuses the image first (ProbeDepth::Decoding only).
    DecodeError fileFault;
    // What the reader keeps from the probe for its decoding (a library
    // handle, bytes it has read); opaque to everyone else.
    std::shared_ptr<void> state;

    bool sized() const { return width > 0 && height > 0; }
    static ImageProbe failure(const DecodeError &error)
    {
        ImageProbe probe;
        probe.error = error;
        return probe;
    }
};

// What every reader's decoding returns, before the finishing step.
struct Decoded {
    std::unique_ptr<ImageRep> rep;
    DecodeError error;
    ImageMetadata metadata = {};
    // The bytes exiv2 reads what the file carries from (none: nothing is read).
    ImageBytes metadataFrom;
    // A colour bitmap whose pixels may all be grey: it is kept as grey if so.
    bool mayBeGrey = false;
    // The size in points comes from the stated resolution (72 dpi unless
    // stated; given upright) rather than from the reader.
    bool sizeFromResolution = false;
    std::optional<StatedResolution> resolution;

    static Decoded failure(const DecodeError &error)
    {
        Decoded decoded;
        decoded.error = error;
        return decoded;
    }
};

struct ImageReader {
    const char *name;
    // Lower-case file name extensions.
    QStringList (*extensions)();
    // Whether the first bytes (up to kSniffBytes) are this format's.
    bool (*sniff)(const uint8_t *head, size_t size);
    ImageProbe (*probe)(ImageSource &source, ProbeDepth depth);
    // Called only once admitImage has let the probed image in; writes the
    // pixels into the representation it returns.
    Decoded (*decode)(ImageSource &source, const ImageProbe &probe);
};

// Every reader, in the order they are asked; the last (Qt's) takes what no
// other recognises.
const std::vector<const ImageReader *> &imageReaders();

// The reader that takes the source (the first whose sniff takes its first
// bytes and whose probe does not say NotThisFormat), and its probe; no
// reader, with the probe's error set, when none does.
struct ReaderProbe {
    const ImageReader *reader = nullptr;
    ImageProbe probe;
};
ReaderProbe probeSource(ImageSource &source, ProbeDepth depth);

// Whether the image the probe describes may be decoded: the pixel limit,
// then the memory budget; the probe's own faults where they rank. The one
// refusal for every reader.
DecodeError admitImage(const ImageProbe &probe);

// The whole way from a source to a picture, through the catalogue.
DecodeResult decodeImage(ImageSource &source);
// The same through one reader first (its tests); what it leaves to others
// (NotThisFormat) goes on to the readers after it.
DecodeResult decodeImageWith(const ImageReader &reader, ImageSource &source);

// The header of the file at `path` through its reader, without decoding it
// (ProbeDepth::Header); the error set when there is no reader or no header.
ImageProbe probeFile(const QString &path);
// The bytes the decoder's buffers and the compact bitmap take for the image
// the probe describes, as the memory budget counts them.
qint64 decodingBytes(const ImageProbe &probe);
