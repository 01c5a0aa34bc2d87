/*
 * Opens a TIFF whose name holds control characters, then the first half of the same bytes under a
 * similar name, and checks that the alert about the second spells those characters as visible
 * escapes.
 */
#include "AppTestSupport.h"
#include "CompactBitmap.h"
#include "ImageFile.h"
#include "Vivenza.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class AlertTextTest : public AppDocumentFixture {};

bool holdsControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// A name with control characters opens as any other; the alert about a
// file of such a name that does not read shows the name escaped.
TEST_F(AlertTextTest, AFileNameWithControlCharactersIsShownEscapedAndTheFileStillOpens)
{
    // The literal is split after \x07 because a hex escape takes in every hex digit that follows,
    // and the b of the next part is one.
    const QString name = QStringLiteral("a\x1b[2J\x07"
                                        "b\rc\nd");
    const QString good = writeTIFF(name + QStringLiteral(".tiff"), *bitmapOfPoints(4, 4));
    EXPECT_NE(open(good), nullptr);

    QFile whole(good);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile cut(dir.filePath(name + QStringLiteral("-cut.tiff")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() / 2));
    cut.close();
    appAlerts().clear();
    app().applicationOpenFile(cut.fileName());
    // The open request is served by the event loop, which this wait runs for up to five seconds.
    ASSERT_TRUE(QTest::qWaitFor([] { return !appAlerts().isEmpty(); }, 5000));
    ASSERT_EQ(appAlerts().size(), 1);
    const QString alert = appAlerts().first();
    // The doubled backslashes expect the four visible characters \x1b, not the escape byte.
    EXPECT_TRUE(alert.contains(QLatin1String("a\\x1b[2J\\x07b\\x0dc\\x0ad-cut.tiff"))) << alert.toStdString();
    EXPECT_FALSE(holdsControlCharacter(alert)) << alert.toStdString();
}

} // namespace
