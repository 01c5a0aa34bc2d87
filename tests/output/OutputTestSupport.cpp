/*
 * Makes small test images, lays them out as bitmaps in several formats, and turns encoded output
 * back into samples with independent decoders so that both ends can be compared. Pixels is the
 * common form: the generators fill it, the bitmap builders copy it into a BitmapImageRep, and
 * renderEPS and decodeJPEG return to it for an exact comparison or a mean error. Ghostscript runs
 * as a child process fed through temporary files, while libjpeg runs in process. The decoders
 * report trouble through a QString and then return an empty result. No state is kept between
 * calls.
 */
#include "OutputTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <random>

#include <jpeglib.h>
#include <tiffio.h>

Bytes bytesOf(const QByteArray &a)
{
    return Bytes(reinterpret_cast<const uint8_t *>(a.constData()),
                 reinterpret_cast<const uint8_t *>(a.constData()) + a.size());
}

// The explicit size matters: the data may hold zero bytes, which must not end the array.
QByteArray arrayOf(const Bytes &b) { return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size())); }

Pixels noisyPixels(int width, int height, int channels, uint32_t seed)
{
    Pixels p{width, height, channels, Bytes(size_t(width) * size_t(height) * size_t(channels))};
    // The sequence of mt19937 is fixed by the C++ standard, whereas the standard distributions may
    // differ between libraries. Taking bits straight from the generator keeps the fixture the same
    // everywhere.
    std::mt19937 random(seed);
    size_t i = 0;
    while (i < p.samples.size()) {
        // Mostly single random samples, now and then a stretch of one value.
        const uint32_t r = random();
        // About one draw in eight starts a stretch of 2 to 201 equal samples. Stretches count
        // samples, not pixels, so they run across channel and row boundaries.
        const size_t stretch = (r & 7) == 0 ? 2 + (r >> 8) % 200 : 1;
        const uint8_t v = uint8_t(r >> 16);
        // The second condition cuts the last stretch off at the end of the image.
        for (size_t k = 0; k < stretch && i < p.samples.size(); ++k)
            p.samples[i++] = v;
    }
    return p;
}

Pixels smoothPixels(int width, int height, int channels)
{
    Pixels p{width, height, channels, Bytes(size_t(width) * size_t(height) * size_t(channels))};
    size_t i = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                // The phase shift gives each channel its own wave, so swapped channels show up as
                // a large error.
                const double phase = 0.7 * c;
                // The sum stays within 128 - 120 = 8 and 128 + 120 = 248, so the clamp below does
                // not flatten any peaks.
                const double v = 128.0 + 90.0 * std::sin(x / 23.0 + phase) + 30.0 * std::cos(y / 17.0 - phase);
                p.samples[i++] = uint8_t(std::lround(std::clamp(v, 0.0, 255.0)));
            }
    return p;
}

Pixels inverted(const Pixels &p)
{
    Pixels q = p;
    for (uint8_t &v : q.samples)
        v = uint8_t(255 - v);
    return q;
}

std::unique_ptr<BitmapImageRep> meshedBitmap(const Pixels &p, ColorSpace space, bool alpha)
{
    const int spp = p.channels + (alpha ? 1 : 0);
    auto rep = BitmapImageRep::allocate(p.width, p.height, 8, spp, alpha, false, space);
    for (int y = 0; y < p.height; ++y) {
        // Rows are located by bytesPerRow rather than width * spp, so a row with padding at its
        // end is filled correctly too.
        uint8_t *row = rep->bitmapData() + size_t(y) * size_t(rep->bytesPerRow());
        for (int x = 0; x < p.width; ++x) {
            for (int c = 0; c < p.channels; ++c)
                row[x * spp + c] = p.at(x, y, c);
            if (alpha)
                row[x * spp + p.channels] = 255;
        }
    }
    return rep;
}

std::unique_ptr<BitmapImageRep> planarBitmap(const Pixels &p, ColorSpace space)
{
    // Each plane holds one byte per pixel and channel c goes to plane c, hence the plain x offset
    // below without a factor for the channels.
    auto rep = BitmapImageRep::allocate(p.width, p.height, 8, p.channels, false, true, space);
    for (int c = 0; c < p.channels; ++c)
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                rep->getBitmapDataPlanes()[c][size_t(y) * size_t(rep->bytesPerRow()) + size_t(x)] = p.at(x, y, c);
    return rep;
}

