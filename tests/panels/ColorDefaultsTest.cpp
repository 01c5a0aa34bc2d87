/*
 * Checks how colours are stored as text under string keys, read back, and moved into and out of
 * colour wells. A colour becomes a key string naming its colour space and components, and the same
 * text is parsed on reading. The wells go through that path too: QLInitColorIn fills a well from
 * the store, and QLRegisterColorFrom stores the well's colour and returns it.
 */
#include "PanelTestSupport.h"
#include "QLColor.h"
#include "QLColorWell.h"
#include "QLDefaults.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

class ColorDefaults : public testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
    // googletest builds a new fixture for each test, so the key counts below include only what the
    // test itself stored.
    TemporaryDefaults defaults;
};

TEST_F(ColorDefaults, StoredAsKeyStrings)
{
    QLRegisterColor(QStringLiteral("tint"), QColor::fromRgbF(1, 0, 0, 0.25f));
    EXPECT_EQ(QLStringForKey(QStringLiteral("tint")), QStringLiteral("RGB 1.000 0.000 0.000 A 0.250"));
    const QColor tint = QLColorForKey(QStringLiteral("tint"));
    EXPECT_TRUE(isRGBColor(tint));
    EXPECT_EQ(tint.red(), 255);
    EXPECT_EQ(tint.alpha(), 64); // 0.25 of 255, rounded

    QLRegisterColor(QStringLiteral("ink"), QColor::fromCmykF(0, 0.5f, 0, 1));
    EXPECT_EQ(QLStringForKey(QStringLiteral("ink")), QStringLiteral("CMYK 0.000 0.500 0.000 1.000"));
    EXPECT_TRUE(isCMYKColor(QLColorForKey(QStringLiteral("ink"))));

    // Nothing stored, or a text that is no key string: no colour.
    EXPECT_FALSE(QLColorForKey(QStringLiteral("never")).isValid());
    // A well-formed string, but HSB is not a space the parser accepts.
    QLRegisterString(QStringLiteral("words"), QStringLiteral("HSB 1 1 1"));
    EXPECT_FALSE(QLColorForKey(QStringLiteral("words")).isValid());

    // An invalid colour or an empty key stores nothing; reading an empty
    // key gives the clear colour.
    QLRegisterColor(QStringLiteral("none"), QColor());
    QLRegisterColor(QString(), QColor(Qt::red));
    // The three are tint, ink and words; the two calls just above added none.
    EXPECT_EQ(QLDefaultsStore()->allKeys().size(), 3);
    EXPECT_EQ(QLColorForKey(QString()), QColor(Qt::transparent));
}

TEST_F(ColorDefaults, ColourWells)
{
    QLColorWell well;
    well.setColor(QColor(1, 2, 3));
    QLInitColorIn(QStringLiteral("swatch"), &well); // nothing stored
    EXPECT_EQ(well.color(), QColor(1, 2, 3));

    // Whole numbers are read as well as the three decimals that storing writes.
    QLRegisterString(QStringLiteral("swatch"), QStringLiteral("RGB 0 0 1"));
    QLInitColorIn(QStringLiteral("swatch"), &well);
    EXPECT_EQ(well.color(), QColor(0, 0, 255));

    // Text that cannot be read counts like nothing stored, so the well keeps the blue from the
    // step before.
    QLRegisterString(QStringLiteral("swatch"), QStringLiteral("not a colour"));
    QLInitColorIn(QStringLiteral("swatch"), &well);
    EXPECT_EQ(well.color(), QColor(0, 0, 255));

    well.setColor(QColor::fromRgbF(0.5f, 0.25f, 0.0f));
    // An opaque colour is stored without the A part that tint has above.
    const QColor stored = QLRegisterColorFrom(QStringLiteral("swatch"), &well);
    EXPECT_EQ(stored, well.color());
    EXPECT_EQ(QLStringForKey(QStringLiteral("swatch")), QStringLiteral("RGB 0.500 0.250 0.000"));

    EXPECT_FALSE(QLRegisterColorFrom(QStringLiteral("other"), nullptr).isValid());
    // Without a key the well's colour is neither stored nor handed back.
    EXPECT_EQ(QLRegisterColorFrom(QString(), &well), QColor(Qt::transparent));
    // Only one key: each swatch call replaced the value before it, and the calls without a well or
    // a key added none.
    EXPECT_EQ(QLDefaultsStore()->allKeys(), QStringList{QStringLiteral("swatch")});
    QLInitColorIn(QStringLiteral("swatch"), nullptr); // no well: nothing happens
    EXPECT_TRUE(QLStringForKey(QStringLiteral("other")).isNull());
}

} // namespace
