// Pictures kept as their files hold them: 16-bit samples and alpha, read
// by our readers into the compact layout and held, sample by sample, to
// what ImageMagick reads from the same files (its raw RGB or RGBA output).
// The files are made by ImageMagick from one small random picture.

#include "BitmapImageRep.h"
#include "ImageRep.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 13;
constexpr int kHeight = 7;

bool haveImageMagick() { return !QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty(); }

// What convert writes to its standard output; a test failure when it fails.
QByteArray convert(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("convert"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "convert " << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

// The samples ImageMagick reads from a file, upright, as `channels` ("rgb"
// or "rgba") at `depth` bits (most significant byte first at 16).
std::vector<uint32_t> referenceSamples(const QString &path, const char *channels, int depth)
{
    const QByteArray raw =
        convert({path, QStringLiteral("-auto-orient"), QStringLiteral("-depth"), QString::number(depth),
                 QStringLiteral("-endian"), QStringLiteral("MSB"), QLatin1String(channels) + QStringLiteral(":-")});
    std::vector<uint32_t> samples;
    if (depth == 16)
        for (qsizetype i = 0; i + 1 < raw.size(); i += 2)
            samples.push_back(uint32_t(uint8_t(raw[i])) << 8 | uint8_t(raw[i + 1]));
    else
        for (const char c : raw)
            samples.push_back(uint8_t(c));
    return samples;
}

// Sample s (0 ... 2 colour, 3 alpha) of a compact rep's pixel.
uint32_t compactSample(const BitmapImageRep &rep, int x, int y, int s)
{
    const bool deep = rep.bitsPerSample() == 16;
    if (s == 3) {
        const uint8_t *row = rep.compactAlpha() + size_t(y) * size_t(rep.compactAlphaBytesPerRow());
        return deep ? reinterpret_cast<const uint16_t *>(row)[x] : row[x];
    }
    const uint8_t *row = rep.bitmapData() + size_t(y) * size_t(rep.bytesPerRow());
    return deep ? reinterpret_cast<const uint16_t *>(row)[3 * x + s] : row[3 * x + s];
}

// Decodes the file and compares every sample with ImageMagick's. Colour
// where alpha is 0 is not compared (it is not seen, and readers differ).
void expectSamplesOf(const QString &path, int depth, bool alpha, int tolerance = 0)
{
    const DecodeResult decoded = imageRepWithContentsOfFile(path);
    ASSERT_TRUE(decoded) << decoded.error.toStdString();
    const BitmapImageRep &rep = *decoded.rep->asBitmap();
    ASSERT_TRUE(rep.isCompactLayout());
    ASSERT_EQ(rep.bitsPerSample(), depth);
    ASSERT_EQ(rep.compactAlpha() != nullptr, alpha);
    const int samples = alpha ? 4 : 3;
    const std::vector<uint32_t> reference = referenceSamples(path, alpha ? "rgba" : "rgb", depth);
    ASSERT_EQ(reference.size(), size_t(rep.pixelsWide()) * size_t(rep.pixelsHigh()) * size_t(samples));
    int mismatches = 0;
    for (int y = 0; y < rep.pixelsHigh(); ++y)
        for (int x = 0; x < rep.pixelsWide(); ++x) {
            const size_t at = (size_t(y) * size_t(rep.pixelsWide()) + size_t(x)) * size_t(samples);
            const bool seen = !alpha || reference[at + 3] != 0;
            for (int s = 0; s < samples; ++s) {
                if (s < 3 && !seen)
                    continue;
                const int got = int(compactSample(rep, x, y, s));
                const int want = int(reference[at + size_t(s)]);
                if (std::abs(got - want) > tolerance && mismatches++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " sample " << s << ": " << got << ", not " << want;
            }
        }
    EXPECT_EQ(mismatches, 0);
}

// A random 16-bit RGBA picture, most significant byte first; the first
// pixels' alpha runs through the edges (0, full, half, nearly 0).
QByteArray randomRGBA()
{
    std::mt19937 random(28);
    QByteArray raw;
    for (int i = 0; i < kWidth * kHeight; ++i)
        for (int s = 0; s < 4; ++s) {
            const uint16_t edges[4] = {0, 65535, 32768, 300};
            const uint16_t v = s == 3 && i < 8 ? edges[i % 4] : uint16_t(random());
            raw += char(v >> 8);
            raw += char(v & 0xff);
        }
    return raw;
}

class DeepDecoding : public testing::Test {
protected:
    void SetUp() override
    {
        if (!haveImageMagick())
            GTEST_SKIP() << "ImageMagick's convert is not installed";
        ASSERT_TRUE(m_dir.isValid());
        QFile raw(m_dir.filePath(QStringLiteral("source.rgba")));
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
        raw.write(randomRGBA());
    }
    // The file convert makes from the random picture with `options`, whose
    // last word may be a format prefix for the file ("PNG48:").
    QString made(const QString &name, QStringList options, bool withAlpha)
    {
        const QString path = m_dir.filePath(name);
        const QString prefix = options.last().endsWith(QLatin1Char(':')) ? options.takeLast() : QString();
        QStringList arguments{QStringLiteral("-size"),
                              QStringLiteral("%1x%2").arg(kWidth).arg(kHeight),
                              QStringLiteral("-depth"),
                              QStringLiteral("16"),
                              QStringLiteral("-endian"),
                              QStringLiteral("MSB"),
                              QStringLiteral("rgba:") + m_dir.filePath("source.rgba")};
        if (!withAlpha)
            arguments << QStringLiteral("-alpha") << QStringLiteral("off");
        convert(arguments + options + QStringList{prefix + path});
        return path;
    }
    QTemporaryDir m_dir;
};

QStringList words(const char *text) { return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// Every 16-bit layout the readers keep at 16 bits.
TEST_F(DeepDecoding, SixteenBitLayoutsKeepEverySample)
{
    const struct {
        const char *name;
        const char *options;
    } cases[] = {
        {"plain.tiff", "-depth 16 -compress none"},
        {"lzw.tiff", "-depth 16 -compress lzw"},
        {"lzw-predictor.tiff", "-depth 16 -compress lzw -define tiff:predictor=2"},
        {"deflate.tiff", "-depth 16 -compress zip"},
        {"deflate-predictor.tiff", "-depth 16 -compress zip -define tiff:predictor=2"},
        {"tiles.tiff", "-depth 16 -compress zip -define tiff:tile-geometry=16x16"},
        {"planar.tiff", "-depth 16 -compress lzw -interlace plane"},
        {"grey.tiff", "-colorspace gray -depth 16 -compress zip"},
        {"grey-tiles.tiff", "-colorspace gray -depth 16 -define tiff:tile-geometry=16x16"},
        {"turned.tiff", "-depth 16 -orient RightTop"},
        {"rgb.png", "-depth 16 PNG48:"},
        {"grey.png", "-colorspace gray -depth 16"},
        {"interlaced.png", "-depth 16 -interlace PNG PNG48:"},
        {"rgb.ppm", "-depth 16"},
        {"grey.pgm", "-colorspace gray -depth 16"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectSamplesOf(made(QString::fromLatin1(c.name), words(c.options), false), 16, false);
    }
}

// Deflate under its older code (32946), which ImageMagick does not write:
// libtiff writes ImageMagick's samples, and ImageMagick reads them back.
TEST_F(DeepDecoding, OldDeflateCodeKeepsEverySample)
{
    const QString source = made(QStringLiteral("source.tiff"), words("-depth 16 -compress none"), false);
    const std::vector<uint32_t> samples = referenceSamples(source, "rgb", 16);
    ASSERT_EQ(samples.size(), size_t(kWidth * kHeight * 3));
    TIFFFixture f;
    f.width = kWidth;
    f.height = kHeight;
    f.bitsPerSample = 16;
    f.samplesPerPixel = 3;
    f.photometric = PHOTOMETRIC_RGB;
    f.compression = COMPRESSION_DEFLATE;
    std::vector<uint8_t> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint16_t v = uint16_t(samples[i]);
        std::memcpy(bytes.data() + 2 * i, &v, 2); // libtiff takes host order
    }
    f.planes = {bytes};
    const QString path = m_dir.filePath(QStringLiteral("deflate-old.tiff"));
    ASSERT_TRUE(writeTIFFFixture(path, f));
    expectSamplesOf(path, 16, false);
}

// Netpbm with a maxval between 255 and 65535: each sample scaled to 16
// bits and rounded as ImageMagick scales it; raw and plain alike.
TEST_F(DeepDecoding, NetpbmMaxvalsAboveEightBitsAreScaledToSixteen)
{
    std::mt19937 random(1000);
    for (const int maxval : {1000, 4095, 65535})
        for (const char kind : {'2', '3', '5', '6'}) {
            SCOPED_TRACE(testing::Message() << "P" << kind << " maxval " << maxval);
            const int samples = kind == '3' || kind == '6' ? 3 : 1;
            QByteArray file = QByteArray("P") + kind + " 13 7\n" + QByteArray::number(maxval) + "\n";
            for (int i = 0; i < kWidth * kHeight * samples; ++i) {
                // The ends of the range, then random samples.
                const int v = i == 0 ? 0 : i == 1 ? maxval : int(random() % uint32_t(maxval + 1));
                if (kind <= '3') {
                    file += QByteArray::number(v) + (i % 9 == 8 ? "\n" : " ");
                } else {
                    file += char(v >> 8);
                    file += char(v & 0xff);
                }
            }
            const QString path = m_dir.filePath(QStringLiteral("picture.pnm"));
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(file);
            out.close();
            expectSamplesOf(path, 16, false);
        }
}

// Alpha at 8 and 16 bits, unassociated as the files have it or undone from
// associated alpha, through our readers and Qt's.
TEST_F(DeepDecoding, AlphaIsKeptBesideTheColour)
{
    const struct {
        const char *name;
        const char *options;
        int depth;
        int tolerance;
    } cases[] = {
        {"rgba8.png", "-depth 8 PNG32:", 8, 0},
        {"rgba16.png", "-depth 16 PNG64:", 16, 0},
        {"grey-alpha8.png", "-colorspace gray -depth 8 -define png:color-type=4", 8, 0},
        {"grey-alpha16.png", "-colorspace gray -depth 16 -define png:color-type=4", 16, 0},
        {"unassociated8.tiff", "-depth 8 -define tiff:alpha=unassociated", 8, 0},
        {"unassociated16.tiff", "-depth 16 -define tiff:alpha=unassociated -compress lzw", 16, 0},
        {"associated8.tiff", "-depth 8 -define tiff:alpha=associated", 8, 1},
        {"associated16.tiff", "-depth 16 -define tiff:alpha=associated -compress zip", 16, 1},
        {"grey-alpha16.tiff", "-colorspace gray -depth 16 -define tiff:alpha=unassociated", 16, 0},
        {"transparent.gif", "-channel A -threshold 50% +channel", 8, 0},
        {"lossless.webp", "-define webp:lossless=true", 8, 0},
        {"alpha.bmp", "-depth 8 -define bmp:format=bmp4", 8, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectSamplesOf(made(QString::fromLatin1(c.name), words(c.options), true), c.depth, true, c.tolerance);
    }
}

// Kept at 16 bits, a picture is not noted as reduced; 16-bit CMYK, still
// read at 8 bits, is.
TEST(DeepDecodingNote, OnlyPicturesReallyReducedSaySo)
{
    QTemporaryDir dir;
    TIFFFixture cmyk;
    cmyk.width = cmyk.height = 2;
    cmyk.bitsPerSample = 16;
    cmyk.samplesPerPixel = 4;
    cmyk.photometric = PHOTOMETRIC_SEPARATED;
    cmyk.planes = {std::vector<uint8_t>(2 * 2 * 4 * 2, 0x40)};
    const QString cmykPath = dir.filePath(QStringLiteral("cmyk.tiff"));
    ASSERT_TRUE(writeTIFFFixture(cmykPath, cmyk));
    const DecodeResult reduced = imageRepWithContentsOfFile(cmykPath);
    ASSERT_TRUE(reduced) << reduced.error.toStdString();
    EXPECT_TRUE(reduced.metadata.reducedToEightBits());
    EXPECT_EQ(reduced.metadata.bitsPerSample, 16);

    const DecodeResult kept = imageRepWithContentsOfFile(corpusFile(QStringLiteral("libtiff/rgb-3c-16b.tiff")));
    ASSERT_TRUE(kept) << kept.error.toStdString();
    EXPECT_FALSE(kept.metadata.reducedToEightBits());
    EXPECT_EQ(kept.metadata.bitsPerSample, 16);
}

} // namespace
