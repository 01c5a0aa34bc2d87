#pragma once
// The vivenza-batch command: the program's tools and file formats without a
// display. Messages go to standard output and standard error.

#include <QStringList>

// Runs one command (arguments without the program name) and returns the
// exit status: 0 all done, 1 some file failed, 2 usage error.
int runBatchCommand(const QStringList &arguments);
