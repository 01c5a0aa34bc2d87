// The program's own pixels written as TIFF at 8 and 16 bits, with and
// without alpha, read back by libtiff itself (every sample, the alpha and
// its kind) and judged by tiffinfo; the metadata as exiftool reads it.

#include "BitmapWriting.h"
#include "CompactBitmap.h"
#include "ExportType.h"
#include "ImageMetadata.h"
#include "MetadataFixture.h"
#include "OutputStream.h"
#include "OutputTestSupport.h"

#include <QColorSpace>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

namespace {

// Commits once writeBitmap has succeeded; a failed write returns before the commit. The error text
// comes from writeBitmap, so a failing commit adds none.
bool writeFile(const CompactBitmap &bitmap, ExportType type, const ImageMetadata &metadata, const QString &path,
               QString *error)
{
    AtomicFileWriter file(path);
    return writeBitmap(bitmap, type, metadata, file, error) && file.commit();
}

// Compares what libtiff reads of the file with the picture: its layout and
// every sample; empty when all agree.
std::string tiffDifference(const QString &path, const CompactBitmap &picture, int compression)
{
    // Applies to libtiff in the whole process, not to this file alone; errors are still reported.
    TIFFSetWarningHandler(nullptr);
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return "libtiff cannot open the file";
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, planar = 0, code = 0, extraCount = 0;
    uint16_t predictor = 0;
    uint16_t *extra = nullptr;
    // TIFFGetField serves the tags that have no default in TIFF: if one is absent, the 0 from
    // above stays and the comparison fails. TIFFGetFieldDefaulted supplies the standard's default
    // for the others.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &code);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &predictor);
    // extra points into memory that belongs to tif, so it is not freed here and must not be used
    // after TIFFClose.
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    const int pictureBits = picture.bitsPerSample();
    const int pictureSamples = picture.hasAlpha() ? 4 : 3;
    std::string problem;
    // Keeps the first mismatch and ignores later ones, so the returned text names the earliest
    // difference. The long parameters take the 16-bit, 32-bit and int values into one comparison.
    auto expect = [&](const char *what, long got, long wanted) {
        if (problem.empty() && got != wanted)
            problem = std::string(what) + " " + std::to_string(got) + ", not " + std::to_string(wanted);
    };
    expect("width", width, picture.pixelsWide());
    expect("height", height, picture.pixelsHigh());
    expect("bits per sample", bits, pictureBits);
    expect("samples per pixel", samples, pictureSamples);
    expect("photometric", photometric, PHOTOMETRIC_RGB);
    expect("planar configuration", planar, PLANARCONFIG_CONTIG);
    expect("compression", code, compression);
    // The LZW writer's horizontal predictor, at either depth.
    if (compression == COMPRESSION_LZW)
        expect("predictor", predictor, PREDICTOR_HORIZONTAL);
    expect("extra samples", extraCount, picture.hasAlpha() ? 1 : 0);
    // extra may be null when there are no extra samples, so the count is tested before extra[0] is
    // read.
    if (problem.empty() && extraCount == 1)
        expect("extra sample kind", extra[0], EXTRASAMPLE_UNASSALPHA);
    // A wrong layout ends the check here, as the loops below index the row by the picture's
    // samples and depth and could run past its end.
    if (!problem.empty()) {
        TIFFClose(tif);
        return problem;
    }
    // One row as libtiff decodes it, without padding: 37 pixels of four 16-bit samples take 37 * 4
    // * 2 = 296 bytes.
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
    // Rows are read in ascending order, which libtiff needs for compressed strips.
    for (uint32_t y = 0; y < height && problem.empty(); ++y) {
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0) {
            problem = "row " + std::to_string(y) + " unreadable";
            break;
        }
        for (uint32_t x = 0; x < width && problem.empty(); ++x)
            for (int c = 0; c < pictureSamples; ++c) {
                // Samples are interleaved, so this counts samples from the start of the row: x =
                // 2, c = 1 with four samples is 9, which is byte 9 at 8 bits and bytes 18 and 19
                // at 16. libtiff has already put 16-bit values into the machine's byte order.
                const size_t at = size_t(x) * size_t(pictureSamples) + size_t(c);
                uint16_t got;
                if (pictureBits == 16)
                    std::memcpy(&got, row.data() + 2 * at, 2);
                else
                    got = row[at];
                // Alpha is compared as stored, next to colours that are not multiplied by it, in
                // line with the unassociated kind demanded above.
                const uint16_t wanted = c < 3 ? sampleOf(picture, int(x), int(y), c) : alphaOf(picture, int(x), int(y));
                if (got != wanted) {
                    problem = "sample " + std::to_string(c) + " of (" + std::to_string(x) + ", " + std::to_string(y)
                        + "): " + std::to_string(got) + ", not " + std::to_string(wanted);
                    // Leaves the loop over c; the loops over x and y end because problem is no
                    // longer empty.
                    break;
                }
            }
    }
    TIFFClose(tif);
    return problem;
}

