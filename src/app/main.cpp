// Vivenza: the desktop program.

#include "ChildProcesses.h"
#include "SingleInstance.h"
#include "StandardDescriptors.h"
#include "Vivenza.h"

#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    occupyStandardDescriptors();
    // Answered before anything needs a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("vivenza " VIVENZA_VERSION);
        return 0;
    }
    // Past a file size limit (ulimit -f) a write fails with EFBIG and the
    // save reports it, instead of the process being ended by SIGXFSZ.
    std::signal(SIGXFSZ, SIG_IGN);
    // Ghostscript ends with us, however we are ended.
    endChildGroupsOnTerminationSignals();
    // One program per user and display: a later launch hands its files to
    // the running one and ends here, before it opens a window.
    SingleInstance instance;
    if (instance.claim(argc, argv) == SingleInstance::Role::HandedOver)
        return 0;
    Vivenza application(argc, argv);
    instance.serve(application);
    application.applicationWillFinishLaunching();
    // Files named on the command line arrive as the desktop hands them over.
    const QStringList files = SingleInstance::filesOf(QCoreApplication::arguments());
    QTimer::singleShot(0, &application, [&application, files] {
        application.applicationDidFinishLaunching();
        for (const QString &file : files)
            application.applicationOpenFile(file);
    });
    return application.exec();
}
