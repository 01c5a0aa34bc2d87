// Save rewrites a JPEG at the JPEGSaveQuality preference: 75 unless set (the
// bytes Save always wrote), any quality from 1 to 100, or 0 for the quality
// the file was read with.
#include "AppTestSupport.h"
#include "BitmapImageRep.h"
#include "CompactBitmap.h"
#include "ImageFile.h"
#include "ImageMetadata.h"
#include "JPEGQuality.h"
#include "JPEGWriter.h"
#include "Preferences.h"
#include "Vivenza.h"

#include <QFile>
#include <QImage>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int qualityOf(const QByteArray &jpeg)
{
    return estimateJPEGQuality(reinterpret_cast<const uint8_t *>(jpeg.constData()), size_t(jpeg.size()));
}

using JPEGSaveQuality = AppDocumentFixture;

TEST_F(JPEGSaveQuality, SaveWritesThePreferencesQuality)
{
    Vivenza &app = AppDocumentFixture::app();
    QSpinBox *field = Preferences::sharedInstance(app.host()).jpegQualityField();
    ASSERT_EQ(field->value(), 75) << "the preference starts at 75";
    EXPECT_EQ(field->minimum(), 0);
    EXPECT_EQ(field->maximum(), 100);
    // The preference is the application's: the next test finds it at 75.
    struct Restore {
        QSpinBox *field;
        ~Restore() { field->setValue(75); }
    } restore{field};

    // A photo-like picture, written at quality 92 (not the default).
    QImage picture(64, 48, QImage::Format_RGB888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) % 256));
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(picture.save(path, "JPEG", 92));
    ASSERT_EQ(qualityOf(fileBytes(path)), 92);

    ImageFile *document = open(path);
    ASSERT_TRUE(document);
    const struct {
        int setting;
        int written;
    } cases[] = {
        {0, 92}, // as read
        {40, 40}, {100, 100}, {1, 1}, {75, 75},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("JPEGSaveQuality " + std::to_string(c.setting));
        field->setValue(c.setting);
        ASSERT_TRUE(app.autosaveImage(document)) << appAlerts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(qualityOf(fileBytes(path)), c.written);
    }
    // At the default the file is the one Save wrote before there was a
    // preference: quality 75 and what the photo carries.
    const std::unique_ptr<BitmapImageRep> rep = document->bitmap()->nsBitmapRepresentation();
    const QByteArray old =
        embedImageMetadata(writeJFIFJpgQFactor(*rep, 75), document->metadata(), rep->pixelsWide(), rep->pixelsHigh());
    ASSERT_FALSE(old.isEmpty());
    EXPECT_EQ(fileBytes(path), old);
}

TEST_F(JPEGSaveQuality, AsReadFallsBackTo75WithoutJPEGData)
{
    const QString path = writeTIFF(QStringLiteral("flat.tiff"), *bitmapOfPoints(8, 8), 5);
    ImageFile *document = open(path);
    ASSERT_TRUE(document);
    EXPECT_EQ(Vivenza::jpegQualityForSave(0, document), 75);
    EXPECT_EQ(Vivenza::jpegQualityForSave(0, nullptr), 75);
    EXPECT_EQ(Vivenza::jpegQualityForSave(33, document), 33);
}

} // namespace
