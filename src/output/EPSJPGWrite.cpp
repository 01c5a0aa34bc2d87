// The EPS forms of the EPSJPGWrite writers. The prolog text goes straight
// into the collecting filter; only the image data passes the encoders.

#include "EPSJPGWrite.h"

#include "JPEGWriter.h"
#include "QLASCII85EncodeFilter.h"
#include "QLASCIIHexEncodeFilter.h"
#include "QLRunLengthEncodeFilter.h"
#include "OutputStream.h"
#include "QLOutputStreamFilter.h"
#include "RowAccess.h"
#include "WriterLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>

#include <locale.h>

namespace {

// Pixels per call of the row readers.
constexpr int kRun = 256;

// Compared with what QLColorSpaceFromNamedSpace returns, so the values must stay in step with that
// function.
enum ColourCode { White = 0, Black = 1, CalibratedRGB = 2, DeviceRGB = 3, DeviceCMYK = 4 };

int colourCode(const BitmapImageRep &rep) { return QLColorSpaceFromNamedSpace(colorSpaceName(rep.colorSpaceName())); }

// Answers 0 for a code outside the enum; writeImageData takes that as a colour space it cannot
// write.
int expectedColourSamples(int code)
{
    switch (code) {
    case White:
    case Black: return 1;
    case CalibratedRGB:
    case DeviceRGB: return 3;
    case DeviceCMYK: return 4;
    default: return 0;
    }
}

// The "C" locale, made once; null if it cannot be had.
locale_t cLocale()
{
    // A function-local static is initialised once even with several threads, and the locale is
    // kept until the process ends.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// Formats with the decimal point of PostScript, whatever the process's
// locale (Qt applications take theirs from the environment).
class CNumbers {
public:
    // uselocale changes the calling thread only and returns the locale it replaces. Without a "C"
    // locale m_previous stays null, and the destructor then has nothing to put back.
    CNumbers() : m_previous(cLocale() ? uselocale(cLocale()) : locale_t(0)) {}
    ~CNumbers()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    // A copy would restore the previous locale a second time, possibly after another one had been
    // set.
    CNumbers(const CNumbers &) = delete;
    CNumbers &operator=(const CNumbers &) = delete;

private:
    locale_t m_previous;
};

// printf-style text into the filter, through a 1,024-byte line buffer (a
// longer text is formatted again at its full length).
[[gnu::format(printf, 2, 3)]] void emitf(QLNullEncodeFilter &filter, const char *format, ...)
{
    // Must live until both formatting passes are done: under a locale with a decimal comma, %f
    // would print 0,500000, which PostScript does not read as a number.
    const CNumbers numbers;
    char line[1024];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // n leaves out the terminating null: 1,023 characters still fit in line, 1,024 do not. The
    // longer buffer has one byte more for the null, but only n bytes are sent. A negative n, a
    // formatting error, sends nothing.
    if (n >= int(sizeof line)) {
        std::string longer(size_t(n) + 1, '\0');
        std::vsnprintf(longer.data(), longer.size(), format, again);
        filter.processBytes(reinterpret_cast<const uint8_t *>(longer.data()), n);
    } else if (n > 0) {
        filter.processBytes(reinterpret_cast<const uint8_t *>(line), n);
    }
    va_end(again);
}

// The numbers of the image matrix line, in the precision they are printed from.
struct Matrix {
    // w and h are in pixels, sx and sy in pixels per point; sy is negative because image rows run
    // downwards while PostScript's y axis runs upwards.
    int w;
    int h;
    float sx;
    float sy;
};

// Divides by the size in points, so checkForEPS must have accepted the bitmap first. A picture of
// 300 x 200 pixels at 150 x 100 points gives sx = 2 and sy = -2; with h = 200 as the matrix's last
// number, y = 100 maps to row 0 and y = 0 to row 200.
Matrix matrixOf(const BitmapImageRep &rep)
{
    const Size points = rep.size();
    const int w = rep.pixelsWide();
    const int h = rep.pixelsHigh();
    return {w, h, float(w) / points.width, -float(h) / points.height};
}

// Always false, so that a check can set the reason and return in one statement; error may be null.
bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// Whether the writers can describe and read the bitmap.
bool checkForEPS(const BitmapImageRep &rep, QString *error)
{
    const QString problem = layoutProblem(rep, expectedColourSamples(colourCode(rep)));
    if (!problem.isEmpty())
        return fail(error, problem);
    const Size points = rep.size();
    // Written as a negated "greater than" so that a NaN is refused along with zero and negative
    // sizes. Infinity needs the separate isfinite tests.
    if (!(points.width > 0.0f && points.height > 0.0f && std::isfinite(points.width) && std::isfinite(points.height)))
        return fail(error,
                    QStringLiteral("The image has no size in points (%1 x %2)")
                        .arg(double(points.width))
                        .arg(double(points.height)));
    return true;
}

// Room for the prolog and the encoded samples of a file, so that the buffer
// does not grow in steps.
qsizetype expectedSize(const BitmapImageRep &rep, double bytesPerSample)
{
    // Multiplied as doubles, since width times height could overflow an int. The 2,048 bytes are
    // for the prolog, and the cap keeps the conversion to qsizetype within a 64-bit range. For 100
    // x 100 RGB pixels at 1.3 the result is 30,000 * 1.3 + 2,048 = 41,048.
    const double samples = double(rep.pixelsWide()) * rep.pixelsHigh() * std::max(colourSamples(rep), 1);
    return qsizetype(std::min(samples * bytesPerSample + 2048.0, 1e15));
}

bool outOfMemory(QString *error) { return fail(error, QStringLiteral("Not enough memory for the EPS data")); }

// The end of a writer: a failed stream is the reason, whatever the writer
// saw of it (a memory stream fails only for want of memory).
bool ended(OutputStream &out, bool written, QString *error)
{
    // Tested before written is looked at, so a stream failure replaces any reason the writer had
    // set. With a sound stream, a false written passes through and *error stays as the writer left
    // it.
    if (out.failed()) {
        if (dynamic_cast<MemoryOutputStream *>(&out))
            return outOfMemory(error);
        return fail(error, out.error());
    }
    return written;
}

// The caller's writer runs while the arguments are evaluated, so memory is already filled here.
// When written is false the writer has set the reason, and the partial bytes are not handed out.
QByteArray inMemory(MemoryOutputStream &memory, bool written, QString *error)
{
    if (!written || !ended(memory, written, error))
        return {};
    return memory.takeBytes();
}

} // namespace

void buildHeader(const BitmapImageRep &rep, QLNullEncodeFilter &filter, [[maybe_unused]] bool level2)
{
    const Size points = rep.size();
    emitf(filter, "%%!PS-Adobe-3.0 EPSF-3.0\n%%%%Creator: VOZUrivo V1.0\n");
    // The box starts at the origin and has the size in points, the same area that the image matrix
    // fills. In these format strings each %% prints one percent sign, so %%%% starts a PostScript
    // comment with two.
    emitf(filter, "%%%%BoundingBox: 0 0 %f %f\n", double(points.width), double(points.height));
}

void buildDCSHeader(const BitmapImageRep &rep, QLNullEncodeFilter &filter, const QString &named)
{
    static constexpr const char *kPlates[4] = {"Cyan", "Magenta", "Yellow", "Black"};
    static constexpr char kLetters[] = "CMYK";
    // Kept in a local variable because constData() points into it during the loop.
    const QByteArray name = named.toUtf8();
    buildHeader(rep, filter, true);
    emitf(filter, "%%%%DocumentProcessColors: Cyan Magenta Yellow Black\n");
    // Four percent signs print as two and the fifth belongs to %s: for i = 0 and the name "photo"
    // the line is %%CyanPlate: photo.C.
    for (int i = 0; i < 4; ++i)
        emitf(filter, "%%%%%sPlate: %s.%c\n", kPlates[i], name.constData(), kLetters[i]);
}

void writeImageData(const BitmapImageRep &rep, QLNullEncodeFilter &filter)
{
    const int code = colourCode(rep);
    const int samples = expectedColourSamples(code);
    // Returns without a message, as there is no error argument. The EPS writers have already put
    // the bitmap through the same layout test in checkForEPS, so this matters to direct callers.
    if (samples == 0 || !layoutProblem(rep, samples).isEmpty())
        return;
    const uint8_t *const *planes = rep.getBitmapDataPlanes();
    const ColorSpace space = rep.colorSpaceName();
    const int w = rep.pixelsWide();
    const int h = rep.pixelsHigh();
    const int bytesPerRow = rep.bytesPerRow();
    const int bitsPerSample = rep.bitsPerSample();
    const int samplesPerPixel = rep.samplesPerPixel();
    const bool isPlanar = rep.isPlanar();
    const bool hasAlpha = rep.hasAlpha();

    // Sized for the widest case: five bytes per pixel from the CMYKA reader, four per pixel to the
    // filter.
    uint8_t canonical[kRun * 5];
    uint8_t out[kRun * 4];
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; x += kRun) {
            // The last run of a row is cut to what is left: a width of 600 is read as 256, 256 and
            // 88 pixels.
            const int n = std::min(kRun, w - x);
            if (code == DeviceCMYK) {
                QLGetRowCMYKA(planes, canonical, x, y, n, bytesPerRow, bitsPerSample, samplesPerPixel, space, isPlanar,
                              hasAlpha);
                // Copies four of every five bytes; the fifth, alpha, is dropped.
                for (int i = 0; i < n; ++i) {
                    out[4 * i] = canonical[5 * i];
                    out[4 * i + 1] = canonical[5 * i + 1];
                    out[4 * i + 2] = canonical[5 * i + 2];
                    out[4 * i + 3] = canonical[5 * i + 3];
                }
            } else {
                QLGetRowRGBA(planes, canonical, x, y, n, bytesPerRow, bitsPerSample, samplesPerPixel, space, isPlanar,
                             hasAlpha);
                // For grey one byte of each RGBA group is enough, which gives the single component
                // announced to colorimage.
                if (samples == 1) {
                    for (int i = 0; i < n; ++i)
                        out[i] = canonical[4 * i];
                } else {
                    for (int i = 0; i < n; ++i) {
                        out[3 * i] = canonical[4 * i];
                        out[3 * i + 1] = canonical[4 * i + 1];
                        out[3 * i + 2] = canonical[4 * i + 2];
                    }
                }
            }
            // Rows follow one another without padding, so the filter receives w * h * samples
            // bytes in total, the amount the prolog makes the interpreter read.
            filter.processBytes(out, n * samples);
        }
    }
}

