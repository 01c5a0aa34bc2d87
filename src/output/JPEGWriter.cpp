// The JPEG stage of the EPS writers and the JFIF file: libjpeg compresses,
// the row readers deliver the pixels, and a destination manager hands every
// filled output buffer to a filter.
//
// libjpeg reports errors by calling error_exit, which must not return. Ours
// jumps back (longjmp) to runCompression, which owns the setjmp point. The
// only frames in between are libjpeg's own (plain C) and our callbacks,
// none of which hold an object with a destructor, and runCompression keeps
// its state in plain structs. Everything that needs cleaning up is owned by
// writeJPGimageData, outside the jump.
//
// On a machine with more than one core, the rows of a large image are read
// by a second thread a few batches ahead of the compressor, so that the
// row readers' work overlaps libjpeg's instead of adding to it.

#include "JPEGWriter.h"

#include "ImageMetadata.h"
#include "OutputStream.h"
#include "QLOutputStreamFilter.h"
#include "RowAccess.h"
#include "WriterLayout.h"

#include <algorithm>
#include <condition_variable>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <sched.h>

namespace {

// libjpeg's own limit (65,500), below the 65,535 a JFIF header could state.
constexpr int kMaxJFIFDimension = JPEG_MAX_DIMENSION;
// Pixels per call of the row readers.
constexpr int kRun = 256;
constexpr size_t kDestinationBytes = 16384;
// Rows handed to libjpeg per call; the reading thread keeps up to
// kBatchesAhead batches ready.
constexpr int kBatchRows = 16;
constexpr int kBatchesAhead = 3;
// Below this many pixels a second thread costs more than it saves.
constexpr int64_t kThreadedPixels = 256 * 1024;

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

// What the row readers need to know of the bitmap.
struct Layout {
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
    int rowSamples; // samples per pixel of the rows libjpeg takes
};

// Row y as libjpeg takes it, read in runs through the row readers.
void readRow(const Layout &l, int y, JSAMPLE *out)
{
    uint8_t canonical[kRun * 5];
    for (int x = 0; x < l.width; x += kRun) {
        const int n = std::min(kRun, l.width - x);
        switch (l.input) {
        case Input::RGB:
            // Calibrated RGB and unrecognised spaces are read as device RGB.
#ifdef JCS_EXTENSIONS
            QLGetRowRGBA(l.planes, out, x, y, n, l.bytesPerRow, l.bitsPerSample, l.samplesPerPixel,
                         ColorSpace::DeviceRGB, l.isPlanar, l.hasAlpha);
            out += 4 * n;
#else
            QLGetRowRGBA(l.planes, canonical, x, y, n, l.bytesPerRow, l.bitsPerSample, l.samplesPerPixel,
                         ColorSpace::DeviceRGB, l.isPlanar, l.hasAlpha);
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
            QLGetRowRGBA(l.planes, canonical, x, y, n, l.bytesPerRow, l.bitsPerSample, l.samplesPerPixel, l.colorSpace,
                         l.isPlanar, l.hasAlpha);
            for (int i = 0; i < n; ++i)
                *out++ = canonical[4 * i];
            break;
        case Input::CMYK:
            QLGetRowCMYKA(l.planes, canonical, x, y, n, l.bytesPerRow, l.bitsPerSample, l.samplesPerPixel,
                          ColorSpace::DeviceCMYK, l.isPlanar, l.hasAlpha);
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
}

int usableCores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    return int(std::thread::hardware_concurrency());
}

// The rows of the image, top first, in batches of kBatchRows held in a ring
// of row buffers: filled either on demand by the compressor's thread or
// ahead of it by a reading thread.
class RowSource {
public:
    explicit RowSource(const Layout &layout) : m_layout(layout) {}
    ~RowSource() { stop(); }
    RowSource(const RowSource &) = delete;
    RowSource &operator=(const RowSource &) = delete;

    // Makes the row buffers and, when it pays, starts the reading thread.
    // Throws std::bad_alloc.
    void prepare()
    {
        m_rowSize = size_t(m_layout.width) * size_t(m_layout.rowSamples);
        const bool threaded = int64_t(m_layout.width) * m_layout.height >= kThreadedPixels
            && m_layout.height > kBatchRows && usableCores() > 1;
        m_ringRows = threaded ? kBatchRows * kBatchesAhead : kBatchRows;
        m_ring.resize(m_rowSize * size_t(m_ringRows));
        if (threaded) {
            try {
                m_thread = std::thread([this] { produce(); });
            } catch (const std::system_error &) {
                m_ringRows = kBatchRows; // no thread to be had: read on demand
            }
        }
    }

    // Rows first ... first + count - 1 (one batch: first is a multiple of
    // kBatchRows), contiguous, one after the other.
    JSAMPLE *acquire(int first, int count)
    {
        JSAMPLE *rows = row(first);
        if (!m_thread.joinable()) {
            for (int i = 0; i < count; ++i)
                readRow(m_layout, first + i, rows + size_t(i) * m_rowSize);
            return rows;
        }
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return m_produced >= first + count; });
        return rows;
    }

