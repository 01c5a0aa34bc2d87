/*
 * Holds one settings store for the whole program and forwards each call to defaults_family with
 * it. One of the two functions that take a store must run before values can be kept or found,
 * since the store starts as null. Nothing is cached here, so a change of store shows in the very
 * next call.
 */
#include "Defaults.h"

#include "DefaultsFamily.h"

#include <QSettings>

namespace {

// The pointer is made on the first call, so it is ready even if that call comes during static
// initialisation. It is returned by reference so that the store can be replaced.
std::unique_ptr<QSettings> &store()
{
    static std::unique_ptr<QSettings> theStore;
    return theStore;
}

} // namespace

// The assignment destroys the previous store, whose destructor writes out its unsaved changes. A
// pointer fetched earlier from defaultsStore is no longer valid after this.
void useStandardDefaults() { store() = defaults_family::standardStore(); }

void useDefaultsFile(const QString &path) { store() = defaults_family::fileStore(path); }

// Ownership stays here: the caller must not delete the store.
QSettings *defaultsStore() { return store().get(); }

void registerInt(const QString &key, int value) { defaults_family::registerInt(store().get(), key, value); }

void registerString(const QString &key, const QString &value)
{
    defaults_family::registerString(store().get(), key, value);
}

void registerDouble(const QString &key, double value) { defaults_family::registerDouble(store().get(), key, value); }

void registerBool(const QString &key, bool flag) { defaults_family::registerBool(store().get(), key, flag); }

int intForKey(const QString &key) { return defaults_family::intForKey(store().get(), key); }

double doubleForKey(const QString &key) { return defaults_family::doubleForKey(store().get(), key); }

QString stringForKey(const QString &key) { return defaults_family::stringForKey(store().get(), key); }

bool boolForKey(const QString &key) { return defaults_family::boolForKey(store().get(), key); }

void initIntIn(const QString &key, QWidget *control) { defaults_family::initIntIn(store().get(), key, control); }

// Goes by position, so a stored index selects a different item once the items are reordered;
// initTagIn looks for a tag instead.
void initPopupIn(const QString &key, QComboBox *popup) { defaults_family::initPopupIn(store().get(), key, popup); }

void initTagIn(const QString &key, QLMatrix *matrix) { defaults_family::initTagIn(store().get(), key, matrix); }

void initBoolIn(const QString &key, QAbstractButton *button)
{
    defaults_family::initBoolIn(store().get(), key, button);
}

void initDoubleIn(const QString &key, QWidget *control) { defaults_family::initDoubleIn(store().get(), key, control); }

void initStringIn(const QString &key, QWidget *control) { defaults_family::initStringIn(store().get(), key, control); }

int registerIntFrom(const QString &key, const QWidget *control)
{
    return defaults_family::registerIntFrom(store().get(), key, control);
}

int registerTagFrom(const QString &key, const QLMatrix *matrix)
{
    return defaults_family::registerTagFrom(store().get(), key, matrix);
}

int registerPopupFrom(const QString &key, const QComboBox *popup)
{
    return defaults_family::registerPopupFrom(store().get(), key, popup);
}

bool registerBoolFrom(const QString &key, const QWidget *control)
{
    return defaults_family::registerBoolFrom(store().get(), key, control);
}

QString registerStringFrom(const QString &key, const QWidget *control)
{
    return defaults_family::registerStringFrom(store().get(), key, control);
}

double registerDoubleFrom(const QString &key, const QWidget *control)
{
    return defaults_family::registerDoubleFrom(store().get(), key, control);
}
