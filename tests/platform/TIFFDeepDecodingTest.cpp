// 16-bit grey and RGB TIFF, with and without alpha, decoded straight into
// the compact layout: uncompressed rows from the file, every other layout
// strip by strip (or row by row) or tile by tile; what each arrives as,
// what a damaged or cut file says, and what the probe tells the budget.

#include "BitmapImageRep.h"
#include "DecoderCatalog.h"
#include "ImageRep.h"
#include "ImageSource.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <vector>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Every 16-bit grey or RGB layout with or without alpha, in either byte
// order, meshed and planar: from the file (uncompressed rows read straight
// from it) and from memory (through libtiff strip by strip) each pixel
// arrives in this machine's byte order, grey spread over red, green and
// blue, min-is-white inverted, alpha in its plane and associated alpha
// undone (c * 65535 / a rounded, limited to 65535, 0 where a is 0).
TEST(TIFFDeepDecoding, SamplesArriveAsStoredFromTheFileAndFromMemory)
{
    // Associated colour and alpha, and the colour they stand for.
    const uint16_t kAssociated[5][3] = {
        {0x4000, 0x8000, 0x8000}, {0x9000, 0x8000, 0xffff}, {0x1234, 0, 0}, {0x1234, 0xffff, 0x1234}, {1, 3, 21845}};
    struct Case {
        const char *name;
        uint16_t photometric, samples;
        int extra; // -1 none, else the ExtraSamples value
        bool planar = false;
        uint16_t compression = COMPRESSION_NONE;
    };
    const Case cases[] = {
        {"grey", PHOTOMETRIC_MINISBLACK, 1, -1},
        {"min-is-white grey", PHOTOMETRIC_MINISWHITE, 1, -1},
        {"RGB", PHOTOMETRIC_RGB, 3, -1},
        {"RGB, unassociated alpha", PHOTOMETRIC_RGB, 4, EXTRASAMPLE_UNASSALPHA},
        {"RGB, associated alpha", PHOTOMETRIC_RGB, 4, EXTRASAMPLE_ASSOCALPHA},
        {"grey, alpha of no stated kind", PHOTOMETRIC_MINISBLACK, 2, EXTRASAMPLE_UNSPECIFIED},
        {"planar RGB, associated alpha", PHOTOMETRIC_RGB, 4, EXTRASAMPLE_ASSOCALPHA, true},
        {"RGB, associated alpha, LZW", PHOTOMETRIC_RGB, 4, EXTRASAMPLE_ASSOCALPHA, false, COMPRESSION_LZW},
    };
    constexpr uint32_t kWidth = 3, kHeight = 5; // rows padded in the compact layout
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case &c : cases)
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (bigEndian ? ", big-endian" : ", little-endian"));
            const bool alpha = c.extra >= 0;
            const bool associated = c.extra == EXTRASAMPLE_ASSOCALPHA;
            const int colours = c.samples - (alpha ? 1 : 0);
            // Stored sample s of pixel i, and what each arrives as.
            auto stored = [&](uint32_t i, int s) -> uint16_t {
                if (associated)
                    return kAssociated[i % 5][s < colours ? 0 : 1];
                if (alpha && s == colours)
                    return uint16_t(0x0101 * (i + 1));
                return uint16_t(i * 4099 + uint32_t(s) * 1237 + 0x0102);
            };
            TIFFFixture f;
            f.width = kWidth;
            f.height = kHeight;
            f.bitsPerSample = 16;
            f.samplesPerPixel = c.samples;
            f.photometric = c.photometric;
            f.compression = c.compression;
            f.rowsPerStrip = 2;
            f.bigEndian = bigEndian;
            if (alpha)
                f.extraSamples = {uint16_t(c.extra)};
            const int planes = c.planar ? c.samples : 1;
            f.planarConfig = c.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG;
            f.planes.assign(size_t(planes), {});
            for (uint32_t i = 0; i < kWidth * kHeight; ++i)
                for (int s = 0; s < c.samples; ++s) {
                    const uint16_t v = stored(i, s); // host order, as libtiff takes it
                    std::vector<uint8_t> &plane = f.planes[size_t(c.planar ? s : 0)];
                    plane.insert(plane.end(), reinterpret_cast<const uint8_t *>(&v),
                                 reinterpret_cast<const uint8_t *>(&v) + 2);
                }
            const QString path = dir.filePath(QStringLiteral("deep.tiff"));
            ASSERT_TRUE(writeTIFFFixture(path, f));
            const DecodeResult fromFile = imageRepWithContentsOfFile(path);
            const DecodeResult fromMemory = imageRepWithData(imageFileBytes(path));
            for (const DecodeResult *result : {&fromFile, &fromMemory}) {
                SCOPED_TRACE(result == &fromFile ? "from the file" : "from memory");
                ASSERT_TRUE(*result) << result->error.toStdString();
                const BitmapImageRep &rep = *result->rep->asBitmap();
                ASSERT_TRUE(rep.isCompactLayout());
                ASSERT_EQ(rep.bitsPerSample(), 16);
                ASSERT_EQ(rep.compactAlpha() != nullptr, alpha);
                EXPECT_EQ(result->metadata.bitsPerSample, 16);
                EXPECT_FALSE(result->metadata.reducedToEightBits());
                int mismatches = 0;
                for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
                    const uint32_t x = i % kWidth, y = i / kWidth;
                    const auto *colour =
                        reinterpret_cast<const uint16_t *>(rep.bitmapData() + size_t(y) * size_t(rep.bytesPerRow()));
                    for (int s = 0; s < 3; ++s) {
                        uint16_t want = stored(i, colours == 1 ? 0 : s);
                        if (c.photometric == PHOTOMETRIC_MINISWHITE)
                            want = uint16_t(65535 - want);
                        if (associated)
                            want = kAssociated[i % 5][2];
                        if (colour[3 * x + uint32_t(s)] != want && mismatches++ < 5)
                            ADD_FAILURE() << "pixel " << x << "," << y << " sample " << s << ": "
                                          << colour[3 * x + uint32_t(s)] << ", not " << want;
                    }
                    if (alpha) {
                        const auto *a = reinterpret_cast<const uint16_t *>(
                            rep.compactAlpha() + size_t(y) * size_t(rep.compactAlphaBytesPerRow()));
                        if (a[x] != stored(i, colours) && mismatches++ < 5)
                            ADD_FAILURE()
                                << "alpha of " << x << "," << y << ": " << a[x] << ", not " << stored(i, colours);
                    }
                }
                EXPECT_EQ(mismatches, 0);
            }
        }
}

