/*
 * Checks a progress bar pixel by pixel, then the launch and information panels through the state
 * they expose. The bar is painted into a magenta image, so that a pixel the painting skipped can
 * be told from a painted one. Launcher and information panel are reached through sharedInstance,
 * so steps, titles and visibility set by one test are still there in the next. The fixture makes
 * the application object and names the strings file before a test body asks for either of them.
 * The closing test waits in real time, for about three seconds.
 */
#include "MemoryManagement.h"
#include "Panel.h"
#include "PanelResources.h"
#include "StringTable.h"
#include "QLAppInfo.h"
#include "QLLauncher.h"
#include "QLProgressBar.h"
#include "QLShadowTextView.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Marks a pixel that nothing has painted. A bar coloured in exactly this magenta would pass for
// unpainted.
const QRgb kUnpainted = qRgb(255, 0, 255);

// The bar drawn into an image of its size that starts out magenta.
QImage drawn(const QLProgressBar &bar)
{
    QImage image(bar.size(), QImage::Format_RGB32);
    image.fill(kUnpainted);
    QPainter painter(&image);
    bar.drawBar(painter);
    painter.end();
    return image;
}

bool untouched(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != kUnpainted)
                return false;
    return true;
}

// The strings both panels read: written once, before the first panel.
QString stringsFile()
{
    // Never deleted, because the destructor of QTemporaryDir removes the folder, and the file has
    // to be there whenever a later test reads it.
    static QTemporaryDir *dir = new QTemporaryDir;
    const QString path = dir->filePath(QStringLiteral("Main.strings"));
    // The initializer of a static runs on the first call only. The QFile closes, and so flushes,
    // at the end of the lambda, before the path is returned.
    static bool written = [&] {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("/* test texts */\n\"Done\" = \"Ready\";\n\"AppVersion\" = \"Version 9.9\";\n");
        return true;
    }();
    (void)written;
    return path;
}

// The texts the panel's views show, in the order they were made.
QStringList shownTitles(const QWidget *panel)
{
    QStringList titles;
    // The view has no meta-object of its own for findChildren to tell it by.
    for (const QWidget *child : panel->findChildren<QWidget *>())
        if (const auto *view = dynamic_cast<const QLShadowTextView *>(child))
            titles << view->title();
    return titles;
}

// Whether some view of the panel shows a web or mail address.
bool showsAnAddress(const QWidget *panel)
{
    for (const QString &title : shownTitles(panel))
        if (title.contains(QLatin1String("://")) || title.contains(QLatin1String("www."))
            || title.contains(QLatin1Char('@')))
            return true;
    return false;
}

class LaunchPanels : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        PanelResources::setStringsPath(stringsFile());
    }
};

} // namespace

// --- progress bar ------------------------------------------------------------------

TEST_F(LaunchPanels, BevelOfAFullBar)
{
    QLProgressBar bar;
    bar.resize(10, 6);
    bar.setBarColor(PanelResources::darkBlue());
    bar.setDoubleValue(1.0);
    const QImage image = drawn(bar);

    // Rows from the top: L highlight, C bar colour, S shadow. The highlight
    // is drawn last, the shadow bevel runs along the bottom and the right.
    const char *rows[] = {
        "LLLLLLLLLC", "LLLLLLLLCS", "LLCCCCCCSS", "LLCCCCCCSS", "LCSSSSSSSS", "CSSSSSSSSS",
    };
    const QRgb L = bar.barHighlightColor().rgb();
    const QRgb C = bar.barColor().rgb();
    const QRgb S = bar.barShadowColor().rgb();
    // With two equal colours a swapped bevel would go unnoticed, so the table is only compared
    // when all three differ.
    ASSERT_TRUE(L != C && C != S && L != S);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) {
            const char k = rows[y][x];
            const QRgb expected = k == 'L' ? L : k == 'C' ? C : S;
            EXPECT_EQ(image.pixel(x, y), expected) << x << "," << y << " " << k;
        }
}

