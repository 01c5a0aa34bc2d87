// The decoder catalogue: what each reader's probe reads from a header
// (which the batch's memory estimate uses), and the one admission check.

#include "BitmapImageRep.h"
#include "DecoderCatalog.h"
#include "ImageRep.h"
#include "TestSupport.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <tiffio.h>

#include <gtest/gtest.h>

namespace {

QString saved(const QTemporaryDir &dir, const QString &name, const QImage &image, const char *format)
{
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, format)) << name.toStdString();
    return path;
}

TEST(DecoderCatalog, ProbesReadTheSizeEachFormatStatesAndWhatItsDecoderAllocates)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage rgb(37, 23, QImage::Format_RGB888);
    // bytesPerPixel: what the decoder's own buffers take a pixel beside the
    // compact bitmap. TIFF keeps the file's samples (8 or 16 bits each),
    // except uncompressed 16-bit rows, which go from the file straight into
    // the compact bitmap;
    // 8-bit colour JPEG, PNG and PPM are decoded straight into the compact
    // bitmap; Qt's readers hold the image in the layout the header announces
    // and the bitmap made from it, at most 8 bytes a pixel: 32-bit RGB for a
    // 24-bit BMP, 4 + 4; the GIF reader announces no layout and counts as
    // 32-bit colour, as it decodes. compactBytes: the compact bitmap's own
    // bytes a pixel, 3 for opaque 8-bit colour, 6 at 16 bits, and 1 or 2
    // more with alpha.
    struct Case {
        QString path;
        qint64 width, height, bytesPerPixel;
        qint64 compactBytes = 3;
        bool deep = false;
        bool alpha = false;
    };
    TIFFFixture grey;
    grey.width = 300;
    grey.height = 7;
    grey.bitsPerSample = 16;
    grey.planes = {std::vector<uint8_t>(300 * 7 * 2, 0)};
    TIFFFixture big = grey;
    big.bigEndian = true;
    big.width = 70000; // past 16 bits: a LONG
    big.height = 2;
    big.bitsPerSample = 8;
    big.planes = {std::vector<uint8_t>(70000 * 2, 0)};
    const QString greyPath = dir.filePath(QStringLiteral("grey.tiff"));
    const QString bigPath = dir.filePath(QStringLiteral("big.tiff"));
    ASSERT_TRUE(writeTIFFFixture(greyPath, grey));
    ASSERT_TRUE(writeTIFFFixture(bigPath, big));
    const std::vector<Case> cases = {
        {greyPath, 300, 7, 0, 6, true},
        {bigPath, 70000, 2, 1},
        {corpusFile(QStringLiteral("libtiff/rgb-3c-8b.tiff")), 157, 151, 3},
        {corpusFile(QStringLiteral("libtiff/rgb-3c-16b.tiff")), 157, 151, 0, 6, true},
        {corpusFile(QStringLiteral("libtiff/minisblack-2c-8b-alpha.tiff")), 64, 64, 2, 4, false, true},
        {saved(dir, QStringLiteral("a.jpg"), rgb, "JPEG"), 37, 23, 0},
        {saved(dir, QStringLiteral("grey.jpg"), rgb.convertToFormat(QImage::Format_Grayscale8), "JPEG"), 37, 23, 1},
        {saved(dir, QStringLiteral("a.png"), rgb, "PNG"), 37, 23, 0},
        {saved(dir, QStringLiteral("alpha.png"), QImage(37, 23, QImage::Format_ARGB32), "PNG"), 37, 23, 0, 4, false,
         true},
        {saved(dir, QStringLiteral("deep.png"), QImage(37, 23, QImage::Format_RGBX64), "PNG"), 37, 23, 0, 6, true},
        {saved(dir, QStringLiteral("deep-alpha.png"), QImage(37, 23, QImage::Format_RGBA64), "PNG"), 37, 23, 0, 8, true,
         true},
        {saved(dir, QStringLiteral("a.bmp"), rgb, "BMP"), 37, 23, 8},
        {corpusFile(QStringLiteral("libtiff/rgb-3c-8b.ppm")), 157, 151, 0},
        {corpusFile(QStringLiteral("libtiff/minisblack-1c-8b.pgm")), 157, 151, 1},
        {writtenFile(dir.path(), QStringLiteral("deep.pgm"), QByteArray("P5 5 4 1000\n") + QByteArray(40, '\1')), 5, 4,
         0, 6, true},
        {corpusFile(QStringLiteral("libtiff/palette-1c-8b.gif")), 157, 151, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const ImageProbe probe = probeFile(c.path);
        ASSERT_FALSE(probe.error) << probe.error.reason.toStdString();
        EXPECT_EQ(probe.width, c.width);
        EXPECT_EQ(probe.height, c.height);
        EXPECT_EQ(probe.bufferBytesPerPixel, c.bytesPerPixel);
        EXPECT_EQ(probe.deep, c.deep);
        EXPECT_EQ(probe.alpha, c.alpha);
        EXPECT_EQ(decodingBytes(probe), c.width * c.height * (c.compactBytes + c.bytesPerPixel));
        // What the probe says is what the decoding makes.
        const DecodeResult decoded = imageRepWithContentsOfFile(c.path);
        ASSERT_TRUE(decoded) << decoded.error.toStdString();
        const BitmapImageRep &bitmap = *decoded.rep->asBitmap();
        EXPECT_EQ(bitmap.isCompactLayout() && bitmap.bitsPerSample() == 16, c.deep);
        EXPECT_EQ(bitmap.compactAlpha() != nullptr, c.alpha);
    }
}

