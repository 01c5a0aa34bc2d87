#pragma once
// libtiff through client procedures, for the TIFF reader and writer: a file
// held in memory, a file read through its ImageSource, a file written into an
// OutputStream; libtiff's first error kept per handle, its warnings dropped.

#include <QByteArray>
#include <QString>

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class ImageSource;
class OutputStream;

namespace TIFFClient {

struct ReadStream {
    const uint8_t *data = nullptr;
    uint64_t size = 0;
    uint64_t position = 0;
};

// Writing goes into an OutputStream, which needs to be seekable: the
// header points at the directory written last.
struct WriteStream {
    OutputStream *out = nullptr;
    bool failed = false;
    // While set, every write is also kept here with its offset (a small
    // directory being written, to be read back).
    std::vector<std::pair<uint64_t, QByteArray>> *captured = nullptr;
};

// A file read through its ImageSource, for the directory only (no mapping).
struct FileStream {
    ImageSource *source = nullptr;
    uint64_t size = 0;
    uint64_t position = 0;
    // Every range read, so that the caller can tell the directory's bytes
    // from the rows'.
    std::vector<std::pair<uint64_t, uint64_t>> reads;
};

// The first error libtiff reports for one handle; warnings are dropped.
struct Messages {
    QString firstError;
};

struct TIFFCloser {
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};
using TIFFHandle = std::unique_ptr<TIFF, TIFFCloser>;

// A ReadStream (reading) or a WriteStream (writing), opened with `mode`.
TIFFHandle openStream(const char *mode, thandle_t stream, bool reading, Messages &messages);
// A file to be read through its source.
TIFFHandle openFileStream(FileStream &stream, Messages &messages);

// "reason (libtiff's first error)", or the reason alone.
QString withDetail(const QString &reason, const Messages &messages);

} // namespace TIFFClient
