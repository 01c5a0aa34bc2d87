/*
 * Supplies the callbacks through which libtiff reads and writes, and opens handles wired to them.
 * Each callback casts the opaque handle back to the stream struct given at opening, and that
 * struct carries the position between calls. Errors go to the Messages object passed at opening.
 * Both stream and Messages belong to the caller and must outlive the returned handle, since
 * closing it still calls back into them.
 */
#include "TIFFClient.h"

#include "ImageSource.h"
#include "OutputStream.h"
#include "OutsideText.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace TIFFClient {

namespace {

tmsize_t readFromMemory(thandle_t handle, void *buffer, tmsize_t count)
{
    auto *in = static_cast<ReadStream *>(handle);
    // Testing the position first keeps the subtraction below from wrapping when a seek has gone
    // past the end.
    if (count <= 0 || in->position >= in->size)
        return 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(count), in->size - in->position);
    std::memcpy(buffer, in->data + in->position, size_t(n));
    in->position += n;
    return tmsize_t(n);
}

tmsize_t refuseWrite(thandle_t, void *, tmsize_t) { return -1; }
tmsize_t refuseRead(thandle_t, void *, tmsize_t) { return -1; }

toff_t seekIn(uint64_t &position, uint64_t size, toff_t offset, int whence)
{
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = position;
    else if (whence == SEEK_END)
        base = size;
    // The offset is unsigned, so a backward seek works by wrapping: size 100 with SEEK_END and -8
    // (2^64 - 8) gives 92. SEEK_SET keeps base 0. The result is not clamped to the size; reads
    // beyond the end return 0.
    position = base + offset;
    return position;
}

toff_t seekMemory(thandle_t handle, toff_t offset, int whence)
{
    auto *in = static_cast<ReadStream *>(handle);
    return seekIn(in->position, in->size, offset, whence);
}

toff_t sizeOfMemory(thandle_t handle) { return static_cast<ReadStream *>(handle)->size; }

int mapMemory(thandle_t handle, void **base, toff_t *size)
{
    // libtiff's signature wants a non-const pointer, hence the cast; the mapped bytes are the
    // caller's, so unmapping has nothing to release.
    auto *in = static_cast<ReadStream *>(handle);
    *base = const_cast<uint8_t *>(in->data);
    *size = in->size;
    return 1;
}

void unmapMemory(thandle_t, void *, toff_t) {}

// Reports success and frees nothing, because the stream is the caller's.
int closeStream(thandle_t) { return 0; }

tmsize_t readFromFile(thandle_t handle, void *buffer, tmsize_t count)
{
    auto *in = static_cast<FileStream *>(handle);
    if (count <= 0 || in->position >= in->size)
        return 0;
    // Near the end the request is cut: position 90 of 100 with a count of 50 asks for 10 bytes.
    const uint64_t n = std::min<uint64_t>(uint64_t(count), in->size - in->position);
    const ssize_t got = in->source->readAt(in->position, buffer, size_t(n));
    if (got < 0)
        return -1;
    // Recorded as start and end, the end exclusive, using the bytes actually got, so a short read
    // does not claim more than it delivered.
    in->reads.emplace_back(in->position, in->position + uint64_t(got));
    in->position += uint64_t(got);
    return tmsize_t(got);
}

toff_t seekFile(thandle_t handle, toff_t offset, int whence)
{
    auto *in = static_cast<FileStream *>(handle);
    return seekIn(in->position, in->size, offset, whence);
}

toff_t sizeOfFile(thandle_t handle) { return static_cast<FileStream *>(handle)->size; }

// Returning 0 declines the mapping, which makes libtiff fetch its bytes through readFromFile,
// where the ranges are recorded.
int noMapping(thandle_t, void **, toff_t *) { return 0; }

tmsize_t writeToBuffer(thandle_t handle, void *buffer, tmsize_t count)
{
    auto *stream = static_cast<WriteStream *>(handle);
    // Captured before the write so that the offset is where these bytes start; the bytes are
    // copied, as libtiff may reuse its buffer. A write that then fails has still been captured.
    if (stream->captured && count > 0)
        stream->captured->emplace_back(stream->out->position(),
                                       QByteArray(static_cast<const char *>(buffer), qsizetype(count)));
    // Failure is sticky: after one failed write or seek, later writes are refused, and the caller
    // can check the flag at the end.
    if (count < 0 || stream->failed || !stream->out->write(buffer, size_t(count))) {
        stream->failed = true;
        return -1;
    }
    return count;
}

toff_t seekBuffer(thandle_t handle, toff_t offset, int whence)
{
    auto *stream = static_cast<WriteStream *>(handle);
    OutputStream &out = *stream->out;
    // The target is worked out on a local copy, so the output moves only through its own seek,
    // which may refuse.
    uint64_t position = out.position();
    seekIn(position, out.size(), offset, whence);
    if (!out.seek(position)) {
        stream->failed = true;
        return toff_t(-1);
    }
    return position;
}

toff_t sizeOfBuffer(thandle_t handle) { return static_cast<WriteStream *>(handle)->out->size(); }

int noMap(thandle_t, void **, toff_t *) { return 0; }

int collectError(TIFF *, void *user, const char *, const char *format, va_list arguments)
{
    auto *messages = static_cast<Messages *>(user);
    // Later errors are ignored while a message is held; clearing firstError, as the TIFF reader
    // does after the directory, lets the next one in.
    if (messages && messages->firstError.isEmpty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        messages->firstError = outsideLine(text);
    }
    // Nonzero tells libtiff the error is handled, so its global handler is not called as well.
    return 1;
}

int dropWarning(TIFF *, void *, const char *, const char *, va_list) { return 1; }

} // namespace

TIFFHandle openStream(const char *mode, thandle_t stream, bool reading, Messages &messages)
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, collectError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, dropWarning, nullptr);
    // The flag picks the callbacks and must agree with both the mode and the real type behind the
    // untyped stream pointer: ReadStream when reading, WriteStream otherwise. The compiler cannot
    // catch a mismatch.
    TIFF *tif = reading ? TIFFClientOpenExt("image", mode, stream, readFromMemory, refuseWrite, seekMemory, closeStream,
                                            sizeOfMemory, mapMemory, unmapMemory, options)
                        : TIFFClientOpenExt("image", mode, stream, refuseRead, writeToBuffer, seekBuffer, closeStream,
                                            sizeOfBuffer, noMap, unmapMemory, options);
    // The options can go at once, since libtiff copies the handlers into the handle when opening.
    // A failed open yields an empty handle, with any reported reason in messages.
    TIFFOpenOptionsFree(options);
    return TIFFHandle(tif);
}
TIFFHandle openFileStream(FileStream &stream, Messages &messages)
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, collectError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, dropWarning, nullptr);
    TIFF *tif = TIFFClientOpenExt("image", "r", &stream, readFromFile, refuseWrite, seekFile, closeStream, sizeOfFile,
                                  noMapping, unmapMemory, options);
    TIFFOpenOptionsFree(options);
    return TIFFHandle(tif);
}

QString withDetail(const QString &reason, const Messages &messages)
{
    if (messages.firstError.isEmpty())
        return reason;
    return reason + QStringLiteral(" (") + messages.firstError + QStringLiteral(")");
}

} // namespace TIFFClient
