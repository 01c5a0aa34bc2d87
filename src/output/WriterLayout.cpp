/*
 * Judges a bitmap by its dimensions, sample layout, row length and plane pointers, in that order,
 * and reports the first failure. The row arithmetic comes after the range tests, so it works on a
 * positive width and a limited number of bits.
 */
#include "WriterLayout.h"

int colourSamples(const BitmapImageRep &rep) { return rep.samplesPerPixel() - (rep.hasAlpha() ? 1 : 0); }

QString layoutProblem(const BitmapImageRep &rep, int expectedColourSamples)
{
    const int w = rep.pixelsWide();
    const int h = rep.pixelsHigh();
    const int bits = rep.bitsPerSample();
    const int samples = rep.samplesPerPixel();
    if (w < 1 || h < 1)
        return QStringLiteral("The image has no pixels (%1 x %2)").arg(w).arg(h);
    // Alpha needs a colour sample beside it; past this test colourSamples gives at least 1.
    if (bits < 1 || bits > 16 || samples < 1 || samples > BitmapImageRep::kMaxPlanes || (rep.hasAlpha() && samples < 2))
        return QStringLiteral("Unsupported sample layout (%1 bits per sample, "
                              "%2 samples per pixel)")
            .arg(bits)
            .arg(samples);
    if (expectedColourSamples > 0 && colourSamples(rep) != expectedColourSamples)
        return QStringLiteral("Wrong number of colour samples per pixel for the colour space "
                              "(%1, not %2)")
            .arg(colourSamples(rep))
            .arg(expectedColourSamples);
    // The readers step bitsPerSample per plane (planar) or per sample (meshed).
    const int64_t bitsPerPixel = rep.isPlanar() ? bits : int64_t(bits) * samples;
    // Compared in bits and in 64-bit arithmetic, so that a wide image doesn't overflow: 10 meshed
    // pixels of three 8-bit samples need 240 bits, which a row of 30 bytes just meets. Longer,
    // padded rows pass.
    if (int64_t(rep.bytesPerRow()) * 8 < int64_t(w) * bitsPerPixel)
        return QStringLiteral("The image rows are shorter than its width (%1 bytes for %2 pixels)")
            .arg(rep.bytesPerRow())
            .arg(w);
    for (int i = 0; i < rep.numberOfPlanes(); ++i)
        if (!rep.getBitmapDataPlanes()[i])
            return QStringLiteral("The image has no pixel data");
    return {};
}
