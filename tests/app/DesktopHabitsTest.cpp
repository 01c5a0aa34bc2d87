// What desktop users reach for first: the zoom keys and Ctrl + wheel, full
// screen, before/after at a glance, File > Open Recent and drops on image
// windows, and long work that shows its progress.

#include "AppTestSupport.h"
#include "BitmapScroll.h"
#include "BitmapView.h"
#include "BitmapWindow.h"
#include "CompactBitmap.h"
#include "Divider.h"
#include "ImageFile.h"
#include "Module.h"
#include "Q3SView.h"
#include "QLDefaults.h"
#include "RecentFiles.h"
#include "ToolInspector.h"
#include "Vivenza.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Finds the row by bytesPerRow(), which may hold padding, and the pixel by 3 bytes of red, green
// and blue. It fits 8-bit pictures only, and x and y must lie inside the picture, as nothing
// checks them.
QRgb pixelOf(const CompactBitmap &bitmap, int x, int y)
{
    const uint8_t *p = bitmap.bitmapData() + size_t(y) * size_t(bitmap.bytesPerRow()) + 3 * size_t(x);
    return qRgb(p[0], p[1], p[2]);
}

// The three channels must be exactly equal. That is strict enough to tell a fully desaturated
// pixel from one that is merely pale.
bool isGrey(QRgb pixel) { return qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel); }

// A colourful picture: no pixel of it is grey but by chance.
std::shared_ptr<CompactBitmap> colourPicture(int width, int height)
{
    auto bitmap = std::make_shared<CompactBitmap>(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t *row = bitmap->bitmapData() + size_t(y) * size_t(bitmap->bytesPerRow());
        for (int x = 0; x < width; ++x) {
            // Red runs over 40 to 239, green over 10 to 59 and blue over 151 to 250, so nothing
            // wraps in 8 bits. Green and blue ranges never meet, so a grey pixel found later must
            // come from the tool.
            row[3 * x] = uint8_t(40 + x % 200);
            row[3 * x + 1] = uint8_t(10 + y % 50);
            row[3 * x + 2] = uint8_t(250 - x % 100);
        }
    }
    return bitmap;
}

// Runs each test with the Saturation tool selected, an empty recent files list and questions
// answered without a user. The helpers open documents in an active window, fix the scroll area's
// size and turn view positions into document positions.
class DesktopTest : public AppDocumentFixture {
protected:
    void SetUp() override
    {
        AppDocumentFixture::SetUp();
        // The handler reads `answer` at the moment a question is put, so a test can change it
        // beforehand. The text and the buttons are kept for checks afterwards.
        app().setQuestionHandler([this](const QString &, const QString &text, const QStringList &buttons) {
            questions << text;
            buttonLists << buttons;
            return answer;
        });
        // The tool is looked up by its nib name, so the tests do not depend on its position in the
        // list. The same index selects it in the inspector.
        for (size_t i = 0; i < app().tools().size(); ++i)
            if (app().tools()[i]->nibName() == QLatin1String("Saturation")) {
                app().toolInspector().setInspectorIndex(int(i));
                tool = app().tools()[i].get();
            }
        // A fatal failure here makes Google Test skip the test body, so the tests can use `tool`
        // without checking it again.
        ASSERT_TRUE(tool);
        // The tests of recent files compare the whole list, so entries left by earlier work would
        // break them.
        app().clearRecentFiles();
    }

    void TearDown() override
    {
        // The delay is set through a static function and outlasts a test. The slow work tests set
        // it to 0, and without this line the tests after them would report progress at once.
        Vivenza::setProgressDelay(500);
        AppDocumentFixture::TearDown();
        app().clearRecentFiles();
    }

    // The saturation tool at -100: the processed side turns grey.
    void greyOut()
    {
        // The field's text is set first, then the tool is told of the change. This may be called
        // before a document is open: the value stays with the tool and applies to the picture
        // opened next.
        tool->setFieldText(0, QStringLiteral("-100"));
        tool->parametersChanged(tool);
    }

    // Opens the file in front, its window active (the menus' keys reach it).
    ImageFile *open(const QString &path)
    {
        // The qualified name calls the fixture's own open(), which this one hides; without it the
        // function would call itself.
        ImageFile *document = AppDocumentFixture::open(path);
        if (!document)
            return nullptr;
        document->window()->activateWindow();
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
        // function that returns a pointer.
        EXPECT_TRUE(QTest::qWaitForWindowActive(document->window()));
        return document;
    }

