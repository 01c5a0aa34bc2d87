// The window draws a picture converted from its embedded ICC profile to the
// DisplayProfile preference (empty: sRGB), as Little CMS converts it; a
// picture without a profile is drawn with the file's own numbers.
#include "AppTestSupport.h"
#include "BitmapScroll.h"
#include "BitmapView.h"
#include "BitmapWindow.h"
#include "CompactBitmap.h"
#include "Divider.h"
#include "FloatSwitchPanel.h"
#include "ImageFile.h"
#include "Module.h"
#include "Preferences.h"
#include "Q3SView.h"
#include "ToolDescription.h"
#include "ToolInspector.h"
#include "Vivenza.h"

#include <QCheckBox>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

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

// The picture as lcms2 converts it from the profile `icc` to `display`
// (empty: sRGB).
QImage converted(const QImage &picture, const QByteArray &icc, const QByteArray &display)
{
    QImage converted = picture.copy();
    cmsHPROFILE from = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE to = display.isEmpty() ? cmsCreate_sRGBProfile()
                                       : cmsOpenProfileFromMem(display.constData(), cmsUInt32Number(display.size()));
    cmsHTRANSFORM transform = cmsCreateTransform(from, TYPE_RGB_8, to, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    for (int y = 0; y < converted.height(); ++y)
        cmsDoTransform(transform, picture.constScanLine(y), converted.scanLine(y), cmsUInt32Number(picture.width()));
    cmsDeleteTransform(transform);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    return converted;
}

QImage convertedToSRGB(const QImage &picture, const QByteArray &icc) { return converted(picture, icc, {}); }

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

// The view's visible area as drawn.
QImage drawnArea(BitmapView &view)
{
    const QRectF visible = view.visibleRect();
    // visibleRect counts rows from the bottom; the widget from the top.
    const QRect area(int(visible.x()), view.height() - int(visible.y() + visible.height()), int(visible.width()),
                     int(visible.height()));
    return view.grab(area).toImage().convertToFormat(QImage::Format_RGB888);
}

// An Adobe RGB picture larger than its window, so that there is something to
// scroll to; divider, labels and the tool panel as a test sets them, the
// display profile sRGB.
class KeptConversions : public DisplayProfile {
protected:
    void SetUp() override
    {
        DisplayProfile::SetUp();
        Vivenza &app = AppDocumentFixture::app();
        preferences = &Preferences::sharedInstance(app.host());
        labels = preferences->labelsSwitch()->isChecked();
        dividerShown = preferences->dividerSwitch()->isChecked();
        preferences->displayProfileField()->clear();
        QImage picture(600, 400, QImage::Format_RGB888);
        picture.setDotsPerMeterX(2835);
        picture.setDotsPerMeterY(2835);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb((x * 3 + y) % 256, 255 - (y * 5) % 256, (x * 13 + y * 7) % 256));
        picture.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
        const QString path = dir.filePath(QStringLiteral("wide.png"));
        ASSERT_TRUE(picture.save(path, "PNG"));
        sameAsPicture = writeProfile(QStringLiteral("adobe.icc"), adobe);
        otherDisplay = writeProfile(QStringLiteral("p3.icc"), p3);
        app.toolInspector().panel()->close();
        document = open(path);
        ASSERT_TRUE(document);
        ASSERT_EQ(document->metadata().icc, adobe);
        view = qobject_cast<Q3SView *>(document->view());
        ASSERT_TRUE(view);
        document->zoomToFactor(1.0, true);
        document->window()->resize(320, 260);
        QCoreApplication::processEvents();
        ASSERT_LT(view->visibleRect().width(), 600);
        ASSERT_LT(view->visibleRect().height(), 400);
    }
    void TearDown() override
    {
        preferences->labelsSwitch()->setChecked(labels);
        preferences->dividerSwitch()->setChecked(dividerShown);
        preferences->displayProfileField()->clear();
        for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
            field->tool->setFieldText(field->row, field->text);
            field->tool->parametersChanged(field->tool);
        }
        Vivenza::instance()->toolInspector().setInspectorIndex(0);
        Vivenza::instance()->toolInspector().showPanel();
        DisplayProfile::TearDown();
    }

    QString writeProfile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return path;
    }

    // The visible area as drawn now, and the same drawn without conversion
    // (the display profile the picture's own) and converted by lcms2 to the
    // display profile in use: one within 1 per channel of the other. The
    // view is drawn once more afterwards, so that what the window keeps is
    // this state's picture.
    void expectConverted()
    {
        QLineEdit *field = preferences->displayProfileField();
        const QString display = field->text();
        const QImage shown = drawnArea(*view);
        field->setText(sameAsPicture);
        const QImage plain = drawnArea(*view);
        field->setText(display);
        const QImage expected = converted(plain, adobe, display.isEmpty() ? QByteArray() : p3);
        ASSERT_EQ(shown.size(), expected.size());
        EXPECT_LE(largestDifference(shown, expected), 1);
        EXPECT_GT(largestDifference(shown, plain), 10);
        drawnArea(*view);
    }

    // Sets a tool's field as a user would; TearDown puts it back.
    void setField(Module *tool, int row, const QString &text)
    {
        fields.push_back({tool, row, tool->fieldText(row)});
        tool->setFieldText(row, text);
        tool->parametersChanged(tool);
    }

    Preferences *preferences = nullptr;
    struct Field {
        Module *tool;
        int row;
        QString text;
    };
    std::vector<Field> fields;
    bool labels = false;
    bool dividerShown = false;
    const QByteArray adobe = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    const QByteArray p3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    QString sameAsPicture;
    QString otherDisplay;
    ImageFile *document = nullptr;
    Q3SView *view = nullptr;
};

