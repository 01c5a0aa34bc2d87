// Decoded colour pixels in the compact layout become the compact bitmap
// without a copy; pixels something else still holds are copied.

#include "BitmapImageRep.h"
#include "CompactBitmap.h"
#include "ImageImport.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Returns a 45 x 19 picture as a file in memory. The channel formulas stay within a byte: red ends
// at 44 * 5 = 220 and green at 255 - 18 * 9 = 93. A failed save is reported with EXPECT, since
// ASSERT can't be used in a function that returns a value.
QByteArray encoded(const char *format)
{
    QImage image(45, 19, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 5, 255 - y * 9, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

} // namespace

TEST(ImageImport, ColourPixelsBecomeTheCompactBitmapWithoutACopy)
{
    for (const char *format : {"JPEG", "PNG", "PPM"}) {
        SCOPED_TRACE(format);
        DecodeResult decoded = imageRepWithData(ImageBytes::fromByteArray(encoded(format)));
        ASSERT_TRUE(decoded) << decoded.error.toStdString();
        const BitmapImageRep *rep = decoded.rep->asBitmap();
        ASSERT_TRUE(rep);
        // The decoder has to lay out its rows as the compact bitmap does, or the pixels could not
        // be handed over as they are.
        EXPECT_EQ(rep->bytesPerRow(), CompactBitmap::bytesPerRowForWidth(rep->pixelsWide()));
        // Kept before decoded.rep is moved away; from then on rep is not used, and only this
        // address is compared.
        const uint8_t *pixels = rep->bitmapData();
        // What the copy made until now gives, for comparison.
        const auto copied = CompactBitmap::initWithBitmap(rep);
        ASSERT_TRUE(copied);
        QString error;
        const auto taken = compactBitmapForRepresentation(std::move(decoded.rep), &error);
        ASSERT_TRUE(taken) << error.toStdString();
        // Equal addresses prove that the storage itself was handed over; equal contents alone
        // would also fit a copy.
        EXPECT_EQ(taken->bitmapData(), pixels);
        EXPECT_EQ(taken->frame(), copied->frame());
        EXPECT_EQ(taken->compression(), copied->compression());
        EXPECT_EQ(taken->factor(), copied->factor());
        EXPECT_EQ(std::memcmp(taken->bitmapData(), copied->bitmapData(),
                              size_t(copied->bytesPerRow()) * size_t(copied->pixelsHigh())),
                  0);
    }
}

TEST(ImageImport, PixelsSharedElsewhereAreCopiedNotTaken)
{
    DecodeResult decoded = imageRepWithData(ImageBytes::fromByteArray(encoded("PPM")));
    ASSERT_TRUE(decoded) << decoded.error.toStdString();
    BitmapImageRep &rep = *decoded.rep->asBitmap();
    // A second rep over the same pixels keeps them alive: they may not move.
    uint8_t *plane = rep.bitmapData();
    // Passing rep.owner() makes the alias a holder of the same pixels, not just a pointer to them.
    const BitmapImageRep alias(&plane, rep.pixelsWide(), rep.pixelsHigh(), 8, 3, false, false,
                               ColorSpace::CalibratedRGB, rep.bytesPerRow(), 24, rep.owner());
    const auto bitmap = CompactBitmap::initTakingBitmap(rep);
    ASSERT_TRUE(bitmap);
    EXPECT_NE(bitmap->bitmapData(), alias.bitmapData());
    // The refused take has to leave rep as it was, still pointing at the shared pixels.
    EXPECT_EQ(rep.bitmapData(), alias.bitmapData());
    EXPECT_EQ(std::memcmp(bitmap->bitmapData(), alias.bitmapData(), size_t(rep.bytesPerRow()) * rep.pixelsHigh()), 0);
}
