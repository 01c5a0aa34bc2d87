/*
 * Checks the EPS forms written from a bitmap: Level 1 hex, JPEG, run-length or plain ASCII85, and
 * the main file of a set of colour separations. The first tests compare the text itself: header,
 * image matrix, filter lines, data and end mark, then the same lines under a comma-decimal locale,
 * the handling of alpha and sample layouts, and the refusals. The last group has Ghostscript draw
 * each form and compares the result with the pixels that went in. Those tests skip themselves
 * where Ghostscript is not installed, so the text comparisons are the only ones that run
 * everywhere.
 */
#include "EPSJPGWrite.h"
#include "JPEGWriter.h"
#include "OutputTestSupport.h"
#include "QLStreamOutputFilter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// Comparing std::string lets a failed expectation print the two texts, and the length travels with
// the bytes, so a zero byte in the data does not cut the comparison short.
std::string str(const QByteArray &a) { return a.toStdString(); }

const std::string kHeader2x1 = "%!PS-Adobe-3.0 EPSF-3.0\n"
                               "%%Creator: VOZUrivo V1.0\n"
                               "%%BoundingBox: 0 0 2.000000 1.000000\n";

TEST(EPSWriter, Level1OfTwoPixelsRedAndBlue)
{
    // Width, height and channels, then the samples row by row. Two pixels of three samples make
    // the 6-byte line buffer, and the data line is the same six bytes as hex digits.
    const Pixels pixels{2, 1, 3, {255, 0, 0, 0, 0, 255}};
    const auto rep = meshedBitmap(pixels, ColorSpace::CalibratedRGB);
    EXPECT_EQ(str(writeLevel1EPS(*rep)),
              kHeader2x1
                  + "\n"
                    "/linebuffer 6 string def\n"
                    "2 1 8 [ 1.000000 0 0 -1.000000 0 1]\n"
                    "{ currentfile linebuffer readhexstring pop } bind\n"
                    "false 3 colorimage\n"
                    "\n"
                    "FF00000000FF\n");
}

TEST(EPSWriter, PrologOfEveryForm)
{
    // 3 x 2 grey pixels; 3 x 2 points.
    const Pixels grey{3, 2, 1, {0x00, 0x10, 0x20, 0x30, 0x40, 0xFF}};
    // The box takes its size in points and the matrix divides pixels by points, so one point per
    // pixel gives a scale of exactly 1.
    const auto rep = meshedBitmap(grey, ColorSpace::DeviceWhite);
    const std::string header = "%!PS-Adobe-3.0 EPSF-3.0\n"
                               "%%Creator: VOZUrivo V1.0\n"
                               "%%BoundingBox: 0 0 3.000000 2.000000\n";
    // PostScript's y axis points up while the rows are stored from the top down. The negative
    // height scale together with the offset of 2, the number of rows, puts the first row at the
    // top.
    const std::string matrix = "3 2 8 [ 1.000000 0 0 -1.000000 0 2]\n";

    EXPECT_EQ(str(writeLevel1EPS(*rep)),
              header + "\n/linebuffer 3 string def\n" + matrix
                  + "{ currentfile linebuffer readhexstring pop } bind\n"
                    "false 1 colorimage\n\n"
                    "0010203040FF\n");

    // One channel has no colour transform to undo, hence /ColorTransform 0 here. The "1 dict begin
    // ... currentdict end" lines build the parameter dictionary and leave it on the operand stack,
    // where DCTDecode picks it up.
    const std::string jpeg = str(writeEPSJpgQFactor(*rep, 75));
    const std::string jpegProlog = header + "\n" + matrix
        + "currentfile /ASCII85Decode filter\n"
          "1 dict begin\n"
          "\t/ColorTransform 0 def\n"
          "\tcurrentdict\n"
          "end\n"
          "/DCTDecode filter\n"
          "false 1 colorimage\n\n";
    EXPECT_EQ(jpeg.substr(0, jpegProlog.size()), jpegProlog);
    // A JFIF stream in ASCII85 starts with FF D8 FF E0: "s4IA0".
    EXPECT_EQ(jpeg.substr(jpegProlog.size(), 5), "s4IA0");
    EXPECT_EQ(jpeg.substr(jpeg.size() - 3), "~>\n");

    // The flag chooses run-length encoding. With it the program stacks RunLengthDecode on top of
    // ASCII85Decode; without it, as in the last check below, that filter line has to be absent
    // too.
    const std::string rle = str(writeEPSRunlength(*rep, true));
    const std::string rleProlog = header + "\n" + matrix
        + "currentfile /ASCII85Decode filter\n"
          "/RunLengthDecode filter\n"
          "false 1 colorimage\n\n";
    EXPECT_EQ(rle.substr(0, rleProlog.size()), rleProlog);
    EXPECT_EQ(rle.substr(rle.size() - 3), "~>\n");

    // Without run-length encoding: the six bytes in ASCII85. 00 10 20 30 is
    // 1056816 = 1 * 85^3 + 61 * 85^2 + 23 * 85 + 11, digits 0 1 61 23 11;
    // 40 FF 00 00 is 1090453504, digits 20 75 52 69 64, of which three are kept.
    EXPECT_EQ(str(writeEPSRunlength(*rep, false)),
              header + "\n" + matrix
                  + "currentfile /ASCII85Decode filter\n"
                    "false 1 colorimage\n\n"
                  + "!\"^8,5lU~>\n");
}