// Whatever changes what is drawn, the window draws the new picture: the
// conversions kept from the last paint never stand in for changed pixels.
TEST_F(KeptConversions, EveryChangeOfWhatIsDrawnIsConvertedAgain)
{
    Vivenza &app = AppDocumentFixture::app();
    // No line or labels: they are painted on after the conversion.
    preferences->labelsSwitch()->setChecked(false);
    preferences->dividerSwitch()->setChecked(false);
    if (document->divider().showsDivider())
        document->divider().toggleDivider();
    Module *tool = nullptr;
    for (size_t i = 0; i < app.tools().size(); ++i)
        if (app.tools()[i]->description()->name == QLatin1String("brightness")) {
            app.toolInspector().setInspectorIndex(int(i));
            tool = app.tools()[i].get();
        }
    ASSERT_TRUE(tool);
    const int field = int(tool->fieldKeys().indexOf(QStringLiteral("brightness")));
    ASSERT_GE(field, 0);
    QScrollBar *down = document->scroll()->verticalScrollBar();
    QScrollBar *across = document->scroll()->horizontalScrollBar();
    const struct {
        const char *change;
        std::function<void()> make;
    } changes[] = {
        {"first paint", [] {}},
        {"scrolled down", [&] { down->setValue(down->value() + 37); }},
        {"scrolled across", [&] { across->setValue(across->value() + 53); }},
        {"zoomed in", [&] { document->zoomToFactor(1.5, true); }},
        {"zoomed out", [&] { document->zoomToFactor(0.75, true); }},
        {"window made larger", [&] { document->window()->resize(document->window()->size() + QSize(41, 29)); }},
        {"window made smaller", [&] { document->window()->resize(document->window()->size() - QSize(60, 50)); }},
        {"display profile changed", [&] { preferences->displayProfileField()->setText(otherDisplay); }},
        {"display profile back to sRGB", [&] { preferences->displayProfileField()->clear(); }},
        {"tool shown",
         [&] {
             app.toolInspector().showPanel();
             QCoreApplication::processEvents();
         }},
        {"preview parameter changed", [&] { setField(tool, field, QStringLiteral("40")); }},
        {"preview parameter changed again", [&] { setField(tool, field, QStringLiteral("-25")); }},
        {"committed", [&] { app.toolInspector().commit(nullptr); }},
        {"undone", [&] { app.undo(); }},
        {"redone", [&] { app.redo(); }},
        {"original shown", [&] { document->setShowsOriginal(true); }},
        {"committed picture undone under the original", [&] { app.undo(); }},
        {"original hidden, tool closed",
         [&] {
             document->setShowsOriginal(false);
             app.toolInspector().panel()->close();
             QCoreApplication::processEvents();
         }},
        {"redone plain", [&] { app.redo(); }},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.change);
        c.make();
        QCoreApplication::processEvents();
        expectConverted();
    }
}