// The budget counts the deeper compact bitmap: a 16-bit picture is refused
// where the 8-bit one of the same size still fits.
TEST(DecoderCatalog, TheMemoryBudgetCountsSixteenBitSamples)
{
    const qint64 memory = maximumImageMemoryMB();
    setMaximumImageMemoryMB(1);
    // 600 x 400 pixels: 0.69 MB at 3 bytes a pixel, 1.37 MB at 6.
    const QByteArray eight = QByteArray("P6 600 400 255\n") + QByteArray(600 * 400 * 3, '\x40');
    const QByteArray sixteen = QByteArray("P6 600 400 65535\n") + QByteArray(600 * 400 * 6, '\x40');
    const DecodeResult fits = imageRepWithData(ImageBytes::fromByteArray(eight));
    const DecodeResult refused = imageRepWithData(ImageBytes::fromByteArray(sixteen));
    setMaximumImageMemoryMB(memory);
    EXPECT_TRUE(fits) << fits.error.toStdString();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.errorKind, DecodeErrorKind::TooLarge);
    EXPECT_TRUE(refused.error.contains(QLatin1String("600 x 400"))) << refused.error.toStdString();
}

TEST(DecoderCatalog, ProbesSayNoSizeForHeadersThatDoNotTell)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile jpeg(saved(dir, QStringLiteral("whole.jpg"), QImage(40, 30, QImage::Format_RGB888), "JPEG"));
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    const QByteArray jpegBytes = jpeg.readAll();
    // Cut before the frame header (after the JFIF segment), a TIFF whose
    // directory lies past the end, a PNG without its IHDR, PostScript, text,
    // nothing, and no file at all.
    const QStringList paths = {
        writtenFile(dir.path(), QStringLiteral("cut.jpg"), jpegBytes.left(20)),
        writtenFile(dir.path(), QStringLiteral("cut.tiff"), QByteArray("II*\0\xff\xff\0\0", 8)),
        writtenFile(dir.path(), QStringLiteral("cut.png"), QByteArray("\x89PNG\r\n\x1A\n", 8)),
        writtenFile(dir.path(), QStringLiteral("page.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"),
        writtenFile(dir.path(), QStringLiteral("notes.txt"), "no picture here\n"),
        writtenFile(dir.path(), QStringLiteral("empty"), {}),
        dir.filePath(QStringLiteral("missing.tiff")),
    };
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        const ImageProbe probe = probeFile(path);
        EXPECT_FALSE(probe.sized());
        EXPECT_EQ(decodingBytes(probe), 0);
        // Only PostScript has a header that is whole and states no pixels.
        EXPECT_EQ(bool(probe.error), !path.endsWith(QLatin1String(".eps")));
    }
}

