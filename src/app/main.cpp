// Vivenza: the desktop program.

#include "ChildProcesses.h"
#include "Vivenza.h"

#include <QTimer>

int main(int argc, char **argv)
{
    // Ghostscript ends with us, however we are ended.
    endChildGroupsOnTerminationSignals();
    Vivenza application(argc, argv);
    application.applicationWillFinishLaunching();
    // Files named on the command line arrive as the desktop hands them over.
    const QStringList files = QCoreApplication::arguments().mid(1);
    QTimer::singleShot(0, &application, [&application, files] {
        application.applicationDidFinishLaunching();
        for (const QString &file : files)
            application.applicationOpenFile(file);
    });
    return application.exec();
}
