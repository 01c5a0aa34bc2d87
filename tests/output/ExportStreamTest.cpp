// Every export type written into a stream as it is encoded gives the bytes
// of its byte-array form: into a file being saved (buffered, seeking back
// for the TIFF header), into a pipe (which cannot seek), with and without
// the metadata a photo carries.

#include "BitmapImageRep.h"
#include "BitmapWriting.h"
#include "EncoderCatalog.h"
#include "ExportType.h"
#include "ImageMetadata.h"
#include "MetadataFixture.h"
#include "OutputStream.h"
#include "OutputTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Make and an unregistered rating in the first directory, the date taken
// and exact rationals in the EXIF directory, a latitude in the GPS one.
QByteArray smallEXIF()
{
    EXIFBlock block;
    block.directories.resize(3);
    block.directories[0] = {{0x010f, 2, 8, EXIFBlock::text("Streams")},
                            {0x4746, 3, 1, QByteArray("\x04\0", 2)},
                            {0x8769, 4, 1, "1"},
                            {0x8825, 4, 1, "2"}};
    block.directories[1] = {{0x829a, 5, 1, EXIFBlock::rationals({{1, 250}})},
                            {0x829d, 5, 1, EXIFBlock::rationals({{28, 10}})},
                            {0x9003, 2, 20, EXIFBlock::text("2024:05:01 10:20:30")},
                            {0x9204, 10, 1, EXIFBlock::rationals({{uint32_t(-1), 2}})}};
    block.directories[2] = {{0x0001, 2, 2, QByteArray("N\0", 2)},
                            {0x0002, 5, 3, EXIFBlock::rationals({{38, 1}, {42, 1}, {1234, 100}})}};
    return block.bytes();
}

ImageMetadata photoMetadata()
{
    ImageMetadata metadata;
    metadata.exif = smallEXIF();
    metadata.xmp = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                   "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                   "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                   "<dc:format>image/tiff</dc:format></rdf:Description></rdf:RDF></x:xmpmeta>"
                   "<?xpacket end='w'?>";
    metadata.icc = QByteArray(560, '\x11');
    metadata.xDpi = 300;
    metadata.yDpi = 300;
    return metadata;
}

