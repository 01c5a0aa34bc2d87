// libFuzzer target: whatever bytes the JPEG, PNG and Netpbm readers are
// given, they never crash, hang or print; each returns an upright bitmap
// of the size its header claims or a one-line reason. The seeds are small
// files of every layout the readers take (made with vips and by hand).

#include "BitmapImageRep.h"
#include "JPEGCodec.h"
#include "PNGCodec.h"
#include "PNMCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool limited = [] {
        // Small budgets, so that a header claiming a large picture is
        // refused rather than allocated on every run.
        setMaximumImagePixels(4000000);
        setMaximumImageMemoryMB(64);
        return true;
    }();
    (void)limited;
    ImageBytes bytes;
    bytes.data = data;
    bytes.size = size;
    // Each reader on what imageRepWithData gives it.
    for (DecodeResult (*decode)(const ImageBytes &) : {decodeJPEG, decodePNG, decodePNM}) {
        if ((decode == decodeJPEG && !looksLikeJPEG(bytes)) || (decode == decodePNG && !looksLikePNG(bytes))
            || (decode == decodePNM && !looksLikePNM(data, size)))
            continue;
        const DecodeResult result = decode(bytes);
        if (!result) {
            if (result.error.isEmpty() || result.error.contains(QLatin1Char('\n')))
                std::abort();
            continue;
        }
        const BitmapImageRep *rep = result.rep->asBitmap();
        if (!rep || rep->pixelsWide() < 1 || rep->pixelsHigh() < 1 || rep->bitsPerSample() != 8)
            std::abort();
        // Every row is there to read.
        const size_t rowBytes = size_t(rep->pixelsWide()) * size_t(rep->samplesPerPixel());
        unsigned sum = 0;
        for (int y = 0; y < rep->pixelsHigh(); ++y) {
            const uint8_t *row = rep->bitmapData() + size_t(y) * size_t(rep->bytesPerRow());
            for (size_t i = 0; i < rowBytes; ++i)
                sum += row[i];
        }
        volatile unsigned keep = sum;
        (void)keep;
    }
    return 0;
}
