// The program itself on a real (virtual) X display under a window manager,
// its tool panel floating above the other windows, started with a small
// picture and the sample image: the launch panel shows in front of them all
// while it is up, the second window is cascaded from the first and both
// keep clear of the tool panel, and the screen shows the sample split by the
// divider, with the line and the two labels. Started for the first time
// (nothing stored) with a photo that leaves no room beside it, the panel
// stays above it, also after a click in it; in Single Window mode the panel
// is docked to the window in front and follows another one to the front.
// Apart, a 300 dpi picture zoomed with the keys: 100 % covers as many screen
// pixels as it has.

#include "CompactBitmap.h"
#include "Module.h"
#include "TestSupport.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

// A window as the window manager has it: its frame, type and title.
struct ShownWindow {
    QRect frame;
    QString type;
    QString title;
};

// What the script recorded: the screens and the windows (bottom to top)
// while the launch panel should be up and after it has gone.
struct Recording {
    QImage launchScreen, screen;
    // After a commit typed in the tool panel, and after Ctrl+Z.
    QImage committed, undone;
    // After a click in the last image's window; after the first one's window
    // came to the front.
    QImage clicked, raised;
    std::vector<ShownWindow> launchWindows, windows, clickedWindows, raisedWindows;
    QString error;
};

std::vector<ShownWindow> readWindows(const QString &path)
{
    std::vector<ShownWindow> windows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return windows;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().split(QLatin1Char(' '));
        if (fields.size() < 5)
            continue;
        windows.push_back({QRect(fields[0].toInt(), fields[1].toInt(), fields[2].toInt(), fields[3].toInt()), fields[4],
                           fields.mid(5).join(QLatin1Char(' '))});
    }
    return windows;
}

const ShownWindow *windowTitled(const std::vector<ShownWindow> &windows, const QString &start)
{
    for (const ShownWindow &window : windows)
        if ((window.type == QLatin1String("normal") || window.type == QLatin1String("utility"))
            && window.title.startsWith(start))
            return &window;
    return nullptr;
}

// The window's place from the bottom of the stacking order, -1 for none.
int stackingOf(const std::vector<ShownWindow> &windows, const ShownWindow *window)
{
    for (size_t i = 0; i < windows.size(); ++i)
        if (&windows[i] == window)
            return int(i);
    return -1;
}

// A small picture for the first window: diagonal stripes.
QString writeSmallPicture(const QTemporaryDir &dir)
{
    CompactBitmap picture(200, 150);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            uint8_t *p = picture.bitmapData() + size_t(y) * size_t(picture.bytesPerRow()) + 3 * size_t(x);
            p[0] = (x + y) / 10 % 2 ? 220 : 30;
            p[1] = uint8_t(y);
            p[2] = 90;
        }
    const QString path = dir.filePath(QStringLiteral("small.tiff"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(picture.TIFFRepresentationUsingCompression(5, 0.0f));
    return path;
}

// A picture of the size, a photo's worth of soft gradients, as TIFF.
QString writeGradientPicture(const QTemporaryDir &dir, const QString &name, int width, int height)
{
    CompactBitmap picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *p = picture.bitmapData() + size_t(y) * size_t(picture.bytesPerRow()) + 3 * size_t(x);
            p[0] = uint8_t(x * 255 / width);
            p[1] = uint8_t(y * 255 / height);
            p[2] = uint8_t(160 - (x + y) % 97);
        }
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(picture.TIFFRepresentationUsingCompression(5, 0.0f));
    return path;
}

