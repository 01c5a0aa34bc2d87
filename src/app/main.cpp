// Vivenza: the desktop program.

#include "Vivenza.h"

#include <QTimer>

int main(int argc, char **argv)
{
    Vivenza application(argc, argv);
    // Files named on the command line open once the event loop runs.
    const QStringList files = QCoreApplication::arguments().mid(1);
    QTimer::singleShot(0, &application, [&application, files] {
        for (const QString &file : files)
            application.openFile(file);
    });
    return application.exec();
}