std::unique_ptr<BitmapImageRep> sixteenBitBitmap(const Pixels &p, ColorSpace space)
{
    auto rep = BitmapImageRep::allocate(p.width, p.height, 16, p.channels, false, false, space);
    for (int y = 0; y < p.height; ++y) {
        uint8_t *row = rep->bitmapData() + size_t(y) * size_t(rep->bytesPerRow());
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < p.channels; ++c) {
                row[2 * (x * p.channels + c)] = p.at(x, y, c);
                // The low byte varies with position and differs from the high byte in general, so
                // code that picks the wrong byte of a sample is noticed. Pixel (10, 3), channel 1
                // gives 370 + 33 + 1 = 404, stored as 148.
                row[2 * (x * p.channels + c) + 1] = uint8_t(x * 37 + y * 11 + c);
            }
    }
    return rep;
}

double meanAbsoluteError(const Pixels &a, const Pixels &b)
{
    // Images that cannot be compared get a huge error instead of 0, so a test against an upper
    // bound such as kQ75MeanError fails. Empty images count as such, which also avoids dividing by
    // zero below.
    if (a.width != b.width || a.height != b.height || a.channels != b.channels || a.samples.empty())
        return 1e9;
    double sum = 0.0;
    for (size_t i = 0; i < a.samples.size(); ++i)
        sum += std::abs(int(a.samples[i]) - int(b.samples[i]));
    return sum / double(a.samples.size());
}

std::string firstDifference(const Pixels &actual, const Pixels &expected)
{
    if (actual.width != expected.width || actual.height != expected.height || actual.channels != expected.channels)
        return "size " + std::to_string(actual.width) + " x " + std::to_string(actual.height) + " x "
            + std::to_string(actual.channels) + ", expected " + std::to_string(expected.width) + " x "
            + std::to_string(expected.height) + " x " + std::to_string(expected.channels);
    for (size_t i = 0; i < actual.samples.size(); ++i)
        if (actual.samples[i] != expected.samples[i]) {
            // Turns the sample index back into a position. With 3 channels and width 10, index 64
            // is pixel 21, that is (1, 2), sample 1.
            const size_t pixel = i / size_t(actual.channels);
            return "pixel (" + std::to_string(pixel % size_t(actual.width)) + ", "
                + std::to_string(pixel / size_t(actual.width)) + ") sample "
                + std::to_string(i % size_t(actual.channels)) + " is " + std::to_string(actual.samples[i])
                + ", expected " + std::to_string(expected.samples[i]);
        }
    return {};
}

bool haveGhostscript() { return !QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty(); }

// Writes *failure only when something goes wrong, so callers clear it first and then test whether
// it is empty. The pointer must not be null.
QByteArray runGhostscript(const QStringList &arguments, QString *failure)
{
    QProcess gs;
    // With an empty standard input gs meets end of file instead of waiting for someone to type.
    gs.setStandardInputFile(QProcess::nullDevice());
    gs.start(QStringLiteral("gs"), arguments);
    if (!gs.waitForStarted(10000)) {
        *failure = QStringLiteral("gs did not start");
        return {};
    }
    gs.waitForFinished(120000);
    const QByteArray out = gs.readAllStandardOutput();
    // The message carries the start of standard output as well as standard error, because gs
    // prints PostScript errors on the former.
    if (gs.exitStatus() != QProcess::NormalExit || gs.exitCode() != 0) {
        *failure = QStringLiteral("gs exited with %1: %2")
                       .arg(gs.exitCode())
                       .arg(QString::fromLocal8Bit(gs.readAllStandardError() + out.left(2000)));
        return {};
    }
    return out;
}

Bytes decodeWithGhostscript(const QByteArray &encoded, const char *filters, QString *failure)
{
    // The directory and the file in it are removed when this object goes out of scope, so gs has
    // to finish before the function returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("decode.ps"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *failure = QStringLiteral("cannot write %1").arg(path);
        return {};
    }
    // The procedure is read whole before it runs; the data follow it.
    file.write("/out (%stdout) (w) file def\n{\n  /in currentfile ");
    file.write(filters);
    // readstring leaves the part it read and a flag that is false at the end of the data. The part
    // is written before the flag is tested, so a last piece shorter than 4096 bytes is not lost.
    file.write(" def\n  /buf 4096 string def\n"
               "  { in buf readstring exch out exch writestring not { exit } if } loop\n"
               "  out flushfile\n} exec\n");
    // The scanner consumes the newline after exec, so currentfile stands exactly at the first
    // encoded byte when the procedure opens its filter.
    file.write(encoded);
    file.write("\n");
    // Closing flushes the buffered writes; gs opens the file by name and must find it complete.
    file.close();
    failure->clear();
    // Standard output carries the decoded bytes themselves, so -q is needed to keep the startup
    // banner out of them.
    const QByteArray out = runGhostscript({QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                                           QStringLiteral("-dNOPAUSE"), QStringLiteral("-dNODISPLAY"), path},
                                          failure);
    return bytesOf(out);
}