// An uncompressed little-endian 16-bit RGB file of one strip whose
// directory comes before its rows, as some writers lay files out.
QByteArray directoryFirstRGB16(uint16_t width, uint16_t height)
{
    QByteArray file("II*\0", 4);
    auto put16 = [&](uint32_t v) {
        file += char(v & 0xff);
        file += char(v >> 8);
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xffff);
        put16(v >> 16);
    };
    put32(8);
    const uint32_t entries = 9;
    const uint32_t bitsAt = 8 + 2 + entries * 12 + 4;
    const uint32_t rowsAt = bitsAt + 6;
    const uint32_t rowBytes = uint32_t(width) * 6;
    const uint32_t tags[entries][3] = {
        {256, 3, width}, {257, 3, height}, {258, 3, bitsAt},
        {259, 3, 1},     {262, 3, 2},      {273, 4, rowsAt},
        {277, 3, 3},     {278, 3, height}, {279, 4, rowBytes * height},
    };
    put16(entries);
    for (const auto &tag : tags) {
        put16(tag[0]);
        put16(tag[1]);
        put32(tag[0] == 258 ? 3 : 1);
        if (tag[1] == 3 && tag[0] != 258) {
            put16(tag[2]);
            put16(0);
        } else {
            put32(tag[2]);
        }
    }
    put32(0);
    put16(16);
    put16(16);
    put16(16);
    for (uint32_t i = 0; i < rowBytes * height / 2; ++i)
        put16(i * 771);
    return file;
}