// What is unchanged since the last paint is not converted again: a repaint,
// a moved divider, the original shown or hidden, and of a preview frame all
// but the processed side.
TEST_F(KeptConversions, OnlyChangedPixelsAreConvertedAgain)
{
    Vivenza &app = AppDocumentFixture::app();
    preferences->labelsSwitch()->setChecked(true);
    preferences->dividerSwitch()->setChecked(true);
    const QImage first = drawnArea(*view);
    const int64_t converted = document->displayPixelsConverted();
    const QRectF visible = view->visibleRect();
    const int64_t area = int64_t(visible.width()) * int64_t(visible.height());
    EXPECT_GE(converted, area);

    EXPECT_EQ(drawnArea(*view), first);
    document->divider().moveDividerTo(QPointF(visible.width() / 3, visible.height() / 2));
    const QImage moved = drawnArea(*view);
    EXPECT_NE(moved, first);
    document->setShowsOriginal(true);
    drawnArea(*view);
    document->setShowsOriginal(false);
    EXPECT_EQ(drawnArea(*view), moved);
    EXPECT_EQ(document->displayPixelsConverted(), converted) << "repainting converted again";

    // A preview frame: the line is vertical, a third of the way across,
    // the processed side the two thirds on the right.
    app.toolInspector().showPanel();
    QCoreApplication::processEvents();
    Module *tool = app.activeModule();
    ASSERT_TRUE(tool);
    drawnArea(*view);
    const int64_t before = document->displayPixelsConverted();
    setField(tool, 0, QString::number(tool->fieldText(0).toDouble() + 20));
    drawnArea(*view);
    const int64_t frame = document->displayPixelsConverted() - before;
    EXPECT_GT(frame, area / 2);
    EXPECT_LT(frame, area * 3 / 4) << "the untouched third converted again";
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The display profile is every window's: a change redraws them all, the
// ones behind the front one included, each through the new conversion.
TEST_F(DisplayProfile, ANewDisplayProfileRedrawsEveryWindow)
{
    Vivenza &app = AppDocumentFixture::app();
    QLineEdit *field = Preferences::sharedInstance(app.host()).displayProfileField();
    field->clear();
    QImage tagged = colourfulPicture();
    tagged.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    std::vector<ImageFile *> documents;
    for (const char *name : {"first.png", "second.png", "third.png"}) {
        const QString path = dir.filePath(QLatin1String(name));
        ASSERT_TRUE(tagged.save(path, "PNG"));
        documents.push_back(open(path));
        ASSERT_TRUE(documents.back());
    }
    ASSERT_EQ(app.activeImageFile(), documents.back());
    const QString display = dir.filePath(QStringLiteral("p3.icc"));
    {
        QFile file(display);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QColorSpace(QColorSpace::DisplayP3).iccProfile());
    }
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    std::vector<std::unique_ptr<PaintCounter>> counters;
    std::vector<int64_t> converted;
    for (ImageFile *document : documents) {
        counters.push_back(std::make_unique<PaintCounter>(document->view()));
        converted.push_back(document->displayPixelsConverted());
    }
    // Nothing repaints them on its own.
    QCoreApplication::processEvents();
    for (size_t i = 0; i < documents.size(); ++i)
        ASSERT_EQ(counters[i]->paints, 0) << i;

    // As the field reports a typed path.
    field->setText(display);
    Q_EMIT field->editingFinished();
    QCoreApplication::processEvents();
    for (size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(counters[i]->paints, 1);
        EXPECT_GT(documents[i]->displayPixelsConverted(), converted[i]);
    }
    field->clear();
    Q_EMIT field->editingFinished();
}

} // namespace