namespace {

// The numbers of a PNM header: magic, then width, height and maximum value,
// skipping comments.
bool parsePNM(const QByteArray &data, const char *magic, int channels, Pixels *p, QString *failure)
{
    if (!data.startsWith(magic)) {
        *failure = QStringLiteral("not a %1 file").arg(QLatin1String(magic));
        return false;
    }
    // Skips the magic, which is taken to be two characters long, like P6.
    qsizetype pos = 2;
    long numbers[3] = {};
    for (long &n : numbers) {
        while (pos < data.size()) {
            if (data[pos] == '#') {
                // Stops on the newline itself, which the next round skips as white space.
                while (pos < data.size() && data[pos] != '\n')
                    ++pos;
            } else if (std::isspace(uchar(data[pos]))) {
                ++pos;
            } else {
                break;
            }
        }
        // A number that is missing stays 0, so a header cut short fails the check for a maximum of
        // 255.
        n = 0;
        while (pos < data.size() && std::isdigit(uchar(data[pos])))
            n = n * 10 + (data[pos++] - '0');
    }
    ++pos; // the single white-space character before the samples
    const size_t size = size_t(numbers[0]) * size_t(numbers[1]) * size_t(channels);
    // The samples must fill the rest of the file exactly. For "P6", "4 2" and "255" on three
    // lines, pos is 11 here and 4 * 2 * 3 = 24 bytes must follow.
    if (numbers[2] != 255 || data.size() - pos != qsizetype(size)) {
        *failure = QStringLiteral("unexpected PNM layout");
        return false;
    }
    p->width = int(numbers[0]);
    p->height = int(numbers[1]);
    p->channels = channels;
    p->samples.assign(reinterpret_cast<const uint8_t *>(data.constData()) + pos,
                      reinterpret_cast<const uint8_t *>(data.constData()) + data.size());
    return true;
}

bool readCMYKTIFF(const QString &path, Pixels *p, QString *failure)
{
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif) {
        *failure = QStringLiteral("cannot open the rendered TIFF");
        return false;
    }
    uint32_t w = 0, h = 0;
    uint16_t bps = 0, spp = 0, photometric = 0, planar = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    // The defaulted getter supplies the TIFF default for a tag the file leaves out; plain
    // TIFFGetField would leave the variable untouched.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // The reading loop relies on this layout: four interleaved 8-bit samples make a scanline of
    // exactly w * 4 bytes, the step between the rows in p.
    bool ok = bps == 8 && spp == 4 && photometric == PHOTOMETRIC_SEPARATED && planar == PLANARCONFIG_CONTIG;
    if (ok) {
        p->width = int(w);
        p->height = int(h);
        p->channels = 4;
        p->samples.assign(size_t(w) * h * 4, 0);
        for (uint32_t y = 0; y < h && ok; ++y)
            ok = TIFFReadScanline(tif, p->samples.data() + size_t(y) * w * 4, y) == 1;
    }
    // Reached with good and bad layouts alike, so the handle is closed before the result is
    // reported.
    TIFFClose(tif);
    if (!ok)
        *failure = QStringLiteral("unexpected TIFF layout from gs");
    return ok;
}

} // namespace

