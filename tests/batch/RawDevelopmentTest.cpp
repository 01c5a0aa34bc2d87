// Camera raw files through vivenza-batch, judged by LibRaw's own dcraw_emu:
// synthetic DNGs (two mosaic layouts, upright and turned) develop to the
// very samples `dcraw_emu -w -W -6 -T` writes, open upright at their
// developed size, name their camera, and damaged ones are refused in one
// line; an ordinary 16-bit TIFF still goes to the TIFF reader.

#include "SyntheticDNG.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Ran {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Ran run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    Ran ran;
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return ran;
    }
    ran.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.out = process.readAllStandardOutput();
    ran.err = process.readAllStandardError();
    return ran;
}

bool haveDcrawEmu() { return QFile::exists(QStringLiteral("/usr/bin/dcraw_emu")); }

// ImageMagick's reading of a file: its size and 16-bit RGB samples.
struct Samples {
    int width = 0;
    int height = 0;
    QByteArray rgb; // 16-bit, most significant byte first
    uint16_t at(int x, int y, int c) const
    {
        const int i = 2 * (3 * (y * width + x) + c);
        return uint16_t((uint8_t(rgb[i]) << 8) | uint8_t(rgb[i + 1]));
    }
};

Samples samplesOf(const QString &path)
{
    Samples samples;
    const Ran size =
        run(QStringLiteral("/usr/bin/identify"), {QStringLiteral("-format"), QStringLiteral("%w %h %z"), path});
    const QList<QByteArray> fields = size.out.split(' ');
    if (fields.size() != 3) {
        ADD_FAILURE() << "identify " << path.toStdString() << ": " << size.err.toStdString();
        return samples;
    }
    EXPECT_EQ(fields[2].toInt(), 16) << path.toStdString();
    samples.width = fields[0].toInt();
    samples.height = fields[1].toInt();
    samples.rgb = run(QStringLiteral("/usr/bin/convert"),
                      {path, QStringLiteral("-depth"), QStringLiteral("16"), QStringLiteral("-endian"),
                       QStringLiteral("MSB"), QStringLiteral("rgb:-")})
                      .out;
    return samples;
}

// dcraw_emu's development of a file, beside it (file.tiff).
Samples judged(const QString &dng)
{
    const Ran ran = run(QStringLiteral("/usr/bin/dcraw_emu"),
                        {QStringLiteral("-w"), QStringLiteral("-W"), QStringLiteral("-6"), QStringLiteral("-T"), dng});
    EXPECT_EQ(ran.status, 0) << ran.err.toStdString();
    return samplesOf(dng + QStringLiteral(".tiff"));
}

struct Case {
    const char *layout;
    int orientation;
    bool turned; // the developed picture is taller than wide
    int width = 64;
    int height = 32;
};

class RawDevelopment : public ::testing::TestWithParam<Case> {};

TEST_P(RawDevelopment, DevelopsAsDcrawEmuUprightAtSixteenBits)
{
    if (!haveDcrawEmu())
        GTEST_SKIP() << "dcraw_emu (libraw-bin) is not installed";
    const Case c = GetParam();
    QTemporaryDir dir;
    SyntheticDNG written;
    written.layout = c.layout;
    written.orientation = c.orientation;
    written.width = c.width;
    written.height = c.height;
    const QString dng = dir.filePath(QStringLiteral("chart.dng"));
    ASSERT_TRUE(writeSyntheticDNG(dng, written));
    const QString ours = dir.filePath(QStringLiteral("ours.tiff"));
    const Ran convert = run(batchExecutable(), {QStringLiteral("convert"), dng, QStringLiteral("-o"), ours});
    ASSERT_EQ(convert.status, 0) << convert.err.toStdString();

    const Samples mine = samplesOf(ours);
    const Samples judge = judged(dng);
    EXPECT_EQ(mine.width, c.turned ? written.height : written.width);
    EXPECT_EQ(mine.height, c.turned ? written.width : written.height);
    ASSERT_EQ(mine.width, judge.width);
    ASSERT_EQ(mine.height, judge.height);
    ASSERT_EQ(mine.rgb.size(), qsizetype(mine.width) * mine.height * 6);
    int differing = 0;
    for (int y = 0; y < mine.height; ++y)
        for (int x = 0; x < mine.width; ++x)
            for (int k = 0; k < 3; ++k)
                differing += mine.at(x, y, k) != judge.at(x, y, k);
    EXPECT_EQ(differing, 0) << "samples that differ from dcraw_emu's";

    // The as-shot neutral balances the grey patch (the chart's top left,
    // wherever the orientation puts it) to grey; the red patch beside it is red.
    const int px = written.width / 8, py = written.height / 4; // the centre of patch 0, stored
    const int rx = 3 * written.width / 8;                      // patch 1's centre
    auto upright = [&](int x, int y) {
        // Orientation 6 turns the stored picture a quarter clockwise, 8 anticlockwise.
        if (c.orientation == 6)
            return std::pair{written.height - 1 - y, x};
        if (c.orientation == 8)
            return std::pair{y, written.width - 1 - x};
        if (c.orientation == 3)
            return std::pair{written.width - 1 - x, written.height - 1 - y};
        return std::pair{x, y};
    };
    const auto [gx, gy] = upright(px, py);
    const int r = mine.at(gx, gy, 0), g = mine.at(gx, gy, 1), b = mine.at(gx, gy, 2);
    EXPECT_GT(g, 10000);
    EXPECT_NEAR(r, g, g / 50);
    EXPECT_NEAR(b, g, g / 50);
    const auto [redX, redY] = upright(rx, py);
    EXPECT_GT(mine.at(redX, redY, 0), 2 * mine.at(redX, redY, 1));
    EXPECT_GT(mine.at(redX, redY, 0), 2 * mine.at(redX, redY, 2));
}

