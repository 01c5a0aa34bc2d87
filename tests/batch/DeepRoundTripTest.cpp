// What vivenza-batch keeps of a picture's depth and transparency from the
// file it reads to the file it writes, judged by ImageMagick on both sides:
// every 16-bit layout converted to 16-bit TIFF and PNG keeps every sample,
// a ramp of thousands of levels edited keeps thousands, and every tool
// leaves the alpha of a transparent picture exactly as it was.

#include "TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>

namespace {

// Collects a program's standard output once it has ended. Without a status pointer a nonzero exit
// is reported as a test failure together with the program's error text, but the caller still goes
// on with whatever output there was, so callers that compare outputs must first rule out an empty
// one.
QByteArray run(const QString &program, const QStringList &arguments, int *status = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // Also false when the program could not be started at all, so that case gives the same
    // message. The empty array returned then fails the size checks made on the samples.
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return {};
    }
    // An exit code means something only after a normal exit; a crash counts as -1 and so can't
    // pass for success.
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (status)
        *status = code;
    else
        EXPECT_EQ(code, 0) << program.toStdString() << " " << arguments.join(' ').toStdString() << ": "
                           << process.readAllStandardError().toStdString();
    // Standard error is a separate channel in QProcess, so warnings a program prints do not mix
    // with the binary samples returned here.
    return process.readAllStandardOutput();
}

// The raw samples ImageMagick reads from a file: 16-bit most significant
// byte first, in the channels asked for ("rgb", "rgba", "gray", "alpha").
QByteArray samplesOf(const QString &path, const char *channels, int depth = 16)
{
    QStringList arguments{path};
    QString map = QLatin1String(channels);
    // Extracting turns the alpha into a grey picture, which is then read as one grey sample per
    // pixel.
    if (map == QLatin1String("alpha")) {
        arguments << QStringLiteral("-alpha") << QStringLiteral("extract");
        map = QStringLiteral("gray");
    }
    // The dash sends the samples to standard output, with no header. The fixed byte order makes
    // the bytes the same on any host: at depth 16 an "rgb" pixel takes 6 bytes, at depth 8 it
    // takes 3.
    arguments << QStringLiteral("-depth") << QString::number(depth) << QStringLiteral("-endian")
              << QStringLiteral("MSB") << map + QStringLiteral(":-");
    return run(QStringLiteral("/usr/bin/convert"), arguments);
}

// A 48 x 32 picture of 16-bit noise, with ImageMagick's options for the
// layout, from the raw samples.
QString deepInput(const QString &folder, const QString &name, const QStringList &options, bool grey)
{
    // The fixed seed gives the same noise in every run, so a failure can be repeated.
    std::mt19937 random(7);
    const int samples = 48 * 32 * (grey ? 1 : 3);
    QByteArray raw(2 * samples, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        // Keeps the low 16 bits of each random number. A value of 0x1234 is stored as the bytes
        // 0x12, 0x34, matching the MSB order given to ImageMagick below.
        const uint16_t v = uint16_t(random());
        raw[2 * i] = char(v >> 8);
        raw[2 * i + 1] = char(v & 0xff);
    }
    const QString rawPath = writtenFile(folder, name + QStringLiteral(".raw"), raw);
    const QString path = folder + QLatin1Char('/') + name;
    // Raw samples carry no header, so size, depth and byte order must stand before the input name.
    // The layout options come after it, where they govern how the result is written.
    run(QStringLiteral("/usr/bin/convert"),
        QStringList{QStringLiteral("-size"), QStringLiteral("48x32"), QStringLiteral("-depth"), QStringLiteral("16"),
                    QStringLiteral("-endian"), QStringLiteral("MSB"),
                    (grey ? QStringLiteral("gray:") : QStringLiteral("rgb:")) + rawPath}
            + options + QStringList{path});
    return path;
}

// A 48 x 32 grey Netpbm file of 1,000 levels (ImageMagick writes only
// maxval 65535 at 16 bits).
QString maxval1000(const QString &folder, const QString &name)
{
    std::mt19937 random(11);
    // A maxval above 255 makes each Netpbm sample two bytes, most significant first.
    QByteArray bytes("P5\n48 32\n1000\n");
    for (int i = 0; i < 48 * 32; ++i) {
        // The remainder by 1001 runs from 0 to 1000 inclusive, so no sample exceeds the maxval;
        // 1000 itself is written as 0x03, 0xE8.
        const int v = int(random() % 1001);
        bytes += char(v >> 8);
        bytes += char(v & 0xff);
    }
    return writtenFile(folder, name, bytes);
}