// Writes the EPS to a temporary file, lets gs render it to a second one, and reads that back with
// readCMYKTIFF or parsePNM according to the device.
Pixels renderEPS(const QByteArray &eps, RenderDevice device, QString *failure)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("image.eps"));
    const QString out = dir.filePath(QStringLiteral("rendered"));
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly) || file.write(eps) != eps.size()) {
        *failure = QStringLiteral("cannot write %1").arg(in);
        return {};
    }
    file.close();
    // Grey goes to the RGB device too: gs passes DeviceGray levels to it as
    // r = g = b unchanged, whereas its 8-bit grey device (pgmraw) rounds a
    // quarter of the levels (111 and 239, for example) down by one.
    const char *deviceName = device == RenderDevice::CMYK ? "tiff32nc" : "ppmraw";
    failure->clear();
    // At 72 pixels per inch one point is one pixel, so a bitmap whose size in points equals its
    // size in pixels comes back sample for sample. The picture goes to the output file, and
    // standard output is ignored.
    runGhostscript({QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                    QStringLiteral("-dNOPAUSE"), QStringLiteral("-dEPSCrop"), QStringLiteral("-r72"),
                    QStringLiteral("-sDEVICE=%1").arg(QLatin1String(deviceName)),
                    QStringLiteral("-sOutputFile=%1").arg(out), in},
                   failure);
    if (!failure->isEmpty())
        return {};
    Pixels p;
    if (device == RenderDevice::CMYK) {
        readCMYKTIFF(out, &p, failure);
    } else {
        QFile rendered(out);
        if (!rendered.open(QIODevice::ReadOnly)) {
            *failure = QStringLiteral("gs wrote no image");
            return {};
        }
        if (parsePNM(rendered.readAll(), "P6", 3, &p, failure) && device == RenderDevice::Grey) {
            Pixels grey{p.width, p.height, 1, Bytes(p.samples.size() / 3)};
            for (size_t i = 0; i < grey.samples.size(); ++i) {
                const uint8_t *rgb = &p.samples[3 * i];
                // One channel can stand for all three only while they agree, so a coloured pixel
                // is reported as a failure rather than dropped silently.
                if (rgb[0] != rgb[1] || rgb[0] != rgb[2]) {
                    *failure = QStringLiteral("gs rendered grey as colour at pixel %1").arg(i);
                    break;
                }
                grey.samples[i] = rgb[0];
            }
            p = grey;
        }
    }
    // Some failures above leave p partly filled; this discards it, so callers see either a whole
    // image or an empty one.
    return failure->isEmpty() ? p : Pixels{};
}