TEST(EPSWriter, SeparationMainFile)
{
    // The samples are noise, so only the prolog and the end mark are compared here. The
    // Ghostscript test further down checks the data of this form.
    const auto rep = meshedBitmap(noisyPixels(3, 2, 4, 1), ColorSpace::DeviceCMYK);
    // The given name becomes the stem of the four plate names, "poster" giving poster.C to
    // poster.K. Unlike in the other forms, no blank line stands between the header comments and
    // the matrix line.
    const std::string out = str(writeMainDCSNamed(*rep, QStringLiteral("poster")));
    const std::string prolog = "%!PS-Adobe-3.0 EPSF-3.0\n"
                               "%%Creator: VOZUrivo V1.0\n"
                               "%%BoundingBox: 0 0 3.000000 2.000000\n"
                               "%%DocumentProcessColors: Cyan Magenta Yellow Black\n"
                               "%%CyanPlate: poster.C\n"
                               "%%MagentaPlate: poster.M\n"
                               "%%YellowPlate: poster.Y\n"
                               "%%BlackPlate: poster.K\n"
                               "3 2 8 [ 1.000000 0 0 -1.000000 0 2]\n"
                               "currentfile /ASCII85Decode filter\n"
                               "false 4 colorimage\n\n";
    EXPECT_EQ(out.substr(0, prolog.size()), prolog);
    EXPECT_EQ(out.substr(out.size() - 3), "~>\n");
}