// A 16-bit file cut in the middle of its rows fails as an 8-bit one does:
// with its directory at the end (where libtiff writes it) the directory is
// lost and the file is truncated; with its directory first, the strip that
// runs past the end is damaged data, read from the file or from memory.
TEST(TIFFDeepDecoding, FilesCutInTheirRowsGiveTheReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TIFFFixture f;
    f.width = 20;
    f.height = 10;
    f.bitsPerSample = 16;
    f.samplesPerPixel = 3;
    f.photometric = PHOTOMETRIC_RGB;
    f.planes = {std::vector<uint8_t>(20 * 10 * 6, 0x5a)};
    const QString written = dir.filePath(QStringLiteral("written.tiff"));
    ASSERT_TRUE(writeTIFFFixture(written, f));
    const QByteArray whole = directoryFirstRGB16(20, 10);
    const QString first = writtenFile(dir.path(), QStringLiteral("first.tiff"), whole);
    const DecodeResult intact = imageRepWithContentsOfFile(first);
    ASSERT_TRUE(intact) << intact.error.toStdString();
    EXPECT_EQ(reinterpret_cast<const uint16_t *>(intact.rep->asBitmap()->bitmapData())[1], 771);

    const struct {
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {readAll(written).left(8 + 20 * 6 * 5), "the TIFF file is truncated"},
        {whole.left(whole.size() - 20 * 6 * 3 - 10),
         "damaged or truncated TIFF data (Read error on strip 0; got 830 bytes, expected 1200)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        const QString path = writtenFile(dir.path(), QStringLiteral("cut.tiff"), c.bytes);
        const DecodeResult fromFile = imageRepWithContentsOfFile(path);
        const DecodeResult fromMemory = imageRepWithData(ImageBytes::fromByteArray(c.bytes));
        EXPECT_FALSE(fromFile);
        EXPECT_FALSE(fromMemory);
        EXPECT_TRUE(fromFile.error.startsWith(QLatin1String(c.reason))) << fromFile.error.toStdString();
        EXPECT_EQ(fromMemory.error, fromFile.error);
    }
}

// What the probe tells the memory budget of a 16-bit picture is what its
// decoding holds beside the compact bitmap: nothing for rows read from the
// file; the file and one strip otherwise (a whole picture's worth when the
// picture is one strip); the file and the stored rows for a turned one.
// The header probe (the batch queue's estimate) says the same.
TEST(TIFFDeepDecoding, ProbesCountTheBuffersTheDecodingHolds)
{
    constexpr uint32_t kWidth = 100, kHeight = 50;
    constexpr qint64 kPixels = qint64(kWidth) * kHeight;
    const struct {
        const char *name;
        uint16_t compression;
        uint32_t rowsPerStrip;
        uint16_t orientation;
        bool fromFile;
        qint64 stripBytes; // of the buffer the decoding holds
    } cases[] = {
        {"uncompressed, from the file", COMPRESSION_NONE, 10, 1, true, 0},
        {"uncompressed, from memory", COMPRESSION_NONE, 10, 1, false, 10 * kWidth * 6},
        {"LZW, strips of 10 rows", COMPRESSION_LZW, 10, 1, true, 10 * kWidth * 6},
        {"LZW, one strip", COMPRESSION_LZW, kHeight, 1, true, kHeight * kWidth * 6},
        {"LZW, turned", COMPRESSION_LZW, 10, 6, true, -1},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TIFFFixture f;
        f.width = kWidth;
        f.height = kHeight;
        f.bitsPerSample = 16;
        f.samplesPerPixel = 3;
        f.photometric = PHOTOMETRIC_RGB;
        f.compression = c.compression;
        f.rowsPerStrip = c.rowsPerStrip;
        f.planes = {std::vector<uint8_t>(kPixels * 6, 0x31)};
        const QString path = dir.filePath(QStringLiteral("probed.tiff"));
        ASSERT_TRUE(writeTIFFFixture(path, f));
        if (c.orientation != 1) {
            TIFF *tif = TIFFOpen(path.toLocal8Bit().constData(), "r+");
            ASSERT_TRUE(tif);
            TIFFSetField(tif, TIFFTAG_ORIENTATION, c.orientation);
            TIFFRewriteDirectory(tif);
            TIFFClose(tif);
        }
        const ImageBytes bytes = imageFileBytes(path);
        ASSERT_FALSE(bytes.empty());
        const qint64 fileBytes = qint64(bytes.size);
        auto perPixel = [&](qint64 held) { return (held + kPixels - 1) / kPixels; };
        const qint64 want = c.stripBytes < 0                  ? perPixel(fileBytes) + 6
            : c.fromFile && c.compression == COMPRESSION_NONE ? 0
                                                              : perPixel(fileBytes + c.stripBytes);
        DecodeError error;
        ImageSource file = ImageSource::openFile(path, &error);
        ImageSource memory(bytes);
        ImageSource &source = c.fromFile ? file : memory;
        const ReaderProbe decoding = probeSource(source, ProbeDepth::Decoding);
        ASSERT_FALSE(decoding.probe.error) << decoding.probe.error.reason.toStdString();
        EXPECT_TRUE(decoding.probe.deep);
        EXPECT_EQ(decoding.probe.bufferBytesPerPixel, want);
        if (c.fromFile)
            EXPECT_EQ(probeFile(path).bufferBytesPerPixel, want);
    }
}

// A 16-bit picture stored as one large compressed strip is decoded a row
// at a time: the same pixels as from small strips; and where its data is
// damaged, the same reason as when the strip is decoded whole.
TEST(TIFFDeepDecoding, ALargeStripDecodesRowByRowAsWhole)
{
    constexpr uint32_t kWidth = 1600, kHeight = 1000; // 9.6 MB a strip
    TIFFFixture f;
    f.width = kWidth;
    f.height = kHeight;
    f.bitsPerSample = 16;
    f.samplesPerPixel = 3;
    f.photometric = PHOTOMETRIC_RGB;
    f.compression = COMPRESSION_LZW;
    std::vector<uint16_t> samples(size_t(kWidth) * kHeight * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint16_t(i % 3 * 20000 + i / 3 % kWidth * 40 + i / 3 / kWidth * 7);
    f.planes = {std::vector<uint8_t>(reinterpret_cast<const uint8_t *>(samples.data()),
                                     reinterpret_cast<const uint8_t *>(samples.data() + samples.size()))};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    f.rowsPerStrip = kHeight;
    const QString whole = dir.filePath(QStringLiteral("one-strip.tiff"));
    ASSERT_TRUE(writeTIFFFixture(whole, f));
    f.rowsPerStrip = 16;
    const QString strips = dir.filePath(QStringLiteral("strips.tiff"));
    ASSERT_TRUE(writeTIFFFixture(strips, f));
    // What the probe counts: the file and one row, not the strip.
    const qint64 pixels = qint64(kWidth) * kHeight;
    const qint64 held = qint64(readAll(whole).size()) + qint64(kWidth) * 6;
    EXPECT_EQ(probeFile(whole).bufferBytesPerPixel, (held + pixels - 1) / pixels);
    f.compression = COMPRESSION_ADOBE_DEFLATE;
    f.rowsPerStrip = kHeight;
    const QString deflated = dir.filePath(QStringLiteral("one-strip-deflate.tiff"));
    ASSERT_TRUE(writeTIFFFixture(deflated, f));
    for (const QString &path : {whole, strips, deflated}) {
        SCOPED_TRACE(path.toStdString());
        const DecodeResult result = imageRepWithContentsOfFile(path);
        ASSERT_TRUE(result) << result.error.toStdString();
        const BitmapImageRep &rep = *result.rep->asBitmap();
        ASSERT_EQ(rep.bitsPerSample(), 16);
        int mismatches = 0;
        for (uint32_t y = 0; y < kHeight; ++y)
            if (std::memcmp(rep.bitmapData() + size_t(y) * size_t(rep.bytesPerRow()),
                            samples.data() + size_t(y) * kWidth * 3, size_t(kWidth) * 6)
                    != 0
                && mismatches++ < 5)
                ADD_FAILURE() << "row " << y;
        EXPECT_EQ(mismatches, 0);
    }
    // Damaged from its middle on (the directory is at the end), LZW and
    // Deflate, and with a byte count that stops halfway through the data:
    // libtiff names the strip (or its first row), not the row where the
    // data went wrong.
    QByteArray overwritten = readAll(whole);
    const qsizetype middle = overwritten.size() / 2;
    for (qsizetype i = middle; i < middle + 4096; ++i)
        overwritten[i] = char(0xff);
    QByteArray overwrittenDeflate = readAll(deflated);
    const qsizetype deflateMiddle = overwrittenDeflate.size() / 2;
    for (qsizetype i = deflateMiddle; i < deflateMiddle + 4096; ++i)
        overwrittenDeflate[i] = char(0xff);
    QByteArray cut = readAll(whole);
    ASSERT_EQ(cut.left(2), QByteArray("II"));
    auto read32 = [&](qsizetype at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(uint8_t(cut[at + i])) << (8 * i);
        return v;
    };
    const qsizetype ifd = qsizetype(read32(4));
    const int entries = int(read32(ifd) & 0xffff);
    bool patched = false;
    for (int i = 0; i < entries; ++i) {
        const qsizetype entry = ifd + 2 + 12 * i;
        if ((read32(entry) & 0xffff) == TIFFTAG_STRIPBYTECOUNTS) {
            const uint32_t half = read32(entry + 8) / 2;
            for (int b = 0; b < 4; ++b)
                cut[entry + 8 + b] = char((half >> (8 * b)) & 0xff);
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    const struct {
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {overwritten, "damaged or truncated TIFF data (Using code not yet in table)"},
        {cut, "damaged or truncated TIFF data (LZWDecode: Strip 0 not terminated with EOI code)"},
        {overwrittenDeflate, "damaged or truncated TIFF data (Decoding error at scanline 0)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        const QString path = writtenFile(dir.path(), QStringLiteral("damaged.tiff"), c.bytes);
        const DecodeResult result = imageRepWithContentsOfFile(path);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error.toStdString(), c.reason);
    }
}

} // namespace