TEST(DeepRoundTrip, EverySixteenBitLayoutKeepsEverySampleThroughConvert)
{
    QTemporaryDir dir;
    const QStringList tiff16{QStringLiteral("-define"), QStringLiteral("quantum:format=unsigned")};
    const struct {
        const char *name;
        QStringList options;
        bool grey;
    } inputs[] = {
        {"none.tiff", tiff16 + QStringList{QStringLiteral("-compress"), QStringLiteral("none")}, false},
        {"lzw.tiff", tiff16 + QStringList{QStringLiteral("-compress"), QStringLiteral("lzw")}, false},
        {"deflate.tiff", tiff16 + QStringList{QStringLiteral("-compress"), QStringLiteral("zip")}, false},
        {"predictor.tiff",
         tiff16
             + QStringList{QStringLiteral("-compress"), QStringLiteral("lzw"), QStringLiteral("-define"),
                           QStringLiteral("tiff:predictor=2")},
         false},
        {"tiled.tiff",
         tiff16 + QStringList{QStringLiteral("-define"), QStringLiteral("tiff:tile-geometry=16x16")}, false},
        {"grey.tiff", tiff16, true},
        {"rgb.png", {}, false},
        {"grey.png", {}, true},
        {"full.ppm", {}, false},
        {"maxval1000.pgm", {}, true},
    };
    // Two formats share an extension, so the format has to be named on the command line. They also
    // share the output path, and each conversion writes over the one before.
    const struct {
        const char *format;
        const char *extension;
    } outputs[] = {{"tiff", "tiff"}, {"tiff-lzw", "tiff"}, {"png", "png"}};
    for (const auto &input : inputs) {
        SCOPED_TRACE(input.name);
        const bool netpbm1000 = QLatin1String(input.name) == QLatin1String("maxval1000.pgm");
        const QString path = netpbm1000 ? maxval1000(dir.path(), QLatin1String(input.name))
                                        : deepInput(dir.path(), QLatin1String(input.name), input.options, input.grey);
        // The reference is what ImageMagick reads back from the input, not the generated noise, so
        // both sides of the comparison go through the same reader.
        const QByteArray expected = samplesOf(path, "rgb");
        // 9,216 bytes: three 16-bit samples for each pixel, grey inputs included. Without this
        // check a failed read on both sides would compare two empty arrays as equal.
        ASSERT_EQ(expected.size(), 48 * 32 * 6);
        if (netpbm1000) {
            // ImageMagick scales the 1,001 levels to 16 bits as the reader must.
            std::set<QByteArray> levels;
            for (int i = 0; i < expected.size(); i += 2)
                levels.insert(expected.mid(i, 2));
            // 1,536 random draws from 1,001 levels hit about 785 different ones, which leaves some
            // room above 700.
            EXPECT_GT(levels.size(), 700u) << "at 8 bits there would be 256 at most";
            EXPECT_LE(levels.size(), 1001u);
        }
        for (const auto &output : outputs) {
            SCOPED_TRACE(output.format);
            const QString written = dir.filePath(QStringLiteral("out.") + QLatin1String(output.extension));
            run(batchExecutable(), {QStringLiteral("convert"), path, QStringLiteral("-o"), written,
                                    QStringLiteral("--format"), QLatin1String(output.format)});
            EXPECT_EQ(samplesOf(written, "rgb"), expected);
            // 16 bits a sample as written, and grey stays grey in PNG.
            const QByteArray described =
                run(QStringLiteral("/usr/bin/identify"), {QStringLiteral("-format"), QStringLiteral("%z %[channels]"),
                                                          written});
            EXPECT_TRUE(described.startsWith("16 ")) << described.toStdString();
            // Only PNG output is held to staying grey; for TIFF the samples and the depth are what
            // is checked.
            if (input.grey && QLatin1String(output.format) == QLatin1String("png"))
                EXPECT_TRUE(described.contains("gray")) << described.toStdString();
        }
    }
}

