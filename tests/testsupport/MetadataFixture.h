#pragma once
// Photos that carry camera data, and exiftool as the judge of what a
// written file carries.

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The exiftool program; empty when it is not installed.
QString exiftoolExecutable();
// exiftool's standard output for the arguments, with a test failure when it
// does not run or fails.
QByteArray runExiftool(const QStringList &arguments);
// Every tag exiftool reads from the file, as "Group1:Name" keys with their
// numeric values (-a -G1 -n).
QJsonObject exiftoolTags(const QString &path);
// The ICC profile's bytes as exiftool extracts them.
QByteArray exiftoolProfile(const QString &path);

// What the camera fixture carries.
namespace Camera {
inline const char *const make = "Vivenza Optics";
inline const char *const model = "Test Camera 1";
inline const char *const dateTaken = "2024:05:01 10:20:30";
inline const char *const creator = "Ann Example";
inline const char *const city = "Lisbon";
constexpr int dpi = 300;
} // namespace Camera

struct CameraFixture {
    QString path;
    QImage upright; // the picture as it must open and be written
    QByteArray icc; // the embedded profile
};

// A small photo with four coloured quarters, stored sideways with
// orientation 6, made by vivenza-batch (JPEG, or LZW TIFF when `tiff`) and
// given the camera data, an XMP creator, an IPTC city, 300 dpi, an ICC
// profile and (JPEG) an EXIF thumbnail by exiftool. False with a test
// failure when a step fails.
bool makeCameraFixture(const QString &folder, bool tiff, CameraFixture *fixture);

// The pixels of a written TIFF or JPEG file (as libtiff or Qt reads it,
// without turning).
QImage writtenPixels(const QString &path);
// Whether the centre of each quarter of `image` has the colour of the same
// quarter of `upright` (within the JPEG loss); the differences as text.
QString quartersDiffer(const QImage &image, const QImage &upright);

// Expects everything the fixture carries in the written file `path`, as
// exiftool reads it: camera data, date taken, XMP creator, IPTC city,
// 300 dpi (JPEG: also as its JFIF density), the same profile byte for byte,
// orientation 1, the new pixel size, no thumbnail, Software "Vivenza"; and
// the pixels upright.
void expectCarried(const QString &path, const CameraFixture &fixture);