TEST(DeepTIFF, EverySampleAndTheAlphaAreWrittenAsTheyAre)
{
    QTemporaryDir dir;
    const bool tiffinfo = !QStandardPaths::findExecutable(QStringLiteral("tiffinfo")).isEmpty();
    const bool magick = !QStandardPaths::findExecutable(QStringLiteral("identify")).isEmpty();
    // An odd width, so that the picture's padded rows are not the file's;
    // enough rows for several strips.
    for (const bool deep : {false, true})
        for (const bool alpha : {false, true})
            for (const ExportType type : {ExportType::TIFF, ExportType::TIFFLZW}) {
                const int compression = type == ExportType::TIFF ? COMPRESSION_NONE : COMPRESSION_LZW;
                SCOPED_TRACE(std::string(deep ? "16" : "8") + " bits" + (alpha ? ", alpha" : "") + ", compression "
                             + std::to_string(compression));
                const auto picture = storedPicture(37, 301, deep, alpha, false, 11);
                const QString path = dir.filePath(QStringLiteral("p%1%2%3.tiff").arg(deep).arg(alpha).arg(compression));
                QString error, note;
                // writeFile does not pass a note on, so the writer is set up here with the same
                // order of write and commit.
                AtomicFileWriter file(path);
                ASSERT_TRUE(writeBitmap(*picture, type, {}, file, &error, 0, &note) && file.commit())
                    << error.toStdString();
                EXPECT_TRUE(note.isEmpty()) << note.toStdString();
                EXPECT_EQ(tiffDifference(path, *picture, compression), "");
                if (magick) {
                    // ImageMagick, another reader, sees the depth and the alpha.
                    QProcess identify;
                    identify.start(QStringLiteral("identify"),
                                   {QStringLiteral("-format"), QStringLiteral("%z %[channels]"), path});
                    // Gives false after 30 seconds or if the program could not start, so a hanging
                    // tool fails the test.
                    ASSERT_TRUE(identify.waitForFinished(30000));
                    // %z is the depth and %[channels] the channel names, so 16 bits with alpha
                    // must read "16 srgba".
                    EXPECT_EQ(QString::fromLocal8Bit(identify.readAllStandardOutput()).toStdString(),
                              std::string(deep ? "16 " : "8 ") + (alpha ? "srgba" : "srgb"));
                }
                if (!tiffinfo)
                    continue;
                QProcess info;
                info.start(QStringLiteral("tiffinfo"), {path});
                ASSERT_TRUE(info.waitForFinished(30000));
                const QString said = QString::fromLocal8Bit(info.readAllStandardOutput());
                EXPECT_TRUE(said.contains(QStringLiteral("Bits/Sample: %1").arg(deep ? 16 : 8))) << said.toStdString();
                // Compared with alpha and not just expected to be true, so a picture without alpha
                // must not show the entry.
                EXPECT_EQ(said.contains(QLatin1String("Extra Samples: 1<unassoc-alpha>")), alpha) << said.toStdString();
            }
    // Stands after the loops, so the libtiff comparison has run for all eight combinations before
    // the test is marked as skipped.
    if (!tiffinfo || !magick)
        GTEST_SKIP() << "tiffinfo or ImageMagick is not installed: not every judge was asked";
}