// Sends the prolog directly to the sink, then the samples through the hexadecimal filter into the
// same sink. A false return after checkForEPS has passed can leave part of a file in out, which
// the caller has to discard; the other stream writers behave alike.
bool writeLevel1EPS(const BitmapImageRep &rep, OutputStream &out, QString *error)
{
    if (!checkForEPS(rep, error))
        return false;
    const Matrix m = matrixOf(rep);
    const int components = colourSamples(rep);
    try {
        auto sink = std::make_shared<QLOutputStreamFilter>(out);
        auto hex = std::make_shared<QLASCIIHexEncodeFilter>();
        // readhexstring stops when its string is full, not at an end-of-data mark, so the
        // hexadecimal text is written without a trailer.
        hex->sendTrailer(false);

        buildHeader(rep, *sink, false);
        // The string holds one row, so each call of the data procedure delivers one: 600 RGB
        // pixels need 1,800 bytes.
        emitf(*sink, "\n/linebuffer %d string def\n", m.w * components);
        emitf(*sink, "%d %d 8 [ %f 0 0 %f 0 %d]\n", m.w, m.h, double(m.sx), double(m.sy), m.h);
        // readhexstring leaves the string and a boolean; pop removes the boolean, because
        // colorimage expects only the string from its procedure.
        emitf(*sink, "{ currentfile linebuffer readhexstring pop } bind\n");
        // "false" announces a single data source with interleaved components, the order in which
        // writeImageData sends them.
        emitf(*sink, "false %d colorimage\n\n", components);

        hex->setSuccessor(sink);
        writeImageData(rep, *hex);
        // Ends the encoded text before the line feed, which goes around the encoder straight to
        // the sink.
        hex->endOfStream();
        sink->processBytes(reinterpret_cast<const uint8_t *>("\n"), 1);
    } catch (const OutputStreamFailed &) {
        // The exception only unwinds the filter chain; the reason is taken from the stream itself
        // in ended.
        return ended(out, false, error);
    } catch (const std::bad_alloc &) {
        return outOfMemory(error);
    }
    return ended(out, true, error);
}