TEST(EPSWriter, MatrixAndBoundingBoxLines)
{
    // Each case pairs a pixel size with a size in points. The matrix scale is pixels divided by
    // points on each axis, printed with six decimals, so 4.1666665 appears as 4.166667.
    struct Case {
        int w, h;
        float pointsWide, pointsHigh;
        const char *matrix;
        const char *box;
    } cases[] = {
        // 512 / 612 = 0.8366013, 512 / 792 = 0.6464646
        {512, 512, 612, 792, "512 512 8 [ 0.836601 0 0 -0.646465 0 512]", "%%BoundingBox: 0 0 612.000000 792.000000"},
        // 300 pixels per inch: 1200 / 288 = 600 / 144 = 4.1666665
        {1200, 600, 288, 144, "1200 600 8 [ 4.166667 0 0 -4.166667 0 600]", "%%BoundingBox: 0 0 288.000000 144.000000"},
    };
    for (const Case &c : cases) {
        // The samples are left unset, since this test looks only at the text in front of the data.
        auto rep = BitmapImageRep::allocate(c.w, c.h, 8, 3, false, false, ColorSpace::CalibratedRGB);
        rep->setSize({c.pointsWide, c.pointsHigh});
        // The line feeds on both sides make the search match a whole line, not a part of a longer
        // one.
        const std::string matrix = std::string("\n") + c.matrix + "\n";
        const std::string box = std::string("\n") + c.box + "\n";
        for (const QByteArray &eps :
             {writeLevel1EPS(*rep), writeEPSJpgQFactor(*rep, 75), writeEPSRunlength(*rep, true)}) {
            // Cutting the file to its first 4000 bytes keeps the search near the prolog, so it
            // need not walk through the hex digits of hundreds of thousands of pixels.
            EXPECT_NE(str(eps.left(4000)).find(matrix), std::string::npos) << c.matrix;
            EXPECT_NE(str(eps.left(4000)).find(box), std::string::npos) << c.box;
        }
        // The line buffer holds one row of samples: 3 * 512 = 1536 bytes for the first case and 3
        // * 1200 = 3600 for the second.
        EXPECT_NE(str(writeLevel1EPS(*rep).left(400)).find("/linebuffer " + std::to_string(3 * c.w) + " string def\n"),
                  std::string::npos);
        // Three channels are stored as YCbCr in the JPEG data, so the decoder is told to convert
        // back. The grey file above carries 0 instead.
        EXPECT_NE(str(writeEPSJpgQFactor(*rep, 75).left(400)).find("/ColorTransform 1 def\n"), std::string::npos);
    }
}

// Switches LC_NUMERIC to a locale whose decimal separator is a comma, built
// with localedef into a private folder, as a Qt program does with the
// user's locale; restores the old one when it goes.
class CommaLocale {
public:
    // Each early return leaves m_active false, and so does a missing localedef, because setlocale
    // then finds nothing to load. The caller has one question to ask, active().
    CommaLocale()
    {
        if (!m_dir.isValid())
            return;
        const QString source = m_dir.filePath(QStringLiteral("comma"));
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\n"
                   "END LC_NUMERIC\n");
        // Closing flushes the text to disk; localedef is another process and would otherwise read
        // a file that may still be empty.
        file.close();
        // Exits 1 for the categories it does not define, and writes the rest.
        QProcess localedef;
        localedef.setStandardOutputFile(QProcess::nullDevice());
        localedef.setStandardErrorFile(QProcess::nullDevice());
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-c"), QStringLiteral("-i"), source, QStringLiteral("-f"),
                         QStringLiteral("UTF-8"), m_dir.filePath(QStringLiteral("xx_XX.UTF-8"))});
        // Neither the result of the wait nor the exit code is looked at. Whether setlocale accepts
        // the name below is what decides.
        localedef.waitForFinished(60000);
        // A null name only asks for the current locale. The answer is copied into a std::string
        // because a later setlocale call may overwrite the buffer it points to.
        m_saved = setlocale(LC_NUMERIC, nullptr);
        // The C library searches LOCPATH for locale folders, so it has to be set before the
        // setlocale call that names xx_XX.
        qputenv("LOCPATH", m_dir.path().toLocal8Bit());
        m_active = setlocale(LC_NUMERIC, "xx_XX.UTF-8") != nullptr;
    }
    ~CommaLocale()
    {
        // The body of a destructor runs before its members are destroyed, so the old locale is
        // back in force before m_dir removes the folder with the locale files.
        setlocale(LC_NUMERIC, m_saved.c_str());
        qunsetenv("LOCPATH");
    }
    bool active() const { return m_active; }

private:
    QTemporaryDir m_dir;
    // "C" is the locale every C program starts in. It is what the destructor sets if the
    // constructor returned before it could ask for the current one.
    std::string m_saved = "C";
    bool m_active = false;
};

TEST(EPSWriter, NumbersKeepTheirDecimalPointInAnyLocale)
{
    const auto rep = meshedBitmap(noisyPixels(3, 2, 3, 2), ColorSpace::CalibratedRGB);
    const CommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma could be made (localedef)";
    // Proves that the comma really reaches printf-style formatting. Without this check the
    // expectations below could pass merely because the locale had no effect.
    char probe[8];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5");
    for (const QByteArray &eps : {writeLevel1EPS(*rep), writeEPSJpgQFactor(*rep, 75), writeEPSRunlength(*rep, true),
                                  writeMainDCSNamed(*rep, QStringLiteral("p"))}) {
        EXPECT_TRUE(eps.contains("%%BoundingBox: 0 0 3.000000 2.000000\n"));
        EXPECT_TRUE(eps.contains("3 2 8 [ 1.000000 0 0 -1.000000 0 2]\n"));
    }
}