TEST_F(LaunchPanels, BarWidthFollowsTheValue)
{
    QLProgressBar bar;
    bar.resize(10, 6);
    struct Case {
        double value;
        int width; // painted columns; 0: nothing at all
    };
    // Of ten columns 0.35 asks for 3.5, which rounds up to 4, while 0.3 asks for 3 and paints
    // nothing: a bar that narrow is left out altogether. Values outside 0 to 1 act like the
    // nearest end, so 1.5 fills ten columns and -2.0 none.
    const Case cases[] = {
        {0.5, 5}, {0.35, 4}, {0.3, 0}, {0.0, 0}, {-2.0, 0}, {1.5, 10}, {1.0, 10},
    };
    for (const Case &c : cases) {
        bar.setDoubleValue(c.value);
        const QImage image = drawn(bar);
        if (c.width == 0) {
            EXPECT_TRUE(untouched(image)) << c.value;
            continue;
        }
        // Both sides of the edge are checked: at 0.5 columns 0 to 4 have to be painted and 5 to 9
        // still magenta.
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(image.pixel(x, 3) != kUnpainted, x < c.width) << c.value << " column " << x;
        // The last painted column is the right bevel.
        EXPECT_EQ(image.pixel(c.width - 1, 3), bar.barShadowColor().rgb()) << c.value;
    }
}

TEST_F(LaunchPanels, BevelColoursComeFromTheBarColour)
{
    QLProgressBar bar;
    // Chosen so that each limit is met once: red 0.9 + 0.3 = 1.2 is cut to 1, and blue 0.2 - 0.4 =
    // -0.2 is cut to 0. Alpha is carried over as it is.
    bar.setBarColor(QColor::fromRgbF(0.9f, 0.5f, 0.2f, 0.75f));
    const QColor light = bar.barHighlightColor(); // + 0.3, at most 1
    EXPECT_NEAR(light.redF(), 1.0, 1e-4);
    EXPECT_NEAR(light.greenF(), 0.8, 1e-4);
    EXPECT_NEAR(light.blueF(), 0.5, 1e-4);
    EXPECT_NEAR(light.alphaF(), 0.75, 1e-4);
    const QColor dark = bar.barShadowColor(); // - 0.4, at least 0
    EXPECT_NEAR(dark.redF(), 0.5, 1e-4);
    EXPECT_NEAR(dark.greenF(), 0.1, 1e-4);
    EXPECT_NEAR(dark.blueF(), 0.0, 1e-4);
    EXPECT_NEAR(dark.alphaF(), 0.75, 1e-4);
}

// --- launch panel ----------------------------------------------------------------------

TEST_F(LaunchPanels, StepsCountAtLeastOne)
{
    QLLauncher &launcher = QLLauncher::sharedInstance();
    // Both counts become 1, so a single step is 1 / 1 and fills the bar.
    for (int steps : {0, -3}) {
        launcher.setWillHaveSteps(steps);
        EXPECT_EQ(launcher.steps(), 1);
        launcher.nextStep();
        EXPECT_DOUBLE_EQ(launcher.progress()->doubleValue(), 1.0) << steps;
    }
    // A new count also starts from step 0 again, though the loop above has just stepped. Three of
    // the four steps then give 0.75.
    launcher.setWillHaveSteps(4);
    EXPECT_EQ(launcher.step(), 0);
    for (int i = 0; i < 3; ++i)
        launcher.nextStep();
    EXPECT_DOUBLE_EQ(launcher.progress()->doubleValue(), 0.75);
    // Goes back to step 0 but keeps the count of 4, so the next step shows 1 / 4 = 0.25.
    launcher.resetSteps();
    launcher.nextStepWithTitle(QStringLiteral("Loading tools"));
    EXPECT_DOUBLE_EQ(launcher.progress()->doubleValue(), 0.25);
    EXPECT_EQ(launcher.comment()->title(), QStringLiteral("Loading tools"));
}

TEST_F(LaunchPanels, LauncherIsStyledAndLivesInAZoneOfItsOwn)
{
    QLLauncher &launcher = QLLauncher::sharedInstance();
    EXPECT_EQ(&launcher, &QLLauncher::sharedInstance());
    EXPECT_NE(zoneOfObject(&launcher), nullptr);
    EXPECT_EQ(zoneOfObject(&QLAppInfo::sharedInstance()), nullptr);

    EXPECT_EQ(launcher.version()->title(), QStringLiteral("Version 9.9"));
    EXPECT_EQ(launcher.version()->alignment(), 1);
    EXPECT_EQ(launcher.version()->font().pointSizeF(), 12);
    // The name, the version and the status line, and no web address.
    EXPECT_EQ(shownTitles(launcher.panel()).mid(0, 2), (QStringList{"Vivenza", "Version 9.9"}));
    // The third view is only counted, as the text of the status line depends on which tests ran
    // before.
    EXPECT_EQ(shownTitles(launcher.panel()).size(), 3);
    EXPECT_FALSE(showsAnAddress(launcher.panel()));
    EXPECT_EQ(launcher.comment()->font().pointSizeF(), 14);
    EXPECT_TRUE(launcher.comment()->font().bold());
    EXPECT_EQ(launcher.comment()->shadowColor(), PanelResources::black());
    EXPECT_EQ(launcher.progress()->barColor(), PanelResources::darkBlue());
}

