/*
 * Exercises the PostScript path from raw bytes to pixels and to TIFF. Decoding takes the picture's
 * box from the header comments, or has Ghostscript measure it when there is none. The drawing
 * itself waits for render() or TIFFRepresentation(), so errors are expected at two different
 * stages. Tests on the EPSImageRepTest fixture need a real gs, while the plain ones either don't
 * run it or use PATH to hide it or put a shell script in its place. PATH, the render timeout and
 * the memory budget outlive a single call, so scoped guards change them and put them back before
 * the next test.
 */
#include "EPSImageRep.h"

#include "BitmapImageRep.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <optional>

#include <sys/resource.h>

#include <tiffio.h>

// Readable QString values in failure messages.
static void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// A 20 x 10 pt picture placed at (100, 200): red over the lower left
// quarter (10 x 5 pt), white paper elsewhere.
const QByteArray kRedCorner = "%!PS-Adobe-3.0 EPSF-3.0\n"
                              "%%BoundingBox: 100 200 120 210\n"
                              "%%EndComments\n"
                              "1 0 0 setrgbcolor\n"
                              "100 200 10 5 rectfill\n"
                              "showpage\n";

ImageBytes bytesOf(const QByteArray &data) { return ImageBytes::fromByteArray(data); }

// Goes straight to the EPS reader and so bypasses format detection; the DOS EPS rendering test
// calls the general imageRepWithData() instead to cover that step.
DecodeResult decode(const QByteArray &data) { return EPSImageRep::imageRepWithData(bytesOf(data)); }

// Gives null when decoding failed or produced another kind of rep. The EXPECT only records the
// failure and lets the caller go on, so callers wrap the first use in ASSERT_TRUE before
// dereferencing. The pointer is borrowed from result.rep and is valid only while the result lives.
const EPSImageRep *eps(const DecodeResult &result)
{
    EXPECT_TRUE(result) << result.error.toStdString();
    return dynamic_cast<const EPSImageRep *>(result.rep.get());
}

// Shifts the bytes out lowest first, so the output doesn't depend on the host's byte order: 52
// becomes 34 00 00 00 in hex.
void appendLittleEndian32(QByteArray &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xff);
}

// A DOS EPS file: the 30-byte header, a stand-in TIFF preview, then the
// PostScript and some trailing bytes.
QByteArray dosEps(const QByteArray &postScript, uint32_t offsetShift = 0, uint32_t lengthShift = 0)
{
    // The explicit length keeps the NUL after "II*", where a plain C string would end. These 22
    // bytes put the PostScript at offset 30 + 22 = 52.
    const QByteArray preview("II*\0fake preview bytes", 22);
    const uint32_t psOffset = 30 + uint32_t(preview.size());
    QByteArray out("\xc5\xd0\xd3\xc6", 4);
    // The shifts corrupt just the header fields, while the layout below stays the same. They are
    // unsigned, so a negative shift wraps round: uint32_t(-45) turns offset 52 into 7, inside the
    // header itself.
    appendLittleEndian32(out, psOffset + offsetShift);
    appendLittleEndian32(out, uint32_t(postScript.size()) + lengthShift);
    appendLittleEndian32(out, 0); // no WMF
    appendLittleEndian32(out, 0);
    appendLittleEndian32(out, 30); // TIFF preview
    appendLittleEndian32(out, uint32_t(preview.size()));
    out += "\xff\xff"; // no checksum
    out += preview;
    out += postScript;
    // These bytes lie beyond the stated length, so a reader that ran on to the end of the file
    // would return more than the PostScript and fail the comparison in the header test.
    out += QByteArray(7, '\0');
    return out;
}

struct Rgb {
    int r, g, b;
};

// Every pixel of a rendered rep against `expected(x, y)`.
template <typename Expected>
int countMismatches(const BitmapImageRep &rep, Expected expected)
{
    // Counts each differing pixel once, whichever of its samples differ. It steps 3 bytes a pixel
    // and bytesPerRow() a row, so it holds only for interleaved 8-bit RGB without alpha. It
    // doesn't check the dimensions: a bitmap of the wrong size can still give 0, which is why
    // callers test the size separately where it matters.
    int mismatches = 0;
    for (int y = 0; y < rep.pixelsHigh(); ++y) {
        for (int x = 0; x < rep.pixelsWide(); ++x) {
            const uint8_t *p = rep.bitmapData() + y * rep.bytesPerRow() + x * 3;
            const Rgb want = expected(x, y);
            mismatches += p[0] != want.r || p[1] != want.g || p[2] != want.b;
        }
    }
    return mismatches;
}

