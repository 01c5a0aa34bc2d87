/*
 * Checks a byte range against the buffer before cutting it out.
 */
#include "DataRemoveBytes.h"

bool removeBytesInRange(QByteArray &data, qsizetype location, qsizetype length)
{
    // Subtracting avoids the overflow that location + length could cause.
    if (location < 0 || length < 0 || location > data.size() || length > data.size() - location)
        return false;
    data.remove(location, length);
    return true;
}
