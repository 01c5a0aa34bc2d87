// What carrying a photo's metadata costs on a 6000 x 4000 (24-megapixel)
// JPEG at quality 75, beside decoding the same file in the same run:
// - DecodeJPEG: the pixels alone (Qt's reader, as the program decodes);
// - ReadMetadata: the ICC profile, EXIF, XMP and IPTC read from the file;
// - EmbedMetadata: the same written back onto a freshly encoded file;
// and, for TIFF, writing the same onto the uncompressed file beside
// encoding that file, and encoding the file with the same metadata written
// by libtiff in the same pass (as the program saves a TIFF now), into
// memory and into a new file.
// The metadata is a camera's usual share: an Adobe RGB profile, about 30
// EXIF entries with a maker note's worth of bytes, an XMP packet and IPTC.

#include "BitmapImageRep.h"
#include "ExportType.h"
#include "ImageMetadata.h"
#include "JPEGWriter.h"
#include "OutputStream.h"
#include "QtImageCodec.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <QColorSpace>
#include <QDir>
#include <QFile>

#include <cmath>
#include <memory>

#include <benchmark/benchmark.h>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

ImageMetadata cameraMetadata()
{
    ImageMetadata metadata;
    metadata.icc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = std::string("Vivenza Optics");
    exif["Exif.Image.Model"] = std::string("Test Camera 1");
    exif["Exif.Image.Orientation"] = uint16_t(1);
    exif["Exif.Image.DateTime"] = std::string("2024:05:01 10:20:30");
    exif["Exif.Photo.DateTimeOriginal"] = std::string("2024:05:01 10:20:30");
    exif["Exif.Photo.DateTimeDigitized"] = std::string("2024:05:01 10:20:30");
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(56, 10);
    exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(200);
    exif["Exif.Photo.FocalLength"] = Exiv2::URational(50, 1);
    exif["Exif.Photo.PixelXDimension"] = uint32_t(kWidth);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(kHeight);
    exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string("N");
    exif["Exif.GPSInfo.GPSLatitude"] = std::string("38/1 43/1 0/1");
    Exiv2::DataValue note(Exiv2::undefined);
    const std::vector<Exiv2::byte> noteBytes(20000, 0x5a);
    note.read(noteBytes.data(), long(noteBytes.size()));
    exif["Exif.Photo.UserComment"].setValue(&note);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    metadata.exif = QByteArray(reinterpret_cast<const char *>(blob.data()), qsizetype(blob.size()));
    metadata.xmp = QByteArray("<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                              "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                              "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                              "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                              "<dc:creator><rdf:Seq><rdf:li>Ann Example</rdf:li></rdf:Seq></dc:creator>"
                              "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>");
    metadata.iptc = QByteArray("\x1c\x02\x00\x00\x02\x00\x04\x1c\x02\x5a\x00\x06Lisbon", 19);
    metadata.xDpi = metadata.yDpi = 300;
    return metadata;
}

const BitmapImageRep &benchBitmap()
{
    static std::unique_ptr<BitmapImageRep> rep;
    if (!rep) {
        rep = BitmapImageRep::allocate(kWidth, kHeight, 8, 3, false, false, ColorSpace::CalibratedRGB);
        for (int y = 0; y < kHeight; ++y) {
            uint8_t *row = rep->bitmapData() + size_t(y) * size_t(rep->bytesPerRow());
            for (int x = 0; x < kWidth; ++x) {
                row[3 * x] = uint8_t(128 + 100 * std::sin(x / 180.0) * std::cos(y / 140.0));
                row[3 * x + 1] = uint8_t(128 + 90 * std::sin(x / 250.0 + y / 140.0));
                row[3 * x + 2] = uint8_t((x ^ y) & 0x3f);
            }
        }
    }
    return *rep;
}

// The plain JPEG, and the same with the metadata.
const QByteArray &benchJPEG(bool withMetadata)
{
    static QByteArray files[2];
    if (files[0].isEmpty()) {
        files[0] = writeJFIFJpgQFactor(benchBitmap(), 75);
        files[1] = embedImageMetadata(files[0], cameraMetadata(), kWidth, kHeight);
    }
    return files[withMetadata ? 1 : 0];
}

