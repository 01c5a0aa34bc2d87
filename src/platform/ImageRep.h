#pragma once
// What the decoders produce: a raster (BitmapImageRep) or a vector picture
// (EPSImageRep) that is rendered before its pixels can be read.

#include "Geometry.h"
#include "ImageBytes.h"
#include "ImageMetadata.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class BitmapImageRep;
enum class DecodeErrorKind; // DecodeError.h

class ImageRep {
public:
    virtual ~ImageRep() = default;

    // Size in points.
    virtual Size size() const = 0;
    virtual BitmapImageRep *asBitmap() { return nullptr; }
    virtual const BitmapImageRep *asBitmap() const { return nullptr; }

    // TIFF file bytes of the picture, rendered first when it is not a
    // raster. Empty on failure, with the reason in *error.
    virtual QByteArray TIFFRepresentation(QString *error = nullptr) const = 0;

    ImageRep() = default;
    ImageRep(const ImageRep &) = delete;
    ImageRep &operator=(const ImageRep &) = delete;
};

// A decoded picture, or the one-line reason there is none; with what the
// file carries beside the pixels (nothing for PostScript).
struct DecodeResult {
    std::unique_ptr<ImageRep> rep;
    QString error;
    ImageMetadata metadata = {};
    // What kind of failure the error is (DecodeError.h); None when unsaid.
    DecodeErrorKind errorKind{};

    explicit operator bool() const { return bool(rep); }
    static DecodeResult failure(const QString &reason) { return {nullptr, reason}; }
};

// Decodes a file by its contents (TIFF, PostScript and EPS, then every
// raster format Qt's readers know). The error names the reason, not the file.
DecodeResult imageRepWithContentsOfFile(const QString &path);
DecodeResult imageRepWithData(const ImageBytes &bytes);

// The largest image, in pixels, that the decoders accept; larger ones are
// refused from their header. The "MaxImagePixels" user setting, else one
// gigapixel.
qint64 maximumImagePixels();
void setMaximumImagePixels(qint64 pixels);

// The memory, in megabytes, that the pixel buffers of one image may take:
// the "MaxImageMemoryMB" user setting, else a quarter of physical memory.
qint64 maximumImageMemoryMB();
void setMaximumImageMemoryMB(qint64 megabytes); // 0 or less: the default
qint64 defaultImageMemoryMB();

// Whether a width x height image fits the memory budget, from its header:
// the decoder's buffers (bytesPerPixelDecoded a pixel) and the 3 bytes a
// pixel the displayed copy takes. When it does not, the error names the
// figure and the budget.
bool checkImageMemory(qint64 width, qint64 height, qint64 bytesPerPixelDecoded, QString *error);

// File name extensions of every format the decoders read (lower case).
QStringList imageFileTypes();

// MIME types of every format the decoders read from the clipboard (lower
// case), in the order of preference: TIFF and PNG first, the types the
// program copies a picture as, and PostScript last.
QStringList imagePasteboardTypes();
