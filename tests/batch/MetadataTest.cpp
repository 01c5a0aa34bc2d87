// What a photo carries (camera data, XMP, IPTC, the ICC profile, the
// resolution) survives convert and apply into TIFF and JPEG, upright, with
// exiftool as the judge; --strip leaves it out, and damaged EXIF data is
// dropped with a note.
#include "MetadataFixture.h"
#include "TestSupport.h"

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

#define SKIP_WITHOUT_EXIFTOOL()                                                                    \
    if (exiftoolExecutable().isEmpty())                                                            \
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
        const QString description = exiftoolTags(fixture.path).value(QStringLiteral("ICC_Profile:ProfileDescription")).toString();
        ASSERT_FALSE(description.isEmpty());
        EXPECT_TRUE(info.out.contains(QStringLiteral(", ICC profile \"%1\"\n").arg(description)))
            << info.out.toStdString();
        EXPECT_TRUE(info.out.contains(QStringLiteral("\n    camera %1 %2, taken %3, orientation 6\n")
                                          .arg(QLatin1String(Camera::make), QLatin1String(Camera::model),
                                               QLatin1String(Camera::dateTaken))))
            << info.out.toStdString();

        for (const char *format : kFormats) {
            for (const bool apply : {false, true}) {
                SCOPED_TRACE(std::string(tiffInput ? "TIFF" : "JPEG") + " input, " + format
                             + (apply ? ", apply" : ", convert"));
                const QString output = QDir(folder).filePath(QStringLiteral("%1-%2.out").arg(QLatin1String(format)).arg(apply));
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
            const BatchRun run = runBatch({QStringLiteral("convert"), fixture.path, QStringLiteral("-o"), output,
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
