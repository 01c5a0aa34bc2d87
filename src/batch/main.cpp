#include "BatchCommand.h"
#include "BatchOptions.h"
#include "ChildProcesses.h"
#include "StandardDescriptors.h"
#include "Translations.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char **argv)
{
    occupyStandardDescriptors();
    // Past a file size limit (ulimit -f) a write fails with EFBIG and the
    // save reports it, instead of the process being ended by SIGXFSZ.
    std::signal(SIGXFSZ, SIG_IGN);
    // Ghostscript ends with us, however we are ended.
    endChildGroupsOnTerminationSignals();
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vivenza"));
    QCoreApplication::setApplicationName(QStringLiteral("Vivenza"));
    installTranslations();
    return batch::finishStandardOutput(runBatchCommand(QCoreApplication::arguments().mid(1)));
}