// Same course as writeLevel1EPS, but the JPEG stage produces the data and the interpreter undoes
// both encodings, ASCII85 first and then DCT.
bool writeEPSJpgQFactor(const BitmapImageRep &rep, int qFactor, OutputStream &out, QString *error)
{
    if (!checkForEPS(rep, error))
        return false;
    const Matrix m = matrixOf(rep);
    // ColorTransform tells DCTDecode whether to turn YCbCr back into RGB, so it has to agree with
    // how the JPEG stage stored the samples; a wrong value would give false colours.
    const int code = colourCode(rep);
    // The JPEG stage stores everything it reads as RGB in YCbCr.
    const int colorTransform = (code == White || code == Black || code == DeviceCMYK) ? 0 : 1;
    try {
        auto sink = std::make_shared<QLOutputStreamFilter>(out);
        auto ascii85 = std::make_shared<QLASCII85EncodeFilter>();

        buildHeader(rep, *sink, true);
        emitf(*sink, "\n%d %d 8 [ %f 0 0 %f 0 %d]\n", m.w, m.h, double(m.sx), double(m.sy), m.h);
        emitf(*sink, "currentfile /ASCII85Decode filter\n");
        // Builds the parameter dictionary on the operand stack: currentdict leaves it there after
        // end, above the ASCII85 file, where the DCTDecode filter operator picks up both.
        emitf(*sink, "1 dict begin\n\t/ColorTransform %d def\n", colorTransform);
        emitf(*sink, "\tcurrentdict\nend\n/DCTDecode filter\n");
        emitf(*sink, "false %d colorimage\n\n", colourSamples(rep));

        ascii85->setSuccessor(sink);
        // The prolog is already in out at this point. The reason comes from writeJPGimageData,
        // unless the stream itself failed, in which case ended puts the stream's reason in its
        // place.
        if (!writeJPGimageData(rep, *ascii85, qFactor, error))
            return ended(out, false, error);
        ascii85->endOfStream();
        sink->processBytes(reinterpret_cast<const uint8_t *>("\n"), 1);
    } catch (const OutputStreamFailed &) {
        return ended(out, false, error);
    } catch (const std::bad_alloc &) {
        return outOfMemory(error);
    }
    return ended(out, true, error);
}