// One run of the script: the settings stored before the start (none: an
// empty store, as at the first start), which steps it takes, the images.
Recording record(const QByteArray &settingsText, const QStringList &steps,
                 const std::function<QStringList(const QTemporaryDir &)> &images)
{
    Recording r;
    ensureApplication();
    QTemporaryDir dir;
    QTemporaryDir settings;
    QDir().mkpath(settings.filePath(QStringLiteral("Vivenza")));
    if (!settingsText.isEmpty()) {
        QFile conf(settings.filePath(QStringLiteral("Vivenza/Vivenza.conf")));
        if (conf.open(QIODevice::WriteOnly))
            conf.write(settingsText);
    }
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("REAL_WINDOW_SETTINGS"), settings.path());
    for (const QString &step : steps)
        environment.insert(step, QStringLiteral("1"));
    script.setProcessEnvironment(environment);
    script.start(QStringLiteral(VIVENZA_REAL_WINDOW_SCRIPT),
                 QStringList{QStringLiteral(VIVENZA_APP_PATH), dir.path()} + images(dir));
    if (!script.waitForFinished(60000) || script.exitCode() != 0) {
        r.error = QStringLiteral("the script failed: ") + QString::fromLocal8Bit(script.readAllStandardError());
        return r;
    }
    auto screen = [&](const char *name) {
        return QImage(dir.filePath(QLatin1String(name))).convertToFormat(QImage::Format_RGB32);
    };
    r.launchScreen = screen("launch.ppm");
    r.screen = screen("screen.ppm");
    r.committed = screen("committed.ppm");
    r.undone = screen("undone.ppm");
    r.clicked = screen("clicked.ppm");
    r.raised = screen("raised.ppm");
    r.launchWindows = readWindows(dir.filePath(QStringLiteral("launch.txt")));
    r.windows = readWindows(dir.filePath(QStringLiteral("windows.txt")));
    r.clickedWindows = readWindows(dir.filePath(QStringLiteral("clicked.txt")));
    r.raisedWindows = readWindows(dir.filePath(QStringLiteral("raised.txt")));
    if (r.launchScreen.isNull() || r.screen.isNull())
        r.error = QStringLiteral("no screenshots: ") + QString::fromLocal8Bit(script.readAllStandardError());
    return r;
}

// The program run once for all the tests of one test program: the tool
// panel floating as the user chose it (its frame's autosave name is
// "Settings"), a small picture and the sample.
const Recording &recording()
{
    static const Recording recorded =
        record("[General]\nSettings=true\n", {QStringLiteral("REAL_WINDOW_STEPS")}, [](const QTemporaryDir &dir) {
            return QStringList{writeSmallPicture(dir), sampleImage()};
        });
    return recorded;
}

// The first start, nothing stored: a small picture, then a photo too large
// for the panel to find room beside it, clicked a third of the way across.
const Recording &firstStart()
{
    static const Recording recorded = record({}, {QStringLiteral("REAL_WINDOW_CLICK")}, [](const QTemporaryDir &dir) {
        return QStringList{writeSmallPicture(dir), writeGradientPicture(dir, QStringLiteral("photo.tiff"), 1500, 860)};
    });
    return recorded;
}

// Single Window on: the small picture and the sample, then the small
// picture's window brought to the front.
const Recording &singleWindow()
{
    static const Recording recorded =
        record("[General]\nSingleWindow=true\n", {QStringLiteral("REAL_WINDOW_RAISE")}, [](const QTemporaryDir &dir) {
            return QStringList{writeSmallPicture(dir), sampleImage()};
        });
    return recorded;
}

QRgb pixelOf(const CompactBitmap &bitmap, int x, int y)
{
    const uint8_t *p = bitmap.bitmapData() + size_t(y) * size_t(bitmap.bytesPerRow()) + 3 * size_t(x);
    return qRgb(p[0], p[1], p[2]);
}

// Where the block of the picture at (bx, by), size x size, appears on the
// screen, as the screen position of the picture's top-left pixel.
std::optional<QPoint> find(const QImage &screen, const CompactBitmap &picture, int bx, int by, int size)
{
    for (int y = 0; y + size <= screen.height(); ++y)
        for (int x = 0; x + size <= screen.width(); ++x) {
            bool same = true;
            for (int j = 0; j < size && same; ++j)
                for (int i = 0; i < size && same; ++i)
                    same = (screen.pixel(x + i, y + j) & 0xffffff) == (pixelOf(picture, bx + i, by + j) & 0xffffff);
            if (same)
                return QPoint(x - bx, y - by);
        }
    return std::nullopt;
}

