/*
 * Gives the class library's settings functions one process-wide store and forwards nearly all of
 * them, with that store, to defaults_family. The init functions fill or replace the store; until
 * one has run, a null pointer is passed on. Colours are handled here: they travel as key strings,
 * made by keyString and read back by colorFromKeyString, so only string storage is needed beneath
 * them.
 */
#include "QLDefaults.h"

#include "DefaultsFamily.h"
#include "QLColor.h"
#include "QLColorWell.h"

#include <QSettings>

namespace {

// Made on the first call, so it exists even for a caller running during static initialisation. The
// reference lets the init functions replace the store.
std::unique_ptr<QSettings> &store()
{
    static std::unique_ptr<QSettings> theStore;
    return theStore;
}

} // namespace

// Assigning destroys the former QSettings, so a pointer got earlier from QLDefaultsStore must not
// be used after this or QLInitDefaultsWithFile.
void QLInitDefaults() { store() = defaults_family::standardStore(); }

void QLInitDefaultsWithFile(const QString &path) { store() = defaults_family::fileStore(path); }

QSettings *QLDefaultsStore() { return store().get(); }

void QLFlushDefaults()
{
    if (store())
        store()->sync();
}

void QLRegisterInt(const QString &key, int value) { defaults_family::registerInt(store().get(), key, value); }

void QLRegisterString(const QString &key, const QString &value)
{
    defaults_family::registerString(store().get(), key, value);
}

void QLRegisterDouble(const QString &key, double value) { defaults_family::registerDouble(store().get(), key, value); }

void QLRegisterBool(const QString &key, bool flag) { defaults_family::registerBool(store().get(), key, flag); }

void QLRegisterColor(const QString &key, const QColor &color)
{
    // An invalid colour leaves a value stored earlier in place.
    if (color.isValid())
        defaults_family::registerString(store().get(), key, keyString(color));
}

void QLRegisterMatrix(const QString &key, const QLMatrix *matrix)
{
    defaults_family::registerMatrix(store().get(), key, matrix);
}

int QLIntForKey(const QString &key) { return defaults_family::intForKey(store().get(), key); }

double QLDoubleForKey(const QString &key) { return defaults_family::doubleForKey(store().get(), key); }

QString QLStringForKey(const QString &key) { return defaults_family::stringForKey(store().get(), key); }

bool QLBoolForKey(const QString &key) { return defaults_family::boolForKey(store().get(), key); }

QColor QLColorForKey(const QString &key)
{
    // Checked here to tell two cases apart: no store or key gives the transparent colour, while a
    // key with no colour stored gives an invalid one.
    if (!store() || key.isEmpty())
        return QColor(Qt::transparent);
    return colorFromKeyString(defaults_family::stringForKey(store().get(), key));
}

void QLInitIntIn(const QString &key, QWidget *control) { defaults_family::initIntIn(store().get(), key, control); }

void QLInitPopupIn(const QString &key, QComboBox *popup) { defaults_family::initPopupIn(store().get(), key, popup); }

void QLInitTagIn(const QString &key, QLMatrix *matrix) { defaults_family::initTagIn(store().get(), key, matrix); }

void QLInitBoolIn(const QString &key, QAbstractButton *button)
{
    defaults_family::initBoolIn(store().get(), key, button);
}

void QLInitDoubleIn(const QString &key, QWidget *control)
{
    defaults_family::initDoubleIn(store().get(), key, control);
}

void QLInitStringIn(const QString &key, QWidget *control)
{
    defaults_family::initStringIn(store().get(), key, control);
}

void QLInitColorIn(const QString &key, QLColorWell *well)
{
    if (!well)
        return;
    const QColor color = colorFromKeyString(defaults_family::stringForKey(store().get(), key));
    // Nothing stored, or a string that is no key string, yields an invalid colour, and the well
    // keeps the one it has.
    if (color.isValid())
        well->setColor(color);
}

void QLInitMatrixIn(const QString &key, QLMatrix *matrix) { defaults_family::initMatrixIn(store().get(), key, matrix); }

int QLRegisterIntFrom(const QString &key, const QWidget *control)
{
    return defaults_family::registerIntFrom(store().get(), key, control);
}

int QLRegisterTagFrom(const QString &key, const QLMatrix *matrix)
{
    return defaults_family::registerTagFrom(store().get(), key, matrix);
}

int QLRegisterPopupFrom(const QString &key, const QComboBox *popup)
{
    return defaults_family::registerPopupFrom(store().get(), key, popup);
}

bool QLRegisterBoolFrom(const QString &key, const QWidget *control)
{
    return defaults_family::registerBoolFrom(store().get(), key, control);
}

QString QLRegisterStringFrom(const QString &key, const QWidget *control)
{
    return defaults_family::registerStringFrom(store().get(), key, control);
}

QColor QLRegisterColorFrom(const QString &key, const QLColorWell *well)
{
    // The null well is tested first, so it gives an invalid colour even without a store.
    if (!well)
        return QColor();
    if (!store() || key.isEmpty())
        return QColor(Qt::transparent);
    QLRegisterColor(key, well->color());
    // The well's colour is returned even when it is invalid and QLRegisterColor stored nothing.
    return well->color();
}

double QLRegisterDoubleFrom(const QString &key, const QWidget *control)
{
    return defaults_family::registerDoubleFrom(store().get(), key, control);
}