TEST(ExportStream, EveryTypeWritesTheBytesOfItsByteArrayForm)
{
    // Over 1 MB of samples: TIFF strips and libjpeg blocks cross the
    // stream's buffer many times.
    const auto rep = meshedBitmap(noisyPixels(701, 503, 3, 7), ColorSpace::DeviceRGB);
    QTemporaryDir dir;
    const ImageMetadata none;
    const ImageMetadata photo = photoMetadata();
    for (const ImageMetadata *metadata : {&none, &photo}) {
        for (const Encoder &encoder : encoders()) {
            const ExportType type = encoder.type;
            SCOPED_TRACE(std::string("type ") + encoder.name + (metadata == &photo ? ", with metadata" : ""));
            QString error;
            const QByteArray expected = dataForBitmap(*rep, type, *metadata, &error, 90);
            ASSERT_FALSE(expected.isEmpty()) << error.toStdString();

            const QString path = dir.filePath(QStringLiteral("out-%1").arg(int(type)));
            AtomicFileWriter file(path);
            ASSERT_TRUE(writeDataForBitmap(*rep, type, *metadata, file, &error, 90)) << error.toStdString();
            ASSERT_TRUE(file.commit()) << file.error().toStdString();
            EXPECT_TRUE(contents(path) == expected) << "file";

            const QString piped = path + QStringLiteral(".piped");
            const int fd = ::open(QFile::encodeName(piped).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(fd, 0);
            {
                DescriptorOutputStream out(fd);
                ASSERT_TRUE(writeDataForBitmap(*rep, type, *metadata, out, &error, 90)) << error.toStdString();
                ASSERT_TRUE(out.flush()) << out.error().toStdString();
            }
            ::close(fd);
            EXPECT_TRUE(contents(piped) == expected) << "unseekable stream";
        }
    }
    // The bitmap's own compression, as vivenza-batch writes a TIFF without
    // a type asked for.
    QString error;
    const QByteArray lzw = dataForBitmap(*rep, ExportType::TIFFLZW, photo, &error);
    MemoryOutputStream memory;
    ASSERT_TRUE(writeTIFFDataForBitmap(*rep, TIFFCompression::LZW, 0.0f, photo, memory, &error));
    EXPECT_TRUE(memory.bytes() == lzw);
}

// libtiff writes the tags of a TIFF file with its pixels; exiftool reads
// them back as given: rationals exact, a tag libtiff does not know kept,
// orientation 1, the new size, the blocks.
TEST(ExportStream, TIFFMetadataIsWrittenWithThePixels)
{
    if (exiftoolExecutable().isEmpty())
        GTEST_SKIP() << "exiftool is not installed (scripts/install-deps installs it)";
    const auto rep = meshedBitmap(noisyPixels(64, 48, 3, 5), ColorSpace::DeviceRGB);
    const ImageMetadata photo = photoMetadata();
    QTemporaryDir dir;
    for (const ExportType type : {ExportType::TIFF, ExportType::TIFFLZW, ExportType::TIFFJPEG}) {
        SCOPED_TRACE("type " + std::to_string(int(type)));
        const QString path = dir.filePath(QStringLiteral("photo-%1.tiff").arg(int(type)));
        AtomicFileWriter file(path);
        QString error;
        ASSERT_TRUE(writeDataForBitmap(*rep, type, photo, file, &error)) << error.toStdString();
        ASSERT_TRUE(file.commit());
        const QJsonObject tags = exiftoolTags(path);
        const struct {
            const char *key;
            double value;
        } numbers[] = {
            {"ExifIFD:ExposureTime", 0.004},
            {"ExifIFD:FNumber", 2.8},
            {"ExifIFD:ExposureCompensation", -0.5},
            {"GPS:GPSLatitude", 38.0 + 42.0 / 60.0 + 12.34 / 3600.0},
            {"IFD0:Rating", 4},
            {"IFD0:Orientation", 1},
            {"ExifIFD:ExifImageWidth", 64},
            {"ExifIFD:ExifImageHeight", 48},
        };
        // exiftool prints 15 digits; a rational libtiff approximated is off
        // in the eighth.
        for (const auto &n : numbers)
            EXPECT_NEAR(tags.value(QLatin1String(n.key)).toDouble(), n.value, std::abs(n.value) * 1e-12) << n.key;
        EXPECT_EQ(tags.value(QStringLiteral("IFD0:Make")).toString(), QStringLiteral("Streams"));
        EXPECT_EQ(tags.value(QStringLiteral("IFD0:Software")).toString(), QStringLiteral("Vivenza"));
        EXPECT_EQ(tags.value(QStringLiteral("ExifIFD:DateTimeOriginal")).toString(),
                  QStringLiteral("2024:05:01 10:20:30"));
        EXPECT_EQ(tags.value(QStringLiteral("XMP-dc:Format")).toString(), QStringLiteral("image/tiff"));
        EXPECT_TRUE(exiftoolProfile(path) == photo.icc);
    }
}

// A stream that fails mid-file gives its own reason, not the encoder's,
// and the old file stays.
TEST(ExportStream, AFailingStreamIsTheReason)
{
    struct Refusing final : OutputStream {
        uint64_t room;
        explicit Refusing(uint64_t bytes) : OutputStream(true, 4096), room(bytes) {}
        bool put(const uint8_t *, size_t count, uint64_t offset) override
        {
            if (offset + count <= room)
                return true;
            fail(QStringLiteral("No space left on device"));
            return false;
        }
    };
    const auto rep = meshedBitmap(noisyPixels(300, 200, 3, 3), ColorSpace::DeviceRGB);
    // The program's own pixels at 16 bits with alpha, too: kept, or
    // rounded and flattened first.
    const auto deep = storedPicture(300, 200, true, true);
    for (const Encoder &encoder : encoders()) {
        SCOPED_TRACE(std::string("type ") + encoder.name);
        Refusing out(10000);
        QString error;
        EXPECT_FALSE(writeDataForBitmap(*rep, encoder.type, out, &error));
        EXPECT_EQ(error, QStringLiteral("No space left on device"));
        Refusing deepOut(10000);
        error.clear();
        EXPECT_FALSE(writeBitmap(*deep, encoder.type, {}, deepOut, &error));
        EXPECT_EQ(error, QStringLiteral("No space left on device"));
    }
}

} // namespace
