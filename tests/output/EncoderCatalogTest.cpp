// The encoder catalogue: the --format names it answers, and what each line
// says of its type (what the file carries, the options it takes) held
// against what the type's files really hold, as libtiff, libjpeg and
// exiftool read them.

#include "BitmapWriting.h"
#include "CompactBitmap.h"
#include "EncoderCatalog.h"
#include "ExportType.h"
#include "ImageMetadata.h"
#include "MetadataFixture.h"
#include "OutputStream.h"
#include "OutputTestSupport.h"

#include <QColorSpace>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <png.h>
#include <tiffio.h>

namespace {

TEST(EncoderCatalog, FormatNamesAreTakenExactlyAsWritten)
{
    const struct {
        const char *name;
        std::optional<ExportType> type;
    } cases[] = {
        {"tiff", ExportType::TIFF},
        {"tiff-lzw", ExportType::TIFFLZW},
        {"tiff-jpeg", ExportType::TIFFJPEG},
        {"eps", ExportType::EPS},
        {"eps-jpeg", ExportType::EPSJPEG},
        {"jpeg", ExportType::JPEG},
        {"png", ExportType::PNG},
        // Neither another case, an extension, nor a name with space.
        {"TIFF", std::nullopt},
        {"Jpeg", std::nullopt},
        {"jpg", std::nullopt},
        {"tif", std::nullopt},
        {"tiff ", std::nullopt},
        {"", std::nullopt},
        {"PNG", std::nullopt},
    };
    for (const auto &c : cases) {
        const Encoder *encoder = encoderNamed(QLatin1String(c.name));
        EXPECT_EQ(encoder ? std::optional(encoder->type) : std::nullopt, c.type) << '"' << c.name << '"';
    }
    // Each line sits at its type's value: the save panel's filters and
    // encoderFor count on it.
    for (size_t i = 0; i < encoders().size(); ++i) {
        EXPECT_EQ(encoders()[i].type, ExportType(i)) << encoders()[i].name;
        EXPECT_EQ(exportTypeAt(int(i)), ExportType(i));
    }
    // A value outside the catalogue is refused, not read past its end.
    EXPECT_EQ(encoderFor(ExportType(int(encoders().size()))), nullptr);
    EXPECT_EQ(encoderFor(ExportType(-1)), nullptr);
    EXPECT_EQ(exportTypeAt(-1), std::nullopt);
    EXPECT_EQ(exportTypeAt(int(encoders().size())), std::nullopt);
    QString error;
    EXPECT_TRUE(
        dataForBitmap(*meshedBitmap(noisyPixels(8, 8, 3, 1), ColorSpace::DeviceRGB), ExportType(-1), &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("unknown export type -1"));
}

// What libtiff reads of a TIFF file; nothing for another file.
struct TIFFLayout {
    bool isTIFF = false;
    int compression = 0;
    int samples = 0;
    int bitsPerSample = 0;
    int extraSamples = 0;
};

TIFFLayout tiffLayout(const QString &path)
{
    TIFFLayout layout;
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return layout;
    uint16_t compression = 0, samples = 0, bits = 0, extra = 0;
    uint16_t *kinds = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &kinds);
    TIFFClose(tif);
    return {true, compression, samples, bits, extra};
}

// What libpng reads of a PNG file's header: its bit depth and whether it
// has alpha; nothing for another file.
struct PNGLayout {
    bool isPNG = false;
    int bitDepth = 0;
    bool alpha = false;
};

PNGLayout pngLayout(const QString &path)
{
    PNGLayout layout;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, QFile::encodeName(path).constData()))
        return layout;
    layout = {true, (image.format & PNG_FORMAT_FLAG_LINEAR) ? 16 : 8, (image.format & PNG_FORMAT_FLAG_ALPHA) != 0};
    png_image_free(&image);
    return layout;
}

// A picture of the program's own store: `deep` at 16 bits a sample, with
// half its pixels transparent when `alpha`.
std::unique_ptr<CompactBitmap> storePicture(bool deep, bool alpha)
{
    auto bitmap = std::make_unique<CompactBitmap>(96, 64, deep ? 16 : 8, alpha);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int v = (x * 500 + y * 300 + c * 9000) % 65536;
                if (deep)
                    bitmap->samplesAt(x, y)[c] = uint16_t(v);
                else
                    bitmap->bytesAt(x, y)[c] = uint8_t(v >> 8);
            }
            if (alpha && x < 48) {
                if (deep)
                    *reinterpret_cast<uint16_t *>(bitmap->alphaAt(x, y)) = uint16_t(y * 1000);
                else
                    *bitmap->alphaAt(x, y) = uint8_t(y * 4);
            }
        }
    return bitmap;
}

bool written(const CompactBitmap &bitmap, ExportType type, const QString &path, QString *error)
{
    AtomicFileWriter file(path);
    return writeBitmap(bitmap, type, {}, file, error) && file.commit();
}