// A 16-bit picture with alpha gives the same file into memory, into a file
// being saved (which seeks back) and into a stream that cannot seek.
TEST(DeepTIFF, StreamAndMemoryGiveTheSameFile)
{
    const auto picture = storedPicture(211, 157, true, true, false, 4);
    QTemporaryDir dir;
    QString error;
    for (const ExportType type : {ExportType::TIFF, ExportType::TIFFLZW}) {
        SCOPED_TRACE(int(type));
        const QByteArray memory = bitmapData(*picture, type, {}, &error);
        ASSERT_FALSE(memory.isEmpty()) << error.toStdString();
        const QString saved = dir.filePath(QStringLiteral("saved.tiff"));
        ASSERT_TRUE(writeFile(*picture, type, {}, saved, &error)) << error.toStdString();
        const QString piped = dir.filePath(QStringLiteral("piped.tiff"));
        // O_TRUNC matters in the second round: the TIFF of the first round is still there, and a
        // longer old file would leave its tail behind.
        const int fd = ::open(QFile::encodeName(piped).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        {
            // The inner block ends the stream's life before its descriptor is closed; flush is
            // called explicitly so that a failed last write is noticed.
            DescriptorOutputStream out(fd);
            EXPECT_TRUE(writeBitmap(*picture, type, {}, out, &error)) << error.toStdString();
            EXPECT_TRUE(out.flush());
        }
        ::close(fd);
        for (const QString &path : {saved, piped}) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // EXPECT_TRUE keeps the bytes of a whole picture out of the failure message.
            EXPECT_TRUE(file.readAll() == memory) << path.toStdString();
        }
    }
}

// The profile byte for byte, the EXIF block with the new size and
// orientation 1, the XMP packet: the same tags as an 8-bit TIFF gets.
TEST(DeepTIFF, CarriesTheMetadataAsAnEightBitOne)
{
    if (exiftoolExecutable().isEmpty())
        GTEST_SKIP() << "exiftool is not installed (scripts/install-deps installs it)";
    EXIFBlock block;
    // Directory 0 is the main one and directory 1 the EXIF one, which tag 0x8769 in the first
    // points to. An entry holds tag, type, count and value bytes, low byte first; the text count 6
    // is the five letters of Depth and a closing zero.
    block.directories.resize(2);
    block.directories[0] = {// The old pixels' layout as the block states it: 8 bits, 3 samples.
                            {0x010f, 2, 6, EXIFBlock::text("Depth")},
                            {0x0102, 3, 3, QByteArray("\x08\0\x08\0\x08\0", 6)},
                            {0x0112, 3, 1, QByteArray("\x06\0", 2)},
                            {0x0115, 3, 1, QByteArray("\x03\0", 2)},
                            {0x8769, 4, 1, "1"}};
    // The bytes e7 03 are 0x03e7 = 999 for both width and height; the picture is 48 by 20, so a
    // size left over from the block would show.
    block.directories[1] = {{0xa002, 4, 1, QByteArray("\xe7\x03\0\0", 4)},
                            {0xa003, 4, 1, QByteArray("\xe7\x03\0\0", 4)}};
    ImageMetadata metadata;
    metadata.exif = block.bytes();
    metadata.icc = QColorSpace(QColorSpace::ProPhotoRgb).iccProfile();
    metadata.xmp =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
        "<dc:format>image/x-deep</dc:format></rdf:Description></rdf:RDF></x:xmpmeta>";
    // An empty profile would let the comparison below pass with nothing carried.
    ASSERT_FALSE(metadata.icc.isEmpty());
    QTemporaryDir dir;
    // 16 bits with alpha contradict the 8 bits and three samples the block states, so the file's
    // tags have to follow the pixels and not the block.
    const auto picture = storedPicture(48, 20, true, true);
    for (const ExportType type : {ExportType::TIFF, ExportType::TIFFLZW}) {
        SCOPED_TRACE(int(type));
        const QString path = dir.filePath(QStringLiteral("meta%1.tiff").arg(int(type)));
        QString error;
        ASSERT_TRUE(writeFile(*picture, type, metadata, path, &error)) << error.toStdString();
        const QJsonObject tags = exiftoolTags(path);
        EXPECT_TRUE(exiftoolProfile(path) == metadata.icc);
        EXPECT_EQ(tags.value(QStringLiteral("IFD0:Make")).toString(), QStringLiteral("Depth"));
        EXPECT_EQ(tags.value(QStringLiteral("IFD0:Orientation")).toInt(), 1);
        EXPECT_EQ(tags.value(QStringLiteral("ExifIFD:ExifImageWidth")).toInt(), 48);
        EXPECT_EQ(tags.value(QStringLiteral("ExifIFD:ExifImageHeight")).toInt(), 20);
        EXPECT_EQ(tags.value(QStringLiteral("IFD0:BitsPerSample")).toString(), QStringLiteral("16 16 16 16"));
        EXPECT_EQ(tags.value(QStringLiteral("IFD0:SamplesPerPixel")).toInt(), 4);
        EXPECT_EQ(tags.value(QStringLiteral("XMP-dc:Format")).toString(), QStringLiteral("image/x-deep"));
    }
}

} // namespace
