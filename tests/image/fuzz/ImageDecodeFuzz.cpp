// libFuzzer target: the path a user's file takes from its bytes to the
// picture the program edits, imageRepWithData() (the decoder, then the
// metadata read) and compactBitmapForRepresentation(). Each of the decoding
// targets is this file built for one format (VIVENZA_FUZZ_FORMAT): inputs
// that do not start with that format's signature are refused, so that every
// target spends its time inside one reader and its corpus stays that format.
// The seeds are in corpus/<format>/, made by make-corpus.sh.
//
// What must hold for any input: no crash, leak or undefined behaviour; a
// failure comes with a one-line reason, and it and every note hold no
// control character (what they quote is escaped and cut); a picture has a
// finite size in points and is no larger than the pixel limit, and so is the
// compact bitmap made from it. For the formats whose rows are read from the
// file as they are needed (TIFF, PNG, Netpbm), the same bytes are also
// opened as a file: both ways must agree on whether there is a picture and
// on every pixel of it. For the program's own readers (TIFF, JPEG, PNG,
// Netpbm), a picture's size is the one their probe read from the header,
// from memory and from the file alike (the batch's memory estimate reads the
// file).

#include "BitmapImageRep.h"
#include "CompactBitmap.h"
#include "DecoderCatalog.h"
#include "ImageImport.h"
#include "ImageRep.h"
#include "OutsideText.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Small enough that the fuzzer spends its time parsing, not filling
// buffers: a quarter of a megapixel (the largest seed is 512 x 384), and
// 2 MB for the pixel buffers of one image, so that the budget refuses some
// images the pixel limit lets through (16-bit RGBA at that size).
constexpr qint64 kFuzzMaximumPixels = 256 * 1024;
constexpr qint64 kFuzzMemoryMB = 2;

bool startsWith(const uint8_t *data, size_t size, const char *prefix, size_t length)
{
    return size >= length && std::memcmp(data, prefix, length) == 0;
}

#define VIVENZA_FUZZ_IS(name) (std::strcmp(VIVENZA_FUZZ_FORMAT, name) == 0)

// Whether the bytes start with the signature of the format this target
// fuzzes.
bool hasSignature(const uint8_t *data, size_t size)
{
    if (VIVENZA_FUZZ_IS("tiff"))
        return startsWith(data, size, "II*\0", 4) || startsWith(data, size, "MM\0*", 4)
            || startsWith(data, size, "II+\0", 4) || startsWith(data, size, "MM\0+", 4);
    if (VIVENZA_FUZZ_IS("jpeg"))
        return startsWith(data, size, "\xff\xd8\xff", 3);
    if (VIVENZA_FUZZ_IS("png"))
        return startsWith(data, size, "\x89PNG\r\n\x1a\n", 8);
    if (VIVENZA_FUZZ_IS("gif"))
        return startsWith(data, size, "GIF87a", 6) || startsWith(data, size, "GIF89a", 6);
    if (VIVENZA_FUZZ_IS("bmp"))
        return startsWith(data, size, "BM", 2);
    if (VIVENZA_FUZZ_IS("pnm"))
        return size >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6';
    // Camera raws: the TIFF-structured ones (the seeds are DNGs).
    if (VIVENZA_FUZZ_IS("raw"))
        return startsWith(data, size, "II*\0", 4) || startsWith(data, size, "MM\0*", 4);
    if (VIVENZA_FUZZ_IS("webp"))
        return size >= 12 && startsWith(data, size, "RIFF", 4) && std::memcmp(data + 8, "WEBP", 4) == 0;
    std::abort(); // a target built for a format this file does not know
}

// The compact bitmap the bytes give when they are read as a file (a
// memory file, named through /proc), or none with the reason.
// Whether a probe states the size of the decoded picture, stored or turned
// upright (or, when `mayNotTell`, states none).
bool probeGivesSize(const ImageProbe &probe, const BitmapImageRep &bitmap, bool mayNotTell = false)
{
    if (probe.error || !probe.sized())
        return mayNotTell;
    const bool turned = probe.orientation >= 5;
    return bitmap.pixelsWide() == (turned ? probe.height : probe.width)
        && bitmap.pixelsHigh() == (turned ? probe.width : probe.height);
}

std::unique_ptr<CompactBitmap> compactBitmapThroughAFile(const uint8_t *data, size_t size, QString *error,
                                                         const BitmapImageRep *fromMemory)
{
    const int fd = memfd_create("fuzz-input", 0);
    if (fd < 0)
        std::abort();
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0)
            std::abort();
        done += size_t(n);
    }
    std::unique_ptr<CompactBitmap> compact;
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    // The header read through the file, as the batch's estimate reads it:
    // when it tells a size, it is the picture's.
    if (fromMemory && !probeGivesSize(probeFile(path), *fromMemory, true))
        std::abort();
    DecodeResult decoded = imageRepWithContentsOfFile(path);
    if (decoded)
        compact = compactBitmapForRepresentation(std::move(decoded.rep), error);
    else
        *error = decoded.error;
    close(fd);
    return compact;
}