ImageBytes bytesOf(const QByteArray &file) { return ImageBytes::fromByteArray(file); }

void DecodeJPEG(benchmark::State &state)
{
    const ImageBytes bytes = bytesOf(benchJPEG(true));
    for (auto _ : state) {
        DecodeResult decoded = decodeWithQt(bytes);
        if (!decoded)
            state.SkipWithError("the JPEG did not decode");
        benchmark::DoNotOptimize(decoded.rep.get());
    }
}

void ReadMetadata(benchmark::State &state)
{
    const ImageBytes bytes = bytesOf(benchJPEG(true));
    for (auto _ : state) {
        ImageMetadata metadata;
        readImageMetadata(bytes.data, bytes.size, metadata);
        if (metadata.exif.isEmpty() || metadata.icc.isEmpty())
            state.SkipWithError("the metadata was not read");
        benchmark::DoNotOptimize(metadata.exif.data());
    }
}

void EmbedMetadata(benchmark::State &state)
{
    const QByteArray &plain = benchJPEG(false);
    const ImageMetadata metadata = cameraMetadata();
    for (auto _ : state) {
        const QByteArray written = embedImageMetadata(plain, metadata, kWidth, kHeight);
        if (written.size() <= plain.size())
            state.SkipWithError("nothing was embedded");
        benchmark::DoNotOptimize(written.data());
    }
}

// For the TIFF writers: the uncompressed file, and writing the metadata
// onto it (exiv2 rewrites the whole file's structure).
void EncodeUncompressedTIFF(benchmark::State &state)
{
    for (auto _ : state) {
        const QByteArray file = benchBitmap().TIFFRepresentationUsingCompression(TIFFCompression::None, 0.0f);
        benchmark::DoNotOptimize(file.data());
    }
}

void EmbedMetadataTIFF(benchmark::State &state)
{
    const QByteArray plain = benchBitmap().TIFFRepresentationUsingCompression(TIFFCompression::None, 0.0f);
    const ImageMetadata metadata = cameraMetadata();
    for (auto _ : state) {
        const QByteArray written = embedImageMetadata(plain, metadata, kWidth, kHeight);
        if (written.size() <= plain.size())
            state.SkipWithError("nothing was embedded");
        benchmark::DoNotOptimize(written.data());
    }
}

void EncodeUncompressedTIFFWithMetadata(benchmark::State &state)
{
    const ImageMetadata metadata = cameraMetadata();
    for (auto _ : state) {
        const QByteArray written = dataForBitmap(benchBitmap(), ExportType::TIFF, metadata);
        if (written.size() <= qsizetype(kWidth) * kHeight * 3)
            state.SkipWithError("nothing was written");
        benchmark::DoNotOptimize(written.data());
    }
}

// Into a new file in the temporary folder, as vivenza-batch writes it
// (Arg 1), and the old way: the file in memory, exiv2's pass over it, then
// the bytes written (Arg 0).
void SaveUncompressedTIFFWithMetadata(benchmark::State &state)
{
    const ImageMetadata metadata = cameraMetadata();
    const QString path = QDir::temp().filePath(QStringLiteral("vivenza-metadata-bench.tiff"));
    for (auto _ : state) {
        QFile::remove(path);
        bool saved;
        if (state.range(0) == 1) {
            AtomicFileWriter file(path);
            saved = writeDataForBitmap(benchBitmap(), ExportType::TIFF, metadata, file) && file.commit();
        } else {
            const QByteArray plain = benchBitmap().TIFFRepresentationUsingCompression(TIFFCompression::None, 0.0f);
            AtomicFileWriter file(path);
            saved = file.write(embedImageMetadata(plain, metadata, kWidth, kHeight)) && file.commit();
        }
        if (!saved)
            state.SkipWithError("not saved");
    }
    QFile::remove(path);
}

} // namespace

BENCHMARK(EncodeUncompressedTIFFWithMetadata)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(SaveUncompressedTIFFWithMetadata)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(EncodeUncompressedTIFF)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(EmbedMetadataTIFF)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(DecodeJPEG)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ReadMetadata)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(EmbedMetadata)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
