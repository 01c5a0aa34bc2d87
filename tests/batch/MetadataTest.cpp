// What a photo carries (camera data, XMP, IPTC, the ICC profile, the
// resolution) survives convert and apply into TIFF and JPEG, upright, with
// exiftool as the judge; --strip leaves it out, and damaged EXIF data is
// dropped with a note.
#include "MetadataFixture.h"
#include "TestSupport.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct BatchRun {
    int status = -1;
    QString out;
    QString err;
};

BatchRun runBatch(const QStringList &arguments)
{
    QProcess process;
    process.start(batchExecutable(), arguments);
    BatchRun run;
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << "vivenza-batch did not finish";
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

#define SKIP_WITHOUT_EXIFTOOL()                                                                                        \
    if (exiftoolExecutable().isEmpty())                                                                                \
    GTEST_SKIP() << "exiftool is not installed (scripts/install-deps installs it)"

const char *const kFormats[] = {"tiff", "tiff-lzw", "tiff-jpeg", "jpeg"};

} // namespace

TEST(BatchMetadata, ConvertAndApplyWriteBackWhatThePhotoCarries)
{
    SKIP_WITHOUT_EXIFTOOL();
    QTemporaryDir dir;
    for (const bool tiffInput : {false, true}) {
        const QString folder = dir.filePath(tiffInput ? QStringLiteral("tiff") : QStringLiteral("jpeg"));
        QDir().mkpath(folder);
        CameraFixture fixture;
        ASSERT_TRUE(makeCameraFixture(folder, tiffInput, &fixture));

        const BatchRun info = runBatch({QStringLiteral("info"), fixture.path});
        ASSERT_EQ(info.status, 0) << info.err.toStdString();
        EXPECT_TRUE(info.out.contains(QStringLiteral("32 x 48 pixels, 7.68 x 11.52 points"))) << info.out.toStdString();
        const QString description =
            exiftoolTags(fixture.path).value(QStringLiteral("ICC_Profile:ProfileDescription")).toString();
        ASSERT_FALSE(description.isEmpty());
        EXPECT_TRUE(info.out.contains(QStringLiteral(", ICC profile \"%1\"\n").arg(description)))
            << info.out.toStdString();
        EXPECT_TRUE(info.out.contains(
            QStringLiteral("\n    camera %1 %2, taken %3, orientation 6\n")
                .arg(QLatin1String(Camera::make), QLatin1String(Camera::model), QLatin1String(Camera::dateTaken))))
            << info.out.toStdString();

        for (const char *format : kFormats) {
            for (const bool apply : {false, true}) {
                SCOPED_TRACE(std::string(tiffInput ? "TIFF" : "JPEG") + " input, " + format
                             + (apply ? ", apply" : ", convert"));
                const QString output =
                    QDir(folder).filePath(QStringLiteral("%1-%2.out").arg(QLatin1String(format)).arg(apply));
                QStringList arguments;
                if (apply)
                    arguments << QStringLiteral("apply") << QStringLiteral("--tool") << QStringLiteral("saturation")
                              << QStringLiteral("--set") << QStringLiteral("saturation=5");
                else
                    arguments << QStringLiteral("convert");
                arguments << fixture.path << QStringLiteral("-o") << output << QStringLiteral("--format")
                          << QLatin1String(format);
                const BatchRun run = runBatch(arguments);
                ASSERT_EQ(run.status, 0) << run.err.toStdString();
                expectCarried(output, fixture);
            }
        }

        // --strip: none of it.
        for (const char *format : kFormats) {
            SCOPED_TRACE(std::string(tiffInput ? "TIFF" : "JPEG") + " input, " + format + ", --strip");
            const QString output = QDir(folder).filePath(QStringLiteral("%1-stripped.out").arg(QLatin1String(format)));
            const BatchRun run =
                runBatch({QStringLiteral("convert"), fixture.path, QStringLiteral("-o"), output,
                          QStringLiteral("--format"), QLatin1String(format), QStringLiteral("--strip")});
            ASSERT_EQ(run.status, 0) << run.err.toStdString();
            const QJsonObject tags = exiftoolTags(output);
            for (const char *key : {"IFD0:Make", "IFD0:Model", "ExifIFD:DateTimeOriginal", "XMP-dc:Creator",
                                    "IPTC:City", "ICC-header:ProfileClass"})
                EXPECT_FALSE(tags.contains(QLatin1String(key))) << key;
            EXPECT_TRUE(exiftoolProfile(output).isEmpty());
            const QString differences = quartersDiffer(writtenPixels(output), fixture.upright);
            EXPECT_TRUE(differences.isEmpty()) << differences.toStdString();
        }
    }
}

