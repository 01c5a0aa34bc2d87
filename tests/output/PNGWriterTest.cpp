// The PNG writer against libpng's own reading (every sample at 8 and 16
// bits, grey, RGB and their alpha; the chunks beside the pixels), pngcheck
// and exiftool.

#include "BitmapWriting.h"
#include "CompactBitmap.h"
#include "ExportType.h"
#include "ICCProfile.h"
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

#include <csetjmp>
#include <string>
#include <vector>

#include <png.h>

namespace {

// What libpng reads of a PNG file, without any transformation.
struct PNGRead {
    // The callers compare this with "" before they index rows, because a read that failed part way
    // leaves the rows incomplete.
    std::string error; // empty when read whole
    uint32_t width = 0, height = 0;
    int bitDepth = 0;
    // No PNG colour type is negative, so -1 cannot be mistaken for one that was read.
    int colourType = -1;
    // The bytes as libpng hands them over: at 16 bits each sample takes two, high byte first.
    // fileSample puts them together.
    std::vector<std::vector<uint8_t>> rows;
    QByteArray icc;
    std::string iccName;
    uint32_t xPerUnit = 0, yPerUnit = 0;
    // Stays -1 without a pHYs chunk, because png_get_pHYs leaves its outputs alone then.
    // PNG_RESOLUTION_UNKNOWN is 0 and would say that the chunk is there.
    int unit = -1;
    QByteArray exif;
    std::string textKey;
    QByteArray text;
    int textCompression = 0;
};

// What the two callbacks share with readPNG. libpng hands the same object back as the error
// pointer in readError and as the input pointer in readBytes, so it has to live as long as the
// read struct.
struct ReadState {
    jmp_buf jump;
    // A plain array needs no destructor, which matters because longjmp runs none on its way out.
    // snprintf cuts a longer message to 199 characters and the closing zero.
    char message[200];
    const QByteArray *file;
    // Offset of the next byte to hand out. It stays at or below the file's size, as readBytes
    // moves it only after its check.
    size_t at;
};

// libpng requires that an error function does not return. This one keeps the message and jumps
// back to the setjmp in readPNG, which then returns a result with error set.
void readError(png_structp png, png_const_charp message)
{
    auto *state = static_cast<ReadState *>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    std::longjmp(state->jump, 1);
}

// libpng expects exactly count bytes or an error, as there is no way to report a short read.
void readBytes(png_structp png, png_bytep into, size_t count)
{
    auto *state = static_cast<ReadState *>(png_get_io_ptr(png));
    // With 100 bytes in the file and 96 handed out, a request for 8 gives 104 > 100 and ends the
    // read. png_error leaves through readError's longjmp, so the copy below is reached only when
    // all the bytes are there.
    if (state->at + count > size_t(state->file->size()))
        png_error(png, "the file ends early");
    std::memcpy(into, state->file->constData() + state->at, count);
    state->at += count;
}

// Reads in file order: header and early chunks, the rows, then the chunks after the pixels. Only
// then does it ask info for the profile, resolution, EXIF and text, so their place in the file
// does not matter.
PNGRead readPNG(const QByteArray &file)
{
    PNGRead result;
    ReadState state{};
    state.file = &file;
    // With no warning function given, warnings go to libpng's default handler and do not reach the
    // result. Only errors do.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, readError, nullptr);
    png_infop info = png_create_info_struct(png);
    // Returns 0 when called and 1 when readError jumps here. png and info were set before it and
    // do not change until they are destroyed, so their values still hold after the jump.
    if (setjmp(state.jump)) {
        result.error = state.message;
        png_destroy_read_struct(&png, &info, nullptr);
        return result;
    }
    png_set_read_fn(png, &state, readBytes);
    png_read_info(png, info);
    result.width = png_get_image_width(png, info);
    result.height = png_get_image_height(png, info);
    result.bitDepth = png_get_bit_depth(png, info);
    result.colourType = png_get_color_type(png, info);
    // No transformation is asked for, so this is the file's own row length: 29 pixels of RGB with
    // alpha at 16 bits take 29 * 4 * 2 = 232 bytes.
    const size_t rowBytes = png_get_rowbytes(png, info);
    result.rows.assign(result.height, std::vector<uint8_t>(rowBytes));
    // A single pass over the rows, which gives whole rows only for a picture that is not
    // interlaced.
    for (auto &row : result.rows)
        png_read_row(png, row.data(), nullptr);
    // Passing info here adds the chunks behind the pixels to those read before them. Without this
    // call, text or EXIF written after the image data would seem to be absent.
    png_read_end(png, info);
    png_charp name = nullptr;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    int method = 0;
    // The pointers that this and the getters below hand out belong to info. Everything is copied
    // into result before png_destroy_read_struct frees it.
    if (png_get_iCCP(png, info, &name, &method, &profile, &profileLength)) {
        result.icc = QByteArray(reinterpret_cast<const char *>(profile), qsizetype(profileLength));
        result.iccName = name;
    }
    png_uint_32 x = 0, y = 0;
    if (png_get_pHYs(png, info, &x, &y, &result.unit)) {
        result.xPerUnit = x;
        result.yPerUnit = y;
    }
    png_uint_32 exifLength = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &exifLength, &exif))
        result.exif = QByteArray(reinterpret_cast<const char *>(exif), qsizetype(exifLength));
    png_textp texts = nullptr;
    int count = 0;
    // Only the first text chunk is kept, so a second one would go unnoticed by the tests.
    if (png_get_text(png, info, &texts, &count) && count > 0) {
        result.textKey = texts[0].key;
        result.textCompression = texts[0].compression;
        // For an iTXt chunk libpng puts the length in itxt_length and leaves text_length at 0; for
        // the other text chunks it is the other way round.
        result.text =
            QByteArray(texts[0].text, qsizetype(texts[0].itxt_length ? texts[0].itxt_length : texts[0].text_length));
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

// Sample k of pixel x of a row libpng read.
uint16_t fileSample(const PNGRead &read, int x, int y, int k, int channels)
{
    const uint8_t *row = read.rows[size_t(y)].data();
    // Counted in samples, not bytes: sample 1 of pixel 2 with four channels is at 2 * 4 + 1 = 9,
    // which at 16 bits means bytes 18 and 19.
    const size_t at = size_t(x) * size_t(channels) + size_t(k);
    // PNG stores the high byte first: 0x12 followed by 0x34 gives 0x1234. An 8-bit sample is
    // returned as it is, not stretched to 16 bits.
    return read.bitDepth == 16 ? uint16_t(row[2 * at] << 8 | row[2 * at + 1]) : row[at];
}

// Writes a picture for each of the eight combinations of depth, grey and alpha, reads it back with
// libpng and compares it with the source sample by sample. Where pngcheck is installed it judges
// the same bytes.
TEST(PNGWriter, EverySampleAtEitherDepthGreyOrColourWithOrWithoutAlpha)
{
    const bool pngcheck = !QStandardPaths::findExecutable(QStringLiteral("pngcheck")).isEmpty();
    QTemporaryDir dir;
    for (const bool deep : {false, true})
        for (const bool grey : {false, true})
            for (const bool alpha : {false, true}) {
                SCOPED_TRACE(std::string(deep ? "16" : "8") + " bits" + (grey ? ", grey" : ", colour")
                             + (alpha ? ", alpha" : ""));
                // The sides differ, so a writer that swapped width and height would fail the
                // checks below.
                const auto picture = storedPicture(29, 17, deep, alpha, grey, 5);
                QString error, note;
                const QByteArray file = bitmapData(*picture, ExportType::PNG, {}, &error, 0, &note);
                ASSERT_FALSE(file.isEmpty()) << error.toStdString();
                EXPECT_TRUE(note.isEmpty());
                const PNGRead read = readPNG(file);
                // Fatal, because the sample loop indexes rows that a failed read may not have
                // filled.
                ASSERT_EQ(read.error, "");
                EXPECT_EQ(read.width, 29u);
                EXPECT_EQ(read.height, 17u);
                EXPECT_EQ(read.bitDepth, deep ? 16 : 8);
                // The alpha mask is a bit of its own: grey 0 becomes 4 and RGB 2 becomes 6.
                const int type = (grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB) | (alpha ? PNG_COLOR_MASK_ALPHA : 0);
                // Fatal as well: the channel count below follows from the wanted type, and with
                // fewer channels in the file fileSample would read past the end of a row.
                ASSERT_EQ(read.colourType, type);
                const int colour = grey ? 1 : 3;
                const int channels = colour + (alpha ? 1 : 0);
                // Keeps only the first difference. A shifted row could otherwise report up to 29 *
                // 17 * 4 = 1972 failures.
                std::string difference;
                for (int y = 0; y < 17 && difference.empty(); ++y)
                    for (int x = 0; x < 29 && difference.empty(); ++x)
                        for (int k = 0; k < channels; ++k) {
                            // Alpha comes after the colour samples, so it is sample 1 of a grey
                            // pixel and sample 3 of an RGB one.
                            const uint16_t wanted = k < colour ? sampleOf(*picture, x, y, k) : alphaOf(*picture, x, y);
                            if (fileSample(read, x, y, k, channels) != wanted) {
                                difference = "sample " + std::to_string(k) + " of (" + std::to_string(x) + ", "
                                    + std::to_string(y) + ")";
                                // Leaves only the innermost loop; the two outer ones stop because
                                // difference is no longer empty.
                                break;
                            }
                        }
                EXPECT_EQ(difference, "");
                if (pngcheck) {
                    // The name is the same for all combinations; opening with WriteOnly empties
                    // the file of the round before.
                    const QString path = dir.filePath(QStringLiteral("check.png"));
                    QFile out(path);
                    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
                    // Flushes QFile's buffer. Without it pngcheck could find a file that is cut
                    // short.
                    out.close();
                    QProcess check;
                    check.start(QStringLiteral("pngcheck"), {path});
                    // Also false when pngcheck could not be started, so the exit code below is
                    // that of a finished run.
                    ASSERT_TRUE(check.waitForFinished(30000));
                    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
                }
            }
    // One pixel off grey makes the picture a colour one.
    auto almost = storedPicture(29, 17, true, false, true, 5);
    // This is the last pixel of the last row, so a grey check that stops early or samples only
    // some pixels would miss it. Flipping the lowest bit is the smallest possible change and rules
    // out a tolerance too.
    almost->samplesAt(28, 16)[2] ^= 1;
    QString error;
    EXPECT_EQ(readPNG(bitmapData(*almost, ExportType::PNG, {}, &error)).colourType, PNG_COLOR_TYPE_RGB);
    // Comes last because GTEST_SKIP returns from the test; by now all the libpng checks have run.
    // A failure among them still counts as a failure.
    if (!pngcheck)
        GTEST_SKIP() << "pngcheck is not installed: libpng's reading only";
}

// Metadata with entries that must survive (maker, date, profile, XMP) beside entries that no
// longer fit the written picture (sample layout, orientation, width). The test below follows both
// kinds into the file.
ImageMetadata taggedMetadata()
{
    EXIFBlock block;
    block.directories.resize(2);
    // Each entry is tag, type, count and value. The count of a text includes its closing zero:
    // "Png" has 4, the date below 20. The byte arrays are given their lengths because they contain
    // zeros, at which a plain C string would end.
    block.directories[0] = {{0x010f, 2, 4, EXIFBlock::text("Png")},
                            {0x0102, 3, 3, QByteArray("\x08\0\x08\0\x08\0", 6)},
                            {0x0112, 3, 1, QByteArray("\x08\0", 2)},
                            {0x8769, 4, 1, "1"}};
    // The width here is 999 in little-endian bytes, unlike the 60 pixels written later, so a value
    // copied through unchanged would be noticed.
    block.directories[1] = {{0x9003, 2, 20, EXIFBlock::text("2024:05:01 10:20:30")},
                            {0xa002, 4, 1, QByteArray("\xe7\x03\0\0", 4)}};
    ImageMetadata metadata;
    metadata.exif = block.bytes();
    metadata.icc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    metadata.xmp =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
        "<dc:format>image/x-png-test</dc:format></rdf:Description></rdf:RDF></x:xmpmeta>";
    return metadata;
}

// The profile in iCCP under its own description, the corrected EXIF block
// in eXIf, the XMP packet in an uncompressed iTXt chunk, 300 dpi in pHYs.
TEST(PNGWriter, CarriesTheProfileTheBlocksAndTheResolution)
{
    const ImageMetadata metadata = taggedMetadata();
    // With an empty profile the comparisons below would also pass for a file that has no iCCP
    // chunk.
    ASSERT_FALSE(metadata.icc.isEmpty());
    // A grey picture keeps the RGB profile by being written as RGB.
    for (const bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "grey" : "colour");
        auto picture = storedPicture(60, 30, true, true, grey);
        // The frame is in points, 72 to the inch: 60 pixels over 60 * 72 / 300 = 14.4 points make
        // 300 dpi.
        picture->setFrame({0.0f, 0.0f, 60 * 72.0f / 300.0f, 30 * 72.0f / 300.0f});
        QString error;
        const QByteArray file = bitmapData(*picture, ExportType::PNG, metadata, &error);
        ASSERT_FALSE(file.isEmpty()) << error.toStdString();
        const PNGRead read = readPNG(file);
        ASSERT_EQ(read.error, "");
        EXPECT_EQ(read.colourType, PNG_COLOR_TYPE_RGB_ALPHA);
        EXPECT_TRUE(read.icc == metadata.icc);
        EXPECT_EQ(read.iccName, iccProfileDescription(metadata.icc).toStdString());
        EXPECT_EQ(read.unit, PNG_RESOLUTION_METER);
        EXPECT_EQ(read.xPerUnit, 11811u); // 300 / 0.0254
        EXPECT_EQ(read.yPerUnit, 11811u);
        // The TIFF header in little-endian order has to come first in eXIf; the "Exif" prefix used
        // in JPEG files does not belong there.
        EXPECT_TRUE(read.exif.startsWith("II*"));
        EXPECT_EQ(read.textKey, "XML:com.adobe.xmp");
        // The constant is 1, so it differs both from the -1 of a plain tEXt chunk and from the 0
        // that textCompression starts with.
        EXPECT_EQ(read.textCompression, PNG_ITXT_COMPRESSION_NONE);
        EXPECT_TRUE(read.text.contains("image/x-png-test"));
    }
    // Without metadata: no chunk beside the pixels but pHYs.
    QString error;
    // No frame is set on this picture, and the density comes out as 72 / 0.0254 = 2834.6, rounded
    // up.
    const PNGRead plain = readPNG(bitmapData(*storedPicture(5, 5, false, false), ExportType::PNG, {}, &error));
    EXPECT_TRUE(plain.icc.isEmpty() && plain.exif.isEmpty() && plain.textKey.empty());
    EXPECT_EQ(plain.xPerUnit, 2835u); // 72 dpi

    if (exiftoolExecutable().isEmpty())
        GTEST_SKIP() << "exiftool is not installed (scripts/install-deps installs it): tags not read";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tagged.png"));
    AtomicFileWriter out(path);
    // Commit runs only if writing succeeded, and exiftool needs it to find the finished file under
    // path.
    ASSERT_TRUE(writeBitmap(*storedPicture(60, 30, false, false), ExportType::PNG, metadata, out, &error)
                && out.commit())
        << error.toStdString();
    const QJsonObject tags = exiftoolTags(path);
    EXPECT_TRUE(exiftoolProfile(path) == metadata.icc);
    EXPECT_EQ(tags.value(QStringLiteral("IFD0:Make")).toString(), QStringLiteral("Png"));
    // The block in taggedMetadata said 8. The writer resets it, as 1 means that the rows are
    // stored upright.
    EXPECT_EQ(tags.value(QStringLiteral("IFD0:Orientation")).toInt(), 1);
    // The input block has no such entry, so it must have been added on writing.
    EXPECT_EQ(tags.value(QStringLiteral("IFD0:Software")).toString(), QStringLiteral("Vivenza"));
    // The old pixels' layout is not the PNG's: the EXIF block does not state it.
    EXPECT_FALSE(tags.contains(QStringLiteral("IFD0:BitsPerSample")));
    // The written picture's width, not the 999 of the input block.
    EXPECT_EQ(tags.value(QStringLiteral("ExifIFD:ExifImageWidth")).toInt(), 60);
    EXPECT_EQ(tags.value(QStringLiteral("ExifIFD:DateTimeOriginal")).toString(), QStringLiteral("2024:05:01 10:20:30"));
    EXPECT_EQ(tags.value(QStringLiteral("XMP-dc:Format")).toString(), QStringLiteral("image/x-png-test"));
    EXPECT_EQ(tags.value(QStringLiteral("PNG-pHYs:PixelsPerUnitX")).toInt(), 2835);
}

} // namespace