TEST(DeepRoundTrip, ARampKeepsThousandsOfLevelsThroughTheToolsAndBack)
{
    QTemporaryDir dir;
    // 4,096 columns, each one level of a 12-bit ramp spread over 16 bits.
    const QString ramp = dir.filePath(QStringLiteral("ramp.png"));
    // The gradient is made 8 wide and 4,096 tall, then turned on its side so that the levels run
    // along the rows.
    run(QStringLiteral("/usr/bin/convert"),
        {QStringLiteral("-size"), QStringLiteral("8x4096"), QStringLiteral("-depth"), QStringLiteral("16"),
         QStringLiteral("gradient:black-white"), QStringLiteral("-rotate"), QStringLiteral("90"), ramp});
    const struct {
        const char *tool;
        QStringList settings;
    } edits[] = {
        {"brightness", {QStringLiteral("brightness=10"), QStringLiteral("contrast=20")}},
        {"levels", {QStringLiteral("mark1=30"), QStringLiteral("mark3=70")}},
    };
    for (const auto &edit : edits) {
        SCOPED_TRACE(edit.tool);
        QStringList arguments{QStringLiteral("apply"), QStringLiteral("--tool"), QLatin1String(edit.tool)};
        // Each setting gets its own --set, as in "--set brightness=10 --set contrast=20".
        for (const QString &setting : edit.settings)
            arguments << QStringLiteral("--set") << setting;
        const QString written = dir.filePath(QStringLiteral("out.tiff"));
        run(batchExecutable(), arguments + QStringList{ramp, QStringLiteral("-o"), written});
        const QByteArray samples = samplesOf(written, "gray");
        std::set<uint16_t> levels;
        // The uint8_t casts matter where char is signed: a low byte of 0xE8 would otherwise extend
        // to a negative number and overwrite the high byte with ones.
        for (int i = 0; i + 1 < samples.size(); i += 2)
            levels.insert(uint16_t(uint8_t(samples[i]) << 8 | uint8_t(samples[i + 1])));
        // The ramp has at most 4,096 levels to begin with; the bound lets an edit merge some of
        // them.
        EXPECT_GT(levels.size(), 3000u) << "at 8 bits the same edit keeps under 256";
    }
}

TEST(DeepRoundTrip, EveryToolLeavesTheAlphaAsItWas)
{
    QTemporaryDir dir;
    // Colour noise under a ramp of alpha, at 8 and at 16 bits.
    const struct {
        const char *name;
        int depth;
    } inputs[] = {{"alpha8.png", 8}, {"alpha16.png", 16}, {"alpha16.tiff", 16}};
    const struct {
        const char *tool;
        const char *setting;
    } tools[] = {
        {"brightness", "brightness=20"}, {"levels", "mark1=30"},           {"balance", "amount=30"},
        {"saturation", "saturation=40"}, {"tone", "red=40"},               {"sharpness", "strength=80"},
        {"noise-reduction", "noise-level=10"},
    };
    for (const auto &input : inputs) {
        SCOPED_TRACE(input.name);
        const QString path = dir.filePath(QLatin1String(input.name));
        // The mask is drawn 40x64 and rotated to the 64x40 of the colour picture, and its grey
        // becomes the alpha. The parentheses are plain arguments because QProcess uses no shell.
        run(QStringLiteral("/usr/bin/convert"),
            {QStringLiteral("-size"), QStringLiteral("64x40"), QStringLiteral("plasma:"), QStringLiteral("-seed"),
             QStringLiteral("3"), QStringLiteral("("), QStringLiteral("-size"), QStringLiteral("40x64"),
             QStringLiteral("gradient:"), QStringLiteral("-rotate"), QStringLiteral("90"), QStringLiteral(")"),
             QStringLiteral("-alpha"), QStringLiteral("off"), QStringLiteral("-compose"),
             QStringLiteral("CopyOpacity"), QStringLiteral("-composite"), QStringLiteral("-depth"),
             QString::number(input.depth), path});
        const QByteArray alpha = samplesOf(path, "alpha", input.depth);
        ASSERT_EQ(alpha.size(), 64 * 40 * input.depth / 8);
        // Full opacity is all 0xff bytes at either depth, so counting bytes works for both.
        ASSERT_NE(alpha.count(char(0xff)), alpha.size()) << "the fixture has transparency";
        for (const auto &tool : tools) {
            SCOPED_TRACE(tool.tool);
            for (const char *extension : {"png", "tiff"}) {
                const QString written = dir.filePath(QStringLiteral("out.") + QLatin1String(extension));
                run(batchExecutable(), {QStringLiteral("apply"), QStringLiteral("--tool"), QLatin1String(tool.tool),
                                        QStringLiteral("--set"), QLatin1String(tool.setting), path,
                                        QStringLiteral("-o"), written});
                // Read at the input's depth, so an 8-bit alpha is compared at 8 bits whatever
                // depth the output file stores.
                EXPECT_EQ(samplesOf(written, "alpha", input.depth), alpha) << extension;
                // Guards against an edit that did nothing, which would pass the alpha check by
                // merely copying the picture.
                EXPECT_NE(samplesOf(written, "rgb", input.depth), samplesOf(path, "rgb", input.depth))
                    << extension << ": the tool changed the colour";
            }
        }
    }
}

} // namespace