    // The compressor is done with every row before `end`.
    void release(int end)
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_released = end;
        }
        m_space.notify_one();
    }

    // Ends the reading thread, finished or not.
    void stop()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_cancel = true;
        }
        m_space.notify_one();
        m_thread.join();
    }

    size_t rowSize() const { return m_rowSize; }

private:
    JSAMPLE *row(int y) { return m_ring.data() + size_t(y % m_ringRows) * m_rowSize; }

    void produce()
    {
        for (int first = 0; first < m_layout.height; first += kBatchRows) {
            const int count = std::min(kBatchRows, m_layout.height - first);
            {
                std::unique_lock lock(m_mutex);
                m_space.wait(lock, [&] { return m_cancel || first + count - m_released <= m_ringRows; });
                if (m_cancel)
                    return;
            }
            JSAMPLE *rows = row(first);
            for (int i = 0; i < count; ++i)
                readRow(m_layout, first + i, rows + size_t(i) * m_rowSize);
            {
                std::lock_guard lock(m_mutex);
                m_produced = first + count;
            }
            m_ready.notify_one();
        }
    }

    const Layout m_layout;
    size_t m_rowSize = 0;
    int m_ringRows = kBatchRows;
    std::vector<JSAMPLE> m_ring;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_ready; // more rows produced
    std::condition_variable m_space; // rows released, or cancelled
    int m_produced = 0;
    int m_released = 0;
    bool m_cancel = false;
};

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
    const Layout *layout;
    RowSource *rows;
    int quality;
};