INSTANTIATE_TEST_SUITE_P(Layouts, RawDevelopment,
                         ::testing::Values(Case{"RGGB", 1, false}, Case{"GRBG", 1, false}, Case{"RGGB", 6, true},
                                           Case{"GRBG", 8, true}, Case{"RGGB", 3, false},
                                           // libtiff writes the directory after the rows: here past the
                                           // first megabyte.
                                           Case{"GRBG", 1, false, 1024, 768}));

TEST(RawInfo, NamesTheCameraAndTheDevelopment)
{
    QTemporaryDir dir;
    SyntheticDNG written;
    written.orientation = 6;
    const QString dng = dir.filePath(QStringLiteral("chart.dng"));
    ASSERT_TRUE(writeSyntheticDNG(dng, written));
    const Ran info = run(batchExecutable(), {QStringLiteral("info"), dng});
    ASSERT_EQ(info.status, 0) << info.err.toStdString();
    const QString text = QString::fromUtf8(info.out);
    EXPECT_TRUE(text.contains(QStringLiteral("32 x 64 pixels"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("camera raw, developed at 16 bits"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("camera Vivenza Chart Camera 1"))) << text.toStdString();

    // The camera fields go on into the output, upright and at the developed size.
    const QString out = dir.filePath(QStringLiteral("out.tiff"));
    ASSERT_EQ(run(batchExecutable(), {QStringLiteral("convert"), dng, QStringLiteral("-o"), out}).status, 0);
    const Ran tags = run(QStringLiteral("/usr/bin/exiftool"),
                         {QStringLiteral("-s3"), QStringLiteral("-n"), QStringLiteral("-Make"),
                          QStringLiteral("-Model"), QStringLiteral("-Orientation"), QStringLiteral("-ImageSize"), out});
    EXPECT_EQ(tags.out, QByteArray("Vivenza\nChart Camera 1\n1\n32 64\n"));
}

// Damaged raws: each refused with a one-line reason, and no output.
TEST(RawRefusal, DamagedFilesAreRefusedInOneLine)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.dng"));
    ASSERT_TRUE(writeSyntheticDNG(good, {}));
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();

    // The file with the first directory's entries for some tags set to
    // other values, as longs (libtiff writes little endian, the entries from
    // the directory's offset + 2 on).
    auto withEntries = [&](std::initializer_list<std::pair<int, uint32_t>> changes) {
        QByteArray lying = bytes;
        auto load = [&](int at, int size) {
            uint32_t value = 0;
            for (int b = size - 1; b >= 0; --b)
                value = value << 8 | uint8_t(lying[at + b]);
            return value;
        };
        const int first = int(load(4, 4));
        const int count = int(load(first, 2));
        for (int i = 0; i < count; ++i) {
            const int at = first + 2 + 12 * i;
            for (const auto &[tag, value] : changes) {
                if (int(load(at, 2)) != tag)
                    continue;
                lying[at + 2] = 4; // long
                lying[at + 3] = 0;
                for (int b = 0; b < 4; ++b)
                    lying[at + 8 + b] = char((value >> (8 * b)) & 0xff);
            }
        }
        return lying;
    };
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"cut in the middle", bytes.left(bytes.size() / 2)},
        {"cut after the header", bytes.left(600)},
        {"larger than its data", withEntries({{256, 4000}, {257, 3000}})},
        {"far beyond any size", withEntries({{256, 200000}, {257, 200000}})},
        {"strip past the end", withEntries({{273, 1000000}})},
        {"not a mosaic", withEntries({{262, 2}})},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QStringLiteral("bad.dng"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.bytes);
        out.close();
        const QString target = dir.filePath(QStringLiteral("bad.tiff"));
        QFile::remove(target);
        const Ran ran = run(batchExecutable(), {QStringLiteral("convert"), path, QStringLiteral("-o"), target});
        EXPECT_NE(ran.status, 0) << c.name;
        EXPECT_FALSE(QFile::exists(target)) << c.name;
        const QByteArray err = ran.err.trimmed();
        EXPECT_FALSE(err.isEmpty()) << c.name;
        EXPECT_FALSE(err.contains('\n')) << c.name << ": " << err.toStdString();
        EXPECT_TRUE(err.contains("bad.dng")) << c.name << ": " << err.toStdString();
    }
}

// A 16-bit TIFF that is not a raw is still read, at 16 bits, by the TIFF
// reader: its samples come back as they were.
TEST(RawRefusal, OrdinarySixteenBitTIFFStaysWithTheTIFFReader)
{
    QTemporaryDir dir;
    const QString tiff = dir.filePath(QStringLiteral("ramp.tiff"));
    const Ran made = run(QStringLiteral("/usr/bin/convert"),
                         {QStringLiteral("-size"), QStringLiteral("40x20"), QStringLiteral("gradient:#102030-#f0e0d0"),
                          QStringLiteral("-depth"), QStringLiteral("16"), tiff});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    const Ran info = run(batchExecutable(), {QStringLiteral("info"), tiff});
    ASSERT_EQ(info.status, 0) << info.err.toStdString();
    EXPECT_FALSE(info.out.contains("camera raw")) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains("edited at 16 bits")) << info.out.toStdString();
    const QString copy = dir.filePath(QStringLiteral("copy.tiff"));
    ASSERT_EQ(run(batchExecutable(), {QStringLiteral("convert"), tiff, QStringLiteral("-o"), copy}).status, 0);
    EXPECT_EQ(samplesOf(copy).rgb, samplesOf(tiff).rgb);
}

} // namespace