bool written(const BitmapImageRep &rep, ExportType type, const ImageMetadata &metadata, const QString &path,
             QString *error)
{
    AtomicFileWriter file(path);
    return writeDataForBitmap(rep, type, metadata, file, error) && file.commit();
}

// A profile, an XMP packet and an IPTC city: whether a file keeps them is
// what exiftool finds in it.
ImageMetadata carriedMetadata()
{
    ImageMetadata metadata;
    metadata.icc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    metadata.xmp = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                   "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                   "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                   "<dc:format>image/x-test</dc:format></rdf:Description></rdf:RDF></x:xmpmeta>"
                   "<?xpacket end='w'?>";
    metadata.iptc = QByteArray("\x1c\x02\x5a\x00\x06Lisbon", 11);
    return metadata;
}

TEST(EncoderCatalog, EveryLineCarriesAndTakesWhatItSays)
{
    const auto opaque = meshedBitmap(smoothPixels(96, 64, 3), ColorSpace::DeviceRGB);
    const ImageMetadata metadata = carriedMetadata();
    const bool exiftool = !exiftoolExecutable().isEmpty();
    QTemporaryDir dir;
    for (const Encoder &encoder : encoders()) {
        SCOPED_TRACE(encoder.name);
        const QString base = dir.filePath(QLatin1String(encoder.name)) + QLatin1Char('.');
        QString error;

        // The quality changes the file exactly when the line takes it.
        const QByteArray low = dataForBitmap(*opaque, encoder.type, &error, 30);
        ASSERT_FALSE(low.isEmpty()) << error.toStdString();
        EXPECT_EQ(low != dataForBitmap(*opaque, encoder.type, &error, 90), encoder.options.quality);

        // A TIFF line writes its compression; the others are no TIFF.
        const QString plain = base + encoder.extension();
        ASSERT_TRUE(written(*opaque, encoder.type, {}, plain, &error)) << error.toStdString();
        const TIFFLayout layout = tiffLayout(plain);
        EXPECT_EQ(layout.isTIFF, encoder.options.compression != 0);
        // The program's JPEG code (6) is written as today's JPEG in TIFF (7).
        if (layout.isTIFF) {
            EXPECT_EQ(layout.compression,
                      encoder.options.compression == TIFFCompression::JPEG ? COMPRESSION_JPEG
                                                                           : encoder.options.compression);
        }

        // Alpha: an extra sample in a TIFF or PNG, never a fourth JPEG
        // component; 16-bit samples kept or written with 8 bits.
        for (const bool deep : {false, true}) {
            SCOPED_TRACE(deep ? "16 bits" : "8 bits");
            const QString path =
                base + (deep ? QStringLiteral("deep.") : QStringLiteral("alpha.")) + encoder.extension();
            ASSERT_TRUE(written(*storePicture(deep, !deep), encoder.type, path, &error)) << error.toStdString();
            const int bits = deep && encoder.carries.deepSamples ? 16 : 8;
            if (layout.isTIFF) {
                const TIFFLayout a = tiffLayout(path);
                EXPECT_EQ(a.bitsPerSample, bits);
                EXPECT_EQ(a.samples, !deep && encoder.carries.alpha ? 4 : 3);
                EXPECT_EQ(a.extraSamples, !deep && encoder.carries.alpha ? 1 : 0);
            } else if (const PNGLayout png = pngLayout(path); png.isPNG) {
                EXPECT_EQ(png.bitDepth, bits);
                EXPECT_EQ(png.alpha, !deep && encoder.carries.alpha);
            } else if (encoder.extension() == QLatin1String("jpg")) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                EXPECT_EQ(decodeJPEG(file.readAll()).channels, 3);
                EXPECT_FALSE(encoder.carries.alpha);
                EXPECT_FALSE(encoder.carries.deepSamples);
            }
        }

        if (!exiftool)
            continue;
        const QString tagged = base + QStringLiteral("tagged.") + encoder.extension();
        ASSERT_TRUE(written(*opaque, encoder.type, metadata, tagged, &error)) << error.toStdString();
        const QJsonObject tags = exiftoolTags(tagged);
        EXPECT_EQ(exiftoolProfile(tagged) == metadata.icc, encoder.carries.icc);
        EXPECT_EQ(tags.value(QStringLiteral("XMP-dc:Format")).toString() == QLatin1String("image/x-test"),
                  encoder.carries.exifXmp);
        EXPECT_EQ(tags.value(QStringLiteral("IPTC:City")).toString() == QLatin1String("Lisbon"), encoder.carries.iptc);
    }
    if (!exiftool)
        GTEST_SKIP() << "exiftool is not installed (scripts/install-deps installs it): profile and blocks not checked";
}

} // namespace