// The pixel limit and the memory budget in their one order, with each
// reader's own faults where the readers have always ranked them: a JPEG cut
// short is named so unless the budget refuses it first; a TIFF directory
// without its colour interpretation is named so unless the pixel limit
// refuses it first.
TEST(DecoderCatalog, TheAdmissionRanksTheLimitsAndEachReadersFaults)
{
    const qint64 pixels = maximumImagePixels();
    const qint64 memory = maximumImageMemoryMB();
    setMaximumImagePixels(1000000);
    setMaximumImageMemoryMB(1);
    const DecodeError truncated = DecodeError::truncated("jpeg");
    const DecodeError noColours = DecodeError::damaged(QStringLiteral("damaged TIFF file: no colour interpretation"));
    struct Case {
        const char *what;
        qint64 width, height, bytesPerPixel;
        DecodeError headerFault, fileFault;
        DecodeErrorKind kind;
        QString reason;
    };
    const QString tooLarge = QStringLiteral("image too large: 2000 x 1000 pixels (limit 1000000)");
    const QString overBudget = QStringLiteral(
        "needs 3.8 MB of memory for a 1000 x 1000 image, more than the 1.0 MB allowed (MaxImageMemoryMB)");
    const Case cases[] = {
        {"fits", 500, 500, 1, {}, {}, DecodeErrorKind::None, {}},
        {"no size stated", 0, 0, 8, {}, {}, DecodeErrorKind::None, {}},
        {"past the pixel limit", 2000, 1000, 0, {}, {}, DecodeErrorKind::TooLarge, tooLarge},
        {"past the budget", 1000, 1000, 1, {}, {}, DecodeErrorKind::TooLarge, overBudget},
        {"cut, past the pixel limit", 2000, 1000, 0, {}, truncated, DecodeErrorKind::Truncated, truncated.reason},
        {"cut, past the budget", 1000, 1000, 1, {}, truncated, DecodeErrorKind::TooLarge, overBudget},
        {"cut, within both", 500, 500, 0, {}, truncated, DecodeErrorKind::Truncated, truncated.reason},
        {"header fault, past the pixel limit", 2000, 1000, 0, noColours, {}, DecodeErrorKind::TooLarge, tooLarge},
        {"header fault, past the budget", 1000, 1000, 1, noColours, {}, DecodeErrorKind::Damaged, noColours.reason},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ImageProbe probe;
        probe.width = c.width;
        probe.height = c.height;
        probe.bufferBytesPerPixel = c.bytesPerPixel;
        probe.headerFault = c.headerFault;
        probe.fileFault = c.fileFault;
        const DecodeError refusal = admitImage(probe);
        EXPECT_EQ(refusal.kind, c.kind);
        EXPECT_EQ(refusal.reason, c.reason);
    }
    setMaximumImagePixels(pixels);
    setMaximumImageMemoryMB(memory);
}