TEST_F(LaunchPanels, PanelClosesThreeSecondsAfterLaunching)
{
    QLLauncher::applicationWillFinishLaunching();
    QLLauncher &launcher = QLLauncher::sharedInstance();
    ASSERT_TRUE(launcher.panel()->isVisible());
    QElapsedTimer clock;
    clock.start();
    QLLauncher::applicationDidFinishLaunching();
    EXPECT_EQ(launcher.comment()->title(), QStringLiteral("Ready"));
    // qWait keeps handling events, so a timer that fired too early would already have closed the
    // panel here.
    QTest::qWait(2700);
    EXPECT_TRUE(launcher.panel()->isVisible());
    // Short waits notice the closing soon after it happens, and the limit of 5000 ms makes a panel
    // that never closes fail rather than hang the test.
    while (launcher.panel()->isVisible() && clock.elapsed() < 5000)
        QTest::qWait(20);
    EXPECT_FALSE(launcher.panel()->isVisible());
    EXPECT_GE(clock.elapsed(), 3000);
    EXPECT_LT(clock.elapsed(), 3600);
}

// --- strings and information panel -------------------------------------------------------

TEST(PanelStrings, ParsesEntriesCommentsAndEscapes)
{
    const StringTable table = StringTable::fromStringsText(
        QStringLiteral("// a comment\n\"A\" = \"one\";\n/* block\n comment */ \"B\"=\"say \\\"hi\\\"\\n\";\n"
                       "\"C\" = broken;\n\"D\" = \"never read\";\n"));
    // The unquoted value of C ends the reading: A and B are kept, the well-formed D after it is
    // not.
    EXPECT_EQ(table.size(), 2);
    EXPECT_EQ(table.value(QStringLiteral("A")), QStringLiteral("one"));
    EXPECT_EQ(table.value(QStringLiteral("B")), QStringLiteral("say \"hi\"\n"));
}

TEST_F(LaunchPanels, MissingKeyShowsTheKey)
{
    EXPECT_EQ(QLLauncher::sharedInstance().localizedString(QStringLiteral("NoSuchKey")), QStringLiteral("NoSuchKey"));
    EXPECT_EQ(QLAppInfo::sharedInstance().localizedString(QStringLiteral("Done")), QStringLiteral("Ready"));
}

TEST_F(LaunchPanels, InfoPanelShowsTheVersionLine)
{
    EXPECT_EQ(QLAppInfo::dateStringFrom(QStringLiteral("Vivenza"), QStringLiteral("Version 0.1")),
              QStringLiteral("Vivenza Version 0.1 of 03/17/99"));

    QLAppInfo &info = QLAppInfo::sharedInstance();
    EXPECT_TRUE(info.panel()->isFloatingPanel());
    QLAppInfo::showInfoPanel(QStringLiteral("Vivenza"), QStringLiteral("Version 9.9"));
    EXPECT_EQ(info.dateString(), QStringLiteral("Vivenza Version 9.9 of 03/17/99"));
    EXPECT_EQ(info.date()->title(), info.dateString());
    EXPECT_TRUE(info.panel()->isVisible());
    EXPECT_EQ(shownTitles(info.panel()), (QStringList{"Vivenza", "Vivenza Version 9.9 of 03/17/99"}));
    EXPECT_FALSE(showsAnAddress(info.panel()));
    // The panel belongs to the shared object and is used again after closing, so the second call
    // has to replace the text in the same view.
    info.panel()->close();
    // Shown again, it takes the newest line.
    QLAppInfo::showInfoPanel(QStringLiteral("Vivenza"), QStringLiteral("Version 10"));
    EXPECT_EQ(info.date()->title(), QStringLiteral("Vivenza Version 10 of 03/17/99"));
    info.panel()->close();
}
