/*
 * Makes photos that carry camera data and checks what was written from them. makeCameraFixture
 * draws a sideways picture, has the batch program encode it and exiftool add the tags and profile,
 * and keeps the upright picture and the profile bytes in the fixture. expectCarried later reads a
 * written file back, tags and profile through exiftool and pixels through writtenPixels, and holds
 * them against that fixture. The external programs go through run, which turns a failed one into a
 * test failure.
 */
#include "MetadataFixture.h"

#include "TestSupport.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// False for a program that does not start, takes longer than two minutes, crashes or exits with a
// code other than 0. The failure is not fatal, so the caller has to look at the result; `out` is
// left as it was unless the run succeeds.
bool run(const QString &program, const QStringList &arguments, QByteArray *out = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(QLatin1Char(' ')).toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return false;
    }
    if (out)
        *out = process.readAllStandardOutput();
    return true;
}

// Four quarters: red, green / blue, white, stored `width` x `height`.
QImage quarters(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Any two of these differ by more than 40 in some channel, which is the tolerance of
    // quartersDiffer, so swapped quarters are noticed.
    const QRgb colours[4] = {qRgb(220, 30, 30), qRgb(30, 200, 40), qRgb(30, 40, 210), qRgb(240, 240, 240)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)]);
    return image;
}

} // namespace

QString exiftoolExecutable() { return QStandardPaths::findExecutable(QStringLiteral("exiftool")); }

QByteArray runExiftool(const QStringList &arguments)
{
    // Stays empty when the run fails, since run fills it on success only.
    QByteArray out;
    run(exiftoolExecutable(), arguments, &out);
    return out;
}