// Encodes in the order run-length, then ASCII85, so the prolog names the decoders the other way
// round: ASCII85Decode reads the file and RunLengthDecode reads its output.
bool writeEPSRunlength(const BitmapImageRep &rep, bool runlength, OutputStream &out, QString *error)
{
    if (!checkForEPS(rep, error))
        return false;
    const Matrix m = matrixOf(rep);
    try {
        auto sink = std::make_shared<QLOutputStreamFilter>(out);
        auto ascii85 = std::make_shared<QLASCII85EncodeFilter>();
        auto rle = std::make_shared<QLRunLengthEncodeFilter>();

        buildHeader(rep, *sink, true);
        emitf(*sink, "\n%d %d 8 [ %f 0 0 %f 0 %d]\n", m.w, m.h, double(m.sx), double(m.sy), m.h);
        emitf(*sink, "currentfile /ASCII85Decode filter\n");
        // Must depend on the same flag as the choice of head below, or the interpreter would
        // decode with a filter the data never went through.
        if (runlength)
            emitf(*sink, "/RunLengthDecode filter\n");
        emitf(*sink, "false %d colorimage\n\n", colourSamples(rep));

        ascii85->setSuccessor(sink);
        rle->setSuccessor(ascii85);
        // The first stage of the chain. Without run-length encoding the samples enter at ascii85,
        // and rle, though connected, receives nothing.
        QLNullEncodeFilter &head = runlength ? static_cast<QLNullEncodeFilter &>(*rle) : *ascii85;
        writeImageData(rep, head);
        // Sent to the first stage only: with run-length encoding, rle must pass the end on, as
        // nothing here ends ascii85 directly. ASCII85 works on groups of four bytes, so a last
        // incomplete group is written only at the end.
        head.endOfStream();
        sink->processBytes(reinterpret_cast<const uint8_t *>("\n"), 1);
    } catch (const OutputStreamFailed &) {
        return ended(out, false, error);
    } catch (const std::bad_alloc &) {
        return outOfMemory(error);
    }
    return ended(out, true, error);
}

