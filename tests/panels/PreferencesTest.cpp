// The memory budget of one image in the preferences panel: shown with its
// default, handed to the decoders at once, stored at the end, and nonsense
// typed into it refused with the reason. The panel's buttons: OK keeps and
// stores, Cancel, Escape and closing the window put back what was there.
#include "PanelTestSupport.h"

#include "Defaults.h"
#include "ImageRep.h"
#include "Panel.h"
#include "Preferences.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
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

// --- the buttons ---------------------------------------------------------------

class PreferencesButtons : public PreferencesImageMemory {
protected:
    // What the panel shows, in one line for comparing.
    static QString shown(const Preferences &preferences)
    {
        return QStringLiteral("%1 %2 %3 %4 %5 [%6]")
            .arg(int(preferences.showsLabels()))
            .arg(int(preferences.showsDivider()))
            .arg(preferences.undoMemoryMB())
            .arg(preferences.jpegSaveQuality())
            .arg(preferences.imageMemoryMB())
            .arg(preferences.displayProfile());
    }

    // Changes every value as a user would, each taking effect at once.
    void changeEverything(Preferences &preferences)
    {
        QTest::mouseClick(preferences.labelsSwitch(), Qt::LeftButton);
        QTest::mouseClick(preferences.dividerSwitch(), Qt::LeftButton);
        type(preferences.undoMemoryField(), QStringLiteral("200"));
        type(preferences.jpegQualityField(), QStringLiteral("90"));
        type(preferences.imageMemoryField(), QStringLiteral("300"));
        QLineEdit *profile = preferences.displayProfileField();
        profile->selectAll();
        QTest::keyClicks(profile, QStringLiteral("/nowhere/display.icc"));
        QTest::keyClick(profile, Qt::Key_Return);
        ASSERT_EQ(shown(preferences), QStringLiteral("0 0 200 90 300 [/nowhere/display.icc]"));
        ASSERT_EQ(maximumImageMemoryMB(), 300);
    }

    static void click(Preferences &preferences, QDialogButtonBox::StandardButton which)
    {
        QPushButton *button = preferences.buttons()->button(which);
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

TEST_F(PreferencesButtons, CancelEscapeAndClosingPutBackEveryValueAsItWasOpened)
{
    const QString asBuilt = QStringLiteral("1 1 1024 75 0 []");
    for (const char *way : {"Cancel", "Escape", "close"}) {
        SCOPED_TRACE(way);
        Preferences preferences(host);
        QSignalSpy undoChanges(&preferences, &Preferences::undoMemoryChanged);
        preferences.showPanel();
        preferences.panel()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(preferences.panel()));
        changeEverything(preferences);
        const int changes = int(undoChanges.count());
        const int redraws = host.redraws;

        if (way == std::string("Cancel"))
            click(preferences, QDialogButtonBox::Cancel);
        else if (way == std::string("Escape"))
            QTest::keyClick(preferences.undoMemoryField()->findChild<QLineEdit *>(), Qt::Key_Escape);
        else
            preferences.panel()->close();

        EXPECT_EQ(shown(preferences), asBuilt);
        EXPECT_FALSE(preferences.panel()->isVisible());
        // What had taken effect is undone too: the decoders' budget, the
        // histories' budget, the picture in front.
        EXPECT_EQ(maximumImageMemoryMB(), defaultImageMemoryMB());
        EXPECT_EQ(undoChanges.count(), changes + 1);
        EXPECT_GT(host.redraws, redraws);
        EXPECT_FALSE(preferences.imageMemoryRefusal()->isVisible());
    }
}

TEST_F(PreferencesButtons, OKKeepsAndStoresTheValuesAndCancelThenGoesBackToThem)
{
    Preferences preferences(host);
    preferences.showPanel();
    changeEverything(preferences);
    // Typing not yet finished counts too.
    QLineEdit *quality = preferences.jpegQualityField()->findChild<QLineEdit *>();
    quality->selectAll();
    QTest::keyClicks(quality, QStringLiteral("85"));
    click(preferences, QDialogButtonBox::Ok);
    const QString kept = QStringLiteral("0 0 200 85 300 [/nowhere/display.icc]");
    EXPECT_EQ(shown(preferences), kept);
    EXPECT_FALSE(preferences.panel()->isVisible());
    EXPECT_EQ(maximumImageMemoryMB(), 300);
    const QSettings stored(defaults.applicationFile(), QSettings::IniFormat);
    EXPECT_EQ(stored.value("UndoMemoryMB").toInt(), 200);
    EXPECT_EQ(stored.value("JPEGSaveQuality").toInt(), 85);
    EXPECT_EQ(stored.value("DisplayProfile").toString(), QStringLiteral("/nowhere/display.icc"));

    // Opened again: Cancel goes back to what OK kept, not to the start.
    preferences.showPanel();
    type(preferences.undoMemoryField(), QStringLiteral("64"));
    QTest::mouseClick(preferences.labelsSwitch(), Qt::LeftButton);
    click(preferences, QDialogButtonBox::Cancel);
    EXPECT_EQ(shown(preferences), kept);
    EXPECT_EQ(maximumImageMemoryMB(), 300);
}

TEST_F(PreferencesButtons, RestoreDefaultsShowsThemForOKOrCancelToSettle)
{
    registerInt(QStringLiteral("UndoMemoryMB"), 512);
    registerBool(QStringLiteral("ShowsLabels"), false);
    Preferences preferences(host);
    preferences.showPanel();
    const QString stored = QStringLiteral("0 1 512 75 0 []");
    ASSERT_EQ(shown(preferences), stored);
    click(preferences, QDialogButtonBox::RestoreDefaults);
    EXPECT_EQ(shown(preferences), QStringLiteral("1 1 1024 75 0 []"));
    EXPECT_TRUE(preferences.panel()->isVisible());
    click(preferences, QDialogButtonBox::Cancel);
    EXPECT_EQ(shown(preferences), stored);
}

} // namespace
