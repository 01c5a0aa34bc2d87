/*
 * Finds a widget's kind by trying casts in turn, then reads or writes it through that class's own
 * accessors. Text goes through a number parser, and a fraction bound for an integer is cut and
 * limited to the int range. The double functions and the string setter end in the integer
 * functions for kinds they don't treat themselves, so a slider or button set that way sees an
 * integer.
 */
#include "ControlValue.h"

#include "FieldValue.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// Casting NaN or an out-of-range double to int is undefined in C++, so these are settled before
// the cast: NaN gives 0, 3e10 gives INT_MAX, and -2.7 gives -2.
int saturatedInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(value); // toward zero, as a control's integer value of a number
}

int buttonState(const QAbstractButton *button)
{
    if (auto *box = qobject_cast<const QCheckBox *>(button)) {
        switch (box->checkState()) {
        case Qt::Checked: return 1;
        case Qt::PartiallyChecked: return -1;
        case Qt::Unchecked: return 0;
        }
    }
    // A button that isn't checkable reads as 0.
    return button->isChecked() ? 1 : 0;
}

// Any non-zero state turns a two-state button on; a tristate check box
// shows -1 as its mixed state.
void setButtonState(QAbstractButton *button, int state)
{
    // A box without a mixed state falls through to setChecked, so -1 checks it.
    if (auto *box = qobject_cast<QCheckBox *>(button); box && box->isTristate() && state < 0) {
        box->setCheckState(Qt::PartiallyChecked);
        return;
    }
    button->setChecked(state != 0);
}

} // namespace

int leadingIntValue(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // An overlong number stops at strtoll's own limits and is then cut to int: "99999999999" gives
    // INT_MAX. The bytes are held in a variable because strtoll reads them by pointer.
    const long long value = std::strtoll(bytes.constData(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

int controlIntValue(const QWidget *control)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(control))
        return leadingIntValue(edit->text());
    if (auto *label = qobject_cast<const QLabel *>(control))
        return leadingIntValue(label->text());
    if (auto *spin = qobject_cast<const QSpinBox *>(control))
        return spin->value();
    // A value of 2.9 reads as 2.
    if (auto *spin = qobject_cast<const QDoubleSpinBox *>(control))
        return saturatedInt(spin->value());
    if (auto *slider = qobject_cast<const QAbstractSlider *>(control))
        return slider->value();
    if (auto *button = qobject_cast<const QAbstractButton *>(control))
        return buttonState(button);
    // This is -1 when no item is selected.
    if (auto *popup = qobject_cast<const QComboBox *>(control))
        return popup->currentIndex();
    return 0;
}

// Texts and double spin boxes keep their fraction here; the other kinds go through
// controlIntValue, whose result a double holds exactly.
double controlDoubleValue(const QWidget *control)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(control))
        return fieldNumericValue(edit->text());
    if (auto *label = qobject_cast<const QLabel *>(control))
        return fieldNumericValue(label->text());
    if (auto *spin = qobject_cast<const QDoubleSpinBox *>(control))
        return spin->value();
    return controlIntValue(control);
}

QString controlStringValue(const QWidget *control)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(control))
        return edit->text();
    if (auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    // QString::number keeps six significant digits by default, so 1234.5678 reads as "1234.57".
    if (auto *spin = qobject_cast<const QDoubleSpinBox *>(control))
        return QString::number(spin->value());
    if (auto *popup = qobject_cast<const QComboBox *>(control))
        return popup->currentText();
    // These kinds are named so that an unknown widget gives the empty string rather than "0".
    if (qobject_cast<const QSpinBox *>(control) || qobject_cast<const QAbstractSlider *>(control)
        || qobject_cast<const QAbstractButton *>(control))
        return QString::number(controlIntValue(control));
    return QString();
}

// Spin boxes and sliders limit the value to their own range, so reading it back may give another
// number.
void setControlIntValue(QWidget *control, int value)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->setText(QString::number(value));
    else if (auto *label = qobject_cast<QLabel *>(control))
        label->setText(QString::number(value));
    else if (auto *spin = qobject_cast<QSpinBox *>(control))
        spin->setValue(value);
    else if (auto *spin = qobject_cast<QDoubleSpinBox *>(control))
        spin->setValue(value);
    else if (auto *slider = qobject_cast<QAbstractSlider *>(control))
        slider->setValue(value);
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        setButtonState(button, value);
    else if (auto *popup = qobject_cast<QComboBox *>(control)) {
        // An index outside the items leaves the selection as it is.
        if (value >= 0 && value < popup->count())
            popup->setCurrentIndex(value);
    }
}

// Widgets without a fraction take the truncated value: 2.9 moves a slider to 2. Texts show six
// significant digits, so 0.12345678 becomes "0.123457".
void setControlDoubleValue(QWidget *control, double value)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->setText(QString::number(value));
    else if (auto *label = qobject_cast<QLabel *>(control))
        label->setText(QString::number(value));
    else if (auto *spin = qobject_cast<QDoubleSpinBox *>(control))
        spin->setValue(value);
    else
        setControlIntValue(control, saturatedInt(value));
}

// For the integer kinds, text without a leading integer counts as 0: "on" turns a button off,
// while "1" turns it on.
void setControlStringValue(QWidget *control, const QString &value)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->setText(value);
    else if (auto *label = qobject_cast<QLabel *>(control))
        label->setText(value);
    else if (auto *spin = qobject_cast<QDoubleSpinBox *>(control))
        spin->setValue(fieldNumericValue(value));
    else if (auto *popup = qobject_cast<QComboBox *>(control)) {
        // findText matches the whole text and its case by default. Without a match, a pop-up that
        // isn't editable keeps its selection.
        const int index = popup->findText(value);
        if (index >= 0)
            popup->setCurrentIndex(index);
        else if (popup->isEditable())
            popup->setEditText(value);
    } else
        setControlIntValue(control, leadingIntValue(value));
}