TEST(RealWindow, TheLaunchPanelIsInFrontWhileItIsUp)
{
    const Recording &r = recording();
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    // Both image windows and the tool panel are up, the launch panel above
    // them all.
    ASSERT_FALSE(r.launchWindows.empty());
    ASSERT_TRUE(windowTitled(r.launchWindows, QStringLiteral("small.tiff")));
    ASSERT_TRUE(windowTitled(r.launchWindows, QStringLiteral("vivenza-sample.tiff")));
    ASSERT_TRUE(windowTitled(r.launchWindows, QStringLiteral("Tools")));
    const ShownWindow &top = r.launchWindows.back();
    ASSERT_EQ(top.type.toStdString(), "splash");
    EXPECT_EQ(top.frame.size(), QSize(400, 190));
    // On the screen it is not covered: its background colour fills it but
    // for the texts and the bar.
    const QRgb background = QColor::fromRgbF(0.32f, 0.38f, 0.5f).rgb() & 0xffffff;
    int filled = 0, all = 0;
    for (int y = top.frame.top(); y <= top.frame.bottom(); y += 2)
        for (int x = top.frame.left(); x <= top.frame.right(); x += 2) {
            ++all;
            filled += r.launchScreen.valid(x, y) && (r.launchScreen.pixel(x, y) & 0xffffff) == background;
        }
    EXPECT_GT(filled, all * 7 / 10) << filled << " of " << all;
    // Three seconds after the start it has gone.
    for (const ShownWindow &window : r.windows)
        EXPECT_NE(window.type.toStdString(), "splash") << window.title.toStdString();
}

TEST(RealWindow, NewWindowsCascadeBesideTheToolPanel)
{
    const Recording &r = recording();
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    const ShownWindow *first = windowTitled(r.windows, QStringLiteral("small.tiff"));
    const ShownWindow *second = windowTitled(r.windows, QStringLiteral("vivenza-sample.tiff"));
    const ShownWindow *panel = windowTitled(r.windows, QStringLiteral("Tools"));
    ASSERT_TRUE(first && second && panel);
    const QRect screen(0, 0, r.screen.width(), r.screen.height());
    for (const ShownWindow *window : {first, second}) {
        SCOPED_TRACE(window->title.toStdString());
        EXPECT_TRUE(screen.contains(window->frame));
        // The screen has room beside the panel for each of them.
        EXPECT_FALSE(window->frame.intersects(panel->frame))
            << window->frame.x() << ", " << window->frame.y() << " over the panel at " << panel->frame.x() << ", "
            << panel->frame.y();
    }
    // Not one on top of the other: the second is offset from the first.
    EXPECT_NE(second->frame.topLeft(), first->frame.topLeft());
    EXPECT_FALSE(first->frame.contains(second->frame) || second->frame.contains(first->frame));
}