TEST(BatchMetadata, DamagedEXIFIsDroppedWithANote)
{
    SKIP_WITHOUT_EXIFTOOL();
    QTemporaryDir dir;
    CameraFixture fixture;
    ASSERT_TRUE(makeCameraFixture(dir.path(), false, &fixture));
    QFile file(fixture.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // The first directory of the EXIF block pointed far past its end.
    const qsizetype exif = bytes.indexOf(QByteArray("Exif\0\0", 6));
    ASSERT_GT(exif, 0);
    const qsizetype tiff = exif + 6;
    const bool little = bytes[tiff] == 'I';
    const char far[4] = {'\x7f', '\xff', '\xff', '\x00'};
    for (int i = 0; i < 4; ++i)
        bytes[tiff + 4 + i] = little ? far[3 - i] : far[i];
    const QString damaged = dir.filePath(QStringLiteral("damaged.jpg"));
    QFile out(damaged);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();

    const QString output = dir.filePath(QStringLiteral("out.jpg"));
    const BatchRun run = runBatch({QStringLiteral("convert"), damaged, QStringLiteral("-o"), output});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.err.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 1) << run.err.toStdString();
    EXPECT_TRUE(lines.first().startsWith(damaged + QStringLiteral(": note: damaged EXIF data dropped")))
        << run.err.toStdString();
    const QJsonObject tags = exiftoolTags(output);
    EXPECT_FALSE(tags.contains(QStringLiteral("IFD0:Make")));
    // The other blocks and the pixels are there.
    EXPECT_EQ(tags.value(QStringLiteral("XMP-dc:Creator")).toString(), QLatin1String(Camera::creator));
    EXPECT_EQ(exiftoolProfile(output), fixture.icc);
    const QImage pixels = writtenPixels(output);
    EXPECT_FALSE(pixels.isNull());
}

