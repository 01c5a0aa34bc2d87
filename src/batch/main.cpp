#include "BatchCommand.h"
#include "ChildProcesses.h"
#include "Translations.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    // Ghostscript ends with us, however we are ended.
    endChildGroupsOnTerminationSignals();
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vivenza"));
    QCoreApplication::setApplicationName(QStringLiteral("Vivenza"));
    installTranslations();
    return runBatchCommand(QCoreApplication::arguments().mid(1));
}
