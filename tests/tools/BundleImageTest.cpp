#include "BundleImage.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

TEST(BundleImage, KeepsColourApartFromAlpha)
{
    // Where the Cross's two light bands overlap, white at alpha 160 lies over
    // white at alpha 160: alpha 160 + 160 (1 - 160/255) = 219.6, still white.
    const QImage cross = bundleImage(QStringLiteral("Cross"));
    ASSERT_EQ(cross.size(), QSize(9, 9));
    EXPECT_NEAR(qAlpha(cross.pixel(3, 3)), 220, 1);
    // Painted over black that gives grey 220.
    QImage canvas(9, 9, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter(&canvas).drawImage(0, 0, cross);
    EXPECT_NEAR(qRed(canvas.pixel(3, 3)), 220, 1);
    EXPECT_NEAR(qBlue(canvas.pixel(3, 3)), 220, 1);
    // The dark lines are opaque black; the corners clear.
    EXPECT_EQ(cross.pixel(4, 0), qRgba(0, 0, 0, 255));
    EXPECT_EQ(qAlpha(cross.pixel(0, 0)), 0);
    EXPECT_TRUE(bundleImage(QStringLiteral("NoSuchImage")).isNull());
}

} // namespace