// Every reader the catalogue lists is asked in turn: each format's bytes
// reach their reader (what libjpeg leaves to Qt, CMYK, is DirectDecoding's).
TEST(DecoderCatalog, EachFormatReachesItsReader)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage rgb(9, 5, QImage::Format_RGB888);
    struct Case {
        QString path;
        const char *reader;
    };
    const Case cases[] = {
        {corpusFile(QStringLiteral("libtiff/rgb-3c-8b.tiff")), "TIFF"},
        {saved(dir, QStringLiteral("a.jpg"), rgb, "JPEG"), "JPEG"},
        {saved(dir, QStringLiteral("a.png"), rgb, "PNG"), "PNG"},
        {corpusFile(QStringLiteral("libtiff/rgb-3c-8b.ppm")), "PNM"},
        {writtenFile(dir.path(), QStringLiteral("page.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"),
         "PostScript"},
        {corpusFile(QStringLiteral("libtiff/palette-1c-8b.gif")), "Qt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        DecodeError error;
        ImageSource source = ImageSource::openFile(c.path, &error);
        ASSERT_TRUE(source.isOpen());
        const ReaderProbe found = probeSource(source, ProbeDepth::Decoding);
        ASSERT_TRUE(found.reader);
        EXPECT_STREQ(found.reader->name, c.reader);
        EXPECT_FALSE(found.probe.error) << found.probe.error.reason.toStdString();
    }
    // The file name extensions are the readers'.
    const QStringList types = imageFileTypes();
    for (const ImageReader *reader : imageReaders())
        for (const QString &type : reader->extensions())
            EXPECT_TRUE(types.contains(type)) << type.toStdString();
}

// A failure says what kind it is beside its reason: a caller can tell a
// file that is no picture from one that is damaged, cut short, too large or
// of a variant the readers do not take.
TEST(DecoderCatalog, AFailureCarriesItsKind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile png(saved(dir, QStringLiteral("whole.png"), QImage(40, 30, QImage::Format_RGB888), "PNG"));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    TIFFFixture separated; // three inks: no CMYK
    separated.samplesPerPixel = 3;
    separated.photometric = 5;
    separated.planes = {std::vector<uint8_t>(3, 0)};
    const QString separatedPath = dir.filePath(QStringLiteral("inks.tiff"));
    ASSERT_TRUE(writeTIFFFixture(separatedPath, separated));
    QFile tiff(separatedPath);
    ASSERT_TRUE(tiff.open(QIODevice::ReadOnly));
    const struct {
        const char *what;
        QByteArray bytes;
        DecodeErrorKind kind;
    } cases[] = {
        {"text", "no picture here\n", DecodeErrorKind::NotThisFormat},
        {"a PNG cut short", png.readAll().left(60), DecodeErrorKind::Truncated},
        {"a PPM of zero width", "P6 0 7 255\n", DecodeErrorKind::Damaged},
        {"a PPM past the pixel limit", "P6 90000 90000 255\n", DecodeErrorKind::TooLarge},
        {"a TIFF of three inks", tiff.readAll(), DecodeErrorKind::Unsupported},
        {"nothing", {}, DecodeErrorKind::IO},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const DecodeResult result = imageRepWithData(ImageBytes::fromByteArray(c.bytes));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.errorKind, c.kind) << result.error.toStdString();
    }
}

// The probe through a file (the batch's estimate) reads what the probe from
// memory reads, the orientation included: a TIFF turned a quarter is as
// large as its picture only upright.
TEST(DecoderCatalog, AProbeThroughTheFileReadsWhatOneFromMemoryReads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TIFFFixture fixture;
    fixture.width = 12;
    fixture.height = 8;
    fixture.planes = {std::vector<uint8_t>(12 * 8, 7)};
    const QString path = dir.filePath(QStringLiteral("turned.tiff"));
    ASSERT_TRUE(writeTIFFFixture(path, fixture));
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r+");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, 6);
    TIFFRewriteDirectory(tif);
    TIFFClose(tif);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ImageSource memory(ImageBytes::fromByteArray(file.readAll()));
    const ImageProbe fromMemory = probeSource(memory, ProbeDepth::Header).probe;
    const ImageProbe fromFile = probeFile(path);
    for (const ImageProbe &probe : {fromMemory, fromFile}) {
        EXPECT_EQ(probe.width, 12);
        EXPECT_EQ(probe.height, 8);
        EXPECT_EQ(probe.orientation, 6);
    }
    const DecodeResult decoded = imageRepWithContentsOfFile(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.rep->asBitmap()->pixelsWide(), 8);
}

} // namespace
