#pragma once
// From decoded pictures to compact bitmaps: rasters are converted directly,
// vector pictures (EPS) are rendered at their size in points first.

#include "CompactBitmap.h"
#include "ImageRep.h"

#include <memory>

// Empty with the reason in *error when nothing can be made.
std::unique_ptr<CompactBitmap> compactBitmapForRepresentation(const ImageRep &rep, QString *error = nullptr);
// The same, using up the rep: a decoded raster already in the compact
// layout becomes the bitmap without a copy.
std::unique_ptr<CompactBitmap> compactBitmapForRepresentation(std::unique_ptr<ImageRep> rep, QString *error = nullptr);
// Decodes the file and converts it; the decoded picture is released before
// returning, so only the compact bitmap stays in memory.
std::unique_ptr<CompactBitmap> compactBitmapForFile(const QString &path, QString *error = nullptr);
