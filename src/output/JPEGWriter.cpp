// The JPEG stage of the EPSJPGWrite writers: libjpeg compresses, the row
// readers deliver the pixels, and a destination manager hands every filled
// output buffer to a filter.
//
// libjpeg reports errors by calling error_exit, which must not return. Ours
// jumps back (longjmp) to runCompression, which owns the setjmp point. The
// only frames in between are libjpeg's own (plain C) and our C callbacks,
// none of which hold an object with a destructor, and runCompression itself
// keeps its state in plain structs. Everything that needs cleaning up is
// owned outside it.

#include "EPSJPGWrite.h"

#include "QLStreamOutputFilter.h"
#include "RowAccess.h"
#include "WriterLayout.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int kMaxJFIFDimension = 65535;
// Pixels per call of the row readers.
constexpr int kRun = 256;
constexpr size_t kDestinationBytes = 16384;

enum class Input { Grey, RGB, CMYK };

// RGB rows go to libjpeg-turbo as the row reader's RGBA8 rows, which saves
// a copy per pixel; the YCbCr conversion and so the stream are the same as
// for three-sample RGB rows. Other libjpeg builds get RGB rows.
#ifdef JCS_EXTENSIONS
constexpr J_COLOR_SPACE kRGBInput = JCS_EXT_RGBX;
constexpr int kRGBRowSamples = 4;
#else
constexpr J_COLOR_SPACE kRGBInput = JCS_RGB;
constexpr int kRGBRowSamples = 3;
#endif

struct ErrorManager {
    jpeg_error_mgr pub; // first, so that libjpeg's pointer is ours
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Plain data only: a jump out of libjpeg must skip no destructor.
struct Compression {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    jpeg_destination_mgr destination;
    QLNullEncodeFilter *filter;
    JOCTET buffer[kDestinationBytes];