QJsonObject exiftoolTags(const QString &path)
{
    const QByteArray json =
        runExiftool({QStringLiteral("-j"), QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-n"), path});
    // exiftool's JSON is an array with one object per file, and one path was given. Output that
    // does not parse ends as an empty object, whose lookups then yield empty strings and zeros.
    const QJsonArray files = QJsonDocument::fromJson(json).array();
    return files.isEmpty() ? QJsonObject() : files.first().toObject();
}

QByteArray exiftoolProfile(const QString &path)
{
    return runExiftool({QStringLiteral("-b"), QStringLiteral("-ICC_Profile"), path});
}

bool makeCameraFixture(const QString &folder, bool tiff, CameraFixture *fixture)
{
    const QDir dir(folder);
    // Stored 48 x 32; upright (turned a quarter clockwise) 32 x 48.
    const QImage stored = quarters(48, 32);
    // Turned clockwise, blue comes to the top left, red to the top right, white to the bottom left
    // and green to the bottom right.
    fixture->upright = stored.transformed(QTransform().rotate(90));
    const QString png = dir.filePath(QStringLiteral("stored.png"));
    // PNG is lossless, so the batch program starts from the exact colours.
    if (!stored.save(png)) {
        ADD_FAILURE() << "cannot write " << png.toStdString();
        return false;
    }
    fixture->path = dir.filePath(tiff ? QStringLiteral("camera.tiff") : QStringLiteral("camera.jpg"));
    // Encoding has to come first, because exiftool then edits the finished file in place.
    if (!run(batchExecutable(),
             {QStringLiteral("convert"), png, QStringLiteral("-o"), fixture->path, QStringLiteral("--format"),
              tiff ? QStringLiteral("tiff-lzw") : QStringLiteral("jpeg")}))
        return false;

    fixture->icc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    const QString icc = dir.filePath(QStringLiteral("profile.icc"));
    QFile iccFile(icc);
    if (fixture->icc.isEmpty() || !iccFile.open(QIODevice::WriteOnly)
        || iccFile.write(fixture->icc) != fixture->icc.size()) {
        ADD_FAILURE() << "cannot write the profile";
        return false;
    }
    // Closing flushes the buffer; exiftool opens the profile by its path below and must find all
    // of it.
    iccFile.close();
    // "#=" gives the orientation as the raw number 6, a quarter turn clockwise for display, and
    // "<=" takes a value from a file. Without -overwrite_original exiftool would leave a backup
    // copy beside the picture.
    QStringList arguments{QStringLiteral("-q"),
                          QStringLiteral("-overwrite_original"),
                          QStringLiteral("-Make=%1").arg(QLatin1String(Camera::make)),
                          QStringLiteral("-Model=%1").arg(QLatin1String(Camera::model)),
                          QStringLiteral("-DateTimeOriginal=%1").arg(QLatin1String(Camera::dateTaken)),
                          QStringLiteral("-Orientation#=6"),
                          QStringLiteral("-XMP-dc:Creator=%1").arg(QLatin1String(Camera::creator)),
                          QStringLiteral("-IPTC:City=%1").arg(QLatin1String(Camera::city)),
                          QStringLiteral("-IFD0:XResolution=%1").arg(Camera::dpi),
                          QStringLiteral("-IFD0:YResolution=%1").arg(Camera::dpi),
                          QStringLiteral("-IFD0:ResolutionUnit=inches"),
                          QStringLiteral("-ICC_Profile<=%1").arg(icc)};
    if (!tiff) {
        // A thumbnail of the unedited picture, which must not be carried.
        const QString thumbnail = dir.filePath(QStringLiteral("thumbnail.jpg"));
        if (!quarters(16, 12).save(thumbnail, "JPEG"))
            return false;
        arguments << QStringLiteral("-ThumbnailImage<=%1").arg(thumbnail)
                  << QStringLiteral("-JFIF:XResolution=%1").arg(Camera::dpi)
                  << QStringLiteral("-JFIF:YResolution=%1").arg(Camera::dpi)
                  << QStringLiteral("-JFIF:ResolutionUnit=inches");
    }
    arguments << fixture->path;
    return run(exiftoolExecutable(), arguments);
}

QImage writtenPixels(const QString &path)
{
    QFile file(path);
    // The first two bytes mark a JPEG, whatever the file is called. A file that cannot be opened
    // goes on to the libtiff branch, which reports it.
    if (file.open(QIODevice::ReadOnly) && file.peek(2) == QByteArray("\xFF\xD8")) {
        QImageReader reader(path);
        // The pixels must come as stored: turning them by the orientation tag would hide a picture
        // written sideways.
        reader.setAutoTransform(false);
        return reader.read().convertToFormat(QImage::Format_RGB32);
    }
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> rgba = readWithLibtiffRGBA(path, &width, &height);
    // The null image measures 0 x 0, so quartersDiffer then reports a wrong size.
    if (rgba.empty())
        return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t *p = rgba.data() + (size_t(y) * width + x) * 4;
            image.setPixel(int(x), int(y), qRgb(p[0], p[1], p[2]));
        }
    return image;
}

QString quartersDiffer(const QImage &image, const QImage &upright)
{
    // Has to come first, as the same coordinates are read from both images below.
    if (image.size() != upright.size())
        return QStringLiteral("size %1 x %2, not %3 x %4")
            .arg(image.width())
            .arg(image.height())
            .arg(upright.width())
            .arg(upright.height());
    QStringList differences;
    for (int qy = 0; qy < 2; ++qy)
        for (int qx = 0; qx < 2; ++qx) {
            // For 32 x 48 the points are x = 8 and 24, y = 12 and 36, well away from the borders,
            // where JPEG mixes the colours.
            const int x = image.width() / 4 + qx * image.width() / 2;
            const int y = image.height() / 4 + qy * image.height() / 2;
            const QRgb got = image.pixel(x, y);
            const QRgb want = upright.pixel(x, y);
            if (std::abs(qRed(got) - qRed(want)) > 40 || std::abs(qGreen(got) - qGreen(want)) > 40
                || std::abs(qBlue(got) - qBlue(want)) > 40)
                differences << QStringLiteral("(%1, %2) is %3, not %4")
                                   .arg(x)
                                   .arg(y)
                                   .arg(QColor(got).name(), QColor(want).name());
        }
    return differences.join(QStringLiteral("; "));
}

// Everything the fixture carries, as exiftool reads it from `path`.
void expectCarried(const QString &path, const CameraFixture &fixture)
{
    // The checks are not fatal, so one run shows everything that was lost.
    const QJsonObject tags = exiftoolTags(path);
    EXPECT_EQ(tags.value(QStringLiteral("IFD0:Make")).toString(), QLatin1String(Camera::make));
    EXPECT_EQ(tags.value(QStringLiteral("IFD0:Model")).toString(), QLatin1String(Camera::model));
    EXPECT_EQ(tags.value(QStringLiteral("ExifIFD:DateTimeOriginal")).toString(), QLatin1String(Camera::dateTaken));
    EXPECT_EQ(tags.value(QStringLiteral("XMP-dc:Creator")).toString(), QLatin1String(Camera::creator));
    EXPECT_EQ(tags.value(QStringLiteral("IPTC:City")).toString(), QLatin1String(Camera::city));
    EXPECT_EQ(tags.value(QStringLiteral("IFD0:XResolution")).toDouble(), Camera::dpi);
    EXPECT_EQ(tags.value(QStringLiteral("IFD0:YResolution")).toDouble(), Camera::dpi);
    // The pixels are expected upright; a 6 left here would make viewers turn them once more.
    EXPECT_EQ(tags.value(QStringLiteral("IFD0:Orientation")).toInt(), 1);
    EXPECT_EQ(tags.value(QStringLiteral("IFD0:Software")).toString(), QStringLiteral("Vivenza"));
    EXPECT_EQ(tags.value(QStringLiteral("ExifIFD:ExifImageWidth")).toInt(), fixture.upright.width());
    EXPECT_EQ(tags.value(QStringLiteral("ExifIFD:ExifImageHeight")).toInt(), fixture.upright.height());
    EXPECT_FALSE(tags.contains(QStringLiteral("IFD1:ThumbnailImage")));
    if (tags.value(QStringLiteral("File:FileType")).toString() == QLatin1String("JPEG")) {
        // Unit 1 means dots per inch in JFIF.
        EXPECT_EQ(tags.value(QStringLiteral("JFIF:ResolutionUnit")).toInt(), 1);
        EXPECT_EQ(tags.value(QStringLiteral("JFIF:XResolution")).toInt(), Camera::dpi);
        EXPECT_EQ(tags.value(QStringLiteral("JFIF:YResolution")).toInt(), Camera::dpi);
    }
    const QByteArray profile = exiftoolProfile(path);
    // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes and not the profiles'
    // bytes.
    EXPECT_TRUE(profile == fixture.icc) << "profile of " << profile.size() << " bytes, not " << fixture.icc.size();
    const QString differences = quartersDiffer(writtenPixels(path), fixture.upright);
    EXPECT_TRUE(differences.isEmpty()) << differences.toStdString();
}
