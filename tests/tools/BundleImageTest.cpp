#include "BundleImage.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(BundleImage, KeepsColourApartFromAlpha)
{
    // Where the Cross's two light bands overlap, white at alpha 160 lies over
    // white at alpha 160: alpha 160 + 160 (1 - 160/255) = 219.6, still white.
    const QImage cross = bundleImage(QStringLiteral("Cross"));
    ASSERT_EQ(cross.size(), QSize(9, 9));
    const QRgb overlap = cross.pixel(3, 3);
    EXPECT_NEAR(qAlpha(overlap), 220, 1);
    EXPECT_GE(qRed(overlap), 250);
    EXPECT_GE(qBlue(overlap), 250);
    // The dark lines are opaque black; the corners clear.
    EXPECT_EQ(cross.pixel(4, 0), qRgba(0, 0, 0, 255));
    EXPECT_EQ(qAlpha(cross.pixel(0, 0)), 0);
    EXPECT_TRUE(bundleImage(QStringLiteral("NoSuchImage")).isNull());
}

} // namespace