TEST(BatchMetadata, AProfileLargerThanOneSegmentIsSplitInFullSegments)
{
    SKIP_WITHOUT_EXIFTOOL();
    QTemporaryDir dir;
    CameraFixture fixture;
    ASSERT_TRUE(makeCameraFixture(dir.path(), false, &fixture));
    // The profile padded to 150,000 bytes, its size field to match.
    QByteArray large = fixture.icc;
    large.append(QByteArray(150000 - large.size(), '\0'));
    for (int i = 0; i < 4; ++i)
        large[i] = char((150000 >> (24 - 8 * i)) & 0xff);
    const QString profile = dir.filePath(QStringLiteral("large.icc"));
    QFile file(profile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(large);
    file.close();
    runExiftool({QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                 QStringLiteral("-ICC_Profile<=%1").arg(profile), fixture.path});

    for (const char *format : {"jpeg", "tiff-lzw"}) {
        SCOPED_TRACE(format);
        const QString output = dir.filePath(QStringLiteral("large-%1.out").arg(QLatin1String(format)));
        const BatchRun run = runBatch({QStringLiteral("convert"), fixture.path, QStringLiteral("-o"), output,
                                       QStringLiteral("--format"), QLatin1String(format)});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(exiftoolProfile(output) == large);
    }
    // The JPEG's APP2 segments hold 65,519, 65,519 and the rest.
    QFile written(dir.filePath(QStringLiteral("large-jpeg.out")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    QList<int> chunks;
    for (qsizetype at = bytes.indexOf("\xFF\xE2"); at >= 0; at = bytes.indexOf("\xFF\xE2", at + 2))
        if (bytes.mid(at + 4, 12) == QByteArray("ICC_PROFILE", 12))
            chunks << ((uint8_t(bytes[at + 2]) << 8) | uint8_t(bytes[at + 3])) - 16;
    EXPECT_EQ(chunks, (QList<int>{65519, 65519, 150000 - 2 * 65519}));
}

TEST(BatchMetadata, DeepSamplesReducedTo8BitsAreNotedAndNothingElse)
{
    QTemporaryDir dir;
    QImage deep(8, 4, QImage::Format_RGBA64);
    deep.fill(QColor::fromRgba64(qRgba64(1000, 30000, 65535, 65535)));
    const QString deepPNG = dir.filePath(QStringLiteral("deep.png"));
    ASSERT_TRUE(deep.save(deepPNG));
    QImage plain(8, 4, QImage::Format_RGB32);
    plain.fill(Qt::red);
    const QString plainPNG = dir.filePath(QStringLiteral("plain.png"));
    ASSERT_TRUE(plain.save(plainPNG));
    const struct {
        QString input;
        int bits; // 0: no note
    } cases[] = {
        {corpusFile(QStringLiteral("libtiff/rgb-3c-16b.tiff")), 16},
        {corpusFile(QStringLiteral("libtiff/minisblack-1c-16b.tiff")), 16},
        {deepPNG, 16},
        {plainPNG, 0},
        {corpusFile(QStringLiteral("libtiff/rgb-3c-8b.tiff")), 0},
        // A format exiv2 does not know carries nothing: no note either.
        {corpusFile(QStringLiteral("libtiff/rgb-3c-8b.ppm")), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        for (const char *command : {"convert", "info"}) {
            QStringList arguments{QLatin1String(command), c.input};
            if (command == std::string("convert"))
                arguments << QStringLiteral("-o") << dir.filePath(QStringLiteral("out.tiff"));
            const BatchRun run = runBatch(arguments);
            EXPECT_EQ(run.status, 0) << run.err.toStdString();
            const QString note = c.bits
                ? QStringLiteral("%1: note: %2 bits per sample, reduced to 8 on opening\n").arg(c.input).arg(c.bits)
                : QString();
            EXPECT_EQ(run.err, note);
        }
    }
}

TEST(BatchMetadata, AResolutionStatedInEXIFOnlyIsKept)
{
    SKIP_WITHOUT_EXIFTOOL();
    QTemporaryDir dir;
    CameraFixture fixture;
    ASSERT_TRUE(makeCameraFixture(dir.path(), false, &fixture));
    // As many cameras write it: no JFIF segment, the resolution in EXIF.
    runExiftool(
        {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-JFIF:all="), fixture.path});
    ASSERT_FALSE(exiftoolTags(fixture.path).contains(QStringLiteral("JFIF:XResolution")));

    const BatchRun info = runBatch({QStringLiteral("info"), fixture.path});
    EXPECT_TRUE(info.out.contains(QStringLiteral("32 x 48 pixels, 7.68 x 11.52 points"))) << info.out.toStdString();
    const QString output = dir.filePath(QStringLiteral("out.jpg"));
    const BatchRun run = runBatch({QStringLiteral("convert"), fixture.path, QStringLiteral("-o"), output});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QJsonObject tags = exiftoolTags(output);
    EXPECT_EQ(tags.value(QStringLiteral("JFIF:ResolutionUnit")).toInt(), 1);
    EXPECT_EQ(tags.value(QStringLiteral("JFIF:XResolution")).toInt(), Camera::dpi);
    EXPECT_EQ(tags.value(QStringLiteral("IFD0:XResolution")).toDouble(), Camera::dpi);
}

TEST(BatchMetadata, APNGsEXIFChunkAndProfileAreCarried)
{
    SKIP_WITHOUT_EXIFTOOL();
    QTemporaryDir dir;
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString png = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(image.save(png));
    const QByteArray icc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    const QString profile = dir.filePath(QStringLiteral("profile.icc"));
    QFile file(profile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(icc);
    file.close();
    runExiftool({QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                 QStringLiteral("-EXIF:Make=%1").arg(QLatin1String(Camera::make)),
                 QStringLiteral("-EXIF:Model=%1").arg(QLatin1String(Camera::model)),
                 QStringLiteral("-ICC_Profile<=%1").arg(profile), png});
    const QString output = dir.filePath(QStringLiteral("photo.tiff"));
    const BatchRun run = runBatch({QStringLiteral("convert"), png, QStringLiteral("-o"), output,
                                   QStringLiteral("--format"), QStringLiteral("tiff-lzw")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QJsonObject tags = exiftoolTags(output);
    EXPECT_EQ(tags.value(QStringLiteral("IFD0:Make")).toString(), QLatin1String(Camera::make));
    EXPECT_EQ(tags.value(QStringLiteral("IFD0:Model")).toString(), QLatin1String(Camera::model));
    EXPECT_TRUE(exiftoolProfile(output) == icc);
}
