#pragma once
// Where an encoder's bytes go: a file replaced atomically, an open
// descriptor (standard output) or memory. The writers (libtiff through its
// client procedures, libjpeg through its destination manager, the
// PostScript filter chain) all write into the same small buffered stream,
// so that a file is encoded straight to disk rather than into a buffer the
// size of the file first.
//
// A stream remembers the first failure: every later write is refused, and
// error() says why in one line ("File too large", "No space left on
// device", "is a folder", ...).

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

class OutputStream {
public:
    virtual ~OutputStream() = default;
    OutputStream(const OutputStream &) = delete;
    OutputStream &operator=(const OutputStream &) = delete;

    // Writes count bytes at the current position. False once the stream
    // has failed.
    bool write(const void *data, size_t count);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), size_t(bytes.size())); }
    // Whether seek() can move back (files and memory; not a pipe). TIFF
    // needs it: the header points at a directory written at the end.
    bool seekable() const { return m_seekable; }
    // Moves the write position; past the end leaves a gap of zero bytes
    // once written over. False for an unseekable stream unless the position
    // is the current one.
    bool seek(uint64_t position);
    uint64_t position() const { return m_position; }
    // One past the last byte written so far.
    uint64_t size() const { return m_size; }
    // Hands the buffered bytes to the target.
    bool flush();

    bool failed() const { return m_failed; }
    const QString &error() const { return m_error; }
    // Records a failure of the stream (the first reason is kept).
    void fail(const QString &reason);

protected:
    // bufferBytes 0 writes every call straight through.
    OutputStream(bool seekable, size_t bufferBytes);
    // Writes all count bytes at offset (always the end for an unseekable
    // stream); false after calling fail() with the reason.
    virtual bool put(const uint8_t *data, size_t count, uint64_t offset) = 0;

private:
    std::vector<uint8_t> m_buffer;
    size_t m_buffered = 0; // bytes in m_buffer, which start at m_bufferStart
    uint64_t m_bufferStart = 0;
    uint64_t m_position = 0;
    uint64_t m_size = 0;
    bool m_seekable;
    bool m_failed = false;
    QString m_error;
};

// Collects the bytes in memory (the clipboard, the byte-array forms of the
// writers). Fails only when memory runs out.
class MemoryOutputStream final : public OutputStream {
public:
    // reserveBytes: room taken at once, so that the array does not grow in
    // steps.
    explicit MemoryOutputStream(qsizetype reserveBytes = 0);
    const QByteArray &bytes() const { return m_bytes; }
    QByteArray takeBytes();

protected:
    bool put(const uint8_t *data, size_t count, uint64_t offset) override;

private:
    QByteArray m_bytes;
};

// Writes to an open descriptor it does not own, in order (standard output
// for `-o -`); not seekable. What is still buffered is sent when the stream
// is dropped; flush() first to learn whether it got there.
class DescriptorOutputStream final : public OutputStream {
public:
    explicit DescriptorOutputStream(int fd);
    ~DescriptorOutputStream() override;

protected:
    bool put(const uint8_t *data, size_t count, uint64_t offset) override;

private:
    int m_fd;
};

// A new version of the file at a path: written into a temporary file in
// the same folder and renamed over the path by commit(), so that the path
// always names either the old file or the new one in full. Dropped without
// commit() (a failure, an exception), the temporary file is removed and the
// old file is untouched.
//
// Only a regular file, or a link to one, is replaced: a folder, a named
// pipe or a device at the path is refused ("is a folder", "is not a
// regular file"). The temporary file is made at the first write (or at
// commit()), so an encoder that refuses the image before writing anything
// reports its own reason. A file that replaces another is synced to disk
// before the rename (the old data is at stake); a new file is renamed
// without the wait.
class AtomicFileWriter final : public OutputStream {
public:
    explicit AtomicFileWriter(const QString &path);
    ~AtomicFileWriter() override;

    // Flushes, syncs when an existing file is replaced, and renames the
    // temporary file over the path. False with error() on failure, the old
    // file kept.
    bool commit();
    // Removes the temporary file; the path is left as it was.
    void discard();
    const QString &path() const { return m_path; }

    // How the temporary file is synced before it replaces an existing file
    // (fsync unless replaced); answers the previous function. For tests that
    // watch which writes are synced.
    using SyncFunction = int (*)(int fd);
    static SyncFunction setSyncFunction(SyncFunction sync);

protected:
    bool put(const uint8_t *data, size_t count, uint64_t offset) override;

private:
    bool open();

    QString m_path;
    QByteArray m_target;    // the file the rename replaces (links resolved)
    QByteArray m_temporary; // empty until open()
    int m_fd = -1;
    bool m_replaces = false;
    bool m_done = false;
};
