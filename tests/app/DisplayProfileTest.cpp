// The window draws a picture converted from its embedded ICC profile to the
// DisplayProfile preference (empty: sRGB), as Little CMS converts it; a
// picture without a profile is drawn with the file's own numbers.
#include "AppTestSupport.h"
#include "CompactBitmap.h"
#include "FloatSwitchPanel.h"
#include "ImageFile.h"
#include "Module.h"
#include "Preferences.h"
#include "Q3SView.h"
#include "ToolInspector.h"
#include "Vivenza.h"

#include <QCheckBox>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QLineEdit>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <cstring>

namespace {

using DisplayProfile = AppDocumentFixture;

// A picture with saturated and mid colours in every corner.
QImage colourfulPicture()
{
    QImage picture(40, 30, QImage::Format_RGB888);
    // 72 pixels per inch (JFIF states whole dots per inch): a pixel a point.
    picture.setDotsPerMeterX(2835);
    picture.setDotsPerMeterY(2835);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 6, 255 - y * 8, (x * 13 + y * 7) % 256));
    return picture;
}

// The document's picture, the file's numbers as read.
QImage pictureOf(const ImageFile &document)
{
    const CompactBitmap &bitmap = *document.bitmap();
    QImage image(bitmap.pixelsWide(), bitmap.pixelsHigh(), QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), bitmap.bitmapData() + size_t(y) * size_t(bitmap.bytesPerRow()),
                    size_t(3 * image.width()));
    return image;
}

// The picture as lcms2 converts it from `icc` to sRGB.
QImage convertedToSRGB(const QImage &picture, const QByteArray &icc)
{
    QImage converted = picture.copy();
    cmsHPROFILE from = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE to = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(from, TYPE_RGB_8, to, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    for (int y = 0; y < converted.height(); ++y)
        cmsDoTransform(transform, picture.constScanLine(y), converted.scanLine(y), cmsUInt32Number(picture.width()));
    cmsDeleteTransform(transform);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    return converted;
}

// The largest difference of one channel between the drawn picture's
// corner and `expected`.
int largestDifference(const QImage &shown, const QImage &expected)
{
    int most = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb a = shown.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            most = std::max(
                {most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    return most;
}

TEST_F(DisplayProfile, TheWindowDrawsThePictureInTheDisplaysColours)
{
    Vivenza &app = AppDocumentFixture::app();
    Preferences &preferences = Preferences::sharedInstance(app.host());
    // The plain picture, without the line and labels.
    struct Restore {
        Preferences &preferences;
        bool labels = preferences.labelsSwitch()->isChecked();
        bool divider = preferences.dividerSwitch()->isChecked();
        ~Restore()
        {
            preferences.labelsSwitch()->setChecked(labels);
            preferences.dividerSwitch()->setChecked(divider);
            preferences.displayProfileField()->clear();
            Vivenza::instance()->toolInspector().showPanel();
        }
    } restore{preferences};
    preferences.labelsSwitch()->setChecked(false);
    preferences.dividerSwitch()->setChecked(false);
    preferences.displayProfileField()->clear();
    app.toolInspector().panel()->close();

    const QImage picture = colourfulPicture();
    const QByteArray adobe = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    ASSERT_FALSE(adobe.isEmpty());
    QImage tagged = picture;
    tagged.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    const QString withProfile = dir.filePath(QStringLiteral("adobe.jpg"));
    const QString without = dir.filePath(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(tagged.save(withProfile, "JPEG", 100));
    ASSERT_TRUE(picture.save(without, "JPEG", 100));

    ImageFile *document = open(withProfile);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->metadata().icc, adobe);
    const QImage read = pictureOf(*document);
    const QImage expected = convertedToSRGB(read, adobe);
    ASSERT_GT(largestDifference(expected, read), 10) << "the fixture's colours must move";
    auto *view = qobject_cast<Q3SView *>(document->view());
    ASSERT_TRUE(view);
    const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB888);
    ASSERT_GE(shown.width(), picture.width());
    ASSERT_GE(shown.height(), picture.height());
    EXPECT_LE(largestDifference(shown, expected), 1);
    // The document keeps the file's numbers.
    EXPECT_EQ(pictureOf(*document), read);

    // Through the tool, both sides of its preview are converted; the tool's
    // own picture keeps the file's numbers.
    app.toolInspector().showPanel();
    Module *tool = app.activeModule();
    ASSERT_TRUE(tool);
    ASSERT_EQ(tool->currentBitmap(), document->bitmap());
    const QImage throughTool = view->grab().toImage().convertToFormat(QImage::Format_RGB888);
    ASSERT_TRUE(tool->destination());
    const CompactBitmap &preview = *tool->destination();
    ASSERT_GE(preview.pixelsWide(), picture.width());
    ASSERT_GE(preview.pixelsHigh(), picture.height());
    QImage previewImage(picture.width(), picture.height(), QImage::Format_RGB888);
    for (int y = 0; y < previewImage.height(); ++y)
        std::memcpy(previewImage.scanLine(y), preview.bitmapData() + size_t(y) * size_t(preview.bytesPerRow()),
                    size_t(3 * previewImage.width()));
    EXPECT_LE(largestDifference(throughTool, convertedToSRGB(previewImage, adobe)), 1);
    EXPECT_GT(largestDifference(throughTool, previewImage), 10);
    app.toolInspector().panel()->close();

    // The display profile is Adobe RGB too: nothing moves.
    const QString displayPath = dir.filePath(QStringLiteral("display.icc"));
    {
        QFile file(displayPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(adobe);
    }
    preferences.displayProfileField()->setText(displayPath);
    EXPECT_EQ(largestDifference(view->grab().toImage().convertToFormat(QImage::Format_RGB888), read), 0);
    preferences.displayProfileField()->clear();

    ImageFile *plain = open(without);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->metadata().icc.isEmpty());
    const QImage plainShown =
        qobject_cast<Q3SView *>(plain->view())->grab().toImage().convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(largestDifference(plainShown, pictureOf(*plain)), 0);
}

} // namespace
