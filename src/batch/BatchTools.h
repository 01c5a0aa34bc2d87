#pragma once
// vivenza-batch apply and record: tools run over whole images, and the
// action records of their panes.

#include <QStringList>

namespace batch {

int runApply(const QStringList &arguments, qint64 memoryMB);
int runRecord(const QStringList &arguments);

} // namespace batch
