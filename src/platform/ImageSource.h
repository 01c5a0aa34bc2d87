#pragma once
// Where a reader's bytes come from, the twin of OutputStream: a run of
// bytes in memory, a regular file read through pread, or a pipe read in
// order. Every reader reads through one: sequentially through a small
// buffer (large reads go straight to their destination), at any offset of a
// seekable source, or whole. A read interrupted by a signal is retried;
// a file that turns out shorter than it was when opened, or a read that
// fails, gives its reason (shortRead) instead of passing for the end of
// the data. Nothing is mapped, so a file that shrinks while it is read
// cannot end the process with a signal.

#include "DecodeError.h"
#include "ImageBytes.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <vector>

class ImageSource {
public:
    ImageSource() = default;
    // The bytes are not copied; they must outlive the source.
    explicit ImageSource(const ImageBytes &bytes);
    // A regular, non-empty file, opened without blocking on a named pipe
    // (which is refused as no regular file). Not open, with the reason in
    // *error, otherwise.
    static ImageSource openFile(const QString &path, DecodeError *error);
    // An open descriptor, which stays the caller's: a regular file is read
    // through pread from offset 0, anything else in order from where it is.
    static ImageSource fromDescriptor(int fd);
    ~ImageSource();
    ImageSource(ImageSource &&other) noexcept;
    ImageSource &operator=(ImageSource &&other) noexcept;
    ImageSource(const ImageSource &) = delete;
    ImageSource &operator=(const ImageSource &) = delete;

    bool isOpen() const { return m_memory != nullptr || m_fd >= 0; }
    // Memory (whose bytes() cost nothing), or a descriptor.
    bool inMemory() const { return m_memory != nullptr; }
    bool seekable() const { return m_seekable; }
    int descriptor() const { return m_fd; }
    // The size when opened; 0 for a pipe.
    uint64_t size() const { return m_size; }

    // Sequential reading. The position of the next byte; seek() moves it
    // (seekable sources only).
    uint64_t position() const { return m_offset - (m_end - m_next); }
    void seek(uint64_t position);
    // The next byte, or -1 at the end (or on a failure).
    int get() { return m_next < m_end || refill() ? m_window[m_next++] : -1; }
    int peek() { return m_next < m_end || refill() ? m_window[m_next] : -1; }
    // Steps back over the byte get() returned last.
    void unget() { --m_next; }
    // Up to n bytes; fewer only at the end or on a failure.
    size_t read(void *out, size_t n);
    bool readExactly(void *out, size_t n) { return read(out, n) == n; }
    // Why the last sequential read came up short: a read failed, the file
    // is shorter than when it was opened, or the data ends ("truncated
    // <format> data").
    DecodeError shortRead(const QByteArray &format) const;
    // The errno of the read that failed, or 0.
    int failure() const { return m_error; }

    // Random access, for seekable sources; the sequential position stays.
    // Up to n bytes at offset, 0 at the end, -1 on a failure (its errno kept).
    ssize_t readAt(uint64_t offset, void *out, size_t n);
    // All n bytes at offset, or the reason there are not (a failed read,
    // or the file got shorter).
    DecodeError readFullyAt(uint64_t offset, void *out, size_t n);

    // Every byte, in memory: a memory source's own bytes, or a private copy
    // of the file (read once, kept for later calls; writes into it never
    // reach the file). Empty with the reason on failure.
    ImageBytes bytes(DecodeError *error);
    // What a probe of a library that wants its input in memory reads when
    // only the header is needed: the first `limit` bytes (all of a memory
    // source, or of a file already read whole). Empty with the reason on
    // failure.
    ImageBytes head(size_t limit, DecodeError *error);
    // A private copy of the file without [skipStart, skipEnd), which stays
    // zeros and takes no memory until written. Empty with the reason on
    // failure.
    ImageBytes bytesExcept(uint64_t skipStart, uint64_t skipEnd, DecodeError *error);

private:
    bool refill();
    ssize_t readSome(uint8_t *out, size_t n);

    ImageBytes m_whole; // a memory source's bytes, or the file's once read
    const uint8_t *m_memory = nullptr;
    int m_fd = -1;
    bool m_ownsDescriptor = false;
    bool m_seekable = false;
    uint64_t m_size = 0;
    uint64_t m_offset = 0; // of the next byte to fetch (after the window)
    int m_error = 0;
    std::vector<uint8_t> m_buffer;
    const uint8_t *m_window = nullptr; // the bytes at hand: m_buffer, or the memory
    size_t m_next = 0, m_end = 0;
};