    // The cast gives null when the view is of another class; the callers use the result unchecked.
    static Q3SView *viewOf(ImageFile *document) { return qobject_cast<Q3SView *>(document->view()); }
    static QImage shown(ImageFile *document)
    {
        // Grabs the whole view, including what is scrolled out of sight. With a view of the
        // picture's own pixel size, image coordinates are therefore picture coordinates. The fixed
        // format lets two grabs be compared with ==.
        return viewOf(document)->grab().toImage().convertToFormat(QImage::Format_RGB888);
    }
    // Gives the window a scroll area of that size inside its border: the
    // viewport when the picture fits, the room the scroll bars share with
    // it when it does not.
    static void setViewport(ImageFile *document, QSize size)
    {
        // maximumViewportSize() is the viewport's size as if no scroll bars were shown, so window
        // size minus this is the border alone. Adding the wanted size to that border gives the
        // window size to set, whether or not bars are visible.
        BitmapScroll *scroll = document->scroll();
        document->window()->resize(document->window()->size() - scroll->maximumViewportSize() + size);
        QCoreApplication::processEvents();
        // A failed ASSERT leaves only this helper, not the test that called it. Callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_EQ(scroll->maximumViewportSize(), size);
    }
    // The image point (document space) at a point of the viewport.
    static QPointF imagePointAt(ImageFile *document, QPoint viewportPoint)
    {
        const QPoint p = document->view()->mapFrom(document->scroll()->viewport(), viewportPoint);
        // Document space counts y upwards from the bottom edge, the view downwards from the top,
        // hence the subtraction. At zoom 2 in a view 720 high, the view point (100, 120) is the
        // document point (50, 300).
        return QPointF(p.x() / document->zoom(), (document->view()->height() - p.y()) / document->zoom());
    }
    // Whether the view took the wheel event.
    static bool wheel(ImageFile *document, QPoint viewportPoint, int delta, Qt::KeyboardModifiers modifiers)
    {
        BitmapView *view = document->view();
        const QPoint at = view->mapFrom(document->scroll()->viewport(), viewportPoint);
        // Only the angle delta is filled in, where 120 is one notch of an ordinary wheel and a
        // positive value turns away from the user. The pixel delta stays empty, as with a plain
        // mouse.
        QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
        return event.isAccepted();
    }

    Module *tool = nullptr;
    // Returned for each question the application puts while a test runs.
    int answer = 1;
    // Filled in step with buttonLists: the entries at one index belong to the same question.
    QStringList questions;
    QList<QStringList> buttonLists;
};

// --- zoom -------------------------------------------------------------------

