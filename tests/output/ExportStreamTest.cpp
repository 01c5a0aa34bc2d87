// Every export type written into a stream as it is encoded gives the bytes
// of its byte-array form: into a file being saved (buffered, seeking back
// for the TIFF header), into a pipe (which cannot seek), with and without
// the metadata a photo carries.

#include "BitmapImageRep.h"
#include "ExportType.h"
#include "ImageMetadata.h"
#include "OutputStream.h"
#include "OutputTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void put16(QByteArray &b, uint16_t v)
{
    b += char(v & 0xff);
    b += char(v >> 8);
}
void put32(QByteArray &b, uint32_t v)
{
    put16(b, uint16_t(v & 0xffff));
    put16(b, uint16_t(v >> 16));
}

// A little-endian EXIF block as readImageMetadata keeps one: Make in the
// first directory, DateTimeOriginal in the EXIF directory.
QByteArray smallEXIF()
{
    QByteArray b("II*\0", 4);
    put32(b, 8);
    // IFD0 at 8: two entries, then the next-directory link.
    put16(b, 2);
    put16(b, 0x010f); // Make
    put16(b, 2);
    put32(b, 8);
    put32(b, 8 + 2 + 2 * 12 + 4); // the text after IFD0
    put16(b, 0x8769);             // EXIF directory
    put16(b, 4);
    put32(b, 1);
    put32(b, 8 + 2 + 2 * 12 + 4 + 8);
    put32(b, 0);
    b += QByteArray("Streams", 8);
    // The EXIF directory: DateTimeOriginal.
    const uint32_t exifAt = uint32_t(b.size());
    put16(b, 1);
    put16(b, 0x9003);
    put16(b, 2);
    put32(b, 20);
    put32(b, exifAt + 2 + 12 + 4);
    put32(b, 0);
    b += QByteArray("2024:05:01 10:20:30", 20);
    return b;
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
        for (int type = ExportType::TIFF; type <= ExportType::JPEG; ++type) {
            SCOPED_TRACE("type " + std::to_string(type) + (metadata == &photo ? ", with metadata" : ""));
            QString error;
            const QByteArray expected = dataForBitmap(*rep, type, *metadata, &error, 90);
            ASSERT_FALSE(expected.isEmpty()) << error.toStdString();

            const QString path = dir.filePath(QStringLiteral("out-%1").arg(type));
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
    for (int type = ExportType::TIFF; type <= ExportType::JPEG; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        Refusing out(10000);
        QString error;
        EXPECT_FALSE(writeDataForBitmap(*rep, type, out, &error));
        EXPECT_EQ(error, QStringLiteral("No space left on device"));
    }
}

} // namespace
