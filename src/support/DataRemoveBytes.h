#pragma once
// Cutting a range out of a byte buffer.

#include <QByteArray>

// Moves the bytes after the range down to its location and shortens the
// buffer by its length. A range that does not lie inside the buffer
// changes nothing and answers false.
bool removeBytesInRange(QByteArray &data, qsizetype location, qsizetype length);
