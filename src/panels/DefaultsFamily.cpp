/*
 * Moves values between a settings store and widgets, in three layers. The plain register and
 * ForKey functions check the store and key and touch the store; the init functions read through
 * them and change a widget only if something is stored; the From functions read a widget, store
 * the value and return it. Widget conversions are left to ControlValue, and matrices use one entry
 * per cell. No state is held between calls.
 */
#include "DefaultsFamily.h"

#include "ControlValue.h"
#include "FieldValue.h"
#include "QLMatrix.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QSettings>

namespace defaults_family {

namespace {

// Checked before the store is touched, so callers may pass a null store or an empty key.
bool usable(QSettings *store, const QString &key) { return store && !key.isEmpty(); }

// Key "grid", row 1, column 2 gives "grid.1.2". Saving and loading a matrix both build their keys
// here, so they must keep the same form.
QString cellKey(const QString &key, int row, int column)
{
    return QStringLiteral("%1.%2.%3").arg(key).arg(row).arg(column);
}

// The stored value as a string, or null when there is none.
QString storedString(QSettings *store, const QString &key)
{
    const QVariant value = store->value(key);
    if (!value.isValid() || !value.canConvert<QString>())
        return QString();
    // The callers take a null string to mean that nothing is stored. An empty value must therefore
    // come back as empty but not null, or a field saved as empty would not be cleared on loading.
    QString text = value.toString();
    if (text.isNull())
        text = QStringLiteral(""); // an empty string that is stored
    return text;
}

} // namespace

std::unique_ptr<QSettings> standardStore()
{
    return std::make_unique<QSettings>(QStringLiteral("Vivenza"), QStringLiteral("Vivenza"));
}

// The null result is a valid store for the functions below: they then do nothing.
std::unique_ptr<QSettings> fileStore(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

void registerInt(QSettings *store, const QString &key, int value)
{
    if (usable(store, key))
        store->setValue(key, value);
}

void registerString(QSettings *store, const QString &key, const QString &value)
{
    if (usable(store, key))
        store->setValue(key, value);
}

void registerDouble(QSettings *store, const QString &key, double value)
{
    if (usable(store, key))
        store->setValue(key, float(value));
}

void registerBool(QSettings *store, const QString &key, bool flag)
{
    if (usable(store, key))
        store->setValue(key, flag);
}

// The matrix's size is not stored, and entries outside its present size are left in the store as
// they are.
void registerMatrix(QSettings *store, const QString &key, const QLMatrix *matrix)
{
    if (!usable(store, key) || !matrix)
        return;
    for (int row = 0; row < matrix->numberOfRows(); ++row)
        for (int column = 0; column < matrix->numberOfColumns(); ++column)
            store->setValue(cellKey(key, row, column), matrix->cellStringValue(row, column));
}

// The whole value must convert: a stored text "42 apples" gives 0 here, though initIntIn takes 42
// from it.
int intForKey(QSettings *store, const QString &key) { return usable(store, key) ? store->value(key).toInt() : 0; }

// A number that a float can't hold exactly comes back changed: 0.1 returns as about 0.1000000015.
double doubleForKey(QSettings *store, const QString &key)
{
    return usable(store, key) ? double(store->value(key).toFloat()) : 0.0;
}

QString stringForKey(QSettings *store, const QString &key)
{
    return usable(store, key) ? storedString(store, key) : QString();
}

// For stored text, Qt takes the empty string, "0" and "false" as false and other text as true.
bool boolForKey(QSettings *store, const QString &key) { return usable(store, key) && store->value(key).toBool(); }

// Reads the text instead of calling intForKey, so that absence can be told from a stored 0 and the
// control keeps its preset value.
void initIntIn(QSettings *store, const QString &key, QWidget *control)
{
    const QString text = stringForKey(store, key);
    if (control && !text.isNull())
        setControlIntValue(control, leadingIntValue(text));
}

// The string is read just to learn whether anything is stored. A stored -1, from a pop-up with no
// selection, changes nothing, because setControlIntValue skips indexes outside the items.
void initPopupIn(QSettings *store, const QString &key, QComboBox *popup)
{
    if (popup && !stringForKey(store, key).isNull())
        setControlIntValue(popup, intForKey(store, key));
}

void initTagIn(QSettings *store, const QString &key, QLMatrix *matrix)
{
    if (matrix && !stringForKey(store, key).isNull())
        matrix->selectCellWithTag(intForKey(store, key));
}

void initBoolIn(QSettings *store, const QString &key, QAbstractButton *button)
{
    if (!button || stringForKey(store, key).isNull())
        return;
    // The flag gives a check box one of two states, so loading doesn't produce a mixed one.
    const bool flag = boolForKey(store, key);
    if (auto *box = qobject_cast<QCheckBox *>(button))
        box->setCheckState(flag ? Qt::Checked : Qt::Unchecked);
    else
        button->setChecked(flag);
}

void initDoubleIn(QSettings *store, const QString &key, QWidget *control)
{
    const QString text = stringForKey(store, key);
    if (control && !text.isNull())
        setControlDoubleValue(control, fieldNumericValue(text));
}

void initStringIn(QSettings *store, const QString &key, QWidget *control)
{
    const QString text = stringForKey(store, key);
    if (control && !text.isNull())
        setControlStringValue(control, text);
}

// Each cell is looked up on its own, so a cell without an entry keeps its text, as when the matrix
// has more rows than when it was saved.
void initMatrixIn(QSettings *store, const QString &key, QLMatrix *matrix)
{
    if (!usable(store, key) || !matrix)
        return;
    for (int row = 0; row < matrix->numberOfRows(); ++row)
        for (int column = 0; column < matrix->numberOfColumns(); ++column) {
            const QString text = storedString(store, cellKey(key, row, column));
            if (!text.isNull())
                matrix->setCellStringValue(row, column, text);
        }
}

// Without a usable store or key the control isn't read at all: the result is 0 even if it shows 7.
int registerIntFrom(QSettings *store, const QString &key, const QWidget *control)
{
    if (!usable(store, key) || !control)
        return 0;
    const int value = controlIntValue(control);
    registerInt(store, key, value);
    return value;
}

int registerTagFrom(QSettings *store, const QString &key, const QLMatrix *matrix)
{
    if (!usable(store, key) || !matrix)
        return 0;
    const int tag = matrix->selectedTag();
    registerInt(store, key, tag);
    return tag;
}

// With no item selected, -1 is stored and returned.
int registerPopupFrom(QSettings *store, const QString &key, const QComboBox *popup)
{
    if (!usable(store, key) || !popup)
        return 0;
    const int index = popup->currentIndex();
    registerInt(store, key, index);
    return index;
}

bool registerBoolFrom(QSettings *store, const QString &key, const QWidget *control)
{
    if (!usable(store, key) || !control)
        return false;
    // A mixed check box reads as -1 and so is stored as false; it comes back unchecked.
    const bool flag = controlIntValue(control) > 0;
    registerBool(store, key, flag);
    return flag;
}

QString registerStringFrom(QSettings *store, const QString &key, const QWidget *control)
{
    if (!usable(store, key) || !control)
        return QString();
    const QString text = controlStringValue(control);
    registerString(store, key, text);
    return text;
}

// The returned value keeps full double precision while the store holds a float, so a later
// doubleForKey may differ slightly from it.
double registerDoubleFrom(QSettings *store, const QString &key, const QWidget *control)
{
    if (!usable(store, key) || !control)
        return 0.0;
    const double value = controlDoubleValue(control);
    registerDouble(store, key, value);
    return value;
}

} // namespace defaults_family
