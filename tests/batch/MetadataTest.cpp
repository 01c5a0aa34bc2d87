// What a photo carries (camera data, XMP, IPTC, the ICC profile, the
// resolution) survives convert and apply into TIFF and JPEG, upright, with
// exiftool as the judge; --strip leaves it out, and damaged EXIF data is
// dropped with a note.
#include "MetadataFixture.h"
#include "TestSupport.h"

#include <QColorSpace>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string_view>

namespace {

// The result of one run. A status of -1 stands for a run that timed out, did not start or crashed,
// so it cannot be mistaken for an exit code of 0.
struct BatchRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs the batch program to its end and keeps its two streams apart, since the tests compare the
// notes on standard error exactly. A program that cannot be started also ends up in the failure
// branch, because waitForFinished returns false for it as well.
BatchRun runBatch(const QStringList &arguments)
{
    QProcess process;
    process.start(batchExecutable(), arguments);
    BatchRun run;
    if (!process.waitForFinished(120000)) {
        // ADD_FAILURE and not ASSERT: the fatal macros return without a value, which a function
        // returning a BatchRun cannot do. The caller sees status -1.
        ADD_FAILURE() << "vivenza-batch did not finish";
        return run;
    }
    // After a crash exitCode means nothing, so it is read for a normal exit only.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// GTEST_SKIP returns from the function it stands in, so this has to be used in the test body
// itself; inside a helper it would leave the helper and the test would run on.
#define SKIP_WITHOUT_EXIFTOOL()                                                                                        \
    if (exiftoolExecutable().isEmpty())                                                                                \
    GTEST_SKIP() << "exiftool is not installed (scripts/install-deps installs it)"

// The values given to --format in the test that tries each command with each of them. Later tests
// take one JPEG and one TIFF format, enough to go through both kinds of file.
const char *const kFormats[] = {"tiff", "tiff-lzw", "tiff-jpeg", "jpeg"};

} // namespace

// For a JPEG and a TIFF photo, checks first what info reports, then the four formats with convert
// and apply (16 outputs over both inputs), then the four again with --strip.
TEST(BatchMetadata, ConvertAndApplyWriteBackWhatThePhotoCarries)
{
    SKIP_WITHOUT_EXIFTOOL();
    QTemporaryDir dir;
    for (const bool tiffInput : {false, true}) {
        // A folder for each kind of input, as the output names below tell only the format and the
        // command.
        const QString folder = dir.filePath(tiffInput ? QStringLiteral("tiff") : QStringLiteral("jpeg"));
        QDir().mkpath(folder);
        CameraFixture fixture;
        ASSERT_TRUE(makeCameraFixture(folder, tiffInput, &fixture));

        const BatchRun info = runBatch({QStringLiteral("info"), fixture.path});
        ASSERT_EQ(info.status, 0) << info.err.toStdString();
        // The size in points comes from the photo's resolution: at 300 pixels per inch, 32 x 72 /
        // 300 = 7.68 and 48 x 72 / 300 = 11.52. A resolution that was not read would change both
        // numbers.
        EXPECT_TRUE(info.out.contains(QStringLiteral("32 x 48 pixels, 7.68 x 11.52 points"))) << info.out.toStdString();
        // The expected name is taken from the photo with exiftool, so the test does not depend on
        // which profile the fixture embeds. An empty name would leave nothing to compare, hence
        // the assertion after it.
        const QString description =
            exiftoolTags(fixture.path).value(QStringLiteral("ICC_Profile:ProfileDescription")).toString();
        ASSERT_FALSE(description.isEmpty());
        EXPECT_TRUE(info.out.contains(QStringLiteral(", ICC profile \"%1\"\n").arg(description)))
            << info.out.toStdString();
        EXPECT_TRUE(info.out.contains(
            QStringLiteral("\n    camera %1 %2, taken %3, orientation 6\n")
                .arg(QLatin1String(Camera::make), QLatin1String(Camera::model), QLatin1String(Camera::dateTaken))))
            << info.out.toStdString();

        for (const char *format : kFormats) {
            for (const bool apply : {false, true}) {
                SCOPED_TRACE(std::string(tiffInput ? "TIFF" : "JPEG") + " input, " + format
                             + (apply ? ", apply" : ", convert"));
                // The bool is formatted as 0 or 1, giving names such as tiff-lzw-1.out for apply.
                // The suffix names no image format, so --format has to decide what is written.
                const QString output =
                    QDir(folder).filePath(QStringLiteral("%1-%2.out").arg(QLatin1String(format)).arg(apply));
                QStringList arguments;
                // Apply needs a tool and a setting; convert takes the photo as it is. The
                // arguments after this branch are the same for both, so the same check serves both
                // outputs.
                if (apply)
                    arguments << QStringLiteral("apply") << QStringLiteral("--tool") << QStringLiteral("saturation")
                              << QStringLiteral("--set") << QStringLiteral("saturation=5");
                else
                    arguments << QStringLiteral("convert");
                arguments << fixture.path << QStringLiteral("-o") << output << QStringLiteral("--format")
                          << QLatin1String(format);
                const BatchRun run = runBatch(arguments);
                ASSERT_EQ(run.status, 0) << run.err.toStdString();
                expectCarried(output, fixture);
            }
        }

        // --strip: none of it.
        for (const char *format : kFormats) {
            SCOPED_TRACE(std::string(tiffInput ? "TIFF" : "JPEG") + " input, " + format + ", --strip");
            const QString output = QDir(folder).filePath(QStringLiteral("%1-stripped.out").arg(QLatin1String(format)));
            const BatchRun run =
                runBatch({QStringLiteral("convert"), fixture.path, QStringLiteral("-o"), output,
                          QStringLiteral("--format"), QLatin1String(format), QStringLiteral("--strip")});
            ASSERT_EQ(run.status, 0) << run.err.toStdString();
            // One or more tags for each block the photo carries: EXIF, XMP, IPTC and the ICC
            // header. The profile is also asked for as a whole below, so a profile under other tag
            // names would still be found.
            const QJsonObject tags = exiftoolTags(output);
            for (const char *key : {"IFD0:Make", "IFD0:Model", "ExifIFD:DateTimeOriginal", "XMP-dc:Creator",
                                    "IPTC:City", "ICC-header:ProfileClass"})
                EXPECT_FALSE(tags.contains(QLatin1String(key))) << key;
            EXPECT_TRUE(exiftoolProfile(output).isEmpty());
            // Leaving the data out must not leave out the turning: without the EXIF orientation a
            // viewer could not put the picture upright, so the pixels themselves have to be. An
            // empty string means no difference.
            const QString differences = quartersDiffer(writtenPixels(output), fixture.upright);
            EXPECT_TRUE(differences.isEmpty()) << differences.toStdString();
        }
    }
}

// Damages only the offset of the first EXIF directory, then expects a successful run, one note, no
// EXIF camera tag, and the XMP and profile still in the output.
TEST(BatchMetadata, DamagedEXIFIsDroppedWithANote)
{
    SKIP_WITHOUT_EXIFTOOL();
    QTemporaryDir dir;
    CameraFixture fixture;
    ASSERT_TRUE(makeCameraFixture(dir.path(), false, &fixture));
    QFile file(fixture.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // The first directory of the EXIF block pointed far past its end.
    const qsizetype exif = bytes.indexOf(QByteArray("Exif\0\0", 6));
    // Without the EXIF identifier the search gives -1, and the patch below would overwrite bytes
    // at the wrong place.
    ASSERT_GT(exif, 0);
    // The identifier is 6 bytes long; the TIFF header follows it. That header holds the byte order
    // in bytes 0 and 1 and the offset of the first directory in bytes 4 to 7.
    const qsizetype tiff = exif + 6;
    const bool little = bytes[tiff] == 'I';
    // The offset 0x7fffff00, over two thousand million, in big-endian order. It stays below the
    // sign bit, so it is a large positive number for a signed reader too.
    const char far[4] = {'\x7f', '\xff', '\xff', '\x00'};
    // The four bytes are written in the order the header declares. For a little-endian block they
    // become 00 ff ff 7f, which reads back as the same 0x7fffff00.
    for (int i = 0; i < 4; ++i)
        bytes[tiff + 4 + i] = little ? far[3 - i] : far[i];
    const QString damaged = dir.filePath(QStringLiteral("damaged.jpg"));
    QFile out(damaged);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    // Closed by hand, since the object lives on to the end of the test: bytes still in its buffer
    // would be missing when the batch program opens the file.
    out.close();

    const QString output = dir.filePath(QStringLiteral("out.jpg"));
    const BatchRun run = runBatch({QStringLiteral("convert"), damaged, QStringLiteral("-o"), output});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // Trimming takes off the final line break, which would otherwise give a second, empty line.
    // What is left must be the one note, starting with the path of the input.
    const QStringList lines = run.err.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 1) << run.err.toStdString();
    EXPECT_TRUE(lines.first().startsWith(damaged + QStringLiteral(": note: damaged EXIF data dropped")))
        << run.err.toStdString();
    const QJsonObject tags = exiftoolTags(output);
    EXPECT_FALSE(tags.contains(QStringLiteral("IFD0:Make")));
    // The other blocks and the pixels are there.
    EXPECT_EQ(tags.value(QStringLiteral("XMP-dc:Creator")).toString(), QLatin1String(Camera::creator));
    EXPECT_EQ(exiftoolProfile(output), fixture.icc);
    const QImage pixels = writtenPixels(output);
    EXPECT_FALSE(pixels.isNull());
}

// A profile that does not fit one JPEG segment has to be cut up. The test checks that it comes
// back byte for byte from JPEG and TIFF, and then reads the JPEG's segments to see where the cuts
// are.
TEST(BatchMetadata, AProfileLargerThanOneSegmentIsSplitInFullSegments)
{
    SKIP_WITHOUT_EXIFTOOL();
    QTemporaryDir dir;
    CameraFixture fixture;
    ASSERT_TRUE(makeCameraFixture(dir.path(), false, &fixture));
    // The profile padded to 150,000 bytes, its size field to match.
    QByteArray large = fixture.icc;
    // Zeros at the end leave the tag table and its offsets as they were; only the total size
    // changes.
    large.append(QByteArray(150000 - large.size(), '\0'));
    // An ICC profile starts with its own size as a big-endian 32-bit number. 150,000 is
    // 0x000249f0, so the shifts by 24, 16, 8 and 0 give 00 02 49 f0. With the old size left in,
    // the header would disagree with the data.
    for (int i = 0; i < 4; ++i)
        large[i] = char((150000 >> (24 - 8 * i)) & 0xff);
    const QString profile = dir.filePath(QStringLiteral("large.icc"));
    QFile file(profile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(large);
    file.close();
    // With the <= form exiftool takes the tag's value from the contents of the named file. The
    // photo is changed in place, and without -overwrite_original a backup copy would stay beside
    // it.
    runExiftool({QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                 QStringLiteral("-ICC_Profile<=%1").arg(profile), fixture.path});

    for (const char *format : {"jpeg", "tiff-lzw"}) {
        SCOPED_TRACE(format);
        const QString output = dir.filePath(QStringLiteral("large-%1.out").arg(QLatin1String(format)));
        const BatchRun run = runBatch({QStringLiteral("convert"), fixture.path, QStringLiteral("-o"), output,
                                       QStringLiteral("--format"), QLatin1String(format)});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        // Compared inside EXPECT_TRUE so that a mismatch does not print two profiles of 150,000
        // bytes.
        EXPECT_TRUE(exiftoolProfile(output) == large);
    }
    // The JPEG's APP2 segments hold 65,519, 65,519 and the rest.
    QFile written(dir.filePath(QStringLiteral("large-jpeg.out")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // The profile bytes held by each segment, in file order. A segment's length field can be
    // 65,535 at most; its own 2 bytes, the 12-byte signature and the 2 bytes for chunk number and
    // count leave 65,519.
    QList<int> chunks;
    // Looks for the APP2 marker through the whole file and counts a hit only when the ICC
    // signature, 11 letters and a NUL, follows the length. That leaves out chance matches and APP2
    // segments with other contents. Subtracting 16 from the length gives the profile bytes.
    for (qsizetype at = bytes.indexOf("\xFF\xE2"); at >= 0; at = bytes.indexOf("\xFF\xE2", at + 2))
        if (bytes.mid(at + 4, 12) == QByteArray("ICC_PROFILE", 12))
            chunks << ((uint8_t(bytes[at + 2]) << 8) | uint8_t(bytes[at + 3])) - 16;
    // The last segment holds 150,000 - 131,038 = 18,962 bytes. Even cuts, or a first segment left
    // partly empty, would fail here.
    EXPECT_EQ(chunks, (QList<int>{65519, 65519, 150000 - 2 * 65519}));
}

// Compares the whole of standard error, so an extra message fails as surely as a missing one. It
// needs no exiftool and therefore does not skip without it.
TEST(BatchMetadata, DeepSamplesReducedTo8BitsAreNotedAndNothingElse)
{
    QTemporaryDir dir;
    QImage deep(8, 4, QImage::Format_RGBA64);
    // 1000 and 30000 are not multiples of 257, so they have no exact 8-bit equivalent: the picture
    // really needs its 16 bits.
    deep.fill(QColor::fromRgba64(qRgba64(1000, 30000, 65535, 65535)));
    const QString deepPNG = dir.filePath(QStringLiteral("deep.png"));
    ASSERT_TRUE(deep.save(deepPNG));
    QImage plain(8, 4, QImage::Format_RGB32);
    plain.fill(Qt::red);
    const QString plainPNG = dir.filePath(QStringLiteral("plain.png"));
    ASSERT_TRUE(plain.save(plainPNG));
    // 16-bit CMYK is still read at 8 bits.
    TIFFFixture cmyk;
    cmyk.width = cmyk.height = 2;
    cmyk.bitsPerSample = 16;
    cmyk.samplesPerPixel = 4;
    cmyk.photometric = 5; // separated
    // 2 x 2 pixels of four samples at 2 bytes each, 32 bytes in one plane.
    cmyk.planes = {std::vector<uint8_t>(2 * 2 * 4 * 2, 0x40)};
    const QString cmykTIFF = dir.filePath(QStringLiteral("cmyk.tiff"));
    ASSERT_TRUE(writeTIFFFixture(cmykTIFF, cmyk));
    const struct {
        QString input;
        int bits; // 0: no note
    } cases[] = {
        // Kept at 16 bits: nothing to note.
        {corpusFile(QStringLiteral("libtiff/rgb-3c-16b.tiff")), 0},
        {corpusFile(QStringLiteral("libtiff/minisblack-1c-16b.tiff")), 0},
        {deepPNG, 0},
        {cmykTIFF, 16},
        {plainPNG, 0},
        {corpusFile(QStringLiteral("libtiff/rgb-3c-8b.tiff")), 0},
        // A format exiv2 does not know carries nothing: no note either.
        {corpusFile(QStringLiteral("libtiff/rgb-3c-8b.ppm")), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        // Both commands open the picture, so both have to give the same note, although info writes
        // no picture.
        for (const char *command : {"convert", "info"}) {
            QStringList arguments{QLatin1String(command), c.input};
            // Compared as a std::string, because == on two char pointers would compare addresses.
            // The cases share one out.tiff, so each convert after the first has to replace a file
            // that is already there.
            if (command == std::string("convert"))
                arguments << QStringLiteral("-o") << dir.filePath(QStringLiteral("out.tiff"));
            const BatchRun run = runBatch(arguments);
            EXPECT_EQ(run.status, 0) << run.err.toStdString();
            const QString note = c.bits
                ? QStringLiteral("%1: note: %2 bits per sample, reduced to 8 on opening\n").arg(c.input).arg(c.bits)
                : QString();
            EXPECT_EQ(run.err, note);
        }
    }
}

// Takes the JFIF segment out of the photo so that EXIF is the one place left for the resolution,
// then expects the converted JPEG to state it in both.
TEST(BatchMetadata, AResolutionStatedInEXIFOnlyIsKept)
{
    SKIP_WITHOUT_EXIFTOOL();
    QTemporaryDir dir;
    CameraFixture fixture;
    ASSERT_TRUE(makeCameraFixture(dir.path(), false, &fixture));
    // As many cameras write it: no JFIF segment, the resolution in EXIF.
    runExiftool(
        {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-JFIF:all="), fixture.path});
    // Makes sure the segment is really gone; with it still there the rest would pass without EXIF
    // being read.
    ASSERT_FALSE(exiftoolTags(fixture.path).contains(QStringLiteral("JFIF:XResolution")));

    const BatchRun info = runBatch({QStringLiteral("info"), fixture.path});
    EXPECT_TRUE(info.out.contains(QStringLiteral("32 x 48 pixels, 7.68 x 11.52 points"))) << info.out.toStdString();
    const QString output = dir.filePath(QStringLiteral("out.jpg"));
    const BatchRun run = runBatch({QStringLiteral("convert"), fixture.path, QStringLiteral("-o"), output});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QJsonObject tags = exiftoolTags(output);
    // In JFIF a unit of 1 means dots per inch. With 0 the numbers would be a mere aspect ratio, so
    // the unit is checked along with the value.
    EXPECT_EQ(tags.value(QStringLiteral("JFIF:ResolutionUnit")).toInt(), 1);
    EXPECT_EQ(tags.value(QStringLiteral("JFIF:XResolution")).toInt(), Camera::dpi);
    EXPECT_EQ(tags.value(QStringLiteral("IFD0:XResolution")).toDouble(), Camera::dpi);
}

// A PNG keeps EXIF and the profile in chunks of its own. The test builds such a file from a plain
// Qt picture and looks for both in a TIFF.
TEST(BatchMetadata, APNGsEXIFChunkAndProfileAreCarried)
{
    SKIP_WITHOUT_EXIFTOOL();
    QTemporaryDir dir;
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString png = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(image.save(png));
    // Qt supplies the profile, so the bytes to expect are known here without reading them back
    // from the PNG.
    const QByteArray icc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    const QString profile = dir.filePath(QStringLiteral("profile.icc"));
    QFile file(profile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(icc);
    file.close();
    // One call writes the two camera tags and the profile. The profile file had to be closed
    // before this, as exiftool reads it from disk.
    runExiftool({QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                 QStringLiteral("-EXIF:Make=%1").arg(QLatin1String(Camera::make)),
                 QStringLiteral("-EXIF:Model=%1").arg(QLatin1String(Camera::model)),
                 QStringLiteral("-ICC_Profile<=%1").arg(profile), png});
    const QString output = dir.filePath(QStringLiteral("photo.tiff"));
    const BatchRun run = runBatch({QStringLiteral("convert"), png, QStringLiteral("-o"), output,
                                   QStringLiteral("--format"), QStringLiteral("tiff-lzw")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QJsonObject tags = exiftoolTags(output);
    EXPECT_EQ(tags.value(QStringLiteral("IFD0:Make")).toString(), QLatin1String(Camera::make));
    EXPECT_EQ(tags.value(QStringLiteral("IFD0:Model")).toString(), QLatin1String(Camera::model));
    EXPECT_TRUE(exiftoolProfile(output) == icc);
}

namespace {

// The bytes of a file; empty with a test failure when it cannot be read.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot read " << path.toStdString();
    // For a file that did not open, readAll gives an empty array, so this one return serves both
    // outcomes.
    return file.readAll();
}

// Reads four bytes, most significant first; the caller has to make sure that they exist. Each byte
// goes through uint8_t before it is widened, as char can be signed: 0xf0 would otherwise become
// 0xfffffff0 and set the bits of the bytes above it.
uint32_t bigEndian32(const QByteArray &bytes, qsizetype at)
{
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16)
        | (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
}

// The reverse of bigEndian32: 150,000 gives 00 02 49 f0. The casts to char keep the lowest 8 bits
// of each shifted value.
QByteArray bigEndian32Bytes(uint32_t v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
}

// One APP1 segment with the body.
QByteArray app1(const QByteArray &body)
{
    // The length field counts its own two bytes but not the marker. It has 16 bits, so a body can
    // be 65,533 bytes at most; the tests here pass short ones.
    const int length = int(body.size()) + 2;
    const char marker[4] = {char(0xff), char(0xe1), char(length >> 8), char(length & 0xff)};
    return QByteArray(marker, 4) + body;
}

// The bodies of a JPEG file's APP1 segments that start with `signature`.
QList<QByteArray> app1Bodies(const QByteArray &jpeg, const QByteArray &signature)
{
    QList<QByteArray> bodies;
    // Starts behind the two-byte start marker and goes from segment to segment by their length
    // fields. The walk ends at the start of scan (0xda), after which come compressed data without
    // such lengths, at a byte that is not a marker, or when fewer than 4 bytes are left.
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uint8_t(jpeg[at]) == 0xff && uint8_t(jpeg[at + 1]) != 0xda) {
        const int length = (uint8_t(jpeg[at + 2]) << 8) | uint8_t(jpeg[at + 3]);
        // The length includes its own two bytes, so a field of 100 stands for a body of 98. The
        // body keeps the signature at its front, and the offsets used by callers count from there.
        const QByteArray body = jpeg.mid(at + 4, length - 2);
        if (uint8_t(jpeg[at + 1]) == 0xe1 && body.startsWith(signature))
            bodies << body;
        // On by the two marker bytes plus the length: 102 for a field of 100.
        at += 2 + length;
    }
    return bodies;
}

// The lengths 29 and 35 include the NUL that ends each signature. Without a given length the array
// would stop before it, and the segments built from it would lack the separator.
const QByteArray kStandardXMP("http://ns.adobe.com/xap/1.0/\0", 29);
const QByteArray kExtendedXMP("http://ns.adobe.com/xmp/extension/\0", 35);

// Wraps the properties in a complete packet. They go in as raw XML, so text in them must already
// be escaped, and they can use only the prefixes declared here: rdf, dc, photoshop and xmpNote.
QByteArray xmpPacket(const QString &properties)
{
    return QStringLiteral("<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                          "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                          "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
                          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                          "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
                          "xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\">%1</rdf:Description></rdf:RDF>"
                          "</x:xmpmeta><?xpacket end=\"w\"?>")
        .arg(properties)
        .toUtf8();
}

} // namespace

// Damages one block at a time, in a JPEG and in a TIFF, and converts each to both kinds of file.
// The note has to name the damaged block, and the blocks beside it have to arrive.
TEST(BatchMetadata, ADamagedXMPOrIPTCBlockIsNamedAndTheOtherBlocksAreKept)
{
    SKIP_WITHOUT_EXIFTOOL();
    QTemporaryDir dir;
    // Each case overwrites a few bytes inside a block. For XMP, byte 16 of the end tag, counted
    // from 0, is the last letter of its name, which then differs from the start tag. For IPTC,
    // bytes 3 and 4 follow the dataset's marker, record and number and hold its length; 0x7fff is
    // the largest value that still counts as a plain length.
    const struct {
        const char *block;
        QByteArray find;
        qsizetype at; // from the start of `find`
        QByteArray put;
        const char *note;
        const char *dropped; // the tag that must be gone
    } cases[] = {
        // "</rdf:Descriptixn>": the XML no longer nests.
        {"XMP", "</rdf:Description>", 16, "x", "damaged XMP data dropped (XMP Toolkit", "XMP-dc:Creator"},
        // The city dataset's length made 32,767.
        {"IPTC", QByteArray("\x1c\x02\x5a", 3), 3, QByteArray("\x7f\xff", 2), "damaged IPTC data dropped (IPTC dataset",
         "IPTC:City"},
    };
    for (const auto &c : cases) {
        for (const bool tiffInput : {false, true}) {
            SCOPED_TRACE(std::string(c.block) + (tiffInput ? ", TIFF input" : ", JPEG input"));
            const QString folder = dir.filePath(QStringLiteral("%1-%2").arg(QLatin1String(c.block)).arg(tiffInput));
            QDir().mkpath(folder);
            CameraFixture fixture;
            ASSERT_TRUE(makeCameraFixture(folder, tiffInput, &fixture));
            QByteArray bytes = fileBytes(fixture.path);
            const qsizetype found = bytes.indexOf(c.find);
            // Stops the case when the bytes to damage are not in the photo; replacing from -1
            // would damage nothing useful.
            ASSERT_GT(found, 0);
            // As many bytes are taken out as are put in, so the file keeps its size and the
            // offsets in a TIFF and the segment lengths in a JPEG stay right. Only the chosen
            // block is broken.
            bytes.replace(found + c.at, c.put.size(), c.put);
            const QString damaged =
                writtenFile(folder, tiffInput ? QStringLiteral("damaged.tiff") : QStringLiteral("damaged.jpg"), bytes);

            for (const char *format : {"jpeg", "tiff-lzw"}) {
                SCOPED_TRACE(format);
                const QString output = QDir(folder).filePath(QStringLiteral("out-%1").arg(QLatin1String(format)));
                const BatchRun run = runBatch({QStringLiteral("convert"), damaged, QStringLiteral("-o"), output,
                                               QStringLiteral("--format"), QLatin1String(format)});
                ASSERT_EQ(run.status, 0) << run.err.toStdString();
                EXPECT_TRUE(run.err.startsWith(damaged + QStringLiteral(": note: ") + QLatin1String(c.note)))
                    << run.err.toStdString();
                // One line break means one note: the damage is reported once and the other blocks
                // cause no message.
                EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
                QJsonObject tags = exiftoolTags(output);
                EXPECT_FALSE(tags.contains(QLatin1String(c.dropped)));
                // The others are there.
                EXPECT_EQ(tags.value(QStringLiteral("IFD0:Make")).toString(), QLatin1String(Camera::make));
                // Of these two tags, the one belonging to the damaged block is passed over. The
                // string_view makes the comparison one of text and not of pointers.
                for (const char *kept : {"XMP-dc:Creator", "IPTC:City"})
                    if (std::string_view(kept) != c.dropped)
                        EXPECT_FALSE(tags.value(QLatin1String(kept)).toString().isEmpty()) << kept;
                EXPECT_EQ(exiftoolProfile(output), fixture.icc);
            }
        }
    }
}

// Puts four differently broken profiles into photos and expects each to be dropped by info and by
// convert, with the rest of the metadata still written.
TEST(BatchMetadata, BrokenProfilesAreDroppedWithANoteAndThePictureTakenAsSRGB)
{
    SKIP_WITHOUT_EXIFTOOL();
    QTemporaryDir dir;
    CameraFixture fixture;
    ASSERT_TRUE(makeCameraFixture(dir.path(), false, &fixture));
    // 128 bytes of header, 4 for the number of tags and 12 for the first table entry: the patches
    // below reach into that entry and must not run past the end.
    ASSERT_GT(fixture.icc.size(), 132 + 12);
    // Gives a copy of the good profile with one big-endian 32-bit field overwritten, so that each
    // case has a single thing wrong with it.
    auto patched = [&](qsizetype at, uint32_t value) {
        QByteArray icc = fixture.icc;
        icc.replace(at, 4, bigEndian32Bytes(value));
        return icc;
    };
    // Byte 128 holds the number of tags, and 0xfffffff0 is the 4,294,967,280 of the message. Byte
    // 136 is the first tag's offset; set to 4 before the end, it leaves less room than the 8 bytes
    // a tag's type header takes. Byte 0 is the size and byte 36 the signature. A null reason means
    // that the wording is not checked.
    const struct {
        const char *name;
        QByteArray icc;
        const char *reason;
    } cases[] = {
        {"tag table of 4 billion entries", patched(128, 0xfffffff0u), "its tag table of 4294967280 entries"},
        {"tag past the end", patched(132 + 4, uint32_t(fixture.icc.size()) - 4), "its tag 1 runs past its end"},
        {"size field 10", patched(0, 10), nullptr},
        {"no signature", patched(36, 0x78787878u), "Little CMS cannot open it"},
    };
    for (const auto &c : cases) {
        for (const bool tiffInput : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (tiffInput ? ", TIFF input" : ", JPEG input"));
            const QString folder = dir.filePath(QStringLiteral("%1-%2").arg(QLatin1String(c.name)).arg(tiffInput));
            QDir().mkpath(folder);
            CameraFixture photo;
            ASSERT_TRUE(makeCameraFixture(folder, tiffInput, &photo));
            const QString profile = writtenFile(folder, QStringLiteral("broken.icc"), c.icc);
            runExiftool({QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                         QStringLiteral("-ICC_Profile<=%1").arg(profile), photo.path});

            const BatchRun info = runBatch({QStringLiteral("info"), photo.path});
            EXPECT_EQ(info.status, 0);
            // Info must not list a profile that convert would drop.
            EXPECT_FALSE(info.out.contains(QStringLiteral("ICC profile"))) << info.out.toStdString();
            for (const char *format : {"jpeg", "tiff-lzw"}) {
                SCOPED_TRACE(format);
                const QString output = QDir(folder).filePath(QStringLiteral("out-%1").arg(QLatin1String(format)));
                const BatchRun run = runBatch({QStringLiteral("convert"), photo.path, QStringLiteral("-o"), output,
                                               QStringLiteral("--format"), QLatin1String(format)});
                ASSERT_EQ(run.status, 0) << run.err.toStdString();
                const QStringList lines = run.err.trimmed().split(QLatin1Char('\n'));
                ASSERT_EQ(lines.size(), 1) << run.err.toStdString();
                // The note begins with the input's path and leaves the reason in brackets open,
                // since that part differs from case to case and is checked on its own.
                EXPECT_TRUE(
                    lines.first().startsWith(photo.path + QStringLiteral(": note: damaged ICC profile dropped (")))
                    << run.err.toStdString();
                if (c.reason)
                    EXPECT_TRUE(lines.first().contains(QLatin1String(c.reason))) << run.err.toStdString();
                EXPECT_TRUE(exiftoolProfile(output).isEmpty());
                // Asks exiftool for its warnings on the output, with -a so that repeated ones are
                // listed too. A half-written profile could show up here even when no profile can
                // be extracted.
                const QByteArray warnings = runExiftool({QStringLiteral("-a"), QStringLiteral("-Warning"), output});
                EXPECT_FALSE(warnings.contains("ICC")) << warnings.toStdString();
                // The rest is carried.
                EXPECT_EQ(exiftoolTags(output).value(QStringLiteral("XMP-dc:Creator")).toString(),
                          QLatin1String(Camera::creator));
            }
        }
    }
}

// Goes from a TIFF with a very long caption to a JPEG, takes the JPEG's XMP segments apart by
// hand, and converts that JPEG once more to see that the parts are joined again.
TEST(BatchMetadata, XMPTooLargeForOneJPEGSegmentIsWrittenAsExtendedXMP)
{
    SKIP_WITHOUT_EXIFTOOL();
    QTemporaryDir dir;
    CameraFixture fixture;
    // A TIFF input, as its XMP is a single tag value and can be this long without being split.
    ASSERT_TRUE(makeCameraFixture(dir.path(), true, &fixture));
    // A megabyte-long description beside small properties.
    QString description;
    // The running number makes each piece of the caption different, so a portion lost, repeated or
    // put in the wrong place changes the text. The last piece is added whole, which takes the
    // length to a million characters or slightly over.
    for (int i = 0; description.size() < 1000000; ++i)
        description += QStringLiteral("line %1 of a long caption. ").arg(i);
    const QString packet = QString::fromUtf8(xmpPacket(
        QStringLiteral("<dc:creator><rdf:Seq><rdf:li>%1</rdf:li></rdf:Seq></dc:creator>"
                       "<photoshop:City>%2</photoshop:City>"
                       "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">%3</rdf:li></rdf:Alt></dc:description>")
            .arg(QLatin1String(Camera::creator), QLatin1String(Camera::city), description)));
    const QString xmp = writtenFile(dir.path(), QStringLiteral("large.xmp"), packet.toUtf8());
    runExiftool({QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-XMP<=%1").arg(xmp),
                 fixture.path});
    // Checks the input first, so that a difference found later comes from the conversion and not
    // from exiftool's writing.
    ASSERT_EQ(exiftoolTags(fixture.path).value(QStringLiteral("XMP-dc:Description")).toString(), description);

    const QString jpeg = dir.filePath(QStringLiteral("large.jpg"));
    const BatchRun run = runBatch({QStringLiteral("convert"), fixture.path, QStringLiteral("-o"), jpeg});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();

    // One standard packet naming the GUID: the MD5 of the extended packet,
    // which its portions make up whole, each at most 65,400 bytes.
    const QByteArray bytes = fileBytes(jpeg);
    const QList<QByteArray> standard = app1Bodies(bytes, kStandardXMP);
    ASSERT_EQ(standard.size(), 1);
    const QList<QByteArray> portions = app1Bodies(bytes, kExtendedXMP);
    // Portions of at most 65,400 bytes cannot hold a million characters in fewer than 16, so more
    // than 10 is a loose lower limit.
    ASSERT_GT(portions.size(), 10);
    // The layout of a portion: 35 bytes of signature, 32 of GUID, the full length at 67, this
    // portion's offset at 71, and the data from 75 on.
    const QByteArray guid = portions.first().mid(35, 32);
    // Sized from the length stated in the first portion; the loop then checks that the others
    // state the same.
    QByteArray extended(qsizetype(bigEndian32(portions.first(), 67)), '\0');
    qsizetype filled = 0;
    for (const QByteArray &portion : portions) {
        EXPECT_EQ(portion.mid(35, 32), guid);
        EXPECT_EQ(bigEndian32(portion, 67), uint32_t(extended.size()));
        EXPECT_LE(portion.size() - 75, 65400);
        // Each portion goes to the offset it states, so their order in the file does not matter.
        // The byte count after the loop and the MD5 together show up gaps and overlaps.
        extended.replace(bigEndian32(portion, 71), portion.size() - 75, portion.mid(75));
        filled += portion.size() - 75;
    }
    EXPECT_EQ(filled, extended.size());
    EXPECT_EQ(guid, QCryptographicHash::hash(extended, QCryptographicHash::Md5).toHex().toUpper());
    EXPECT_TRUE(standard.first().contains("HasExtendedXMP"));
    EXPECT_TRUE(standard.first().contains(guid));

    // exiftool reads it all, without a warning; and it is carried on
    // from the JPEG whole.
    for (const char *format : {"jpeg", "tiff-lzw"}) {
        SCOPED_TRACE(format);
        const QString output = dir.filePath(QStringLiteral("again-%1").arg(QLatin1String(format)));
        const BatchRun again = runBatch({QStringLiteral("convert"), jpeg, QStringLiteral("-o"), output,
                                         QStringLiteral("--format"), QLatin1String(format)});
        ASSERT_EQ(again.status, 0) << again.err.toStdString();
        EXPECT_TRUE(again.err.isEmpty()) << again.err.toStdString();
        // The first JPEG is checked beside the new output, so the values are compared both after
        // splitting and after joining and writing again.
        for (const QString &path : {jpeg, output}) {
            const QJsonObject tags = exiftoolTags(path);
            EXPECT_EQ(tags.value(QStringLiteral("XMP-dc:Description")).toString(), description);
            EXPECT_EQ(tags.value(QStringLiteral("XMP-dc:Creator")).toString(), QLatin1String(Camera::creator));
            EXPECT_EQ(tags.value(QStringLiteral("XMP-photoshop:City")).toString(), QLatin1String(Camera::city));
            EXPECT_FALSE(tags.contains(QStringLiteral("ExifTool:Warning")))
                << tags.value(QStringLiteral("ExifTool:Warning")).toString().toStdString();
        }
    }
    // A TIFF's XMP is one packet: no pointer to an extended part.
    EXPECT_FALSE(exiftoolTags(dir.filePath(QStringLiteral("again-tiff-lzw")))
                     .contains(QStringLiteral("XMP-xmpNote:HasExtendedXMP")));
}

// Builds a JPEG whose XMP is split between a standard and an extended packet and expects the
// outputs to hold the properties of both. A second input with half of the extended packet missing
// has to give a note.
TEST(BatchMetadata, AJPEGsExtendedXMPIsCarriedWhole)
{
    SKIP_WITHOUT_EXIFTOOL();
    QTemporaryDir dir;
    CameraFixture fixture;
    ASSERT_TRUE(makeCameraFixture(dir.path(), false, &fixture));
    // The photo's own XMP goes first, so that the packets inserted below are the only ones and a
    // creator found later comes from them.
    runExiftool(
        {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-XMP:all="), fixture.path});
    // The standard packet holds the creator; the extended one the city and
    // a headline, in two portions written last one first.
    const QByteArray extended =
        xmpPacket(QStringLiteral("<photoshop:City>%1</photoshop:City><photoshop:Headline>Harbour at dusk"
                                 "</photoshop:Headline>")
                      .arg(QLatin1String(Camera::city)))
            .replace(QByteArray("<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"), QByteArray())
            .replace(QByteArray("<?xpacket end=\"w\"?>"), QByteArray());
    // The GUID is the MD5 of the finished extended packet, so it can be worked out only after the
    // wrapper is gone and has to exist before the standard packet that names it.
    const QByteArray guid = QCryptographicHash::hash(extended, QCryptographicHash::Md5).toHex().toUpper();
    const QByteArray standard =
        xmpPacket(QStringLiteral("<dc:creator><rdf:Seq><rdf:li>%1</rdf:li></rdf:Seq></dc:creator>"
                                 "<xmpNote:HasExtendedXMP>%2</xmpNote:HasExtendedXMP>")
                      .arg(QLatin1String(Camera::creator), QString::fromLatin1(guid)));
    // Rounded down. The second portion takes size - half, so an odd byte is not lost: 1,001 bytes
    // would split into 500 and 501.
    const qsizetype half = extended.size() / 2;
    // Puts the fields in the order read by the test above: signature, GUID, full length, offset,
    // data. The full length is that of the whole packet, also in a portion that holds half of it.
    auto portion = [&](qsizetype offset, qsizetype length) {
        return app1(kExtendedXMP + guid + bigEndian32Bytes(uint32_t(extended.size()))
                    + bigEndian32Bytes(uint32_t(offset)) + extended.mid(offset, length));
    };
    QByteArray bytes = fileBytes(fixture.path);
    // Position 2 is right behind the JPEG's start marker, ahead of its other segments. The second
    // half comes before the first, so joining the portions in file order would give the wrong
    // text.
    bytes.insert(2, app1(kStandardXMP + standard) + portion(half, extended.size() - half) + portion(0, half));
    const QString input = writtenFile(dir.path(), QStringLiteral("extended.jpg"), bytes);
    // exiftool has to find the city, which is in the extended packet alone. This shows that the
    // hand-made segments are well formed before the batch program is judged by them.
    ASSERT_EQ(exiftoolTags(input).value(QStringLiteral("XMP-photoshop:City")).toString(), QLatin1String(Camera::city));

    for (const char *format : {"jpeg", "tiff-lzw"}) {
        SCOPED_TRACE(format);
        const QString output = dir.filePath(QStringLiteral("out-%1").arg(QLatin1String(format)));
        const BatchRun run = runBatch({QStringLiteral("convert"), input, QStringLiteral("-o"), output,
                                       QStringLiteral("--format"), QLatin1String(format)});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        const QJsonObject tags = exiftoolTags(output);
        EXPECT_EQ(tags.value(QStringLiteral("XMP-dc:Creator")).toString(), QLatin1String(Camera::creator));
        EXPECT_EQ(tags.value(QStringLiteral("XMP-photoshop:City")).toString(), QLatin1String(Camera::city));
        EXPECT_EQ(tags.value(QStringLiteral("XMP-photoshop:Headline")).toString(), QStringLiteral("Harbour at dusk"));
        // Small enough for one segment again: no pointer to a part that is
        // not there.
        EXPECT_FALSE(tags.contains(QStringLiteral("XMP-xmpNote:HasExtendedXMP")));
    }

    // Without its extended part, the pointer goes and a note says so.
    QByteArray alone = fileBytes(fixture.path);
    // Only the first half goes in, while the header still states the full length and the GUID of
    // the whole, so the packet cannot be completed.
    alone.insert(2, app1(kStandardXMP + standard) + portion(0, half));
    const QString partial = writtenFile(dir.path(), QStringLiteral("partial.jpg"), alone);
    const QString output = dir.filePath(QStringLiteral("partial-out.jpg"));
    const BatchRun run = runBatch({QStringLiteral("convert"), partial, QStringLiteral("-o"), output});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // The complete text of standard error: one note and nothing else. The creator, from the
    // standard packet, must still arrive.
    EXPECT_EQ(run.err, partial + QStringLiteral(": note: damaged extended XMP data dropped\n"));
    const QJsonObject tags = exiftoolTags(output);
    EXPECT_EQ(tags.value(QStringLiteral("XMP-dc:Creator")).toString(), QLatin1String(Camera::creator));
    EXPECT_FALSE(tags.contains(QStringLiteral("XMP-xmpNote:HasExtendedXMP")));
}

// Embeds a CMYK profile in a TIFF and a JPEG with four channels. The output is RGB, and a profile
// for four inks would not describe its pixels, so it has to go and a note has to say so.
TEST(BatchMetadata, ACMYKProfileIsDroppedFromThePictureReadAsRGB)
{
    SKIP_WITHOUT_EXIFTOOL();
    const QString cmykProfile = QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc");
    // An assertion and not a skip: on a machine without this profile the test fails and names the
    // script that installs it.
    ASSERT_TRUE(QFileInfo::exists(cmykProfile)) << "Ghostscript's profiles are missing (scripts/install-deps)";
    QTemporaryDir dir;
    TIFFFixture tiff;
    tiff.width = 4;
    tiff.height = 3;
    tiff.samplesPerPixel = 4;
    tiff.photometric = 5; // separated: C, M, Y, K
    // 4 x 3 pixels of four samples, one byte each: 48 bytes. The bits per sample keep the
    // fixture's default.
    tiff.planes = {std::vector<uint8_t>(4 * 3 * 4, 0x30)};
    const QString tiffInput = dir.filePath(QStringLiteral("cmyk.tiff"));
    ASSERT_TRUE(writeTIFFFixture(tiffInput, tiff));
    const QString jpegInput = dir.filePath(QStringLiteral("cmyk.jpg"));
    QProcess magick;
    // This convert is ImageMagick's program, not the batch command of the same name. It is used
    // for the JPEG because the fixture writer makes TIFFs.
    magick.start(QStringLiteral("convert"),
                 {QStringLiteral("-size"), QStringLiteral("8x6"), QStringLiteral("xc:orange"),
                  QStringLiteral("-colorspace"), QStringLiteral("CMYK"), jpegInput});
    ASSERT_TRUE(magick.waitForFinished(60000) && magick.exitCode() == 0) << "ImageMagick could not write a CMYK JPEG";
    for (const QString &input : {tiffInput, jpegInput}) {
        SCOPED_TRACE(input.toStdString());
        runExiftool({QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                     QStringLiteral("-ICC_Profile<=%1").arg(cmykProfile), input});
        // Makes sure the profile was embedded; without it the empty result expected at the end
        // would prove nothing.
        ASSERT_FALSE(exiftoolProfile(input).isEmpty());
        for (const char *format : {"jpeg", "tiff-lzw"}) {
            SCOPED_TRACE(format);
            // The input's suffix and the format both go into the name, such as out-jpg-tiff-lzw,
            // so the four outputs do not overwrite one another.
            const QString output = dir.filePath(QStringLiteral("out-%1-%2").arg(QFileInfo(input).suffix(), format));
            const BatchRun run = runBatch({QStringLiteral("convert"), input, QStringLiteral("-o"), output,
                                           QStringLiteral("--format"), QLatin1String(format)});
            ASSERT_EQ(run.status, 0) << run.err.toStdString();
            EXPECT_EQ(run.err.trimmed(),
                      input + QStringLiteral(": note: CMYK colour profile dropped: the picture is read as RGB"));
            EXPECT_TRUE(exiftoolProfile(output).isEmpty());
        }
    }
}
