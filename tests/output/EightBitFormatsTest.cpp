// The formats that have no place for 16-bit samples or alpha (JPEG, both
// EPS and JPEG-in-TIFF): a deep picture is written as its samples rounded
// to 8 bits would be, byte for byte; a picture with alpha as the picture
// flattened onto white would be, with one note saying so when any pixel
// was not opaque.

#include "BitmapWriting.h"
#include "CompactBitmap.h"
#include "EncoderCatalog.h"
#include "ExportType.h"
#include "ImageMetadata.h"
#include "OutputStream.h"
#include "OutputTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr ExportType kEightBitTypes[] = {ExportType::TIFFJPEG, ExportType::EPS, ExportType::EPSJPEG, ExportType::JPEG};

// The picture's colour as an 8-bit opaque picture: every sample rounded to
// 8 bits, and where `flattenTransparent`, the fully transparent pixels white.
std::unique_ptr<CompactBitmap> byHand(const CompactBitmap &picture, bool flattenTransparent)
{
    auto result = std::make_unique<CompactBitmap>(picture.pixelsWide(), picture.pixelsHigh());
    result->setFrame(picture.frame());
    for (int y = 0; y < picture.pixelsHigh(); ++y)
        for (int x = 0; x < picture.pixelsWide(); ++x)
            for (int c = 0; c < 3; ++c) {
                const uint16_t v = sampleOf(picture, x, y, c);
                uint8_t byte = picture.isDeep() ? uint8_t((uint32_t(v) * 255 + 32767) / 65535) : uint8_t(v);
                if (flattenTransparent && alphaOf(picture, x, y) == 0)
                    byte = 255;
                result->bytesAt(x, y)[c] = byte;
            }
    return result;
}

// Alpha of only fully transparent and fully opaque pixels, so that the
// flattened picture is known without knowing the blending's rounding.
void makeAlphaAllOrNothing(CompactBitmap &picture)
{
    for (int y = 0; y < picture.pixelsHigh(); ++y)
        for (int x = 0; x < picture.pixelsWide(); ++x) {
            const bool clear = (x * 7 + y * 3) % 5 == 0;
            if (picture.isDeep()) {
                const uint16_t v = clear ? 0 : 0xffff;
                std::memcpy(picture.alphaAt(x, y), &v, 2);
            } else {
                *picture.alphaAt(x, y) = clear ? 0 : 0xff;
            }
        }
}

TEST(EightBitFormats, ADeepPictureIsWrittenAsItsRoundedCopy)
{
    const auto deep = storedPicture(67, 45, true, false, false, 9);
    const auto rounded = byHand(*deep, false);
    for (const ExportType type : kEightBitTypes) {
        SCOPED_TRACE(encoderFor(type)->name);
        QString error, note;
        const QByteArray expected = bitmapData(*rounded, type, {}, &error, 80);
        ASSERT_FALSE(expected.isEmpty()) << error.toStdString();
        EXPECT_TRUE(bitmapData(*deep, type, {}, &error, 80, &note) == expected) << error.toStdString();
        EXPECT_TRUE(note.isEmpty()) << note.toStdString();
        // Its platform bitmap handed to the type's writer directly, too.
        EXPECT_TRUE(dataForBitmap(*deep->nsBitmapRepresentation(), type, &error, 80) == expected);
    }
}

TEST(EightBitFormats, AlphaIsFlattenedOntoWhiteWithOneNote)
{
    const struct {
        ExportType type;
        const char *note;
    } cases[] = {
        {ExportType::TIFFJPEG, "transparency flattened onto white: JPEG-compressed TIFF has no alpha"},
        {ExportType::EPS, "transparency flattened onto white: EPS has no alpha"},
        {ExportType::EPSJPEG, "transparency flattened onto white: EPS has no alpha"},
        {ExportType::JPEG, "transparency flattened onto white: JPEG has no alpha"},
    };
    for (const bool deep : {false, true}) {
        auto picture = storedPicture(53, 38, deep, true, false, 3);
        makeAlphaAllOrNothing(*picture);
        const auto flat = byHand(*picture, true);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(encoderFor(c.type)->name) + (deep ? ", 16 bits" : ", 8 bits"));
            QString error, note;
            const QByteArray expected = bitmapData(*flat, c.type, {}, &error);
            ASSERT_FALSE(expected.isEmpty()) << error.toStdString();
            EXPECT_TRUE(bitmapData(*picture, c.type, {}, &error, 0, &note) == expected) << error.toStdString();
            EXPECT_EQ(note.toStdString(), c.note);
            EXPECT_EQ(flatteningNote(*picture, c.type).toStdString(), c.note);
            EXPECT_TRUE(dataForBitmap(*picture->nsBitmapRepresentation(), c.type, &error) == expected);
        }
    }
    // The formats that keep alpha say nothing.
    const auto picture = storedPicture(8, 8, true, true);
    for (const ExportType type : {ExportType::TIFF, ExportType::TIFFLZW, ExportType::PNG})
        EXPECT_TRUE(flatteningNote(*picture, type).isEmpty());
}

// A TIFF written with the compression the picture was read with: JPEG data
// as the JPEG-in-TIFF type writes it (rounded, flattened, the note), the
// lossless codes with the picture's depth and alpha and no note.
TEST(EightBitFormats, TheKeptTIFFCompressionDecidesTheDepth)
{
    auto picture = storedPicture(41, 33, true, true, false, 6);
    makeAlphaAllOrNothing(*picture);
    QString error, note;
    MemoryOutputStream kept, byType;
    ASSERT_TRUE(writeBitmapAsTIFF(*picture, TIFFCompression::JPEG, 10.0f, {}, kept, &error, &note))
        << error.toStdString();
    EXPECT_EQ(note.toStdString(), "transparency flattened onto white: JPEG-compressed TIFF has no alpha");
    ASSERT_TRUE(writeBitmapAsTIFF(*byHand(*picture, true), TIFFCompression::JPEG, 10.0f, {}, byType, &error));
    EXPECT_TRUE(kept.bytes() == byType.bytes());
    for (const int compression : {TIFFCompression::None, TIFFCompression::LZW}) {
        MemoryOutputStream lossless;
        ASSERT_TRUE(writeBitmapAsTIFF(*picture, compression, 0.0f, {}, lossless, &error, &note));
        EXPECT_TRUE(note.isEmpty());
        EXPECT_TRUE(lossless.bytes()
                    == bitmapData(*picture,
                                  compression == TIFFCompression::None ? ExportType::TIFF : ExportType::TIFFLZW, {},
                                  &error));
    }
}

// An alpha plane that is opaque everywhere changes nothing and says nothing.
TEST(EightBitFormats, AnOpaqueAlphaPlaneIsNoNote)
{
    const auto opaque = storedPicture(40, 30, false, false, false, 2);
    auto withPlane = std::make_unique<CompactBitmap>(*opaque);
    withPlane->addAlpha();
    ASSERT_TRUE(withPlane->hasAlpha());
    for (const ExportType type : kEightBitTypes) {
        SCOPED_TRACE(encoderFor(type)->name);
        QString error, note = QStringLiteral("not cleared");
        const QByteArray expected = bitmapData(*opaque, type, {}, &error);
        EXPECT_TRUE(bitmapData(*withPlane, type, {}, &error, 0, &note) == expected);
        EXPECT_TRUE(note.isEmpty()) << note.toStdString();
    }
}

} // namespace