// Differs from writeEPSRunlength without run-length encoding in its header alone, which adds the
// plate comments; the image data is the whole picture, not a reference to the plates.
bool writeMainDCSNamed(const BitmapImageRep &rep, const QString &named, OutputStream &out, QString *error)
{
    if (!checkForEPS(rep, error))
        return false;
    const Matrix m = matrixOf(rep);
    try {
        auto sink = std::make_shared<QLOutputStreamFilter>(out);
        auto ascii85 = std::make_shared<QLASCII85EncodeFilter>();

        buildDCSHeader(rep, *sink, named);
        emitf(*sink, "%d %d 8 [ %f 0 0 %f 0 %d]\n", m.w, m.h, double(m.sx), double(m.sy), m.h);
        emitf(*sink, "currentfile /ASCII85Decode filter\n");
        emitf(*sink, "false %d colorimage\n\n", colourSamples(rep));

        ascii85->setSuccessor(sink);
        writeImageData(rep, *ascii85);
        // Completes a last group of fewer than four bytes before the line feed goes to the sink.
        ascii85->endOfStream();
        sink->processBytes(reinterpret_cast<const uint8_t *>("\n"), 1);
    } catch (const OutputStreamFailed &) {
        return ended(out, false, error);
    } catch (const std::bad_alloc &) {
        return outOfMemory(error);
    }
    return ended(out, true, error);
}

// The byte-array forms: the same writers into memory.

QByteArray writeLevel1EPS(const BitmapImageRep &rep, QString *error)
{
    // Two digits per byte and a line feed per 36 bytes.
    MemoryOutputStream memory(expectedSize(rep, 2.0 + 1.0 / 36.0));
    // The call inside the arguments is the stream form, chosen by its OutputStream parameter; the
    // estimate only reserves room and does not limit the length.
    return inMemory(memory, writeLevel1EPS(rep, memory, error), error);
}

QByteArray writeEPSJpgQFactor(const BitmapImageRep &rep, int qFactor, QString *error)
{
    // No room is reserved, since the length of JPEG data depends on the picture's content and on
    // qFactor, not just on the pixel count.
    MemoryOutputStream memory;
    return inMemory(memory, writeEPSJpgQFactor(rep, qFactor, memory, error), error);
}

QByteArray writeEPSRunlength(const BitmapImageRep &rep, bool runlength, QString *error)
{
    // Five characters per four bytes plus line feeds; run-length blocks
    // add at most one byte per 128.
    MemoryOutputStream memory(expectedSize(rep, 1.3));
    return inMemory(memory, writeEPSRunlength(rep, runlength, memory, error), error);
}

QByteArray writeMainDCSNamed(const BitmapImageRep &rep, const QString &named, QString *error)
{
    // ASCII85 needs 1.25 characters per byte; the rest of the 1.3 leaves room for line feeds.
    MemoryOutputStream memory(expectedSize(rep, 1.3));
    return inMemory(memory, writeMainDCSNamed(rep, named, memory, error), error);
}