TEST_F(DesktopTest, ZoomKeysStepThroughThePopupsFactorsFitAndShowActualPixels)
{
    ImageFile *document = open(sampleImage());
    ASSERT_TRUE(document);
    Q3SView *view = viewOf(document);
    QComboBox *popup = document->zoomPopup();
    const int items = popup->count();
    ASSERT_EQ(document->zoom(), 1.0);
    // The size fixes what Ctrl+0 must give below: the sample is 480 x 360, so its width decides
    // the fit.
    ASSERT_NO_FATAL_FAILURE(setViewport(document, QSize(300, 300)));

    // The rows form one sequence, each starting from the zoom the row before left. From the fitted
    // 0.625, plus goes to 1.0 and minus to 0.5, the neighbouring factors on offer, not a doubling
    // or halving of 0.625.
    const struct {
        Qt::Key key;
        double zoom;
        const char *title;
        QSize view;
    } steps[] = {
        {Qt::Key_Plus, 2.0, "200%", QSize(960, 720)},
        {Qt::Key_Equal, 4.0, "400%", QSize(1920, 1440)},
        {Qt::Key_Plus, 4.0, "400%", QSize(1920, 1440)}, // nothing larger on offer
        {Qt::Key_Minus, 2.0, "200%", QSize(960, 720)},
        {Qt::Key_1, 1.0, "100%", QSize(480, 360)},
        // 300 / 480 across: the whole image in the 300 x 300 viewport, which
        // then shrinks to the image's height.
        {Qt::Key_0, 0.625, "62.5%", QSize(300, 225)},
        {Qt::Key_Plus, 1.0, "100%", QSize(480, 360)},
        {Qt::Key_0, 0.625, "62.5%", QSize(300, 225)},
        {Qt::Key_Minus, 0.5, "50%", QSize(240, 180)},
        {Qt::Key_Minus, 0.25, "25%", QSize(120, 90)},
        {Qt::Key_Minus, 0.125, "12.5%", QSize(60, 45)},
        {Qt::Key_Minus, 0.125, "12.5%", QSize(60, 45)}, // nothing smaller on offer
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(QKeySequence(Qt::CTRL | step.key).toString().toStdString());
        QTest::keyClick(view, step.key, Qt::ControlModifier);
        EXPECT_DOUBLE_EQ(document->zoom(), step.zoom);
        EXPECT_EQ(popup->currentText(), QLatin1String(step.title));
        EXPECT_EQ(view->size(), step.view);
        // The pop-up keeps its items, with one temporary item for a factor
        // it does not offer.
        EXPECT_EQ(popup->count(), items + (step.zoom == 0.625 ? 1 : 0));
        // The items are disabled at the ends of the range, 4.0 and 0.125. At the fitted 0.625 both
        // stay enabled, since there is a factor on either side.
        EXPECT_EQ(app().menuAction(QStringLiteral("Zoom In"))->isEnabled(), step.zoom < 4.0);
        EXPECT_EQ(app().menuAction(QStringLiteral("Zoom Out"))->isEnabled(), step.zoom > 0.125);
    }

    // An image of 144 dpi (half as many points as pixels) opens at 100 %,
    // its pixels; Print Size shows its points.
    auto fine = colourPicture(96, 64);
    // 96 x 64 pixels on 48 x 32 points makes two pixels to a point, so the two ways of measuring
    // the zoom give different numbers.
    fine->setFrame({0.0f, 0.0f, 48.0f, 32.0f});
    ImageFile *dense = open(writeTIFF(QStringLiteral("dense.tiff"), *fine));
    ASSERT_TRUE(dense);
    ASSERT_EQ(dense->bitmap()->frame().width, 48.0f);
    // factor() counts against the pixels and zoom() against the points of the frame. At 100 % the
    // 48 points are drawn 96 wide, so the factor is 1.0 and the zoom 2.0.
    EXPECT_EQ(dense->factor(), 1.0);
    EXPECT_DOUBLE_EQ(dense->zoom(), 2.0);
    EXPECT_EQ(dense->view()->size(), QSize(96, 64));
    // Print Size draws one screen unit to a point: 48 x 32 for 96 x 64 pixels, which the pop-up
    // shows as 50%.
    QTest::keyClick(viewOf(dense), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(dense->zoomPopup()->currentText(), "50%");
    EXPECT_EQ(dense->view()->size(), QSize(48, 32));
    QTest::keyClick(viewOf(dense), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(dense->view()->size(), QSize(96, 64));
    // The keys act on the window in front only.
    EXPECT_DOUBLE_EQ(document->zoom(), 0.125);
}

// A 300 dpi picture of 400 x 300 pixels (96 x 72 points) through every way
// of zooming: the zoom box shows the factor each time, and only Fit in
// Window changes the window's size.
TEST_F(DesktopTest, TheZoomBoxShowsEveryFactorAndOnlyFitSizesTheWindow)
{
    auto dense = colourPicture(400, 300);
    // 400 pixels over 96 points give a Print Size of 96 / 400 = 24 %, a factor the pop-up does not
    // normally offer.
    dense->setFrame({0.0f, 0.0f, 96.0f, 72.0f});
    ImageFile *document = open(writeTIFF(QStringLiteral("dense300.tiff"), *dense));
    ASSERT_TRUE(document);
    Q3SView *view = viewOf(document);
    QComboBox *box = document->zoomPopup();
    EXPECT_EQ(box->currentText(), "100%");
    EXPECT_EQ(view->size(), QSize(400, 300));
    ASSERT_NO_FATAL_FAILURE(setViewport(document, QSize(300, 300)));
    // Taken after the viewport is set, as that resizes the window. Each step below must leave this
    // size alone.
    const QSize window = document->window()->size();

    // Each helper returns an action to be run later in the loop. They capture the view and the
    // item's name by value; the names are string literals, so the pointers stay valid.
    const auto key = [view](Qt::Key k) { return [view, k] { QTest::keyClick(view, k, Qt::ControlModifier); }; };
    const auto menu = [this](const char *item) {
        return [this, item] { app().menuAction(QLatin1String(item))->trigger(); };
    };
    // Each row goes on from the factor of the one before. Plus from 24% gives 25%, the next factor
    // on offer, and the wheel notch takes the 50% left by the minus key to 100%.
    const struct {
        const char *what;
        std::function<void()> act;
        const char *shown;
        QSize view;
    } steps[] = {
        {"Ctrl+2", key(Qt::Key_2), "24%", QSize(96, 72)},
        {"Ctrl++", key(Qt::Key_Plus), "25%", QSize(100, 75)},
        {"Ctrl+1", key(Qt::Key_1), "100%", QSize(400, 300)},
        {"Ctrl+=", key(Qt::Key_Equal), "200%", QSize(800, 600)},
        {"Ctrl+-", key(Qt::Key_Minus), "100%", QSize(400, 300)},
        {"Ctrl+-", key(Qt::Key_Minus), "50%", QSize(200, 150)},
        {"Ctrl+wheel", [&] { wheel(document, QPoint(100, 200), 120, Qt::ControlModifier); }, "100%", QSize(400, 300)},
        {"View > 400%", menu("400%"), "400%", QSize(1600, 1200)},
        {"View > 25%", menu("25%"), "25%", QSize(100, 75)},
        {"View > Print Size", menu("Print Size"), "24%", QSize(96, 72)},
        {"View > Actual Pixels", menu("Actual Pixels"), "100%", QSize(400, 300)},
        {"the box's list",
         [box] {
             // Setting the index from code does not emit activated(), which Qt keeps for a user's
             // choice. The signal is emitted by hand so that the document acts on the new item.
             box->setCurrentIndex(box->findText("200%"));
             Q_EMIT box->activated(box->currentIndex());
         },
         "200%", QSize(800, 600)},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(box->currentText(), QLatin1String(step.shown));
        EXPECT_EQ(box->lineEdit()->text(), QLatin1String(step.shown));
        EXPECT_EQ(view->size(), step.view);
        // Holds even for the view of 1600 x 1200, which is far larger than the viewport and has to
        // be scrolled.
        EXPECT_EQ(document->window()->size(), window);
    }
    // Fit in Window: 300 / 400 across, and the window shrinks to the
    // picture's height.
    QTest::keyClick(view, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(box->currentText(), "75%");
    EXPECT_EQ(view->size(), QSize(300, 225));
    // The viewport was 300 high and the fitted picture is 225, so the window loses exactly 75 in
    // height and nothing in width.
    EXPECT_EQ(document->window()->size(), window - QSize(0, 75));
}

TEST_F(DesktopTest, ControlWheelZoomsAboutThePointer)
{
    ImageFile *document = open(sampleImage());
    ASSERT_TRUE(document);
    ASSERT_NO_FATAL_FAILURE(setViewport(document, QSize(240, 200)));
    // Starts centred on the middle of the 480 x 360 picture, which leaves room to scroll in every
    // direction. Near an edge the scroll range would end first, and the image point could not stay
    // under the pointer.
    document->zoomToFactor(1.0, true, QPointF(240, 180));

    // Two points near opposite corners and the middle of the scroll area, so that zooming about
    // the centre alone would not pass.
    const QPoint pointers[] = {QPoint(60, 50), QPoint(200, 170), QPoint(120, 100)};
    for (const QPoint pointer : pointers) {
        SCOPED_TRACE(QStringLiteral("%1, %2").arg(pointer.x()).arg(pointer.y()).toStdString());
        const QPointF before = imagePointAt(document, pointer);
        wheel(document, pointer, 120, Qt::ControlModifier);
        ASSERT_DOUBLE_EQ(document->zoom(), 2.0);
        QPointF after = imagePointAt(document, pointer);
        // Half a document unit is one screen pixel at zoom 2, the rounding that whole scroll
        // positions bring. Back at zoom 1 the same one pixel is a whole unit, so the limit there
        // is 1.0.
        EXPECT_LE(std::abs(after.x() - before.x()), 0.5) << after.x() << " " << before.x();
        EXPECT_LE(std::abs(after.y() - before.y()), 0.5) << after.y() << " " << before.y();
        // Two half notches (a touch pad) make one step back.
        wheel(document, pointer, -60, Qt::ControlModifier);
        // The first -60 is only remembered; the step comes when the second completes a full notch
        // of -120.
        EXPECT_DOUBLE_EQ(document->zoom(), 2.0);
        wheel(document, pointer, -60, Qt::ControlModifier);
        ASSERT_DOUBLE_EQ(document->zoom(), 1.0);
        after = imagePointAt(document, pointer);
        EXPECT_LE(std::abs(after.x() - before.x()), 1.0);
        EXPECT_LE(std::abs(after.y() - before.y()), 1.0);
    }

    // Without Ctrl the wheel is the scroll area's (passed on), and the zoom
    // stays.
    EXPECT_FALSE(wheel(document, QPoint(10, 10), -120, Qt::NoModifier));
    // The last call below repeats the same turn with Ctrl held, to show that the modifier alone
    // decides whether the view takes the event.
    EXPECT_DOUBLE_EQ(document->zoom(), 1.0);
    EXPECT_TRUE(wheel(document, QPoint(10, 10), -120, Qt::ControlModifier));
}

TEST_F(DesktopTest, FullScreenLiftsTheSizeLimitAndEscapeLeavesIt)
{
    ImageFile *document = open(sampleImage());
    ASSERT_TRUE(document);
    BitmapWindow *window = document->window();
    const QSize limit = window->maximumSize();
    ASSERT_LT(limit.width(), 1000);
    // Smaller than the limit and moved by an odd amount, so that the place and size restored later
    // cannot be mistaken for the limit or for the place where the window first opened.
    window->resize(limit - QSize(100, 10));
    window->move(window->pos() + QPoint(7, 5));
    const QPoint place = window->pos();
    QAction *fullScreen = app().menuAction(QStringLiteral("Full Screen"));
    ASSERT_TRUE(fullScreen);
    EXPECT_FALSE(fullScreen->isChecked());

    QTest::keyClick(viewOf(document), Qt::Key_F11);
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_TRUE(fullScreen->isChecked());
    // QWIDGETSIZE_MAX is Qt's value for no maximum size. With the picture's limit still in force
    // the window could not fill the screen.
    EXPECT_EQ(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // Zooming out keeps the screen and its limit.
    QTest::keyClick(viewOf(document), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(document->zoom(), 0.5);
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_EQ(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    QTest::keyClick(viewOf(document), Qt::Key_Escape);
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_FALSE(fullScreen->isChecked());
    // Back where it was; the whole image at 50 % bounds it again.
    EXPECT_EQ(window->maximumSize(), limit - QSize(240, 180));
    // The window was 100 x 10 below the old limit. At 50 % the picture is 240 x 180 smaller, so
    // the limit falls by as much, and the window is cut down to it instead of getting its old size
    // back.
    EXPECT_EQ(window->size(), QSize(limit.width() - 240, limit.height() - 180));
    EXPECT_EQ(window->pos(), place);
    // At 100 % again, the window keeps its size.
    QTest::keyClick(viewOf(document), Qt::Key_F11);
    // The zoom changes while the window is full screen, so the limit for 100 % has to be worked
    // out on leaving it.
    QTest::keyClick(viewOf(document), Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(viewOf(document), Qt::Key_F11);
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_EQ(window->maximumSize(), limit);
    // A higher limit only allows a larger window; it does not make the window grow.
    EXPECT_EQ(window->size(), QSize(limit.width() - 240, limit.height() - 180));
}

// --- before and after -----------------------------------------------------------

TEST_F(DesktopTest, BackslashShowsTheOriginalAndBack)
{
    // Called before the picture is opened, so its first preview already has a grey side.
    greyOut();
    ImageFile *document = open(sampleImage());
    ASSERT_TRUE(document);
    Q3SView *view = viewOf(document);
    Divider &line = document->divider();
    // A press and release at x = 300 puts the line there. The probes below rely on it: column 200
    // is left of the line, 400 right of it.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(300, 180));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(300, 180));
    // Compared exactly at the end, without a tolerance: switching to the original and back must
    // not touch the line at all.
    const double a = line.a(), b = line.b(), d = line.d();
    const QString title = document->window()->windowTitle();
    // The reference for each pixel comparison below. The test only switches what is shown and
    // never commits, so the picture keeps the samples it was opened with.
    const CompactBitmap &picture = *document->bitmap();
    QAction *item = app().menuAction(QStringLiteral("Show Original"));
    ASSERT_TRUE(item);
    ASSERT_TRUE(line.showsLabels());

    // The preview: grey right of the line at 300.
    QImage image = shown(document);
    EXPECT_TRUE(isGrey(image.pixel(400, 100)));
    EXPECT_NE(image.pixel(400, 100), pixelOf(picture, 400, 100));

    QTest::keyClick(view, Qt::Key_Backslash);
    EXPECT_TRUE(document->showsOriginal());
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(document->window()->windowTitle().contains(QLatin1String("(Original)")));
    // Every pixel is the document's own, but for the "Original" label in the
    // lower-left corner: no line, no "Current" label.
    image = shown(document);
    const CompactBitmap &label = *Module::originalLabel();
    // 359 is the last row of the view. The label starts 10 columns from the left and ends at row
    // 348 whatever its height: one 20 rows high would cover rows 329 to 348.
    const QRect labelPlace(10, 359 - 10 - label.pixelsHigh(), label.pixelsWide(), label.pixelsHigh());
    // Counts the differences and checks once, so a fault gives one message and not up to 172,800.
    int differing = 0;
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 480; ++x)
            if (!labelPlace.contains(x, y))
                differing += image.pixel(x, y) != pixelOf(picture, x, y);
    EXPECT_EQ(differing, 0);
    int labelled = 0;
    for (int j = 0; j < label.pixelsHigh(); ++j)
        for (int i = 0; i < label.pixelsWide(); ++i) {
            // Label pixels in which blue exceeds both red and green are left out. The others are
            // counted where the view shows them unchanged, and more than 20 such hits prove that
            // the label is drawn.
            const QRgb l = pixelOf(label, i, j);
            if (!(qBlue(l) > qRed(l) && qBlue(l) > qGreen(l)))
                labelled += image.pixel(labelPlace.x() + i, labelPlace.y() + j) == l;
        }
    EXPECT_GT(labelled, 20);

    // Tab hides the label too: the view is the picture itself.
    QTest::keyClick(view, Qt::Key_Tab);
    image = shown(document);
    // This time the label's rectangle is compared too, so a label left in place would be found.
    differing = 0;
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 480; ++x)
            differing += image.pixel(x, y) != pixelOf(picture, x, y);
    EXPECT_EQ(differing, 0);
    // Turns the labels on again, so that the backslash below returns to the state the test began
    // with.
    QTest::keyClick(view, Qt::Key_Tab);

    // Back: the preview as it was, the line where it was.
    QTest::keyClick(view, Qt::Key_Backslash);
    EXPECT_FALSE(document->showsOriginal());
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(document->window()->windowTitle(), title);
    EXPECT_EQ(line.a(), a);
    EXPECT_EQ(line.b(), b);
    EXPECT_EQ(line.d(), d);
    image = shown(document);
    // One probe for each part of the preview: the processed side, the untouched side and the white
    // line itself.
    EXPECT_TRUE(isGrey(image.pixel(400, 100)));
    EXPECT_EQ(image.pixel(200, 100), pixelOf(picture, 200, 100));
    EXPECT_EQ(image.pixel(300, 100), qRgb(255, 255, 255));
}

// --- recent files and drops -----------------------------------------------------

TEST_F(DesktopTest, OpenRecentListsTheLastTenFilesNewestFirst)
{
    // The files share one picture, as only their names and their order matter here.
    auto picture = colourPicture(20, 10);
    QStringList files;
    for (int i = 0; i < 12; ++i)
        files << writeTIFF(QStringLiteral("file%1.tiff").arg(i), *picture);
    for (int i : {0, 1, 2, 0})
        ASSERT_TRUE(app().loadFile(files[i]));
    // Opened again: moved to the front, not listed twice.
    EXPECT_EQ(RecentFiles::paths(), (QStringList{files[0], files[2], files[1]}));

    // Files 3 to 11 are nine new entries, and with file 0, opened again just before, they fill the
    // ten places. Files 2 and 1 are the oldest and drop out.
    for (int i = 3; i < 12; ++i)
        ASSERT_TRUE(app().loadFile(files[i]));
    QStringList expected;
    for (int i = 11; i >= 3; --i)
        expected << files[i];
    expected << files[0];
    EXPECT_EQ(RecentFiles::paths(), expected);

    // Kept in the settings file, under "RecentFiles".
    const QSettings *store = QLDefaultsStore();
    ASSERT_TRUE(store);
    // Reads the value through a second QSettings object on the same file and format, not through
    // the list that RecentFiles returns.
    EXPECT_EQ(QSettings(store->fileName(), store->format()).value(QStringLiteral("RecentFiles")).toStringList(),
              expected);

    // The menu: the files, newest first, then Clear Menu; a file that is
    // gone is greyed.
    ASSERT_TRUE(QFile::remove(files[9]));
    // The file was removed behind the application's back, so the menu is brought up to date before
    // its items are read. files[9] is the third entry, after 11 and 10.
    app().updateRecentMenu();
    QList<QAction *> items = app().recentMenu()->actions();
    // Ten files, a separator and Clear Menu.
    ASSERT_EQ(items.size(), 12);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(items[i]->data().toString(), expected[i]) << i;
        EXPECT_TRUE(items[i]->text().startsWith(QFileInfo(expected[i]).fileName())) << i;
        EXPECT_EQ(items[i]->isEnabled(), expected[i] != files[9]) << i;
    }
    EXPECT_TRUE(items[10]->isSeparator());
    EXPECT_EQ(items[11]->text(), QStringLiteral("Clear Menu"));
    EXPECT_TRUE(items[11]->isEnabled());

    // Choosing an item opens that file.
    for (ImageFile *document : app().documents())
        document->close();
    QCoreApplication::processEvents();
    // Item 3 is files[8], which still exists; the one before it is the removed file.
    items[3]->trigger();
    ASSERT_EQ(app().documents().size(), 1);
    EXPECT_EQ(app().documents().first()->filename(), expected[3]);
    EXPECT_EQ(RecentFiles::paths().first(), expected[3]);

    // A relative name is kept as an absolute path.
    const QString current = QDir::currentPath();
    // The working directory is changed only for the one call that resolves the relative name, and
    // put back at once because the whole process shares it.
    QDir::setCurrent(dir.path());
    RecentFiles::add(QStringLiteral("file1.tiff"));
    QDir::setCurrent(current);
    // file1 had dropped out of the list, so it comes back as a new entry, and the size checked
    // next must still be ten.
    EXPECT_EQ(RecentFiles::paths().first(), files[1]);
    EXPECT_EQ(RecentFiles::paths().size(), 10);

    app().recentMenu()->actions().last()->trigger();
    EXPECT_TRUE(RecentFiles::paths().isEmpty());
    // Clearing takes the key out of the settings and does not store an empty list, which would
    // read back as a value that is not null.
    EXPECT_TRUE(QSettings(store->fileName(), store->format()).value(QStringLiteral("RecentFiles")).isNull());
    // The items are fetched again, since the earlier list describes the menu before it was
    // cleared.
    items = app().recentMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_FALSE(items.last()->isEnabled());
}

TEST_F(DesktopTest, SaveAsPutsTheNewNameFirst)
{
    ImageFile *document = open(writeTIFF(QStringLiteral("before.tiff"), *colourPicture(20, 10)));
    ASSERT_TRUE(document);
    const QString saved = dir.filePath(QStringLiteral("after.tiff"));
    // Answers the save panel with a fixed name. The handler refers to locals of this test, so it
    // has to be taken off before they go out of scope.
    app().setPanelHandler([&](QFileDialog &dialog) {
        dialog.selectFile(saved);
        return true;
    });
    ASSERT_TRUE(app().saveImageAs(document, 12)); // a copy: not listed
    EXPECT_EQ(RecentFiles::paths(), QStringList{dir.filePath(QStringLiteral("before.tiff"))});
    // Goes to the same path as the copy before it. The different second argument is what puts the
    // new name in the list, ahead of the file the document was opened from.
    ASSERT_TRUE(app().saveImageAs(document, 11));
    app().setPanelHandler(nullptr);
    EXPECT_EQ(RecentFiles::paths(), (QStringList{saved, dir.filePath(QStringLiteral("before.tiff"))}));
}

TEST_F(DesktopTest, ImageFilesDroppedOnAnImageWindowOpen)
{
    auto picture = colourPicture(30, 20);
    ImageFile *document = open(writeTIFF(QStringLiteral("first.tiff"), *picture));
    ASSERT_TRUE(document);
    // The extension is in capitals, so the drop has to recognise image files whatever the case.
    const QString second = writeTIFF(QStringLiteral("second.TIFF"), *picture);
    QFile notes(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();

    BitmapWindow *window = document->window();
    const QPoint at = window->rect().center();
    QMimeData text;
    text.setUrls({QUrl::fromLocalFile(notes.fileName())});
    QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &refused);
    EXPECT_FALSE(refused.isAccepted());

    QMimeData files;
    // One image among the files is enough for the drag to be accepted; the text file alone was
    // refused above.
    files.setUrls({QUrl::fromLocalFile(notes.fileName()), QUrl::fromLocalFile(second)});
    QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    // Opened as a file dropped on the tool panel is, a moment later.
    QTRY_COMPARE_WITH_TIMEOUT(app().documents().size(), 2, 5000);
    EXPECT_EQ(app().documents().last()->filename(), second);
    // Leaves time for a wrong third window or an alert about the text file to turn up, as dropped
    // files are opened only after the event has returned.
    QTest::qWait(300);
    EXPECT_EQ(app().documents().size(), 2);
    EXPECT_TRUE(appAlerts().isEmpty()) << appAlerts().join(QLatin1Char('\n')).toStdString();
}

// --- long work ---------------------------------------------------------------------

TEST_F(DesktopTest, ASlowCommitShowsItsProgressAndKeepsTheWindowPainted)
{
    const QString later = writeTIFF(QStringLiteral("later.tiff"), *colourPicture(20, 10));
    // The default half second is far more than a small commit takes.
    QList<double> fractions;
    // The connection is kept so that it can be ended before the second part, which reads an empty
    // `fractions` as the sign of the first report.
    QMetaObject::Connection watch =
        QObject::connect(&app(), &Vivenza::workProgressed, [&](BitmapWindow *, double f) { fractions << f; });
    greyOut();
    ImageFile *quick = open(writeTIFF(QStringLiteral("quick.tiff"), *colourPicture(300, 300)));
    ASSERT_TRUE(quick);
    app().toolInspector().commit(nullptr);
    EXPECT_TRUE(isGrey(pixelOf(*quick->bitmap(), 10, 10)));
    // Work that ends within the delay sends no progress at all.
    EXPECT_TRUE(fractions.isEmpty());
    QObject::disconnect(watch);
    quick->close();
    QCoreApplication::processEvents();

    greyOut();
    // 2,000 rows: eight blocks.
    ImageFile *document = open(writeTIFF(QStringLiteral("tall.tiff"), *colourPicture(300, 2000)));
    ASSERT_TRUE(document);
    BitmapWindow *window = document->window();
    Q3SView *view = viewOf(document);
    // The preview before the commit, with its untouched side. It is the picture that must stay on
    // view while the commit runs, and that must be gone afterwards.
    const QImage before = shown(document);
    // No delay, so that each report is sent however fast the machine is.
    Vivenza::setProgressDelay(0);
    int paints = 0;
    struct PaintCounter : QObject {
        int *paints;
        bool eventFilter(QObject *, QEvent *event) override
        {
            *paints += event->type() == QEvent::Paint;
            // False lets the event go on to the view; true would swallow the paint that is being
            // counted.
            return false;
        }
    } counter;
    counter.paints = &paints;
    bool shownInWindow = true, frozen = true, inputDropped = true, openingWaits = true;
    QString text;
    watch = QObject::connect(&app(), &Vivenza::workProgressed, [&](BitmapWindow *in, double f) {
        // The first report sets up the counter and tries the input; later ones only compare the
        // view. The fraction is added after this branch, so the list is empty just once.
        if (fractions.isEmpty()) {
            view->installEventFilter(&counter);
            view->update();
            // Keys do nothing now, and a file to open waits.
            QTest::keyClick(view, Qt::Key_Tab);
            // Tab would normally switch the labels off. The flag still being set shows that the
            // key was ignored during the commit.
            inputDropped = document->divider().flag();
            // While the work runs, loadFile() gives null and no document is added. The request is
            // kept, though: the last line of the test waits for this file to open.
            openingWaits = app().loadFile(later) == nullptr && app().documents().size() == 1;
            text = window->progressText()->text();
        } else {
            // Repaints show the preview as the commit found it.
            frozen = frozen && shown(document) == before;
        }
        fractions << f;
        // Each report has to find all of this true, so one bad report leaves the result false to
        // the end.
        shownInWindow = shownInWindow && in == window && window->progressShown() && app().isBusy()
            && QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
    });
    app().toolInspector().commit(nullptr);
    QObject::disconnect(watch);
    view->removeEventFilter(&counter);

    // After 256, 512 ... 1,792 rows.
    ASSERT_EQ(fractions.size(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(fractions[i], (i + 1) * 256 / 2000.0);
    EXPECT_TRUE(shownInWindow);
    EXPECT_TRUE(frozen);
    EXPECT_GT(paints, 0);
    EXPECT_TRUE(inputDropped);
    EXPECT_TRUE(openingWaits);
    EXPECT_EQ(text, QStringLiteral("Applying Saturation…"));

    // Over: the indicator gone, the picture committed, the preview live.
    EXPECT_FALSE(window->progressShown());
    EXPECT_FALSE(app().isBusy());
    EXPECT_FALSE(QApplication::overrideCursor());
    EXPECT_FALSE(view->isFrozen());
    EXPECT_TRUE(document->isEdited());
    // Samples a grid of 21 rows by 24 columns. Steps of 97 rows are shorter than the smallest
    // block of 208, so each of the eight blocks is checked.
    for (int y = 0; y < 2000; y += 97)
        for (int x = 0; x < 300; x += 13)
            ASSERT_TRUE(isGrey(pixelOf(*document->bitmap(), x, y))) << x << ", " << y;
    EXPECT_NE(shown(document), before);
    // The file refused during the commit opens by itself once the application is no longer busy.
    QTRY_COMPARE_WITH_TIMEOUT(app().documents().size(), 2, 3000);
}

TEST_F(DesktopTest, ASlowSaveShowsItsProgressAndWritesTheSameFile)
{
    const QString path = writeTIFF(QStringLiteral("saved.tiff"), *colourPicture(1200, 900));
    ImageFile *document = open(path);
    ASSERT_TRUE(document);
    BitmapWindow *window = document->window();
    // Changes the first red sample from 40 to 3 directly in memory, so that the file on disk
    // differs from the document until it is saved.
    document->bitmap()->bitmapData()[0] = 3;
    // Writing into the bitmap does not go through the document, so the edit is marked by hand.
    document->setEdited(true);

    Vivenza::setProgressDelay(0);
    bool shownInWindow = true;
    QString text;
    int reports = 0;
    QObject::connect(&app(), &Vivenza::workProgressed, window, [&](BitmapWindow *in, double f) {
        ++reports;
        text = window->progressText()->text();
        // The fraction must stay below 1.0: reports come while work is left, and the end shows
        // only by the indicator going away.
        shownInWindow = shownInWindow && in == window && window->progressShown() && f >= 0.0 && f < 1.0;
    });
    app().saveImage();
    // The number of reports is left open; one is enough to show that saving sends them.
    EXPECT_GE(reports, 1);
    EXPECT_TRUE(shownInWindow);
    EXPECT_EQ(text, QStringLiteral("Saving saved.tiff…"));
    EXPECT_FALSE(window->progressShown());
    EXPECT_FALSE(app().isBusy());
    EXPECT_FALSE(document->isEdited());

    const auto written = CompactBitmap::initWithContentsOfFile(path);
    ASSERT_TRUE(written);
    const CompactBitmap &picture = *document->bitmap();
    ASSERT_EQ(written->pixelsWide(), picture.pixelsWide());
    ASSERT_EQ(written->pixelsHigh(), picture.pixelsHigh());
    // Compares row by row and only the 3 bytes of each pixel, because the two bitmaps may have
    // different row lengths and padding bytes carry no picture.
    for (int y = 0; y < picture.pixelsHigh(); ++y)
        ASSERT_EQ(std::memcmp(written->bitmapData() + size_t(y) * size_t(written->bytesPerRow()),
                              picture.bitmapData() + size_t(y) * size_t(picture.bytesPerRow()),
                              size_t(3) * size_t(picture.pixelsWide())),
                  0)
            << "row " << y;
    EXPECT_EQ(pixelOf(*written, 0, 0), pixelOf(picture, 0, 0));
    // The value set above, not the 40 the file began with, so the file really was written again.
    EXPECT_EQ(qRed(pixelOf(*written, 0, 0)), 3);
}

} // namespace
