#pragma once
// The program's translations: vivenza_<language>.qm files made from the
// template the build writes (vivenza.ts), loaded for the user's language.

#include <QLocale>
#include <QString>

class QTranslator;

// Where the program's .qm files are: $VIVENZA_TRANSLATIONS when set (to try
// a translation without installing it), else share/vivenza/translations
// beside the program's bin folder.
QString translationsFolder();

// Loads the program's translation for the first of the locale's languages
// that has one in the folder and gives it to the application. The
// translator (the application owns it; deleting it takes it out again), or
// none when there is no application or no file for those languages.
QTranslator *installTranslation(const QLocale &locale, const QString &folder);

// At start: Qt's own texts (standard dialogs and buttons) and the program's,
// in the user's language where there are translations.
void installTranslations();