// Expects one pixel per point, so the 20 x 10 pt box gives 20 x 10 pixels. The ASSERT leaves only
// this helper, not the test that called it.
void expectRedCorner(const EPSImageRep &rep)
{
    EXPECT_EQ(rep.size(), (Size{20.0f, 10.0f}));
    QString error;
    const std::unique_ptr<BitmapImageRep> bitmap = rep.render(&error);
    ASSERT_TRUE(bitmap) << error.toStdString();
    EXPECT_EQ(bitmap->pixelsWide(), 20);
    EXPECT_EQ(bitmap->pixelsHigh(), 10);
    EXPECT_EQ(bitmap->bitsPerSample(), 8);
    EXPECT_EQ(bitmap->samplesPerPixel(), 3);
    EXPECT_FALSE(bitmap->hasAlpha());
    EXPECT_FALSE(bitmap->isPlanar());
    EXPECT_EQ(bitmap->colorSpaceName(), ColorSpace::CalibratedRGB);
    EXPECT_EQ(bitmap->size(), (Size{20.0f, 10.0f}));
    // Both start at values the checks below would reject, so a getCompression() that wrote nothing
    // would be noticed.
    int compression = 0;
    float factor = -1.0f;
    bitmap->getCompression(&compression, &factor);
    EXPECT_EQ(compression, TIFFCompression::LZW);
    EXPECT_EQ(factor, 0.0f);
    // Row 0 is the top: the red lower half of the left side is rows 5 ... 9.
    EXPECT_EQ(countMismatches(*bitmap,
                              [](int x, int y) {
                                  return x < 10 && y >= 5 ? Rgb{255, 0, 0} : Rgb{255, 255, 255};
                              }),
              0);
}

// Replaces PATH for the whole process, and for the children it starts, until the end of the scope.
// The old value is read in the initializer list, before the constructor's body overwrites it. The
// destructor also runs when an ASSERT returns early, so a failing test doesn't hide gs from the
// ones after it.
class PathGuard {
public:
    explicit PathGuard(const QByteArray &path) : m_saved(qgetenv("PATH")) { qputenv("PATH", path); }
    ~PathGuard() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

// The timeout is a static setting of EPSImageRep, so without restoring it a one-second limit would
// carry over into later tests and could stop slower renders.
class TimeoutGuard {
public:
    explicit TimeoutGuard(int seconds) : m_saved(EPSImageRep::renderTimeoutSeconds())
    {
        EPSImageRep::setRenderTimeoutSeconds(seconds);
    }
    ~TimeoutGuard() { EPSImageRep::setRenderTimeoutSeconds(m_saved); }

private:
    int m_saved;
};

class EPSImageRepTest : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so a machine without gs reports
    // this one message instead of a string of misleading render errors.
    void SetUp() override
    {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty())
            << "these tests run the real Ghostscript";
    }
};

} // namespace

