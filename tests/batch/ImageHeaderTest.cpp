// The pixel size read from a header, which the batch's memory estimate uses.

#include "ImageHeader.h"
#include "TestSupport.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The format is passed by name, so the suffix in the file name does not choose the encoder. A
// failed save is recorded but does not stop the test: the path comes back either way, and reading
// it then fails too.
QString saved(const QTemporaryDir &dir, const QString &name, const QImage &image, const char *format)
{
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, format)) << name.toStdString();
    return path;
}

// The bytes go in as they are. The QFile closes as it leaves scope, so the data is on disk before
// the caller uses the path.
QString written(const QTemporaryDir &dir, const QString &name, const QByteArray &data)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    return path;
}

TEST(ImageHeader, ReadsTheSizeEachFormatStates)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage rgb(37, 23, QImage::Format_RGB888);
    struct Case {
        QString path;
        qint64 width, height, bytesPerPixel;
    };
    TIFFFixture grey;
    grey.width = 300;
    grey.height = 7;
    grey.bitsPerSample = 16;
    // One plane of 300 x 7 samples at 2 bytes each, 4,200 bytes. Its length has to follow width,
    // height and depth, which is why the copy below sets its own.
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
    // The last number is the bytes per pixel to expect. The TIFFs follow their samples: one of 16
    // bits gives 2, three of 8 bits give 3, three of 16 bits give 6. The JPEG, BMP, PPM and GIF
    // are expected at 4 and the PNG at 8, though the image saved had 3 bytes per pixel.
    const std::vector<Case> cases = {
        {greyPath, 300, 7, 2},
        {bigPath, 70000, 2, 1},
        {corpusFile(QStringLiteral("libtiff/rgb-3c-8b.tiff")), 157, 151, 3},
        {corpusFile(QStringLiteral("libtiff/rgb-3c-16b.tiff")), 157, 151, 6},
        {saved(dir, QStringLiteral("a.jpg"), rgb, "JPEG"), 37, 23, 4},
        {saved(dir, QStringLiteral("a.png"), rgb, "PNG"), 37, 23, 8},
        {saved(dir, QStringLiteral("a.bmp"), rgb, "BMP"), 37, 23, 4},
        {corpusFile(QStringLiteral("libtiff/rgb-3c-8b.ppm")), 157, 151, 4},
        {corpusFile(QStringLiteral("libtiff/palette-1c-8b.gif")), 157, 151, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        HeaderSize size;
        ASSERT_TRUE(readHeaderSize(c.path, &size));
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        EXPECT_EQ(size.bytesPerPixel, c.bytesPerPixel);
    }
}

TEST(ImageHeader, SaysNothingForHeadersThatDoNotTell)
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
        written(dir, QStringLiteral("cut.jpg"), jpegBytes.left(20)),
        written(dir, QStringLiteral("cut.tiff"), QByteArray("II*\0\xff\xff\0\0", 8)),
        written(dir, QStringLiteral("cut.png"), QByteArray("\x89PNG\r\n\x1A\n", 8)),
        written(dir, QStringLiteral("page.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"),
        written(dir, QStringLiteral("notes.txt"), "no picture here\n"),
        written(dir, QStringLiteral("empty"), {}),
        dir.filePath(QStringLiteral("missing.tiff")),
    };
    for (const QString &path : paths) {
        // Filled with -1 so that the check after the call can tell a width left alone from one
        // that a failed read has set.
        HeaderSize size{-1, -1, -1};
        EXPECT_FALSE(readHeaderSize(path, &size)) << path.toStdString();
        EXPECT_EQ(size.width, -1) << path.toStdString();
    }
}

} // namespace
