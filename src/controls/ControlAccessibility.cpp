/*
 * Gives Qt one factory that tells the custom controls apart by C++ type and wraps each in a
 * ControlAccessible with a role and a function. That function reads the control whenever the text
 * is asked for, so no copy has to be kept in step with the value. Objects of other types get null,
 * which leaves them to Qt's own handling.
 */
#include "ControlAccessibility.h"

#include "QL2DSlider.h"
#include "QLCircularSlider.h"
#include "QLColorWell.h"
#include "QLHaloTextView.h"
#include "QLMinMaxSlider.h"
#include "QLShadowTextView.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <functional>

namespace {

// A widget of a given role whose value (or, for text views, name) is read
// from the control each time it is asked.
class ControlAccessible : public QAccessibleWidget {
public:
    ControlAccessible(QWidget *widget, QAccessible::Role role, QAccessible::Text kind, std::function<QString()> text)
        : QAccessibleWidget(widget, role), m_kind(kind), m_text(std::move(text))
    {}

    QString text(QAccessible::Text t) const override
    {
        // A name the owner gave comes first.
        if (t == m_kind && !(t == QAccessible::Name && !widget()->accessibleName().isEmpty()))
            return m_text();
        return QAccessibleWidget::text(t);
    }

private:
    // The one kind of text that m_text answers: Value for the controls, Name for the text views.
    // Other kinds go to QAccessibleWidget.
    QAccessible::Text m_kind;
    std::function<QString()> m_text;
};

// Six significant digits: 0.1234567 reads as 0.123457, and 1234567 as 1.23457e+06.
QString number(double value) { return QString::number(value, 'g', 6); }

QAccessibleInterface *controlInterface(const QString &, QObject *object)
{
    // Some views carry no meta-object of their own: look at the C++ type.
    auto *widget = qobject_cast<QWidget *>(object);
    // Factories are also asked about objects that are not widgets.
    if (!widget)
        return nullptr;
    // The cast matches subclasses as well, so a BackgroundSlider is handled here. Qt owns the
    // returned interface and drops it with the widget, so the captured pointer is not used after
    // the control is gone.
    if (auto *pad = dynamic_cast<QL2DSlider *>(widget))
        return new ControlAccessible(widget, QAccessible::Slider, QAccessible::Value, [pad] {
            return number(pad->xValue()) + QStringLiteral(", ") + number(pad->yValue());
        });
    if (auto *range = dynamic_cast<QLMinMaxSlider *>(widget))
        return new ControlAccessible(widget, QAccessible::Slider, QAccessible::Value, [range] {
            return number(range->minValue()) + QStringLiteral(" – ") + number(range->maxValue());
        });
    if (auto *ring = dynamic_cast<QLCircularSlider *>(widget))
        return new ControlAccessible(widget, QAccessible::Dial, QAccessible::Value,
                                     [ring] { return QString::asprintf("%.1f°", ring->doubleValue()); });
    if (auto *well = dynamic_cast<QLColorWell *>(widget))
        return new ControlAccessible(widget, QAccessible::ColorChooser, QAccessible::Value,
                                     [well] { return well->color().name(QColor::HexArgb); });
    if (auto *shadow = dynamic_cast<QLShadowTextView *>(widget))
        return new ControlAccessible(widget, QAccessible::StaticText, QAccessible::Name,
                                     [shadow] { return shadow->title(); });
    if (auto *halo = dynamic_cast<QLHaloTextView *>(widget))
        return new ControlAccessible(widget, QAccessible::StaticText, QAccessible::Name,
                                     [halo] { return halo->title(); });
    return nullptr;
}

} // namespace

void installControlAccessibility()
{
    // The initialiser of a local static runs on the first call only, so each control can call this
    // from its constructor.
    static const bool installed = [] {
        QAccessible::installFactory(controlInterface);
        return true;
    }();
    (void)installed;
}