TEST(EPSWriter, Level1LinesAndEnd)
{
    // 12 x 3 RGB pixels: 108 bytes, three full lines of 72 digits, each with
    // its line feed, then the appended line feed.
    const auto rep = meshedBitmap(noisyPixels(12, 3, 3, 4), ColorSpace::CalibratedRGB);
    const std::string out = str(writeLevel1EPS(*rep));
    // The searched text is 20 characters long, 18 for the operator line and two line feeds, so the
    // sum is the position of the first hex digit.
    const size_t data = out.find("false 3 colorimage\n\n") + 20;
    const std::string body = out.substr(data);
    // An assertion, not an expectation, because the loop below indexes up to position 218 and
    // needs all 220 characters to exist.
    ASSERT_EQ(body.size(), 3 * 73 + 1u);
    for (int line = 0; line < 3; ++line)
        EXPECT_EQ(body[size_t(line) * 73 + 72], '\n');
    EXPECT_EQ(body.back(), '\n');
    // ">" is the end mark of hex data for a decode filter. This form reads with readhexstring,
    // which stops when its buffer is full, so no mark is written.
    EXPECT_EQ(out.find('>'), std::string::npos);
}

TEST(EPSWriter, AlphaIsDroppedAfterUnpremultiplying)
{
    // Premultiplied RGBA: opaque (10, 20, 30), transparent with stray colour
    // bytes (black), and (100, 50, 0) at alpha 100, read as (255, 128, 0).
    auto rgba = BitmapImageRep::allocate(3, 1, 8, 4, true, false, ColorSpace::CalibratedRGB);
    const Bytes samples = {10, 20, 30, 255, 200, 100, 50, 0, 100, 50, 0, 100};
    // With a single row there is no row padding to step over, so one flat copy fills the bitmap.
    std::copy(samples.begin(), samples.end(), rgba->bitmapData());
    const std::string rgbOut = str(writeLevel1EPS(*rgba));
    // Three pixels of three colour samples make 9; the alpha byte is not counted. In the last
    // pixel 50 * 255 / 100 = 127.5 is rounded up to 128, the hex 80 in the next check.
    EXPECT_NE(rgbOut.find("/linebuffer 9 string def\n"), std::string::npos);
    EXPECT_NE(rgbOut.find("false 3 colorimage\n\n0A141E000000FF8000\n"), std::string::npos);

    // Black-space grey with alpha: transparent is white (FF), full ink black (00).
    auto grey = BitmapImageRep::allocate(2, 1, 8, 2, true, false, ColorSpace::DeviceBlack);
    const Bytes greySamples = {0, 0, 255, 255};
    std::copy(greySamples.begin(), greySamples.end(), grey->bitmapData());
    EXPECT_NE(str(writeLevel1EPS(*grey)).find("false 1 colorimage\n\nFF00\n"), std::string::npos);
}

TEST(EPSWriter, EveryLayoutOfTheSamePixelsGivesTheSameData)
{
    // The meshed 8-bit bitmap serves as reference. The same pixels held as planes, or with 16 bits
    // per sample, must come out as identical bytes, so a layout may influence only how samples are
    // read.
    const Pixels rgb = noisyPixels(260, 3, 3, 5);
    const QByteArray reference = writeLevel1EPS(*meshedBitmap(rgb, ColorSpace::CalibratedRGB));
    EXPECT_EQ(writeLevel1EPS(*planarBitmap(rgb, ColorSpace::CalibratedRGB)), reference);
    EXPECT_EQ(writeLevel1EPS(*sixteenBitBitmap(rgb, ColorSpace::CalibratedRGB)), reference);
    EXPECT_EQ(writeLevel1EPS(*meshedBitmap(rgb, ColorSpace::CalibratedRGB, true)), reference);
    const Pixels cmyk = noisyPixels(260, 3, 4, 6);
    EXPECT_EQ(writeLevel1EPS(*planarBitmap(cmyk, ColorSpace::DeviceCMYK)),
              writeLevel1EPS(*meshedBitmap(cmyk, ColorSpace::DeviceCMYK)));
}

