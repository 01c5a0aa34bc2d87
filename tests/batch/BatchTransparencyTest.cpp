// What vivenza-batch says and writes for a picture with transparency: kept
// by PNG and TIFF, flattened onto white for the formats without alpha with
// one note, and no note for a picture whose alpha is opaque everywhere.

#include "TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

struct BatchOutcome {
    int status = -1;
    QString err;
};

BatchOutcome runBatch(const QStringList &arguments)
{
    QProcess process;
    process.start(batchExecutable(), arguments);
    BatchOutcome run;
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << "vivenza-batch did not finish";
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// An RGBA PNG: the left half fully transparent red when `transparent`,
// everything else opaque blue-green.
QString rgbaPNG(const QString &folder, const QString &name, bool transparent)
{
    QImage image(40, 20, QImage::Format_RGBA8888);
    image.fill(QColor(0, 128, 200, 255));
    if (transparent)
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                image.setPixelColor(x, y, QColor(255, 0, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return writtenFile(folder, name, bytes);
}

TEST(BatchTransparency, FlattenedOntoWhiteWithOneNoteWhereTheFormatHasNoAlpha)
{
    QTemporaryDir dir;
    const QString clear = rgbaPNG(dir.path(), QStringLiteral("clear.png"), true);
    const QString opaque = rgbaPNG(dir.path(), QStringLiteral("opaque.png"), false);
    // PNG keeps the alpha.
    const QString kept = dir.filePath(QStringLiteral("kept.png"));
    ASSERT_EQ(runBatch({QStringLiteral("convert"), clear, QStringLiteral("-o"), kept}).status, 0);
    ASSERT_TRUE(QImage(kept).hasAlphaChannel());
    EXPECT_EQ(QImage(kept).pixelColor(5, 5).alpha(), 0);

    const struct {
        const char *format;
        const char *name;
        const char *says;
    } cases[] = {
        {"jpeg", "out.jpg", "JPEG has no alpha"},
        {"eps", "out.eps", "EPS has no alpha"},
        {"tiff-jpeg", "out.tiff", "JPEG-compressed TIFF has no alpha"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        const QString output = dir.filePath(QLatin1String(c.name));
        BatchOutcome run = runBatch({QStringLiteral("convert"), clear, QStringLiteral("-o"), output,
                                     QStringLiteral("--format"), QLatin1String(c.format)});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        const QString note =
            clear + QStringLiteral(": note: transparency flattened onto white: ") + QLatin1String(c.says);
        EXPECT_EQ(run.err.count(QStringLiteral("transparency flattened")), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(note)) << run.err.toStdString();

        // The opaque picture: no note.
        run = runBatch({QStringLiteral("convert"), opaque, QStringLiteral("-o"), output, QStringLiteral("--format"),
                        QLatin1String(c.format)});
        EXPECT_EQ(run.status, 0);
        EXPECT_FALSE(run.err.contains(QLatin1String("transparency"))) << run.err.toStdString();
    }
    // The transparent half of the JPEG is white, the rest as it was.
    const QString jpeg = dir.filePath(QStringLiteral("white.jpg"));
    ASSERT_EQ(runBatch({QStringLiteral("convert"), clear, QStringLiteral("-o"), jpeg}).status, 0);
    const QImage read(jpeg);
    ASSERT_FALSE(read.isNull());
    const QColor white = read.pixelColor(5, 10), blue = read.pixelColor(35, 10);
    EXPECT_GE(std::min({white.red(), white.green(), white.blue()}), 250);
    EXPECT_LE(blue.red(), 8);
    EXPECT_NEAR(blue.blue(), 200, 8);
}

} // namespace
