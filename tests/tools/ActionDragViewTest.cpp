/*
 * Checks that a mouse press on the view starts a drag whose record text is made late, and that the
 * view paints its icon centred on the window colour. A press leads to the dragStarted signal; the
 * handler plays the drop target and asks for data while the drag is under way, and the checks on
 * what it captured come after the press returns. The callback counts its calls in `asked`, and
 * `active` decides which tool it describes.
 */
#include "ActionDragView.h"
#include "PropertyListText.h"
#include "SaturationModule.h"
#include "ToneModule.h"
#include "ToolTestSupport.h"

#include <QDrag>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class ActionDragViewTest : public ::testing::Test {
protected:
    ActionDragViewTest() : saturation(host), tone(host)
    {
        ensureApplication();
        host.hasDocument = false;
        saturation.resetInspector();
        tone.resetInspector();
        tone.setFieldText(ToneModule::Blue, QStringLiteral("40"));
    }

    // Declared before both modules because their constructors take it, and members are built in
    // declaration order.
    FakeHost host;
    SaturationModule saturation;
    ToneModule tone;
    Module *active = &saturation;
    int asked = 0;
};

TEST_F(ActionDragViewTest, APressDragsARecordBuiltOnlyWhenAsked)
{
    ActionDragView view([this] {
        ++asked;
        return active->quillaryActionRepresentation();
    });
    view.resize(50, 40);
    view.show();

    // A QPointer turns null if the drag's data is deleted, so the check after the press fails
    // cleanly instead of reading a dead object.
    QPointer<ActionMimeData> data;
    bool lazy = false;
    QStringList formats;
    QByteArray delivered;
    QByteArray other;
    QObject::connect(&view, &ActionDragView::dragStarted, &view, [&](ActionMimeData *started) {
        data = started;
        formats = started->formats();
        // Nothing is built when the drag starts ...
        lazy = asked == 0 && started->builds() == 0;
        // ... and the tool active when the target asks is the one described.
        active = &tone;
        // The first request must run the callback once; the second, for a format not on offer,
        // must come back empty without running it, so `asked` ends at 1.
        delivered = started->data(QStringLiteral("ActionType"));
        other = started->data(QStringLiteral("text/plain"));
    });
    // Whatever the platform's drag does, it ends.
    QTimer::singleShot(2000, [] { QDrag::cancel(); });
    // The timer has to be armed first: a drag may run its own event loop inside this call and not
    // return until it is cancelled.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(25, 20));

    ASSERT_TRUE(data);
    EXPECT_EQ(formats, QStringList{QStringLiteral("ActionType")});
    EXPECT_TRUE(data->hasFormat(QStringLiteral("ActionType")));
    EXPECT_FALSE(data->hasFormat(QStringLiteral("text/plain")));
    EXPECT_TRUE(lazy);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(other.isEmpty());

    // A one-element list holding the Tone record's text.
    const PropertyList list = propertyListFromText(QString::fromUtf8(delivered));
    ASSERT_TRUE(list.isArray());
    ASSERT_EQ(list.count(), 1);
    const QString record = list.at(0).stringValue();
    EXPECT_TRUE(record.startsWith(QLatin1String("{\n    ActionTitle = \"Tone\";\n"))) << record.toStdString();
    EXPECT_TRUE(record.contains(QLatin1String("\n    Blue = \"0.4000\";\n")));

    // Copy is the only operation offered (the drag is deleted only later).
    auto *drag = view.findChild<QDrag *>();
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->supportedActions(), Qt::CopyAction);
}

TEST_F(ActionDragViewTest, DrawsTheIconCentredOnTheControlColour)
{
    ActionDragView view([] { return QString(); });
    view.resize(50, 40);
    const QPixmap &icon = ActionDragView::action();
    EXPECT_EQ(&icon, &ActionDragView::action()); // made once
    EXPECT_EQ(icon.size(), QSize(32, 32));
    // Half the spare room on each side: (50 - 32) / 2 = 9 and (40 - 32) / 2 = 4. Odd sizes keep
    // the half pixel, as 41 wide gives 4.5.
    EXPECT_EQ(view.imageOrigin(), QPointF(9, 4));
    view.resize(41, 33);
    EXPECT_EQ(view.imageOrigin(), QPointF(4.5, 0.5));

    view.resize(50, 40);
    const QImage picture = view.grab().toImage();
    const QColor background = view.palette().color(QPalette::Window);
    EXPECT_EQ(picture.pixelColor(0, 0), background);
    EXPECT_EQ(picture.pixelColor(49, 39), background);
    EXPECT_EQ(picture.pixelColor(8, 20), background); // left of the icon
    // The icon's tile covers its middle.
    const QColor middle = picture.pixelColor(9 + 13, 4 + 18);
    EXPECT_NE(middle, background);
    // With the origin at (9, 4), view pixel (22, 22) must show icon pixel (13, 18), so the icon is
    // neither scaled nor shifted.
    EXPECT_EQ(middle, icon.toImage().pixelColor(13, 18));
}

} // namespace