TEST(EPSWriter, RefusesWhatItCannotDescribe)
{
    auto noSize = BitmapImageRep::allocate(4, 4, 8, 3, false, false, ColorSpace::CalibratedRGB);
    // The matrix divides by the size in points, and a width of 0 leaves no scale to write. The
    // result is then an empty array, with the reason in the error string.
    noSize->setSize({0.0f, 4.0f});
    QString error;
    EXPECT_TRUE(writeLevel1EPS(*noSize, &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("The image has no size in points (0 x 4)"));

    const auto wrongSamples = BitmapImageRep::allocate(4, 4, 8, 3, false, false, ColorSpace::DeviceCMYK);
    // The lambdas give writers with different parameters one signature, so a single loop can check
    // that all four refuse three samples in a four-colour space with the same message.
    const std::function<QByteArray(QString *)> writers[] = {
        [&](QString *e) { return writeLevel1EPS(*wrongSamples, e); },
        [&](QString *e) { return writeEPSJpgQFactor(*wrongSamples, 75, e); },
        [&](QString *e) { return writeEPSRunlength(*wrongSamples, true, e); },
        [&](QString *e) { return writeMainDCSNamed(*wrongSamples, QStringLiteral("x"), e); },
    };
    for (const auto &write : writers) {
        // Cleared before each call, so a message left by the previous writer cannot satisfy the
        // comparison.
        error.clear();
        EXPECT_TRUE(write(&error).isEmpty());
        EXPECT_EQ(error,
                  QStringLiteral("Wrong number of colour samples per pixel for the colour "
                                 "space (3, not 4)"));
    }

    // The JPEG stage's own refusal reaches the caller.
    const auto wide = BitmapImageRep::allocate(65501, 1, 8, 1, false, false, ColorSpace::CalibratedWhite);
    // 65501 is one pixel past the limit named in the message, and a single row keeps the bitmap
    // small.
    error.clear();
    EXPECT_TRUE(writeEPSJpgQFactor(*wide, 75, &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("Maximum image dimension for JFIF is 65500 pixels"));
}

// Ghostscript renders each form back at 72 pixels per inch, one device
// pixel per image pixel: RGB and grey on its RGB device (grey as r = g = b),
// CMYK on its CMYK device. Both pass 8-bit samples of their own colour model
// through unchanged, so the lossless forms must give the pixels back
// exactly, and the JPEG form within the JPEG bound.
class EPSRenderedByGhostscript : public testing::Test {
protected:
    // A skip raised in SetUp also keeps the test body from running, so the tests need no check of
    // their own.
    void SetUp() override
    {
        if (!haveGhostscript())
            GTEST_SKIP() << "Ghostscript (gs) is not installed; EPS rendering not checked";
    }

    // One colour model under test: how the bitmap stores it, and the device whose pixels can be
    // compared with the originals.
    struct Kind {
        const char *name;
        ColorSpace space;
        int channels;
        bool invert; // black space: the bitmap holds ink, the file grey levels
        RenderDevice device;
    };
    static constexpr Kind kKinds[] = {
        {"RGB", ColorSpace::CalibratedRGB, 3, false, RenderDevice::RGB},
        {"grey", ColorSpace::CalibratedWhite, 1, false, RenderDevice::Grey},
        {"inverted grey", ColorSpace::DeviceBlack, 1, true, RenderDevice::Grey},
        {"CMYK", ColorSpace::DeviceCMYK, 4, false, RenderDevice::CMYK},
    };

    // For black space the pixels are inverted before they are stored. The writer inverts them
    // again, so the page shows the original levels and every kind can be compared with the same
    // `shown`.
    static std::unique_ptr<BitmapImageRep> bitmapFor(const Kind &kind, const Pixels &shown)
    {
        return meshedBitmap(kind.invert ? inverted(shown) : shown, kind.space);
    }
};

TEST_F(EPSRenderedByGhostscript, LosslessFormsGiveThePixelsBack)
{
    for (const Kind &kind : kKinds) {
        // 300 pixels wide: two runs of the row reader per row.
        const Pixels shown = noisyPixels(300, 7, kind.channels, 17);
        const auto rep = bitmapFor(kind, shown);
        // The separation main file is drawn for every kind, not just CMYK, since it carries the
        // whole picture itself.
        const struct {
            const char *form;
            QByteArray eps;
        } forms[] = {
            {"Level 1", writeLevel1EPS(*rep)},
            {"run-length", writeEPSRunlength(*rep, true)},
            {"ASCII85", writeEPSRunlength(*rep, false)},
            {"separation main file", writeMainDCSNamed(*rep, QStringLiteral("plates"))},
        };
        for (const auto &f : forms) {
            QString failure;
            const Pixels rendered = renderEPS(f.eps, kind.device, &failure);
            // The failure text is checked first; without a rendered page a list of pixel
            // differences would say nothing useful.
            ASSERT_TRUE(failure.isEmpty()) << kind.name << ", " << f.form << ": " << failure.toStdString();
            EXPECT_EQ(firstDifference(rendered, shown), "") << kind.name << ", " << f.form;
        }
    }
}

TEST_F(EPSRenderedByGhostscript, JPEGFormGivesThePixelsBackWithinTheJPEGBound)
{
    for (const Kind &kind : kKinds) {
        // Smooth pixels, because JPEG discards fine detail: noise would give a large mean error
        // even from a correct encoder.
        const Pixels shown = smoothPixels(300, 40, kind.channels);
        const auto rep = bitmapFor(kind, shown);
        QString failure;
        const Pixels rendered = renderEPS(writeEPSJpgQFactor(*rep, 75), kind.device, &failure);
        ASSERT_TRUE(failure.isEmpty()) << kind.name << ": " << failure.toStdString();
        EXPECT_LT(meanAbsoluteError(rendered, shown), kQ75MeanError) << kind.name;
    }
}

TEST_F(EPSRenderedByGhostscript, JPEGFormOfAnUnknownColourSpaceIsDrawnAsRGB)
{
    // The JPEG stage reads three samples of an unrecognised space as RGB and
    // stores YCbCr, so the file must ask for the transform back.
    const Pixels shown = smoothPixels(200, 30, 3);
    const auto rep = meshedBitmap(shown, ColorSpace::Named);
    const QByteArray eps = writeEPSJpgQFactor(*rep, 75);
    EXPECT_TRUE(eps.contains("/ColorTransform 1 def\n"));
    QString failure;
    const Pixels rendered = renderEPS(eps, RenderDevice::RGB, &failure);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_LT(meanAbsoluteError(rendered, shown), kQ75MeanError);
}

TEST_F(EPSRenderedByGhostscript, JPEGFormCarriesTheJFIFStream)
{
    const auto rep = meshedBitmap(smoothPixels(70, 30, 3), ColorSpace::CalibratedRGB);
    const QByteArray eps = writeEPSJpgQFactor(*rep, 75);
    const QByteArray marker = "/DCTDecode filter\nfalse 3 colorimage\n\n";
    // If the marker is missing, indexOf gives -1 and start ends up one below the marker's length.
    // The header always precedes the marker, so a real match lies strictly above that length,
    // which the next line asserts.
    const qsizetype start = eps.indexOf(marker) + marker.size();
    ASSERT_GT(start, marker.size());
    QString failure;
    // Only the ASCII85 layer is removed, which leaves the JPEG stream as it was embedded. It must
    // equal, byte for byte, what the JFIF writer produces at the same quality.
    const Bytes embedded = decodeWithGhostscript(eps.mid(start), "/ASCII85Decode filter", &failure);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_EQ(embedded, bytesOf(writeJFIFJpgQFactor(*rep, 75)));
}

} // namespace
