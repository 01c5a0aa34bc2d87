// The check an embedded profile passes before it is carried: Little CMS
// opens it and its header and tag table lie within the length it states,
// on Qt's own sRGB profile and on that profile broken field by field.
#include "ByteOrder.h"
#include "ICCProfile.h"

#include <QColorSpace>

#include <gtest/gtest.h>

namespace {

// The profile with one big-endian 32-bit field at `at` set to `value`.
QByteArray withField(const QByteArray &icc, qsizetype at, uint32_t value)
{
    QByteArray out = icc;
    storeBigEndian32(reinterpret_cast<uint8_t *>(out.data()) + at, value);
    return out;
}

} // namespace

TEST(ICCProfile, ABrokenProfileIsNotSoundAndSaysWhy)
{
    const QByteArray srgb = QColorSpace(QColorSpace::SRgb).iccProfile();
    ASSERT_GT(srgb.size(), 132 + 12);
    const uint32_t size = uint32_t(srgb.size());
    const uint32_t tags = loadBigEndian32(reinterpret_cast<const uint8_t *>(srgb.constData()) + 128);
    ASSERT_GT(tags, 0u);
    QString reason;
    EXPECT_TRUE(iccProfileIsSound(srgb, &reason)) << reason.toStdString();
    EXPECT_TRUE(reason.isEmpty());
    // Bytes after the stated length are not looked at.
    EXPECT_TRUE(iccProfileIsSound(srgb + QByteArray(40, '\0')));

    const struct {
        const char *name;
        QByteArray icc;
        const char *reason;
    } cases[] = {
        {"empty", QByteArray(), "0 bytes, shorter than its header"},
        {"header cut", srgb.left(131), "131 bytes, shorter than its header"},
        {"size field 10", withField(srgb, 0, 10), "its size field says 10 bytes of"},
        {"size field past the bytes", withField(srgb, 0, size + 1), "its size field says"},
        {"4 billion tags", withField(srgb, 128, 0xfffffff0u), "its tag table of 4294967280 entries runs past its end"},
        {"tag table one entry too long", withField(srgb, 128, tags + 1), "runs past its end"},
        {"tag offset past the end", withField(srgb, 132 + 4, size), "its tag 1 runs past its end"},
        // Offset and size that wrap around in 32 bits.
        {"tag size wrapping", withField(withField(srgb, 132 + 4, 0x100), 132 + 8, 0xffffff80u),
         "its tag 1 runs past its end"},
        {"last tag past the end", withField(srgb, 132 + (tags - 1) * 12 + 8, size), "runs past its end"},
        {"no 'acsp' signature", withField(srgb, 36, 0x78787878u), "Little CMS cannot open it"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        EXPECT_FALSE(iccProfileIsSound(c.icc, &why));
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << why.toStdString();
        EXPECT_FALSE(why.contains(QLatin1Char('\n')));
    }
}