TEST(RealWindow, TheScreenShowsTheSplitPreview)
{
    const Recording &r = recording();
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    const QImage &screen = r.screen;

    auto picture = CompactBitmap::initWithContentsOfFile(sampleImage());
    ASSERT_TRUE(picture);
    const int w = picture->pixelsWide();
    const int h = picture->pixelsHigh();
    // A block of the hue ring, left of the centre, is unique in the picture.
    const std::optional<QPoint> at = find(screen, *picture, 100, 200, 12);
    ASSERT_TRUE(at) << "the picture is not on the screen";
    const QPoint o = *at;
    ASSERT_TRUE(QRect(0, 0, screen.width(), screen.height()).contains(QRect(o, QSize(w, h))));
    auto shown = [&](int x, int y) { return screen.pixel(o.x() + x, o.y() + y) & 0xffffff; };

    // The tool in front starts neutral: both sides show the picture, apart
    // from the line in the centre column and the labels in the lower corners.
    int same = 0, compared = 0;
    for (int y = 0; y < h - 40; y += 2)
        for (int x = 0; x < w; x += 2) {
            if (std::abs(x - w / 2) <= 4)
                continue;
            ++compared;
            same += shown(x, y) == (pixelOf(*picture, x, y) & 0xffffff);
        }
    EXPECT_EQ(same, compared);
    int white = 0;
    for (int y = 0; y < h; ++y)
        white += shown(w / 2, y) == 0xffffff;
    EXPECT_GE(white, h - 2);

    const CompactBitmap *labels[] = {Module::originalLabel(), Module::currentLabel()};
    for (int k = 0; k < 2; ++k) {
        const CompactBitmap &label = *labels[k];
        const int left = k == 0 ? 10 : w - 1 - 10 - label.pixelsWide();
        const int top = h - 1 - 10 - label.pixelsHigh();
        int matched = 0, opaque = 0;
        for (int j = 0; j < label.pixelsHigh(); ++j)
            for (int i = 0; i < label.pixelsWide(); ++i) {
                const QRgb l = pixelOf(label, i, j);
                if (qBlue(l) > qRed(l) && qBlue(l) > qGreen(l))
                    continue;
                ++opaque;
                matched += shown(left + i, top + j) == (l & 0xffffff);
            }
        EXPECT_GT(opaque, 20) << k;
        EXPECT_EQ(matched, opaque) << k;
    }
}

TEST(RealWindow, CommitThenControlZShowsTheOriginalAgain)
{
    const Recording &r = recording();
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    ASSERT_FALSE(r.committed.isNull());
    ASSERT_FALSE(r.undone.isNull());
    auto picture = CompactBitmap::initWithContentsOfFile(sampleImage());
    ASSERT_TRUE(picture);
    const std::optional<QPoint> at = find(r.screen, *picture, 100, 200, 12);
    ASSERT_TRUE(at) << "the picture is not on the screen";
    const QRect shown(*at, QSize(picture->pixelsWide(), picture->pixelsHigh()));
    // Brightness 60 typed into the panel and committed: the picture changed
    // on both sides of the line.
    int changed = 0, all = 0, back = 0;
    for (int y = shown.top(); y <= shown.bottom(); y += 2)
        for (int x = shown.left(); x <= shown.right(); x += 2) {
            ++all;
            changed += (r.committed.pixel(x, y) & 0xffffff) != (r.screen.pixel(x, y) & 0xffffff);
            back += (r.undone.pixel(x, y) & 0xffffff) == (r.screen.pixel(x, y) & 0xffffff);
        }
    EXPECT_GT(changed, all / 2) << changed << " of " << all;
    // Ctrl+Z: the screen shows the picture as it was before the commit.
    EXPECT_EQ(back, all);
}

// --- zoom in pixels ---------------------------------------------------------

// One colour found nowhere else on the screen.
constexpr QRgb kZoomColour = 0xc81ea0;

// The screens and windows after each key, and the window at the start.
struct KeysRecording {
    std::vector<QImage> screens;
    std::vector<std::vector<ShownWindow>> windows;
    std::vector<ShownWindow> start;
    QImage opened;
    QString error;
};

