#pragma once
// The rows of an uncompressed, upright TIFF strip image read from its file
// straight into the compact layout (8-bit RGB; 16-bit grey or RGB, with or
// without alpha), while the rest of the file, its directories and metadata,
// is held in memory without them.

#include "ByteOrder.h"
#include "DecodeError.h"
#include "ImageBytes.h"
#include "TIFFClient.h"
#include "TIFFLayout.h"

#include <tiffio.h>

#include <cstdint>
#include <memory>

class BitmapImageRep;
class ImageSource;

// The pixel rows of an uncompressed strip image (8-bit RGB; 16-bit grey or
// RGB with or without alpha), read from the file straight into the compact
// layout; the bytes decodeTIFF is given then hold everything else of the
// file (the strips are left out).
struct RowsFromFile {
    ImageSource *source = nullptr;
    uint64_t start = 0; // of the pixel rows, back to back
};

// Whether the pixels of this layout are read from the file itself.
bool takesRowsFromFile(const TIFFLayout &layout);
// Where the rows of a file opened through `stream` lie when they are read
// from the file itself: an uncompressed, upright strip image of a layout
// takesRowsFromFile takes, whose strips lie back to back, whole, inside the
// file, apart from everything libtiff read for the directory; [*start, *end).
// False for every other file.
bool rowsLieInFile(TIFF *tif, const TIFFClient::FileStream &stream, uint64_t *start, uint64_t *end);
// From a file whose rows lie in it as rowsLieInFile says: only the rest of
// the file into memory (*rest, which holds every directory), so the peak
// stays near the pixel bytes. False for every other layout (and for a file
// libtiff cannot open), which is read whole; true with *error set when the
// rest of the file cannot be read.
bool rowsFromFile(ImageSource &source, ImageBytes *rest, RowsFromFile *file, DecodeError *error);
// The 8-bit RGB rows, read into the compact layout.
std::unique_ptr<BitmapImageRep> readRowsFromFile(const TIFFLayout &layout, const RowsFromFile &file,
                                                 DecodeError *reason);
// The 16-bit rows, stored in `fileOrder`, read into the compact layout at
// 16 bits (associated alpha undone).
std::unique_ptr<BitmapImageRep> readDeepRowsFromFile(const TIFFLayout &layout, const RowsFromFile &file,
                                                     ByteOrder fileOrder, bool associated, DecodeError *reason);
