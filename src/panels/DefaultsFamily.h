#pragma once
// The body shared by the two copies of the defaults functions (QLDefaults.h
// and Defaults.h): each keeps its own store and hands it in. A null store
// or a null or empty key makes every operation do nothing; reads then give
// 0, 0.0, the null string or false.

#include <QString>

#include <memory>

class QAbstractButton;
class QComboBox;
class QLMatrix;
class QSettings;
class QWidget;

namespace defaults_family {

// The user's own store: organisation and application "Vivenza", in the
// user's configuration folder.
std::unique_ptr<QSettings> standardStore();
// An INI file at the path; none for an empty path.
std::unique_ptr<QSettings> fileStore(const QString &path);

void registerInt(QSettings *store, const QString &key, int value);
void registerString(QSettings *store, const QString &key, const QString &value);
// Kept as a single-precision float.
void registerDouble(QSettings *store, const QString &key, double value);
void registerBool(QSettings *store, const QString &key, bool flag);
// One string per cell under "key.row.column".
void registerMatrix(QSettings *store, const QString &key, const QLMatrix *matrix);

int intForKey(QSettings *store, const QString &key);
// Read through single precision.
double doubleForKey(QSettings *store, const QString &key);
// The null string when nothing (or nothing readable as a string) is stored:
// that is what "stored" means here.
QString stringForKey(QSettings *store, const QString &key);
bool boolForKey(QSettings *store, const QString &key);

void initIntIn(QSettings *store, const QString &key, QWidget *control);
void initPopupIn(QSettings *store, const QString &key, QComboBox *popup);
void initTagIn(QSettings *store, const QString &key, QLMatrix *matrix);
void initBoolIn(QSettings *store, const QString &key, QAbstractButton *button);
void initDoubleIn(QSettings *store, const QString &key, QWidget *control);
void initStringIn(QSettings *store, const QString &key, QWidget *control);
void initMatrixIn(QSettings *store, const QString &key, QLMatrix *matrix);

int registerIntFrom(QSettings *store, const QString &key, const QWidget *control);
int registerTagFrom(QSettings *store, const QString &key, const QLMatrix *matrix);
int registerPopupFrom(QSettings *store, const QString &key, const QComboBox *popup);
bool registerBoolFrom(QSettings *store, const QString &key, const QWidget *control);
QString registerStringFrom(QSettings *store, const QString &key, const QWidget *control);
double registerDoubleFrom(QSettings *store, const QString &key, const QWidget *control);

} // namespace defaults_family
