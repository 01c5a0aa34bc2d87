#pragma once
// The value of one of the program's controls read or set as an integer, a
// double or a string, the way the defaults functions and panels see it:
// line edits and labels by their text (its leading number), spin boxes and
// sliders by their value, buttons by their state (on 1, off 0, a check box's
// mixed state -1), pop-ups by the index of the selected item. Any other
// widget reads as 0 or the empty string and ignores being set.

#include <QString>

class QWidget;

int controlIntValue(const QWidget *control);
double controlDoubleValue(const QWidget *control);
QString controlStringValue(const QWidget *control);

void setControlIntValue(QWidget *control, int value);
void setControlDoubleValue(QWidget *control, double value);
void setControlStringValue(QWidget *control, const QString &value);

// The leading integer of a text as strtol reads it (blanks first, then a
// sign and digits; "42 apples" is 42, "abc" is 0), limited to the int range.
int leadingIntValue(const QString &text);
