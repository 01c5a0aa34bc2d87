#include "BatchCommand.h"
#include "Translations.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vivenza"));
    QCoreApplication::setApplicationName(QStringLiteral("Vivenza"));
    installTranslations();
    return runBatchCommand(QCoreApplication::arguments().mid(1));
}
