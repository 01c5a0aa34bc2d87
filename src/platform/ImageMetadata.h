#pragma once
// What a photo carries beside its pixels: the ICC profile, the EXIF, XMP and
// IPTC blocks and the stated resolution. Read from the file's bytes through
// exiv2 and written back onto the bytes of a TIFF or JPEG file made from the
// edited pixels. The blocks are kept as bytes, so the value is cheap to copy
// and needs no exiv2 header.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "ICCProfile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct ImageMetadata {
    QByteArray icc;  // the whole ICC profile
    QByteArray exif; // a TIFF-structured EXIF block without the image's layout tags
    QByteArray xmp;  // the XMP packet (UTF-8)
    QByteArray iptc; // IPTC IIM datasets
    double xDpi = 0; // stated resolution in dots per inch; 0: none stated
    double yDpi = 0;
    // Bits per sample of the file's samples (0: not known).
    int bitsPerSample = 0;
    // The reader reduced samples deeper than 8 bits to 8 (a 16-bit CMYK
    // picture, say); pictures kept at 16 bits leave it false.
    bool reducedToEight = false;
    // The picture is a camera raw developed at 16 bits a sample.
    bool developedRaw = false;
    // One line for each block that was damaged and dropped.
    QStringList notes;

    bool hasBlocks() const { return !icc.isEmpty() || !exif.isEmpty() || !xmp.isEmpty() || !iptc.isEmpty(); }
    bool reducedToEightBits() const { return reducedToEight; }
    // The same without the profile and the blocks (--strip).
    ImageMetadata stripped() const;
};

// Reads the profile and the blocks of a file (TIFF, JPEG, PNG, WebP, ...)
// through exiv2. A block exiv2 cannot make sense of, or a profile that is
// not sound (iccProfileIsSound), is dropped with a note naming it; nothing
// here throws. The resolution and bit depth are left to the decoder.
void readImageMetadata(const uint8_t *data, size_t size, ImageMetadata &metadata);

// The encoded TIFF or JPEG file `file` of a width x height picture, written
// upright, with the profile and the blocks of `metadata`: orientation 1, the
// EXIF pixel dimensions of the new picture, no EXIF thumbnail, Software
// "Vivenza"; a JPEG gets the stated resolution as its JFIF density. The
// file itself when there is nothing to add; empty with the reason on
// failure.
QByteArray embedImageMetadata(const QByteArray &file, const ImageMetadata &metadata, int width, int height,
                              QString *error = nullptr);

// What a TIFF file written by libtiff carries of `metadata`, in the form its
// tags take, with the same corrections embedImageMetadata makes: the
// profile, the XMP packet (orientation and pixel size corrected) and the
// IPTC datasets as blocks; the EXIF entries of the first directory (other
// than the layout, orientation and software tags the writer makes itself),
// of the EXIF directory (with the new pixel size) and of the GPS
// directory, each with its values in this machine's byte order. There is no
// thumbnail.
struct TIFFTagValue {
    uint16_t tag = 0;
    uint16_t type = 0; // the TIFF field type (1 BYTE ... 12 DOUBLE)
    uint32_t count = 0;
    QByteArray values;
};
struct TIFFMetadata {
    QByteArray icc;
    QByteArray xmp;
    QByteArray iptc;
    std::vector<TIFFTagValue> image;
    std::vector<TIFFTagValue> exif;
    std::vector<TIFFTagValue> gps;
};
// False with the reason when the blocks cannot be made sense of.
bool tiffMetadataFor(const ImageMetadata &metadata, int width, int height, TIFFMetadata *tags,
                     QString *error = nullptr);

// The EXIF block and the XMP packet of `metadata` as a file that keeps
// them as blocks of their own (PNG's eXIf and iTXt chunks) is to carry
// them, with the corrections embedImageMetadata makes: orientation 1, the
// new pixel size, no thumbnail, Software "Vivenza", and no entry that
// describes the old pixels' layout. The EXIF block is TIFF-structured
// (little-endian); either is empty when there is none. False with the
// reason when the blocks cannot be made sense of.
struct CorrectedBlocks {
    QByteArray exif;
    QByteArray xmp;
};
bool correctedBlocksFor(const ImageMetadata &metadata, int width, int height, CorrectedBlocks *blocks,
                        QString *error = nullptr);

// Camera make and model, date taken and orientation as read from the EXIF
// block, for a one-line summary; the parts the block lacks are empty.
struct CameraSummary {
    QString make;
    QString model;
    QString dateTaken;
    int orientation = 0; // 0: not stated
};
CameraSummary cameraSummary(const ImageMetadata &metadata);