    const uint8_t *planes[BitmapImageRep::kMaxPlanes];
    ColorSpace colorSpace;
    Input input;
    bool hasAlpha;
    bool isPlanar;
    int bytesPerRow;
    int bitsPerSample;
    int samplesPerPixel;
    int width;
    int height;
    int components;
    int quality;
    int nextRow;
    JSAMPLE *scanline; // one interleaved row as libjpeg takes it
};

Compression *compressionOf(j_compress_ptr cinfo)
{
    return static_cast<Compression *>(cinfo->client_data);
}

void errorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Hands bytes to the filter. The filter is C++ and may throw (a byte buffer
// that cannot grow); nothing may be thrown through libjpeg, so a failure is
// turned into a message here and the caller jumps out.
bool deliver(Compression *c, size_t count) noexcept
{
    try {
        c->filter->processBytes(c->buffer, int32_t(count));
        return true;
    } catch (const std::bad_alloc &) {
        std::snprintf(c->err.message, sizeof c->err.message,
                      "Not enough memory for the JPEG data");
    } catch (const std::exception &e) {
        std::snprintf(c->err.message, sizeof c->err.message, "%s", e.what());
    } catch (...) {
        std::snprintf(c->err.message, sizeof c->err.message, "The JPEG data could not be stored");
    }
    return false;
}

void initDestination(j_compress_ptr cinfo)
{
    Compression *c = compressionOf(cinfo);
    c->destination.next_output_byte = c->buffer;
    c->destination.free_in_buffer = kDestinationBytes;
}

boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    Compression *c = compressionOf(cinfo);
    if (!deliver(c, kDestinationBytes))
        std::longjmp(c->err.jump, 1);
    c->destination.next_output_byte = c->buffer;
    c->destination.free_in_buffer = kDestinationBytes;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    Compression *c = compressionOf(cinfo);
    const size_t count = kDestinationBytes - c->destination.free_in_buffer;
    if (count > 0 && !deliver(c, count))
        std::longjmp(c->err.jump, 1);
}

// Grey and CMYK output; the JFIF header also for CMYK, never the Adobe one.
void selectMethods(Compression *c)
{
    jpeg_compress_struct *cinfo = &c->cinfo;
    if (c->input == Input::Grey) {
        jpeg_set_colorspace(cinfo, JCS_GRAYSCALE);
    } else if (c->input == Input::CMYK) {
        // libjpeg names the components C, M, Y, K and puts them all on table 0;
        // keep the identifiers and tables of the YCbCr layout and add the black one.
        jpeg_set_colorspace(cinfo, JCS_CMYK);
        static constexpr int kTable[4] = {0, 1, 1, 1};
        for (int i = 0; i < 4; ++i) {
            jpeg_component_info &component = cinfo->comp_info[i];
            component.component_id = i + 1;
            component.h_samp_factor = 1;
            component.v_samp_factor = 1;
            component.quant_tbl_no = kTable[i];
            component.dc_tbl_no = kTable[i];
            component.ac_tbl_no = kTable[i];
        }
    }
    cinfo->write_JFIF_header = TRUE;
    cinfo->JFIF_major_version = 1;
    cinfo->JFIF_minor_version = 1;
    cinfo->density_unit = 0; // aspect ratio only
    cinfo->X_density = 1;
    cinfo->Y_density = 1;
    cinfo->write_Adobe_marker = FALSE;
}

// Fills the scanline with row nextRow, read in runs through the row readers.
void readRow(Compression *c)
{
    uint8_t canonical[kRun * 5];
    const int y = c->nextRow;
    JSAMPLE *out = c->scanline;
    for (int x = 0; x < c->width; x += kRun) {
        const int n = std::min(kRun, c->width - x);
        switch (c->input) {
        case Input::RGB:
            // Calibrated RGB and unrecognised spaces are read as device RGB.
#ifdef JCS_EXTENSIONS
            // libjpeg takes the RGBA8 row as it is (the alpha byte is skipped).
            QLGetRowRGBA(c->planes, out, x, y, n, c->bytesPerRow, c->bitsPerSample,
                         c->samplesPerPixel, ColorSpace::DeviceRGB, c->isPlanar, c->hasAlpha);
            out += 4 * n;
#else
            QLGetRowRGBA(c->planes, canonical, x, y, n, c->bytesPerRow, c->bitsPerSample,
                         c->samplesPerPixel, ColorSpace::DeviceRGB, c->isPlanar, c->hasAlpha);
            for (int i = 0; i < n; ++i) {
                out[0] = canonical[4 * i];
                out[1] = canonical[4 * i + 1];
                out[2] = canonical[4 * i + 2];
                out += 3;
            }
#endif
            break;
        case Input::Grey:
            // With the bitmap's own space, so inverted grey arrives as 0 = black.
            QLGetRowRGBA(c->planes, canonical, x, y, n, c->bytesPerRow, c->bitsPerSample,
                         c->samplesPerPixel, c->colorSpace, c->isPlanar, c->hasAlpha);
            for (int i = 0; i < n; ++i)
                *out++ = canonical[4 * i];
            break;
        case Input::CMYK:
            QLGetRowCMYKA(c->planes, canonical, x, y, n, c->bytesPerRow, c->bitsPerSample,
                          c->samplesPerPixel, ColorSpace::DeviceCMYK, c->isPlanar, c->hasAlpha);
            for (int i = 0; i < n; ++i) {
                out[0] = canonical[5 * i];
                out[1] = canonical[5 * i + 1];
                out[2] = canonical[5 * i + 2];
                out[3] = canonical[5 * i + 3];
                out += 4;
            }
            break;
        }
    }
    ++c->nextRow;
}

// The whole libjpeg run; false with the library's message in c->err.message.
// The caller destroys the compressor in either case.
bool runCompression(Compression *c)
{
    jpeg_compress_struct *cinfo = &c->cinfo;
    cinfo->err = jpeg_std_error(&c->err.pub);
    c->err.pub.error_exit = errorExit;
    if (setjmp(c->err.jump))
        return false;

    jpeg_create_compress(cinfo);
    cinfo->client_data = c;
    c->destination.init_destination = initDestination;
    c->destination.empty_output_buffer = emptyOutputBuffer;
    c->destination.term_destination = termDestination;
    cinfo->dest = &c->destination;

    cinfo->image_width = JDIMENSION(c->width);
    cinfo->image_height = JDIMENSION(c->height);
    cinfo->input_components = c->input == Input::RGB ? kRGBRowSamples : c->components;
    cinfo->in_color_space = c->input == Input::Grey   ? JCS_GRAYSCALE
                            : c->input == Input::CMYK ? JCS_CMYK
                                                      : kRGBInput;
    cinfo->data_precision = 8;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, c->quality, FALSE);
    selectMethods(c);

    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        readRow(c);
        JSAMPROW row = c->scanline;
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

bool writeJPGimageData(const BitmapImageRep &rep, QLNullEncodeFilter &filter, int qFactor,
                       QString *error)
{
    if (rep.pixelsWide() > kMaxJFIFDimension || rep.pixelsHigh() > kMaxJFIFDimension)
        return fail(error, QStringLiteral("Maximum image dimension for JFIF is 65535 pixels"));

    Input input = Input::RGB;
    switch (QLColorSpaceFromNamedSpace(colorSpaceName(rep.colorSpaceName()))) {
    case 0:
    case 1:
        input = Input::Grey;
        break;
    case 4:
        input = Input::CMYK;
        break;
    default:
        break;
    }
    const int components = input == Input::Grey ? 1 : input == Input::CMYK ? 4 : 3;
    const QString problem = layoutProblem(rep, components);
    if (!problem.isEmpty())
        return fail(error, problem);

    std::unique_ptr<Compression> c;
    std::vector<JSAMPLE> scanline;
    try {
        c = std::make_unique<Compression>();
        const int rowSamples = input == Input::RGB ? kRGBRowSamples : components;
        scanline.resize(size_t(rep.pixelsWide()) * size_t(rowSamples));
    } catch (const std::bad_alloc &) {
        return fail(error, QStringLiteral("Not enough memory for the JPEG compressor"));
    }
    c->filter = &filter;
    for (int i = 0; i < rep.numberOfPlanes(); ++i)
        c->planes[i] = rep.getBitmapDataPlanes()[i];
    c->colorSpace = rep.colorSpaceName();
    c->input = input;
    c->hasAlpha = rep.hasAlpha();
    c->isPlanar = rep.isPlanar();
    c->bytesPerRow = rep.bytesPerRow();
    c->bitsPerSample = rep.bitsPerSample();
    c->samplesPerPixel = rep.samplesPerPixel();
    c->width = rep.pixelsWide();
    c->height = rep.pixelsHigh();
    c->components = components;
    c->quality = qFactor;
    c->nextRow = 0;
    c->scanline = scanline.data();

    const bool ok = runCompression(c.get());
    jpeg_destroy_compress(&c->cinfo);
    if (!ok)
        return fail(error, QString::fromLocal8Bit(c->err.message));
    return true;
}

QByteArray writeJFIFJpgQFactor(const BitmapImageRep &rep, int qFactor, QString *error)
{
    QByteArray result;
    try {
        auto sink = std::make_shared<QLStreamOutputFilter>();
        sink->setStream(&result);
        if (!writeJPGimageData(rep, *sink, qFactor, error))
            return {};
        sink->endOfStream();
    } catch (const std::bad_alloc &) {
        fail(error, QStringLiteral("Not enough memory for the JPEG data"));
        return {};
    }
    return result;
}