bool samePixels(const CompactBitmap &a, const CompactBitmap &b)
{
    if (a.pixelsWide() != b.pixelsWide() || a.pixelsHigh() != b.pixelsHigh() || a.isDeep() != b.isDeep()
        || a.hasAlpha() != b.hasAlpha())
        return false;
    // Colour at 8 or 16 bits, and the alpha plane at the same depth.
    const size_t rowBytes = size_t(a.bytesPerPixel()) * size_t(a.pixelsWide());
    const size_t alphaBytes = size_t(a.isDeep() ? 2 : 1) * size_t(a.pixelsWide());
    for (int y = 0; y < a.pixelsHigh(); ++y) {
        if (std::memcmp(a.bytesAt(0, y), b.bytesAt(0, y), rowBytes) != 0)
            return false;
        if (a.hasAlpha() && std::memcmp(a.alphaAt(0, y), b.alphaAt(0, y), alphaBytes) != 0)
            return false;
    }
    return true;
}

// A reason or note is one line that shows as it is: whatever it quotes of
// the file or a library is escaped (no control character, separator or
// bidirectional control is left) and cut, so a sentence around a quote
// stays well under a thousand characters.
bool isShownAsItIs(const QString &text)
{
    return !text.isEmpty() && text.size() < 1000 && withControlsEscaped(text) == text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setMaximumImagePixels(kFuzzMaximumPixels);
    setMaximumImageMemoryMB(kFuzzMemoryMB);
    // Qt converts large images on its thread pool; a pool thread that has
    // been idle for 30 s ends, and GLib's event loop leaves a block of that
    // thread behind, which LeakSanitizer then blames on the input of the
    // moment. Qt's own event loop has no such block.
    qputenv("QT_NO_GLIB", "1");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!hasSignature(data, size))
        return -1; // not kept in the corpus
    // A copy the decoders may keep pointing into, as they may into a file's.
    const QByteArray copy(reinterpret_cast<const char *>(data), qsizetype(size));
    DecodeResult decoded = imageRepWithData(ImageBytes::fromByteArray(copy));
    QString error = decoded.error;
    std::unique_ptr<CompactBitmap> compact;
    if (decoded) {
        const Size pointSize = decoded.rep->size();
        if (!std::isfinite(pointSize.width) || !std::isfinite(pointSize.height))
            std::abort();
        if (const BitmapImageRep *bitmap = decoded.rep->asBitmap()) {
            if (bitmap->pixelsWide() <= 0 || bitmap->pixelsHigh() <= 0
                || qint64(bitmap->pixelsWide()) * bitmap->pixelsHigh() > kFuzzMaximumPixels)
                std::abort();
            // Our own readers admitted the picture from the size their probe read.
            ImageSource source(ImageBytes::fromByteArray(copy));
            const ReaderProbe found = probeSource(source, ProbeDepth::Header);
            if (found.reader && std::strcmp(found.reader->name, "Qt") != 0
                && !probeGivesSize(found.probe, *bitmap))
                std::abort();
            // And said what depth and alpha the decoding keeps, which the
            // budget counts.
            const bool deep = bitmap->isCompactLayout() && bitmap->bitsPerSample() == 16;
            if (found.reader && std::strcmp(found.reader->name, "Qt") != 0
                && (found.probe.deep != deep || found.probe.alpha != (bitmap->compactAlpha() != nullptr)))
                std::abort();
        }
        compact = compactBitmapForRepresentation(*decoded.rep, &error);
        if (compact
            && (compact->pixelsWide() <= 0 || compact->pixelsHigh() <= 0
                || qint64(compact->pixelsWide()) * compact->pixelsHigh() > kFuzzMaximumPixels))
            std::abort();
    }
    if (!compact && !isShownAsItIs(error))
        std::abort();
    for (const QString &note : decoded.metadata.notes)
        if (!isShownAsItIs(note))
            std::abort();
    if (VIVENZA_FUZZ_IS("tiff") || VIVENZA_FUZZ_IS("png") || VIVENZA_FUZZ_IS("pnm")) {
        QString fileError;
        const std::unique_ptr<CompactBitmap> fromFile =
            compactBitmapThroughAFile(data, size, &fileError, decoded ? decoded.rep->asBitmap() : nullptr);
        if (bool(fromFile) != bool(compact) || (compact && !samePixels(*compact, *fromFile)))
            std::abort();
        if (!fromFile && !isShownAsItIs(fileError))
            std::abort();
    }
    return 0;
}
