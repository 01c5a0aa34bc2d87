#pragma once
// The orientation of stored pixels, numbered as EXIF and TIFF number it
// (1 ... 8): which side of the upright picture the first stored row and
// the first stored column lie along. 1 is upright; 2 ... 4 flip; 5 ... 8
// swap the sides (the stored rows are the upright picture's columns).
// The JPEG reader takes it from the EXIF block, the TIFF reader from the
// orientation tag, and both turn the pixels upright with the mapping here.

#include <cstddef>
#include <cstdint>

constexpr int kUprightOrientation = 1;

// The orientation a tag states: 1 for any value outside 1 ... 8.
constexpr int orientationFromValue(long value) { return value >= 1 && value <= 8 ? int(value) : kUprightOrientation; }

// Whether the upright picture is the stored one turned on its side: its
// width is the stored height, and the resolutions trade places.
constexpr bool orientationSwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// Where stored pixel (column, row) of a stored width x height raster lies
// in the upright picture.
constexpr void uprightPosition(int orientation, int width, int height, int column, int row, int *x, int *y)
{
    switch (orientation) {
    case 2: *x = width - 1 - column, *y = row; break;
    case 3: *x = width - 1 - column, *y = height - 1 - row; break;
    case 4: *x = column, *y = height - 1 - row; break;
    case 5: *x = row, *y = column; break;
    case 6: *x = height - 1 - row, *y = column; break;
    case 7: *x = height - 1 - row, *y = width - 1 - column; break;
    case 8: *x = row, *y = width - 1 - column; break;
    default: *x = column, *y = row; break;
    }
}

// Where upright pixel (x, y) is stored, in a stored width x height raster:
// the inverse of uprightPosition.
constexpr void storedPosition(int orientation, int width, int height, int x, int y, int *column, int *row)
{
    switch (orientation) {
    case 2: *row = y, *column = width - 1 - x; break;
    case 3: *row = height - 1 - y, *column = width - 1 - x; break;
    case 4: *row = height - 1 - y, *column = x; break;
    case 5: *row = x, *column = y; break;
    case 6: *row = height - 1 - x, *column = y; break;
    case 7: *row = height - 1 - x, *column = width - 1 - y; break;
    case 8: *row = x, *column = width - 1 - y; break;
    default: *row = y, *column = x; break;
    }
}

// The orientation in the first directory of an EXIF APP1 body ("Exif\0\0"
// and a TIFF structure); 1 when there is none, it is not a SHORT or it is
// out of range.
int exifOrientation(const uint8_t *body, size_t size);