// zoom300.tiff, 400 x 300 pixels of one colour at 300 dpi (96 x 72
// points), after Ctrl+2 (Print Size) and Ctrl+1 (Actual Pixels).
const KeysRecording &keysRecording()
{
    static const KeysRecording recorded = [] {
        KeysRecording r;
        ensureApplication();
        QTemporaryDir dir;
        CompactBitmap picture(400, 300);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                uint8_t *p = picture.bitmapData() + size_t(y) * size_t(picture.bytesPerRow()) + 3 * size_t(x);
                p[0] = uint8_t(qRed(kZoomColour));
                p[1] = uint8_t(qGreen(kZoomColour));
                p[2] = uint8_t(qBlue(kZoomColour));
            }
        picture.setFrame({0, 0, 96, 72});
        const QString path = dir.filePath(QStringLiteral("zoom300.tiff"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(picture.TIFFRepresentationUsingCompression(1, 0.0f));
        file.close();
        QProcess script;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("REAL_WINDOW_KEYS"), QStringLiteral("ctrl+2 ctrl+1"));
        script.setProcessEnvironment(environment);
        script.start(QStringLiteral(VIVENZA_REAL_WINDOW_SCRIPT), {QStringLiteral(VIVENZA_APP_PATH), dir.path(), path});
        if (!script.waitForFinished(60000) || script.exitCode() != 0) {
            r.error = QStringLiteral("the script failed: ") + QString::fromLocal8Bit(script.readAllStandardError());
            return r;
        }
        r.start = readWindows(dir.filePath(QStringLiteral("windows.txt")));
        r.opened = QImage(dir.filePath(QStringLiteral("screen.ppm"))).convertToFormat(QImage::Format_RGB32);
        for (int n = 1; n <= 2; ++n) {
            r.screens.push_back(
                QImage(dir.filePath(QStringLiteral("keys-%1.ppm").arg(n))).convertToFormat(QImage::Format_RGB32));
            r.windows.push_back(readWindows(dir.filePath(QStringLiteral("keys-%1.txt").arg(n))));
            if (r.screens.back().isNull())
                r.error = QStringLiteral("no screenshot after key %1").arg(n);
        }
        return r;
    }();
    return recorded;
}

// The smallest rectangle holding every pixel of the colour.
QRect extentOf(const QImage &screen, QRgb colour)
{
    QRect extent;
    for (int y = 0; y < screen.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x)
            if ((row[x] & 0xffffff) == colour)
                extent |= QRect(x, y, 1, 1);
    }
    return extent;
}

TEST(RealWindow, ActualPixelsCoversOneScreenPixelPerImagePixelAndPrintSizeItsPoints)
{
    const KeysRecording &r = keysRecording();
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    const ShownWindow *before = windowTitled(r.start, QStringLiteral("zoom300.tiff"));
    ASSERT_TRUE(before);
    // It fits the screen, so it opens at 100 %.
    EXPECT_EQ(extentOf(r.opened, kZoomColour).size(), QSize(400, 300));
    const QSize expected[] = {QSize(96, 72), QSize(400, 300)};
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n == 0 ? "Ctrl+2" : "Ctrl+1");
        EXPECT_EQ(extentOf(r.screens[size_t(n)], kZoomColour).size(), expected[n]);
        // Zooming leaves the window as it was.
        const ShownWindow *after = windowTitled(r.windows[size_t(n)], QStringLiteral("zoom300.tiff"));
        ASSERT_TRUE(after);
        EXPECT_EQ(after->frame, before->frame);
    }
}

TEST(RealWindow, AtTheFirstStartThePanelStaysAboveThePhotoAlsoAfterAClickInIt)
{
    const Recording &r = firstStart();
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    ASSERT_FALSE(r.clicked.isNull());
    for (const std::vector<ShownWindow> *windows : {&r.windows, &r.clickedWindows}) {
        SCOPED_TRACE(windows == &r.windows ? "as opened" : "after the click");
        const ShownWindow *small = windowTitled(*windows, QStringLiteral("small.tiff"));
        const ShownWindow *photo = windowTitled(*windows, QStringLiteral("photo.tiff"));
        const ShownWindow *panel = windowTitled(*windows, QStringLiteral("Tools"));
        ASSERT_TRUE(small && photo && panel);
        EXPECT_EQ(panel->type.toStdString(), "utility");
        // Above both image windows, and not over the photo's middle.
        EXPECT_GT(stackingOf(*windows, panel), stackingOf(*windows, photo));
        EXPECT_GT(stackingOf(*windows, panel), stackingOf(*windows, small));
        EXPECT_FALSE(panel->frame.contains(photo->frame.center()));
        EXPECT_TRUE(QRect(0, 0, r.screen.width(), r.screen.height()).contains(panel->frame));
    }
    // The click reached the photo (its window is in front of the small
    // one) and covered nothing of the panel: its pixels are as they were.
    const ShownWindow *panel = windowTitled(r.clickedWindows, QStringLiteral("Tools"));
    ASSERT_TRUE(panel);
    EXPECT_GT(stackingOf(r.clickedWindows, windowTitled(r.clickedWindows, QStringLiteral("photo.tiff"))),
              stackingOf(r.clickedWindows, windowTitled(r.clickedWindows, QStringLiteral("small.tiff"))));
    int changed = 0, all = 0;
    for (int y = panel->frame.top(); y <= panel->frame.bottom(); ++y)
        for (int x = panel->frame.left(); x <= panel->frame.right(); ++x) {
            ++all;
            changed += r.screen.pixel(x, y) != r.clicked.pixel(x, y);
        }
    EXPECT_EQ(changed, 0) << "of " << all;
    // The click did change the screen: the divider moved to it.
    EXPECT_NE(r.screen, r.clicked);
}

