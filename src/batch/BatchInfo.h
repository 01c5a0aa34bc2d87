#pragma once
// vivenza-batch info: a line or two describing each image.

#include <QStringList>

namespace batch {

int runInfo(const QStringList &files);

} // namespace batch
