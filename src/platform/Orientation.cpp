/*
 * Reads the orientation out of an Exif block, falling back to upright at each check that fails.
 */
#include "Orientation.h"

#include "TIFFDirectory.h"

#include <cstring>

int exifOrientation(const uint8_t *body, size_t size)
{
    constexpr uint16_t kOrientationTag = 0x0112;
    if (size < 6 + 8 || std::memcmp(body, "Exif\0\0", 6) != 0)
        return kUprightOrientation;
    const uint8_t *tiff = body + 6;
    const size_t length = size - 6;
    const std::optional<TIFFHeader> header = readTIFFHeader(tiff, length);
    if (!header || header->bigTIFF)
        return kUprightOrientation;
    const TIFFDirectory directory(tiff, length, header->order, header->firstDirectory);
    const std::optional<TIFFEntry> entry = directory.find(kOrientationTag);
    if (!entry || entry->type != TIFFEntry::Short)
        return kUprightOrientation;
    // A SHORT sits in the entry itself, behind the tag (2 bytes), type (2) and count (4), hence
    // the 8.
    return orientationFromValue(directory.load16(entry->position + 8));
}
