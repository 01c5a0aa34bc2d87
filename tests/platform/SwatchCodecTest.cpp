// The swatch reader through the catalogue: read from memory and from a
// file, refused when cut short or too large, listed among the file types.

#include "BitmapImageRep.h"
#include "DecoderCatalog.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Lays out a four-byte tag, then width and height as 16-bit little-endian values, eight bytes in
// all, then the pixel bytes 0, 11, 22 and so on. The count of pixels is separate from the size so
// that a file can claim more than it holds.
QByteArray swatch(int width, int height, qsizetype pixels)
{
    QByteArray bytes("SWCH");
    bytes += char(width & 0xff);
    bytes += char(width >> 8);
    bytes += char(height & 0xff);
    bytes += char(height >> 8);
    for (qsizetype i = 0; i < pixels; ++i)
        bytes += char(i * 11);
    return bytes;
}

TEST(Swatch, ReadsThroughTheCatalogue)
{
    const QByteArray bytes = swatch(3, 2, 6);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grey.swatch"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    for (const DecodeResult &result :
         {imageRepWithData(ImageBytes::fromByteArray(bytes)), imageRepWithContentsOfFile(path)}) {
        ASSERT_TRUE(result) << result.error.toStdString();
        const BitmapImageRep *bitmap = result.rep->asBitmap();
        ASSERT_EQ(bitmap->pixelsWide(), 3);
        ASSERT_EQ(bitmap->pixelsHigh(), 2);
        // Row 1, column 2 is pixel 1 * 3 + 2 = 5, whose byte is 5 * 11 = 55.
        EXPECT_EQ(bitmap->bitmapData()[bitmap->bytesPerRow() + 2], uint8_t(55));
    }
    EXPECT_TRUE(imageFileTypes().contains(QStringLiteral("swatch")));
}

TEST(Swatch, RefusesCutAndOversizedFiles)
{
    // The limit outlasts this test, so it is saved here and put back at the end; the loop uses
    // EXPECT, which does not return early and skip that.
    const qint64 pixels = maximumImagePixels();
    setMaximumImagePixels(100);
    // The second case stops after the width. The third has no pixels either, so 400 against 100
    // must be noticed before the missing data.
    const struct {
        QByteArray bytes;
        QString reason;
    } cases[] = {
        {swatch(3, 2, 5), QStringLiteral("truncated SWATCH data: the file ends before the picture does")},
        {swatch(3, 2, 0).left(6), QStringLiteral("truncated SWATCH data: the file ends before the picture does")},
        {swatch(20, 20, 0), QStringLiteral("image too large: 20 x 20 pixels (limit 100)")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(imageRepWithData(ImageBytes::fromByteArray(c.bytes)).error, c.reason);
    setMaximumImagePixels(pixels);
}

} // namespace
