#pragma once
// The class library's defaults functions over the per-user settings store.
// QLInitDefaults must run first; until then, and for a null or empty key,
// every operation does nothing and reads give 0, 0.0, the null string or
// false. Controls are the program's widgets as ControlValue.h reads them;
// matrices are QLMatrix. Colours are stored as their key strings (QLColor.h)
// and held in controls by QLColorWell.

#include <QColor>
#include <QString>

class QAbstractButton;
class QLColorWell;
class QComboBox;
class QLMatrix;
class QSettings;
class QWidget;

// Takes the user's own store (organisation and application "Vivenza").
void QLInitDefaults();
// Takes an INI file at the path as the store instead (an empty path: no
// store, so that nothing is kept).
void QLInitDefaultsWithFile(const QString &path);
// The store taken, or null.
QSettings *QLDefaultsStore();
// Writes pending changes to disk.
void QLFlushDefaults();

// Stores an integer.
void QLRegisterInt(const QString &key, int value);
// Stores a string.
void QLRegisterString(const QString &key, const QString &value);
// Stores a double as a single-precision float.
void QLRegisterDouble(const QString &key, double value);
// Stores a boolean.
void QLRegisterBool(const QString &key, bool flag);
// Stores the colour's key string; nothing for an invalid colour.
void QLRegisterColor(const QString &key, const QColor &color);
// Stores each cell's string under "key.row.column"; nothing for a null matrix.
void QLRegisterMatrix(const QString &key, const QLMatrix *matrix);
// The stored integer (0 when none).
int QLIntForKey(const QString &key);
// The stored number, read through single precision (0.0 when none).
double QLDoubleForKey(const QString &key);
// The stored value as a string; the null string when nothing is stored.
QString QLStringForKey(const QString &key);
// The stored boolean (false when none).
bool QLBoolForKey(const QString &key);
// The colour of the stored key string: invalid when nothing (or no key
// string) is stored, the clear colour without a store or key.
QColor QLColorForKey(const QString &key);
// If something is stored: the control takes the stored string's leading integer.
void QLInitIntIn(const QString &key, QWidget *control);
// If stored: selects the item at the stored index (an index outside the items changes nothing).
void QLInitPopupIn(const QString &key, QComboBox *popup);
// If stored: selects the cell tagged with the stored integer.
void QLInitTagIn(const QString &key, QLMatrix *matrix);
// If stored: the button takes the stored boolean as its state.
void QLInitBoolIn(const QString &key, QAbstractButton *button);
// If stored: the control takes the stored string's leading number.
void QLInitDoubleIn(const QString &key, QWidget *control);
// If stored: the control takes the stored string.
void QLInitStringIn(const QString &key, QWidget *control);
// If stored: the well takes the colour of the stored key string (a string
// that is no key string changes nothing).
void QLInitColorIn(const QString &key, QLColorWell *well);
// Each cell with a string stored under "key.row.column" takes it; the others stay.
void QLInitMatrixIn(const QString &key, QLMatrix *matrix);
// Stores and returns the control's integer value.
int QLRegisterIntFrom(const QString &key, const QWidget *control);
// Stores and returns the tag of the selected cell.
int QLRegisterTagFrom(const QString &key, const QLMatrix *matrix);
// Stores and returns the index of the selected item.
int QLRegisterPopupFrom(const QString &key, const QComboBox *popup);
// Stores and returns whether the control's integer value is above 0.
bool QLRegisterBoolFrom(const QString &key, const QWidget *control);
// Stores and returns the control's string value.
QString QLRegisterStringFrom(const QString &key, const QWidget *control);
// Stores and returns the well's colour (invalid for a null well, the clear
// colour without a store or key).
QColor QLRegisterColorFrom(const QString &key, const QLColorWell *well);
// Stores the control's number (as a float) and returns it as a double.
double QLRegisterDoubleFrom(const QString &key, const QWidget *control);
