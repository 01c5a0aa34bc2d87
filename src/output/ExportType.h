#pragma once
// The ways a picture is saved, and saving a bitmap in one of them. Each
// type is a line of the encoder catalogue (EncoderCatalog.h), which knows
// its --format name, its extensions and its writer; the values are the
// catalogue's lines in order, the order the save panel lists them in.

#include <QByteArray>
#include <QString>

#include <optional>

class BitmapImageRep;
class OutputStream;
struct ImageMetadata;

enum class ExportType {
    TIFF,     // uncompressed
    TIFFLZW,  // LZW with the horizontal predictor
    TIFFJPEG, // factor 10
    EPS,      // Level 1
    EPSJPEG,  // Level 2 with JPEG data, quality 75
    JPEG,     // JFIF, quality 75
    PNG,      // 8 or 16 bits as the picture is, with its alpha
};

// The JPEG quality the JPEG types are written at unless one is asked for.
constexpr int kDefaultJPEGQuality = 75;

// The whole file for the type; empty with the reason for a failure or a
// type the catalogue does not have. `quality` (1 ... 100) sets the JPEG
// quality of the JPEG types, for TIFF with JPEG data as the factor of that
// quality (jpegFactorForQuality); 0 keeps each type's own (quality 75,
// factor 10).
QByteArray dataForBitmap(const BitmapImageRep &bitmap, ExportType exportType, QString *error = nullptr,
                         int quality = 0);
// The same with what the picture carries: TIFF and JPEG files get the ICC
// profile, the EXIF, XMP and IPTC blocks and (JPEG) the resolution, PNG the
// profile, EXIF and XMP; EPS has no place for them and is written as
// without. A compact rep (the program's own pixels) with 16-bit samples or
// alpha the type does not carry is written rounded to 8 bits and flattened
// onto white (CompactBitmap::reducedFor).
QByteArray dataForBitmap(const BitmapImageRep &bitmap, ExportType exportType, const ImageMetadata &metadata,
                         QString *error = nullptr, int quality = 0);

// The same files written into `out` as they are encoded (a file being
// saved, standard output): the bytes dataForBitmap answers. False with the
// reason; when the stream failed (a full disk, a size limit), the reason is
// the stream's own.
bool writeDataForBitmap(const BitmapImageRep &bitmap, ExportType exportType, OutputStream &out,
                        QString *error = nullptr, int quality = 0);
bool writeDataForBitmap(const BitmapImageRep &bitmap, ExportType exportType, const ImageMetadata &metadata,
                        OutputStream &out, QString *error = nullptr, int quality = 0);
// A TIFF file of the compression code and factor given (the ones an image
// was read with), with what the picture carries.
bool writeTIFFDataForBitmap(const BitmapImageRep &bitmap, int compression, float factor, const ImageMetadata &metadata,
                            OutputStream &out, QString *error = nullptr);

// The extension a file of the type is written with: "tiff", "eps", "jpg" or
// "png";
// empty for a type the catalogue does not have.
QString extensionForExportType(ExportType exportType);

// The format a file name asks for, by its extension in any case: TIFF for
// ".tiff", ".tif" and no extension at all, EPS for ".eps" and ".epsf", JFIF
// for ".jpg" and ".jpeg", PNG for ".png". Answers the format's first type
// (TIFF, EPS, JPEG or PNG), or none for any other name. ".epsi" is not written: it promises a
// preview the EPS writer does not make.
std::optional<ExportType> exportTypeForFileName(const QString &path);

// The type of the format (one exportTypeForFileName answers) that keeps
// what it can of the compression c and factor f an image was read with:
// TIFF uncompressed for c = 1, JPEG-compressed for c = 6 with f >= 10,
// else LZW; EPS with JPEG data for c = 6, else Level 1; any other type as
// it is.
ExportType exportTypeKeepingCompression(ExportType format, int compression, float factor);