namespace {

// pub has to stay the first member: libjpeg only knows a pointer to it, and decodeErrorExit casts
// that pointer back to the whole structure.
struct DecodeError {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which ends the process. An error_exit handler must not
// return to libjpeg, so this one saves the message and jumps back to the setjmp in decodeInto.
void decodeErrorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<DecodeError *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// No objects with destructors between setjmp and the libjpeg calls.
bool decodeInto(jpeg_decompress_struct *cinfo, DecodeError *err, const QByteArray *jpeg, Pixels *p)
{
    // jpeg_std_error fills in the whole table, so the handler is replaced after it. Both come
    // before jpeg_create_decompress, which can already report an error.
    cinfo->err = jpeg_std_error(&err->pub);
    err->pub.error_exit = decodeErrorExit;
    // Returns 0 when first called and 1 after the longjmp. It has to precede the first libjpeg
    // call that can fail, since the jump needs a filled buffer.
    if (setjmp(err->jump))
        return false;
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char *>(jpeg->constData()), (unsigned long)jpeg->size());
    jpeg_read_header(cinfo, TRUE);
    jpeg_start_decompress(cinfo);
    // The output dimensions are settled only once jpeg_start_decompress has run.
    p->width = int(cinfo->output_width);
    p->height = int(cinfo->output_height);
    p->channels = cinfo->output_components;
    p->samples.resize(size_t(p->width) * size_t(p->height) * size_t(p->channels));
    while (cinfo->output_scanline < cinfo->output_height) {
        // libjpeg advances output_scanline by the rows it delivers, which both moves this pointer
        // on and ends the loop.
        JSAMPROW row = p->samples.data() + size_t(cinfo->output_scanline) * size_t(p->width) * size_t(p->channels);
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

} // namespace

Pixels decodeJPEG(const QByteArray &jpeg, QString *failure)
{
    jpeg_decompress_struct cinfo{};
    DecodeError err{};
    Pixels p;
    const bool ok = decodeInto(&cinfo, &err, &jpeg, &p);
    // Runs after success and failure alike, since decodeInto leaves the decompressor's memory to
    // its caller even when it comes back through the jump.
    jpeg_destroy_decompress(&cinfo);
    if (!ok) {
        if (failure)
            *failure = QString::fromLocal8Bit(err.message);
        return {};
    }
    return p;
}

std::vector<Segment> jpegSegments(const QByteArray &jpeg, QString *failure)
{
    const Bytes b = bytesOf(jpeg);
    QString reason;
    std::vector<Segment> segments;
    size_t pos = 0;
    // Records the reason with the current offset and returns an empty list, which replaces the
    // segments gathered so far. A non-empty reason also keeps the loop below from starting or
    // going on.
    auto bad = [&](const QString &why) {
        reason = QStringLiteral("%1 at byte %2").arg(why).arg(pos);
        return std::vector<Segment>{};
    };
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
        segments = bad(QStringLiteral("no SOI"));
    else
        segments.push_back({0xD8, {}, 0});
    pos = 2;
    while (reason.isEmpty()) {
        if (pos + 2 > b.size() || b[pos] != 0xFF) {
            segments = bad(QStringLiteral("expected a marker"));
            break;
        }
        const uint8_t marker = b[pos + 1];
        pos += 2;
        if (marker == 0xD9) {
            segments.push_back({marker, {}, 0});
            // pos is already past the marker, so it equals the size only if EOI is the very end of
            // the stream.
            if (pos != b.size())
                segments = bad(QStringLiteral("bytes after EOI"));
            break;
        }
        if (pos + 2 > b.size()) {
            segments = bad(QStringLiteral("truncated length"));
            break;
        }
        // The length is big-endian and counts its own two bytes: 00 43 means 67, which leaves a
        // payload of 65 bytes.
        const size_t length = size_t(b[pos]) << 8 | b[pos + 1];
        // A length below 2 would put the end of the payload before its start.
        if (length < 2 || pos + length > b.size()) {
            segments = bad(QStringLiteral("bad segment length"));
            break;
        }
        Segment s{marker, Bytes(b.begin() + long(pos) + 2, b.begin() + long(pos + length)), 0};
        pos += length;
        if (marker == 0xDA) {
            // Entropy-coded data: up to the first marker that is neither a
            // stuffed zero nor a restart marker.
            const size_t start = pos;
            // In 12 FF 00 34 FF D9 the scan stops at FF D9 and counts 4 bytes. If no marker
            // follows, it stops on the last byte and the next round reports that a marker was
            // expected.
            while (pos + 1 < b.size()
                   && !(b[pos] == 0xFF && b[pos + 1] != 0x00 && !(b[pos + 1] >= 0xD0 && b[pos + 1] <= 0xD7)))
                ++pos;
            s.scanBytes = pos - start;
        }
        segments.push_back(std::move(s));
    }
    if (failure && !reason.isEmpty())
        *failure = reason;
    return segments;
}

// SOI and EOI are included, as jpegSegments records both, so the list shows the complete order of
// the stream.
std::vector<uint8_t> markersOf(const std::vector<Segment> &segments)
{
    std::vector<uint8_t> markers;
    for (const Segment &s : segments)
        markers.push_back(s.marker);
    return markers;
}

std::unique_ptr<CompactBitmap> storedPicture(int width, int height, bool deep, bool alpha, bool grey, uint32_t seed)
{
    auto bitmap = std::make_unique<CompactBitmap>(width, height, deep ? 16 : 8, alpha);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Four values are drawn for every pixel whatever the options, so pictures with the
            // same seed and size match: the 8-bit one holds the high bytes of the 16-bit one, and
            // adding alpha leaves the colours alone.
            uint16_t v[4];
            for (uint16_t &s : v)
                s = uint16_t(random() >> 16);
            if (grey)
                v[1] = v[2] = v[0];
            // Counts in row order, so in a picture one pixel wide the opaque pixel is (0, 1).
            const int first = y * width + x;
            if (first == 0)
                v[3] = 0;
            else if (first == 1)
                v[3] = 0xffff;
            for (int k = 0; k < 3; ++k) {
                if (deep)
                    bitmap->samplesAt(x, y)[k] = v[k];
                else
                    bitmap->bytesAt(x, y)[k] = uint8_t(v[k] >> 8);
            }
            // The 16-bit alpha is copied in the machine's own byte order; alphaOf reads it back in
            // the same way.
            if (alpha && deep)
                std::memcpy(bitmap->alphaAt(x, y), &v[3], 2);
            else if (alpha)
                *bitmap->alphaAt(x, y) = uint8_t(v[3] >> 8);
        }
    return bitmap;
}

// Values are not scaled to a common depth: a sample drawn as 0xABCD reads 0xABCD from a deep
// picture and 0xAB from an 8-bit one.
uint16_t sampleOf(const CompactBitmap &bitmap, int x, int y, int c)
{
    return bitmap.isDeep() ? bitmap.samplesAt(x, y)[c] : bitmap.bytesAt(x, y)[c];
}

uint16_t alphaOf(const CompactBitmap &bitmap, int x, int y)
{
    // Answered before alphaAt is called, as there is no plane to point into.
    if (!bitmap.hasAlpha())
        return bitmap.isDeep() ? 0xffff : 0xff;
    if (!bitmap.isDeep())
        return *bitmap.alphaAt(x, y);
    uint16_t v;
    std::memcpy(&v, bitmap.alphaAt(x, y), 2);
    return v;
}
