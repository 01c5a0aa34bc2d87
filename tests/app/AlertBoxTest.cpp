// The window's alert shows the whole reason: wrapped, a long path included,
// within a sensible width, and selectable for copying.
#include "AlertBox.h"

#include "TestSupport.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A reason as the readers give them: a long path without a space to break
// at, then many words.
QString longReason()
{
    QString path = QStringLiteral("/home/someone/Pictures");
    for (int i = 0; i < 12; ++i)
        path += QStringLiteral("/a-folder-with-a-rather-long-name-%1").arg(i);
    path += QStringLiteral("/the-picture.tiff");
    QString reason = QStringLiteral("“%1” cannot be opened: ").arg(path);
    for (int i = 0; i < 12; ++i)
        reason += QStringLiteral("the decoder gave up at strip %1 of the picture, ").arg(i);
    return reason + QStringLiteral("and this is the end of the reason.");
}

class AlertBoxTest : public testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
};

TEST_F(AlertBoxTest, AlertShowsTheWholeLongReasonWrappedWithinASensibleWidth)
{
    const QString reason = longReason();
    ASSERT_GT(reason.size(), 1000);
    AlertBox box(QStringLiteral("The document could not be opened"), reason);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QTextEdit *view = box.reasonView();
    EXPECT_EQ(view->toPlainText(), reason);
    EXPECT_EQ(box.titleLabel()->text(), QStringLiteral("The document could not be opened"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("The document could not be opened"));

    // Every line fits across, the path broken where it had to be, and every
    // line shows without scrolling.
    const QSizeF text = view->document()->size();
    EXPECT_LE(text.width(), view->viewport()->width() + 1);
    EXPECT_GT(text.height(), 10 * view->fontMetrics().lineSpacing());
    EXPECT_LE(text.height(), view->viewport()->height() + 1);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(box.rect().contains(QRect(view->mapTo(&box, QPoint(0, 0)), view->size())));
    // Neither a sliver nor the width of the screen.
    EXPECT_GE(box.width(), AlertBox::kMinimumWidth);
    EXPECT_LE(view->width(), view->fontMetrics().averageCharWidth() * AlertBox::kLineLength);

    // Selectable, by mouse and keys, and copied as it stands.
    EXPECT_TRUE(view->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(view->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    EXPECT_TRUE(view->isReadOnly());
    view->selectAll();
    EXPECT_EQ(view->textCursor().selectedText(), reason);
}

TEST_F(AlertBoxTest, AShortReasonGivesASmallBoxAndAHugeOneScrollsWithinTheScreen)
{
    AlertBox small(QStringLiteral("Cannot save"), QStringLiteral("The disk is full."));
    small.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&small));
    EXPECT_LT(small.reasonView()->document()->size().height(), 2 * small.reasonView()->fontMetrics().lineSpacing());
    EXPECT_LT(small.reasonView()->height(), 3 * small.reasonView()->fontMetrics().height());
    EXPECT_GE(small.width(), AlertBox::kMinimumWidth);
    // A reason of two lines: the box holds them and no empty room.
    AlertBox two(QStringLiteral("Cannot Open Image"),
                 QStringLiteral("The file “broken.jpg” cannot be opened: truncated JPEG data: the file ends "
                                "before the picture does."));
    two.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&two));
    const int lines = int(std::lround(two.reasonView()->document()->size().height() /
                                      two.reasonView()->fontMetrics().lineSpacing()));
    EXPECT_GE(lines, 1);
    EXPECT_LE(two.reasonView()->height(), int(two.reasonView()->document()->size().height()) + 4);

    QString huge;
    for (int i = 0; i < 2000; ++i)
        huge += QStringLiteral("word%1 ").arg(i);
    AlertBox big(QStringLiteral("Cannot open"), huge);
    big.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&big));
    const int screenHeight = big.screen()->availableGeometry().height();
    EXPECT_LE(big.height(), screenHeight);
    EXPECT_LE(big.reasonView()->height(), int(screenHeight * AlertBox::kMostOfScreen));
    // All of it is there to scroll to.
    EXPECT_EQ(big.reasonView()->toPlainText(), huge);
    EXPECT_GT(big.reasonView()->verticalScrollBar()->maximum(), 0);
}

} // namespace
