// The program itself on a real (virtual) X display: started with the sample
// image, its screen must show the picture split by the divider, with the
// line and the two labels.

#include "CompactBitmap.h"
#include "Module.h"
#include "TestSupport.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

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

TEST(RealWindow, TheScreenShowsTheSplitPreview)
{
    ensureApplication();
    QTemporaryDir dir;
    const QString shot = dir.filePath(QStringLiteral("screen.ppm"));
    QProcess run;
    run.start(QStringLiteral(VIVENZA_REAL_WINDOW_SCRIPT),
              {QStringLiteral(VIVENZA_APP_PATH), sampleImage(), shot});
    ASSERT_TRUE(run.waitForFinished(60000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    QImage screen(shot);
    ASSERT_FALSE(screen.isNull()) << run.readAllStandardError().toStdString();
    screen = screen.convertToFormat(QImage::Format_RGB32);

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

} // namespace