TEST(RealWindow, InSingleWindowThePanelIsDockedToTheFrontWindowAndFollowsIt)
{
    const Recording &r = singleWindow();
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    // The sample's window (opened last) in front, then the small one.
    const struct {
        const std::vector<ShownWindow> *windows;
        const char *front;
    } cases[] = {{&r.windows, "vivenza-sample.tiff"}, {&r.raisedWindows, "small.tiff"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.front);
        const ShownWindow *front = windowTitled(*c.windows, QLatin1String(c.front));
        const ShownWindow *panel = windowTitled(*c.windows, QStringLiteral("Tools"));
        ASSERT_TRUE(front && panel);
        // Touching its right side (or its left one), level with its top.
        const bool right = panel->frame.left() == front->frame.right() + 1;
        const bool left = panel->frame.right() + 1 == front->frame.left();
        EXPECT_TRUE(right || left) << "panel " << panel->frame.x() << " ... " << panel->frame.right() << ", window "
                                   << front->frame.x() << " ... " << front->frame.right();
        EXPECT_EQ(panel->frame.top(), front->frame.top());
        EXPECT_GE(panel->frame.height(), front->frame.height());
        EXPECT_GT(stackingOf(*c.windows, panel), stackingOf(*c.windows, front));
    }
}

// --- transparency -----------------------------------------------------------

// clear.png: 400 x 300, an opaque strip of kZoomColour along the top and
// wholly transparent below it.
const Recording &transparent()
{
    static const Recording recorded = record({}, {}, [](const QTemporaryDir &dir) {
        QImage picture(400, 300, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 400; ++x)
                picture.setPixel(x, y, 0xff000000u | kZoomColour);
        const QString path = dir.filePath(QStringLiteral("clear.png"));
        picture.save(path, "PNG");
        return QStringList{path};
    });
    return recorded;
}

TEST(RealWindow, TransparentAreasShowOverACheckerboard)
{
    const Recording &r = transparent();
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    // The strip's top-left corner is the picture's on the screen.
    const QRect strip = extentOf(r.screen, kZoomColour);
    ASSERT_FALSE(strip.isEmpty());
    // Below it, on the original's side and clear of the line and labels:
    // nothing but the two greys, in squares of eight screen pixels.
    const QRect clear(strip.left() + 8, strip.top() + 48, 160, 160);
    constexpr QRgb kLight = 0x999999, kDark = 0x666666; // 153 and 102
    int light = 0, dark = 0, other = 0, unlike = 0;
    for (int y = clear.top(); y <= clear.bottom(); ++y)
        for (int x = clear.left(); x <= clear.right(); ++x) {
            const QRgb p = r.screen.pixel(x, y) & 0xffffff;
            light += p == kLight;
            dark += p == kDark;
            other += p != kLight && p != kDark;
            // A square's neighbour eight pixels on is the other grey.
            unlike += (r.screen.pixel(x + 8, y) & 0xffffff) != p;
        }
    const int all = clear.width() * clear.height();
    EXPECT_EQ(other, 0);
    EXPECT_GT(light, all / 3);
    EXPECT_GT(dark, all / 3);
    EXPECT_EQ(unlike, all);
}

} // namespace
