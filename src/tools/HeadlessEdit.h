#pragma once
// Editing without a window, the one way the window's documents, their
// history and vivenza-batch share: a file opened as the compact bitmap the
// tools work on, a tool run over a whole bitmap as the window's commit runs
// it, and the action record a tool's pane would export.

#include "ImageMetadata.h"
#include "ImageRep.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class CompactBitmap;
class PropertyList;
struct ToolDescription;

// A file as it is edited: its pixels, what it carried beside them, and how
// it stored them (the compression code and factor a save keeps).
struct OpenedImage {
    std::shared_ptr<CompactBitmap> bitmap; // none on failure
    ImageMetadata metadata;
    int compression = 0;
    float factor = 0.0f;
    QString error; // why there is no bitmap

    explicit operator bool() const { return bitmap != nullptr; }
};

// The raster a decoded picture is edited as: a bitmap as it was decoded; a
// vector picture (EPS, PostScript) rendered once by Ghostscript at its size
// in points, stored as LZW with factor 0. None, with the reason, when it
// cannot be rendered. Other pictures are handed back as they are.
std::unique_ptr<ImageRep> rasterForEditing(std::unique_ptr<ImageRep> rep, QString *error);

// Decodes the file by its contents and makes the compact bitmap of its
// raster; the decoded picture is released before returning.
OpenedImage openForEditing(const QString &path);
// The same for a picture decoded from elsewhere (the clipboard, standard
// input).
OpenedImage openForEditing(DecodeResult decoded);

// Field texts by row.
using ToolFieldTexts = QList<QPair<int, QString>>;

// Runs a fresh engine of the tool over the whole bitmap, in place: the
// engine takes the bitmap, then the record's values (when given), then the
// field texts, and commits. False, with the record's reason, when the
// engine refuses the record; the bitmap is then as it was.
bool runTool(const ToolDescription &tool, const PropertyList *record, const ToolFieldTexts &fields,
             const std::shared_ptr<CompactBitmap> &bitmap, QString *error = nullptr);

// The action record the tool's pane exports after a reset and these texts.
QString toolRecordText(const ToolDescription &tool, const ToolFieldTexts &fields);
