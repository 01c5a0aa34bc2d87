// The memory budget of one image in the preferences panel: shown with its
// default, handed to the decoders at once, stored at the end, and nonsense
// typed into it refused with the reason.
#include "PanelTestSupport.h"

#include "Defaults.h"
#include "ImageRep.h"
#include "Panel.h"
#include "Preferences.h"

#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

// Readable QString values in failure messages.
static void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

class PreferencesImageMemory : public testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
    void TearDown() override { setMaximumImageMemoryMB(saved); }

    // Types into the field as a user would: select all, type, press Return.
    static void type(QSpinBox *field, const QString &text)
    {
        QLineEdit *line = field->findChild<QLineEdit *>();
        ASSERT_TRUE(line);
        line->selectAll();
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
    }

    const qint64 saved = maximumImageMemoryMB();
    TemporaryDefaults defaults;
    PanelHost host;
};

TEST_F(PreferencesImageMemory, ShowsTheDefaultAndHandsChangesToTheDecoders)
{
    setMaximumImageMemoryMB(123);
    {
        Preferences preferences(host);
        QSpinBox *field = preferences.imageMemoryField();
        // Nothing stored: the default, shown with its figure, and the
        // decoders back at it.
        EXPECT_EQ(preferences.imageMemoryMB(), 0);
        EXPECT_EQ(field->text(), QStringLiteral("Default (%1 MB)").arg(defaultImageMemoryMB()));
        EXPECT_EQ(maximumImageMemoryMB(), defaultImageMemoryMB());
        // At most the whole memory, a quarter of which is the default.
        EXPECT_EQ(field->maximum(), 4 * defaultImageMemoryMB());

        preferences.panel()->show();
        type(field, QStringLiteral("300"));
        EXPECT_EQ(preferences.imageMemoryMB(), 300);
        EXPECT_EQ(maximumImageMemoryMB(), 300);
        QString error;
        EXPECT_FALSE(checkImageMemory(10000, 10000, 4, &error)); // 700 MB
        EXPECT_TRUE(error.contains(QLatin1String("300.0 MB allowed"))) << error.toStdString();
        EXPECT_TRUE(stringForKey(QStringLiteral("MaxImageMemoryMB")).isNull()); // not until the end
        preferences.die();
    }
    EXPECT_EQ(QSettings(defaults.applicationFile(), QSettings::IniFormat).value("MaxImageMemoryMB").toInt(), 300);

    // Read back at the next start, and the decoders follow it.
    setMaximumImageMemoryMB(0);
    Preferences again(host);
    EXPECT_EQ(again.imageMemoryMB(), 300);
    EXPECT_EQ(maximumImageMemoryMB(), 300);
    // Back to the default with 0.
    again.imageMemoryField()->setValue(0);
    EXPECT_EQ(maximumImageMemoryMB(), defaultImageMemoryMB());
}

TEST_F(PreferencesImageMemory, RefusesNonsenseWithTheReason)
{
    Preferences preferences(host);
    preferences.panel()->show();
    QSpinBox *field = preferences.imageMemoryField();
    type(field, QStringLiteral("500"));
    ASSERT_EQ(maximumImageMemoryMB(), 500);
    QLabel *refusal = preferences.imageMemoryRefusal();
    EXPECT_FALSE(refusal->isVisible());

    const QString tooMuch = QString::number(qint64(field->maximum()) + 1);
    for (const QString &nonsense :
         {QStringLiteral("lots"), QStringLiteral("-5"), QStringLiteral("1.5"), QStringLiteral("12GB"), tooMuch}) {
        SCOPED_TRACE(nonsense.toStdString());
        type(field, nonsense);
        EXPECT_EQ(preferences.imageMemoryMB(), 500);
        EXPECT_EQ(maximumImageMemoryMB(), 500);
        EXPECT_EQ(field->text(), QStringLiteral("500 MB")); // back to the value it had
        EXPECT_TRUE(refusal->isVisible());
        EXPECT_EQ(refusal->text(),
                  QStringLiteral("“%1” is refused: the memory for one image is a whole number of "
                                 "megabytes from 1 to %2 (all of this computer's memory), or 0 "
                                 "for the default")
                      .arg(nonsense)
                      .arg(field->maximum()));
    }

    // A good value clears the reason.
    type(field, QStringLiteral("640"));
    EXPECT_EQ(maximumImageMemoryMB(), 640);
    EXPECT_FALSE(refusal->isVisible());
}

} // namespace