Compression *compressionOf(j_compress_ptr cinfo) { return static_cast<Compression *>(cinfo->client_data); }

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
        std::snprintf(c->err.message, sizeof c->err.message, "Not enough memory for the JPEG data");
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
void selectMethods(jpeg_compress_struct *cinfo, Input input)
{
    if (input == Input::Grey) {
        jpeg_set_colorspace(cinfo, JCS_GRAYSCALE);
    } else if (input == Input::CMYK) {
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

// The whole libjpeg run; false with the library's message in c->err.message.
// The caller destroys the compressor and stops the row source in either case.
bool runCompression(Compression *c)
{
    jpeg_compress_struct *cinfo = &c->cinfo;
    const Layout *l = c->layout;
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

    cinfo->image_width = JDIMENSION(l->width);
    cinfo->image_height = JDIMENSION(l->height);
    cinfo->input_components = l->rowSamples;
    cinfo->in_color_space = l->input == Input::Grey ? JCS_GRAYSCALE : l->input == Input::CMYK ? JCS_CMYK : kRGBInput;
    cinfo->data_precision = 8;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, c->quality, FALSE);
    selectMethods(cinfo, l->input);

    jpeg_start_compress(cinfo, TRUE);
    JSAMPROW pointers[kBatchRows];
    for (int first = 0; first < l->height; first += kBatchRows) {
        const int count = std::min(kBatchRows, l->height - first);
        JSAMPLE *rows = c->rows->acquire(first, count);
        for (int i = 0; i < count; ++i)
            pointers[i] = rows + size_t(i) * c->rows->rowSize();
        int written = 0;
        while (written < count)
            written += int(jpeg_write_scanlines(cinfo, pointers + written, JDIMENSION(count - written)));
        c->rows->release(first + count);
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

bool writeJPGimageData(const BitmapImageRep &rep, QLNullEncodeFilter &filter, int qFactor, QString *error)
{
    if (rep.pixelsWide() > kMaxJFIFDimension || rep.pixelsHigh() > kMaxJFIFDimension)
        return fail(error, QStringLiteral("Maximum image dimension for JFIF is %1 pixels").arg(kMaxJFIFDimension));

    Layout layout{};
    switch (QLColorSpaceFromNamedSpace(colorSpaceName(rep.colorSpaceName()))) {
    case 0:
    case 1:
        layout.input = Input::Grey;
        layout.components = 1;
        break;
    case 4:
        layout.input = Input::CMYK;
        layout.components = 4;
        break;
    default:
        layout.input = Input::RGB;
        layout.components = 3;
        break;
    }
    const QString problem = layoutProblem(rep, layout.components);
    if (!problem.isEmpty())
        return fail(error, problem);

    for (int i = 0; i < rep.numberOfPlanes(); ++i)
        layout.planes[i] = rep.getBitmapDataPlanes()[i];
    layout.colorSpace = rep.colorSpaceName();
    layout.hasAlpha = rep.hasAlpha();
    layout.isPlanar = rep.isPlanar();
    layout.bytesPerRow = rep.bytesPerRow();
    layout.bitsPerSample = rep.bitsPerSample();
    layout.samplesPerPixel = rep.samplesPerPixel();
    layout.width = rep.pixelsWide();
    layout.height = rep.pixelsHigh();
    layout.rowSamples = layout.input == Input::RGB ? kRGBRowSamples : layout.components;

    std::unique_ptr<Compression> c;
    RowSource rows(layout);
    try {
        c = std::make_unique<Compression>();
        rows.prepare();
    } catch (const std::bad_alloc &) {
        return fail(error, QStringLiteral("Not enough memory for the JPEG compressor"));
    }
    c->filter = &filter;
    c->layout = &layout;
    c->rows = &rows;
    c->quality = qFactor;

    const bool ok = runCompression(c.get());
    rows.stop();
    jpeg_destroy_compress(&c->cinfo);
    if (!ok)
        return fail(error, QString::fromLocal8Bit(c->err.message));
    return true;
}

bool writeJFIFJpgQFactor(const BitmapImageRep &rep, int qFactor, OutputStream &out, QString *error)
{
    QLOutputStreamFilter sink(out);
    const bool written = writeJPGimageData(rep, sink, qFactor, error);
    // A failed stream is the reason, whatever libjpeg made of it.
    if (out.failed()) {
        const bool memory = dynamic_cast<MemoryOutputStream *>(&out) != nullptr;
        return fail(error, memory ? QStringLiteral("Not enough memory for the JPEG data") : out.error());
    }
    return written;
}

QByteArray writeJFIFJpgQFactor(const BitmapImageRep &rep, int qFactor, QString *error)
{
    MemoryOutputStream memory;
    if (!writeJFIFJpgQFactor(rep, qFactor, memory, error))
        return {};
    return memory.takeBytes();
}

bool writeJFIFFile(const BitmapImageRep &rep, const ImageMetadata &metadata, const EncodeSettings &settings,
                   OutputStream &out, QString *error)
{
    if (!metadata.hasBlocks() && !(metadata.xDpi > 0 && metadata.yDpi > 0))
        return writeJFIFJpgQFactor(rep, settings.quality, out, error);
    // exiv2 writes the metadata onto the finished file, which it needs
    // whole; the file then goes into the stream in one piece. It is a tenth
    // of the pixels' size or less.
    const QByteArray data = JFIFFileData(rep, metadata, settings, error);
    if (data.isEmpty())
        return false;
    if (!out.write(data))
        return fail(error, out.error());
    return true;
}

QByteArray JFIFFileData(const BitmapImageRep &rep, const ImageMetadata &metadata, const EncodeSettings &settings,
                        QString *error)
{
    const QByteArray file = writeJFIFJpgQFactor(rep, settings.quality, error);
    if (file.isEmpty())
        return file;
    return embedImageMetadata(file, metadata, rep.pixelsWide(), rep.pixelsHigh(), error);
}