TEST(EPSImageRepDetection, RecognisesPostScriptAndDosEps)
{
    struct Case {
        QByteArray bytes;
        bool postScript;
    };
    // Recognition looks at the leading bytes alone: "%!" or the four DOS EPS bytes are enough with
    // nothing after them. One byte fewer is refused, and so is a space in front.
    const Case cases[] = {
        {"%!PS-Adobe-3.0 EPSF-3.0\n", true},
        {"%!", true},
        {QByteArray("\xc5\xd0\xd3\xc6", 4), true},
        {dosEps(kRedCorner), true},
        {"%", false},
        {"PS", false},
        {" %!PS", false},
        {QByteArray("\xc5\xd0\xd3", 3), false},
        {QByteArray("II*\0", 4), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(looksLikePostScript(bytesOf(c.bytes)), c.postScript) << c.bytes.toHex().toStdString();
    EXPECT_FALSE(looksLikePostScript(ImageBytes{}));
}

TEST(PostScriptHeader, ReadsTheBoxFromTheCommentsWithoutGhostscript)
{
    // With no gs to be found, a box that appears below can only have come from parsing the
    // comments.
    const PathGuard noGhostscript(QByteArray("/nonexistent"));
    struct Case {
        const char *name;
        QByteArray bytes;
        std::optional<std::array<double, 4>> box;
    };
    // An "(atend)" in the header sends the search to the end of the file, where the last box wins.
    // Otherwise the first box of the header wins, and the header stops at %%EndComments or at the
    // first line that isn't a comment. A malformed or non-finite box counts as absent: nullopt
    // here still means that reading the header succeeded.
    const Case cases[] = {
        {"header box", kRedCorner, std::array<double, 4>{100, 200, 120, 210}},
        {"DOS EPS", dosEps(kRedCorner), std::array<double, 4>{100, 200, 120, 210}},
        {"fractions, tabs and CR line ends", "%!PS\r%%BoundingBox:\t-1.5 2  3.25 4e1\r%%EndComments\r",
         std::array<double, 4>{-1.5, 2, 3.25, 40}},
        {"trailer's box, the last one",
         "%!PS\n%%BoundingBox: (atend)\n%%EndComments\nshowpage\n%%BoundingBox: 0 0 1 1\n%%BoundingBox: 0 0 5 6\n",
         std::array<double, 4>{0, 0, 5, 6}},
        {"the first box of the header counts", "%!PS\n%%BoundingBox: 0 0 7 8\n%%BoundingBox: 0 0 1 1\n",
         std::array<double, 4>{0, 0, 7, 8}},
        {"box after the comments end", "%!PS\n%%EndComments\n%%BoundingBox: 0 0 5 6\n", std::nullopt},
        {"box after the first line of code", "%!PS\nshowpage\n%%BoundingBox: 0 0 5 6\n", std::nullopt},
        {"three numbers", "%!PS\n%%BoundingBox: 0 0 5\n", std::nullopt},
        {"not a number", "%!PS\n%%BoundingBox: 0 0 5 six\n", std::nullopt},
        {"infinite", "%!PS\n%%BoundingBox: 0 0 inf 6\n", std::nullopt},
        {"no box", "%!PS\nshowpage\n", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const std::optional<PostScriptHeader> header = readPostScriptHeader(bytesOf(c.bytes), &error);
        ASSERT_TRUE(header) << error.toStdString();
        EXPECT_TRUE(header->postScript.startsWith("%!"));
        // Compared fatally, because the next block dereferences the header's box whenever the case
        // expects one.
        ASSERT_EQ(header->boundingBox.has_value(), c.box.has_value());
        if (c.box) {
            const PostScriptBoundingBox &box = *header->boundingBox;
            EXPECT_EQ((std::array<double, 4>{box.llx, box.lly, box.urx, box.ury}), *c.box);
        }
    }
    // The DOS EPS header's section, without the preview or what follows.
    const std::optional<PostScriptHeader> dos = readPostScriptHeader(bytesOf(dosEps(kRedCorner)), nullptr);
    ASSERT_TRUE(dos);
    EXPECT_EQ(dos->postScript, kRedCorner);
    QString error;
    // The shifted offset is 52 + 1000 = 1052, in a file of 177 bytes (52 before the PostScript,
    // 118 of PostScript, 7 after it).
    EXPECT_FALSE(readPostScriptHeader(bytesOf(dosEps(kRedCorner, 1000)), &error));
    EXPECT_EQ(error, QStringLiteral("the DOS EPS header points outside the file"));
}

TEST_F(EPSImageRepTest, RendersEpsAtItsBoundingBox)
{
    const DecodeResult result = decode(kRedCorner);
    ASSERT_TRUE(eps(result));
    expectRedCorner(*eps(result));
}

TEST_F(EPSImageRepTest, KeepsThePageAtTheBoundingBox)
{
    // A document that asks for a 5000 x 5000 pt page still renders 20 x 10.
    QByteArray asksForAPoster = kRedCorner;
    // The request goes in after %%EndComments, so the header and its box stay as they were and
    // only the running program tries to change the page.
    asksForAPoster.replace("1 0 0 setrgbcolor", "<< /PageSize [5000 5000] >> setpagedevice 1 0 0 setrgbcolor");
    const DecodeResult result = decode(asksForAPoster);
    ASSERT_TRUE(eps(result));
    QString error;
    const auto bitmap = eps(result)->render(&error);
    ASSERT_TRUE(bitmap) << error.toStdString();
    EXPECT_EQ(bitmap->pixelsWide(), 20);
    EXPECT_EQ(bitmap->pixelsHigh(), 10);
}

TEST_F(EPSImageRepTest, RendersThePostScriptOfADosEpsFile)
{
    // Through the general decoder, which must hand the file to the EPS reader.
    const DecodeResult result = imageRepWithData(bytesOf(dosEps(kRedCorner)));
    ASSERT_TRUE(eps(result));
    expectRedCorner(*eps(result));
}

TEST_F(EPSImageRepTest, FindsTheBoxInTheTrailer)
{
    // The first line ends in LF and the rest in CR LF, so a stray CR must upset neither "(atend)"
    // nor the last number of the box. There is no showpage either, yet the page still has to come
    // out.
    const QByteArray atend = "%!PS-Adobe-3.0 EPSF-3.0\n"
                             "%%BoundingBox: (atend)\r\n"
                             "%%EndComments\r\n"
                             "0 1 0 setrgbcolor 0 0 8 4 rectfill\r\n"
                             "%%Trailer\r\n"
                             "%%BoundingBox: 0 0 8 4\r\n"
                             "%%EOF\r\n";
    const DecodeResult result = decode(atend);
    ASSERT_TRUE(eps(result));
    EXPECT_EQ(eps(result)->size(), (Size{8.0f, 4.0f}));
    const auto bitmap = eps(result)->render();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(countMismatches(*bitmap, [](int, int) { return Rgb{0, 255, 0}; }), 0);
}

TEST_F(EPSImageRepTest, MeasuresPostScriptWithoutABoundingBox)
{
    // A blue 20 x 10 pt rectangle at (30, 40), with and without showpage.
    for (const QByteArray &ending : {QByteArray("showpage\n"), QByteArray()}) {
        SCOPED_TRACE(ending.isEmpty() ? "no showpage" : "showpage");
        // Nothing gives the box here, so decode() has to run Ghostscript to measure the marks: x
        // from 30 to 50 and y from 40 to 50 make 20 x 10. The rectangle fills that box exactly, so
        // a picture shifted by even one pixel would show white and fail the count.
        const QByteArray postScript = "%!PS\n0 0 1 setrgbcolor\n30 40 20 10 rectfill\n" + ending;
        const DecodeResult result = decode(postScript);
        ASSERT_TRUE(eps(result));
        EXPECT_EQ(eps(result)->size(), (Size{20.0f, 10.0f}));
        QString error;
        const auto bitmap = eps(result)->render(&error);
        ASSERT_TRUE(bitmap) << error.toStdString();
        EXPECT_EQ(bitmap->pixelsWide(), 20);
        EXPECT_EQ(bitmap->pixelsHigh(), 10);
        EXPECT_EQ(countMismatches(*bitmap, [](int, int) { return Rgb{0, 0, 255}; }), 0);
    }
}

TEST_F(EPSImageRepTest, RefusesUnusablePostScript)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QString error; // exact, or the start of Ghostscript's own message
        bool prefix;
    };
    // Each of these must fail in decode(), before any rendering. The garbage sits on one line that
    // starts with a percent sign, so PostScript reads it as a comment and draws nothing. An empty
    // box is told apart from a missing one: widths such as 10 - 10 = 0 and heights such as 20 - 30
    // = -10 are errors, and are not measured again.
    const Case cases[] = {
        {"garbage", QByteArray("%!garbage \x01\x02 (unterminated\n"),
         "the PostScript has no bounding box and draws nothing", false},
        {"not PostScript", "%!\nthis is not postscript at all\n", "Ghostscript: Error: /undefined in this", true},
        {"blank page", "%!PS\nshowpage\n", "the PostScript has no bounding box and draws nothing", false},
        {"zero width", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 10 10 20\n",
         "the PostScript's bounding box is empty", false},
        {"negative height", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 30 10 20\n",
         "the PostScript's bounding box is empty", false},
        {"DOS EPS, truncated header", QByteArray("\xc5\xd0\xd3\xc6\x1e\x00", 6), "the DOS EPS header is truncated",
         false},
        {"DOS EPS, offset past the end", dosEps(kRedCorner, 1000), "the DOS EPS header points outside the file", false},
        {"DOS EPS, length past the end", dosEps(kRedCorner, 0, 1000), "the DOS EPS header points outside the file",
         false},
        {"DOS EPS, offset into the header", dosEps(kRedCorner, uint32_t(-45)),
         "the DOS EPS header points outside the file", false},
        {"DOS EPS, not PostScript", dosEps("no PostScript here"), "the DOS EPS file holds no PostScript", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DecodeResult result = decode(c.bytes);
        EXPECT_FALSE(result);
        // Ghostscript's own message may go on after the part quoted here, so only its start is
        // compared.
        if (c.prefix)
            EXPECT_TRUE(result.error.startsWith(c.error)) << result.error.toStdString();
        else
            EXPECT_EQ(result.error, c.error);
    }
}

TEST_F(EPSImageRepTest, RunsGhostscriptSafely)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("written-by-postscript"));
    // The program tries to open a file for writing. Its header has a valid box, so decoding
    // succeeds without running it and the refusal shows up only in render().
    const QByteArray postScript = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n("
        + target.toLocal8Bit() + ") (w) file closefile\n";
    const DecodeResult result = decode(postScript);
    ASSERT_TRUE(eps(result));
    QString error;
    EXPECT_FALSE(eps(result)->render(&error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Ghostscript: Error: /invalidfileaccess"))) << error.toStdString();
    // The message alone wouldn't prove that the file was refused before it was created, so the
    // disk is checked too.
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(EPSImageRepTest, StopsGhostscriptAfterTheTimeout)
{
    TimeoutGuard timeout(1);
    // An empty procedure in a loop never ends and asks for no memory, so the time limit is what
    // has to stop it.
    const DecodeResult result = decode("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n{ } loop\n");
    ASSERT_TRUE(eps(result));
    QElapsedTimer timer;
    timer.start();
    QString error;
    EXPECT_FALSE(eps(result)->render(&error));
    EXPECT_EQ(error, QStringLiteral("Ghostscript took longer than 1 seconds"));
    // Far above the one-second limit to allow for slow machines, but low enough to show that the
    // process was really stopped.
    EXPECT_LT(timer.elapsed(), 10000);
}

// Peak resident memory of this process in KiB, or -1.
long peakMemory()
{
    // The line looks like "VmHWM:   51200 kB". Dropping the six characters of the label, trimming
    // and taking the first word leaves 51200.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Starts a new peak at the present size; false where Linux does not allow it.
bool resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// GCC says __SANITIZE_ADDRESS__, clang answers __has_feature.
#if defined(__has_feature)
#define VIVENZA_CLANG_ASAN __has_feature(address_sanitizer)
#else
// A compiler without __has_feature can't parse a call to it even behind a defined() test in the
// same condition, so the call is kept in a macro of its own, and 0 takes its place there.
#define VIVENZA_CLANG_ASAN 0
#endif

TEST_F(EPSImageRepTest, KeepsLittleOfWhatGhostscriptPrints)
{
    // 256 MiB of printed text before the picture.
    const DecodeResult result = decode("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 4 4\n%%EndComments\n"
                                       "/s 65536 string def 0 1 4095 { pop s print } for\n"
                                       "1 0 0 setrgbcolor 0 0 4 4 rectfill\n");
    ASSERT_TRUE(eps(result));
    // The peak only ever rises, so it is reset just before rendering; otherwise an earlier, larger
    // test could hide the growth looked for here.
    const bool measured = resetPeakMemory();
    const long before = peakMemory();
    QString error;
    const auto bitmap = eps(result)->render(&error);
    const long after = peakMemory();
    ASSERT_TRUE(bitmap) << error.toStdString();
    EXPECT_EQ(countMismatches(*bitmap, [](int, int) { return Rgb{255, 0, 0}; }), 0);
    // Placed after the picture checks, so those still count where the peak can't be read.
    if (!measured || before < 0 || after < 0)
        GTEST_SKIP() << "peak memory cannot be measured here";
#if defined(__SANITIZE_ADDRESS__) || VIVENZA_CLANG_ASAN
    GTEST_SKIP() << "AddressSanitizer holds freed memory back, so the peak says nothing";
#endif
    // A quarter of what was printed: holding all the text in memory would exceed it several times
    // over.
    EXPECT_LT(after - before, 64 * 1024) << "KiB";
}

// The largest resident size of this test's reaped children, gs among them,
// in KiB.
long childrenPeakMemory()
{
    // The kernel reports the largest single child, not their sum, and includes only children
    // already waited for. The figure covers the whole life of the process, so children of earlier
    // tests count too.
    struct rusage usage = {};
    return getrusage(RUSAGE_CHILDREN, &usage) == 0 ? usage.ru_maxrss : -1;
}

TEST_F(EPSImageRepTest, StopsGhostscriptAtThePagesMemory)
{
    // PostScript that keeps asking for memory: it gets what a small page
    // needs, and is refused at once when it wants more, whether it leaves
    // the VMerror to Ghostscript or catches it and goes on.
    struct Case {
        const char *name;
        QByteArray postScript;
        QString error;
    };
    const QByteArray box = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n%%EndComments\n";
    const QString pageError =
        QStringLiteral("Ghostscript ran out of the 256 MB of memory allowed for a page of 100 x 100 points");
    // The first three have a box, so they decode and run out of memory in render(). The last has
    // none and runs out while decode() measures it, hence the different message.
    const Case cases[] = {
        {"strings kept", box + "/a [] def { /a [a 100000 string] def } loop\n", pageError},
        {"its VMerror caught", box + "/a [] def { { /a [a 100000 string] def } stopped pop } loop\n", pageError},
        {"a path without end", box + "{ 0 0 moveto 1 1 lineto } loop\n", pageError},
        {"while its box is measured", "%!PS\n/a [] def { /a [a 100000 string] def } loop\n",
         QStringLiteral("Ghostscript ran out of the 256 MB of memory allowed for measuring the picture's box")},
    };
    // Unbounded, these took the whole run time and gigabytes.
    TimeoutGuard timeout(20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const DecodeResult result = decode(c.postScript);
        // Takes the error from whichever stage failed, so that one comparison serves both kinds of
        // case.
        if (result)
            EXPECT_FALSE(eps(result)->render(&error));
        else
            error = result.error;
        // Also rules out the timeout: a program that merely ran for 20 seconds would give the
        // other message.
        EXPECT_EQ(error, c.error);
    }
    const long peak = childrenPeakMemory();
    ASSERT_GT(peak, 0);
    // Twice the 256 MB allowance, which leaves room for small differences in accounting but not
    // for unbounded growth.
    EXPECT_LT(peak, 512 * 1024) << "KiB";
}

TEST_F(EPSImageRepTest, GivesGhostscriptTheMemoryOfALargePage)
{
    // A 300 MB page buffer, more than the working allowance alone: red
    // over the left half.
    const MemoryBudgetGuard budget(2048);
    const DecodeResult result = decode("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10000 10000\n%%EndComments\n"
                                       "1 0 0 setrgbcolor 0 0 5000 10000 rectfill\n");
    ASSERT_TRUE(eps(result));
    QString error;
    const auto bitmap = eps(result)->render(&error);
    ASSERT_TRUE(bitmap) << error.toStdString();
    ASSERT_EQ(bitmap->pixelsWide(), 10000);
    ASSERT_EQ(bitmap->pixelsHigh(), 10000);
    EXPECT_EQ(countMismatches(*bitmap, [](int x, int) { return x < 5000 ? Rgb{255, 0, 0} : Rgb{255, 255, 255}; }), 0);
}

TEST_F(EPSImageRepTest, RefusesHugeBoxesBeforeRendering)
{
    // The header is accepted whatever the size of the box; the pixel limit is applied in render().
    // The short time allowed below shows that it happens before any drawing.
    const DecodeResult result = decode("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100000 100000\n%%EndComments\n");
    ASSERT_TRUE(eps(result));
    QElapsedTimer timer;
    timer.start();
    QString error;
    EXPECT_FALSE(eps(result)->render(&error));
    EXPECT_EQ(error, QStringLiteral("image too large: 100000 x 100000 pixels (limit %1)").arg(maximumImagePixels()));
    EXPECT_LT(timer.elapsed(), 1000);
}

TEST_F(EPSImageRepTest, RefusesBoxesBeyondTheMemoryBudgetBeforeRendering)
{
    // Ghostscript's page and the bitmap read from it, 3 bytes a pixel each,
    // and the displayed copy.
    const DecodeResult result = decode("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 30000 30000\n%%EndComments\n");
    ASSERT_TRUE(eps(result));
    const MemoryBudgetGuard budget(1024);
    QElapsedTimer timer;
    timer.start();
    QString error;
    EXPECT_FALSE(eps(result)->render(&error));
    // 30000 x 30000 is 900 million pixels. At 6 bytes each that is 5.4 billion bytes, or 5.03
    // units of 2^30, printed as 5.0 GB.
    EXPECT_EQ(error,
              QStringLiteral("needs 5.0 GB of memory for a 30000 x 30000 image, more than the 1.0 GB allowed "
                             "(MaxImageMemoryMB)"));
    EXPECT_LT(timer.elapsed(), 1000);
}

TEST_F(EPSImageRepTest, TIFFRepresentationIsTheRenderedPicture)
{
    const DecodeResult result = decode(kRedCorner);
    ASSERT_TRUE(eps(result));
    QString error;
    const QByteArray tiffBytes = result.rep->TIFFRepresentation(&error);
    ASSERT_FALSE(tiffBytes.isEmpty()) << error.toStdString();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("rendered.tiff"));
    // TIFFOpen() takes a path, so the bytes go through a temporary file, closed first so that they
    // are flushed before libtiff reads them.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tiffBytes);
    file.close();
    TIFF *tiff = TIFFOpen(path.toLocal8Bit(), "r");
    ASSERT_TRUE(tiff);
    // TIFFGetField() writes through untyped variable arguments, so these must have exactly the
    // widths libtiff uses: 32 bits for the dimensions, 16 for the compression.
    uint32_t width = 0, height = 0;
    uint16_t compression = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    EXPECT_EQ(width, 20u);
    EXPECT_EQ(height, 10u);
    EXPECT_EQ(compression, COMPRESSION_LZW);
    std::vector<uint32_t> pixels(20 * 10);
    // libtiff's plain RGBA reader puts the bottom row first. Asking for the top-left orientation
    // makes index y * 20 + x count from the top, so row 9 is the bottom one.
    ASSERT_TRUE(TIFFReadRGBAImageOriented(tiff, 20, 10, pixels.data(), ORIENTATION_TOPLEFT, 0));
    TIFFClose(tiff);
    EXPECT_EQ(TIFFGetR(pixels[9 * 20 + 0]), 255u); // bottom left: red
    EXPECT_EQ(TIFFGetG(pixels[9 * 20 + 0]), 0u);
    EXPECT_EQ(TIFFGetG(pixels[0 * 20 + 0]), 255u); // top left: white
}

TEST(EPSImageRepWithoutGhostscript, ReportsThatGhostscriptIsMissing)
{
    QTemporaryDir emptyDir;
    ASSERT_TRUE(emptyDir.isValid());
    const DecodeResult boxed = decode(kRedCorner); // needs no Ghostscript yet
    ASSERT_TRUE(eps(boxed));

    PathGuard path(emptyDir.path().toLocal8Bit());
    const QString missing = QStringLiteral("Ghostscript (gs) is not installed");
    QString error;
    EXPECT_FALSE(eps(boxed)->render(&error));
    EXPECT_EQ(error, missing);
    // Cleared so that the message left by render() can't satisfy the next check.
    error.clear();
    EXPECT_TRUE(boxed.rep->TIFFRepresentation(&error).isEmpty());
    EXPECT_EQ(error, missing);
    // Without a box, decoding itself needs Ghostscript to measure the picture, so the same error
    // already appears here.
    EXPECT_EQ(decode("%!PS\n0 0 10 10 rectfill\n").error, missing);
}

TEST(EPSImageRepWithAStandInGhostscript, TakesThePictureAsItComesAndRefusesBrokenOnes)
{
    // A "gs" that writes a given picture to its standard output in pieces,
    // pausing between them so that each arrives on its own.
    struct Case {
        const char *name;
        QStringList pieces; // printf formats
        QString error;      // empty: the picture is read
        std::vector<uint8_t> firstRow;
    };
    // In the first case the maximum 255 arrives as "25" and then "5", so a reader that parsed too
    // early would take 25. Other maxima are scaled to 255 with rounding: 32768 of 65535 gives 128,
    // and 2 of 3 gives 170. The case cut short promises 2 x 2 x 3 = 12 bytes and sends 5.
    const Case cases[] = {
        {"header and samples cut anywhere",
         {"P6\\n# comment\\n2 ", "1\\n25", "5\\n\\377\\000", "\\200\\001\\002\\003"},
         {},
         {255, 0, 128, 1, 2, 3}},
        {"16-bit samples", {"P6 1 1 65535\\n\\377\\377\\200\\000", "\\000\\000"}, {}, {255, 128, 0}},
        {"a small maximum", {"P6 1 1 3\\n\\003\\002\\000"}, {}, {255, 170, 0}},
        {"cut short",
         {"P6 2 2 255\\n\\377\\000\\000\\377\\000"},
         QStringLiteral("Ghostscript produced an unreadable picture"),
         {}},
        {"no picture", {}, QStringLiteral("Ghostscript produced no picture"), {}},
        {"not a PPM", {"GIF89a"}, QStringLiteral("Ghostscript produced an unreadable picture"), {}},
        {"a header without end",
         {QString(2000, QLatin1Char('#'))},
         QStringLiteral("Ghostscript produced an unreadable picture"),
         {}},
        {"a zero width", {"P6 0 1 255\\n"}, QStringLiteral("Ghostscript produced an unreadable picture"), {}},
    };
    // One decoded rep serves all the cases. Its box is 20 x 10, yet the bitmaps are expected to
    // have the size stated in the picture that gs sends.
    const DecodeResult boxed = decode(kRedCorner);
    ASSERT_TRUE(eps(boxed));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir bin;
        ASSERT_TRUE(bin.isValid());
        QByteArray script = "#!/bin/sh\n";
        for (const QString &piece : c.pieces)
            script += "printf '" + piece.toLatin1() + "'\nsleep 0.05\n";
        QFile gs(bin.filePath(QStringLiteral("gs")));
        ASSERT_TRUE(gs.open(QIODevice::WriteOnly));
        gs.write(script);
        // Closed before it is run, because Linux refuses to execute a file that is still open for
        // writing.
        gs.close();
        gs.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        // The script's directory comes first so that it wins over an installed gs; the system
        // directories stay because the script calls sleep.
        PathGuard path(bin.path().toLocal8Bit() + ":/usr/bin:/bin");
        QString error;
        const auto bitmap = eps(boxed)->render(&error);
        if (!c.error.isEmpty()) {
            EXPECT_FALSE(bitmap);
            EXPECT_EQ(error, c.error);
            continue;
        }
        ASSERT_TRUE(bitmap) << error.toStdString();
        // Fatal, because the comparison below reads as many bytes from the row as the case lists.
        ASSERT_EQ(size_t(bitmap->pixelsWide()) * 3, c.firstRow.size());
        EXPECT_EQ(bitmap->pixelsHigh(), 1);
        const uint8_t *row = bitmap->bitmapData();
        EXPECT_EQ(std::vector<uint8_t>(row, row + c.firstRow.size()), c.firstRow);
    }
}

TEST(EPSImageRepWithAStandInGhostscript, GhostscriptRunsUnderTheMemoryBudget)
{
    // A "gs" that draws a red pixel only when it was given the budget as
    // its bitmap limit and the page's raster and 256 MB as its address
    // space, and one whose picture header claims more than the budget.
    struct rlimit own = {};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &own), 0);
    // An inherited limit could change what the script's ulimit reports, and the exact comparisons
    // below would then say nothing about render().
    if (own.rlim_cur != RLIM_INFINITY)
        GTEST_SKIP() << "this process has an address-space limit of its own";
    struct Case {
        const char *name;
        QByteArray postScript;
        QByteArray script;
        QString error; // empty: the picture is read
    };
    const QByteArray draw = "printf 'P6 1 1 255\\n\\377\\000\\000'\n";
    // 64 MB is 64 x 1048576 = 67108864 bytes. The spaces around the joined arguments let the
    // pattern match a whole option even at either end, and not one that merely begins the same
    // way. On a mismatch the script exits before drawing, so the test sees a missing picture.
    const QByteArray maxBitmap = "case \" $* \" in *\" -dMaxBitmap=67108864 \"*) ;; *) exit 1 ;; esac\n";
    // ulimit -v counts whole KiB, rounded down. 256 MB is 262144, and the small page's 600 bytes
    // add nothing to it. The larger page's 3000000 bytes add 2929, which makes 265073. The last
    // case sends only a picture header, so its claimed size must be refused before any samples
    // arrive.
    const Case cases[] = {
        // 20 x 10 x 3 bytes and 256 MB, in KiB.
        {"limits passed on", kRedCorner, "[ \"$(ulimit -v)\" = 262144 ] || exit 1\n" + maxBitmap + draw, {}},
        // 1000 x 1000 x 3 bytes and 256 MB.
        {"a larger page",
         "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1000 1000\n%%EndComments\n",
         "[ \"$(ulimit -v)\" = 265073 ] || exit 1\n" + draw,
         {}},
        {"a picture beyond the budget", kRedCorner, "printf 'P6 30000 30000 255\\n'\n",
         QStringLiteral("needs 5.0 GB of memory for a 30000 x 30000 image, more than the 64.0 MB allowed "
                        "(MaxImageMemoryMB)")},
    };
    const MemoryBudgetGuard budget(64);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DecodeResult boxed = decode(c.postScript);
        ASSERT_TRUE(eps(boxed));
        QTemporaryDir bin;
        ASSERT_TRUE(bin.isValid());
        QFile gs(bin.filePath(QStringLiteral("gs")));
        ASSERT_TRUE(gs.open(QIODevice::WriteOnly));
        gs.write("#!/bin/sh\n" + c.script);
        gs.close();
        gs.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        PathGuard path(bin.path().toLocal8Bit() + ":/usr/bin:/bin");
        QString error;
        const auto bitmap = eps(boxed)->render(&error);
        if (!c.error.isEmpty()) {
            EXPECT_FALSE(bitmap);
            EXPECT_EQ(error, c.error);
            continue;
        }
        ASSERT_TRUE(bitmap) << error.toStdString();
        EXPECT_EQ(bitmap->pixelsWide(), 1);
        const uint8_t *row = bitmap->bitmapData();
        EXPECT_EQ(std::vector<uint8_t>(row, row + 3), (std::vector<uint8_t>{255, 0, 0}));
    }
}
