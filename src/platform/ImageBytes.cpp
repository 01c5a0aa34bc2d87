/*
 * Wraps a QByteArray as ImageBytes without duplicating its bytes, and deep-copies them back out.
 */
#include "ImageBytes.h"

ImageBytes ImageBytes::fromByteArray(const QByteArray &bytes)
{
    // Shares the array's buffer by reference count, so `data` stays valid after the caller's array
    // changes or goes.
    auto keep = std::make_shared<const QByteArray>(bytes);
    ImageBytes out;
    out.data = reinterpret_cast<const uint8_t *>(keep->constData());
    out.size = size_t(keep->size());
    out.owner = keep;
    return out;
}

QByteArray ImageBytes::toByteArray() const { return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)); }
