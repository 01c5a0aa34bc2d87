/*
 * Finds translation files for a locale and hands them to the running application, which owns each
 * translator that install returns.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

QTranslator *install(const QLocale &locale, const QString &name, const QString &folder)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return nullptr;
    auto *translator = new QTranslator(application);
    if (!translator->load(locale, name, QStringLiteral("_"), folder)
        || !QCoreApplication::installTranslator(translator)) {
        // After a failed load or installation it must be deleted here, or it would stay a child of
        // the application until exit.
        delete translator;
        return nullptr;
    }
    return translator;
}

} // namespace

QString translationsFolder()
{
    const QString chosen = qEnvironmentVariable("VIVENZA_TRANSLATIONS");
    if (!chosen.isEmpty())
        return chosen;
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vivenza/translations"));
}

QTranslator *installTranslation(const QLocale &locale, const QString &folder)
{
    return install(locale, QStringLiteral("vivenza"), folder);
}

void installTranslations()
{
    const QLocale locale;
    install(locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // Qt asks the newest translator first, so installing this one last lets the program's wording
    // win.
    installTranslation(locale, translationsFolder());
}
