#pragma once
// The application's own defaults functions, used by the preferences panel:
// the same behaviour as the class library's (QLDefaults.h) over a store of
// their own, which the preferences controller takes when it is first made.
// No matrices and no flush.

#include <QString>

class QAbstractButton;
class QComboBox;
class QLMatrix;
class QSettings;
class QWidget;

// Takes the user's own store (organisation and application "Vivenza").
void useStandardDefaults();
// Takes an INI file at the path as the store instead (an empty path: no
// store, so that nothing is kept).
void useDefaultsFile(const QString &path);
// The store taken, or null.
QSettings *defaultsStore();

// Stores an integer.
void registerInt(const QString &key, int value);
// Stores a string.
void registerString(const QString &key, const QString &value);
// Stores a double as a single-precision float.
void registerDouble(const QString &key, double value);
// Stores a boolean.
void registerBool(const QString &key, bool flag);
// The stored integer (0 when none).
int intForKey(const QString &key);
// The stored number, read through single precision (0.0 when none).
double doubleForKey(const QString &key);
// The stored value as a string; the null string when nothing is stored.
QString stringForKey(const QString &key);
// The stored boolean (false when none).
bool boolForKey(const QString &key);
// If something is stored: the control takes the stored string's leading integer.
void initIntIn(const QString &key, QWidget *control);
// If stored: selects the item at the stored index (an index outside the items changes nothing).
void initPopupIn(const QString &key, QComboBox *popup);
// If stored: selects the cell tagged with the stored integer.
void initTagIn(const QString &key, QLMatrix *matrix);
// If stored: the button takes the stored boolean as its state.
void initBoolIn(const QString &key, QAbstractButton *button);
// If stored: the control takes the stored string's leading number.
void initDoubleIn(const QString &key, QWidget *control);
// If stored: the control takes the stored string.
void initStringIn(const QString &key, QWidget *control);
// Stores and returns the control's integer value.
int registerIntFrom(const QString &key, const QWidget *control);
// Stores and returns the tag of the selected cell.
int registerTagFrom(const QString &key, const QLMatrix *matrix);
// Stores and returns the index of the selected item.
int registerPopupFrom(const QString &key, const QComboBox *popup);
// Stores and returns whether the control's integer value is above 0.
bool registerBoolFrom(const QString &key, const QWidget *control);
// Stores and returns the control's string value.
QString registerStringFrom(const QString &key, const QWidget *control);
// Stores the control's number (as a float) and returns it as a double.
double registerDoubleFrom(const QString &key, const QWidget *control);
