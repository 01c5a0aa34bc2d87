#include "OutputStream.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// 256 KiB: a few strips of a large TIFF, many libjpeg buffers.
constexpr size_t kFileBufferBytes = size_t(1) << 18;

} // namespace

// ---------------------------------------------------------------------------
// OutputStream

OutputStream::OutputStream(bool seekable, size_t bufferBytes) : m_buffer(bufferBytes), m_seekable(seekable) {}

void OutputStream::fail(const QString &reason)
{
    if (m_failed)
        return;
    m_failed = true;
    m_error = reason;
}

bool OutputStream::flush()
{
    if (m_failed)
        return false;
    if (m_buffered == 0)
        return true;
    const size_t count = m_buffered;
    m_buffered = 0;
    return put(m_buffer.data(), count, m_bufferStart);
}

bool OutputStream::write(const void *data, size_t count)
{
    if (m_failed)
        return false;
    if (count == 0)
        return true;
    if (count > std::numeric_limits<uint64_t>::max() - m_position) {
        fail(QStringLiteral("File too large"));
        return false;
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    // The buffer holds one run of bytes in a row; a write elsewhere (after a
    // seek) or one that does not fit sends it on first.
    if (m_buffered > 0 && (m_position != m_bufferStart + m_buffered || m_buffered + count > m_buffer.size()))
        if (!flush())
            return false;
    if (count >= m_buffer.size()) {
        if (!put(bytes, count, m_position))
            return false;
    } else {
        if (m_buffered == 0)
            m_bufferStart = m_position;
        std::memcpy(m_buffer.data() + m_buffered, bytes, count);
        m_buffered += count;
    }
    m_position += count;
    m_size = std::max(m_size, m_position);
    return true;
}

bool OutputStream::seek(uint64_t position)
{
    if (m_failed)
        return false;
    if (!m_seekable && position != m_position)
        return false;
    m_position = position;
    return true;
}

// ---------------------------------------------------------------------------
// MemoryOutputStream

MemoryOutputStream::MemoryOutputStream(qsizetype reserveBytes) : OutputStream(true, 0)
{
    if (reserveBytes > 0) {
        try {
            m_bytes.reserve(reserveBytes);
        } catch (const std::bad_alloc &) {
        }
    }
}

QByteArray MemoryOutputStream::takeBytes()
{
    QByteArray bytes;
    bytes.swap(m_bytes);
    return bytes;
}

bool MemoryOutputStream::put(const uint8_t *data, size_t count, uint64_t offset)
{
    const uint64_t end = offset + count;
    if (end > uint64_t(std::numeric_limits<qsizetype>::max() / 2)) {
        fail(QStringLiteral("Not enough memory for the data"));
        return false;
    }
    try {
        if (end > uint64_t(m_bytes.size())) {
            // Grow geometrically: encoders write block by block.
            if (end > uint64_t(m_bytes.capacity()))
                m_bytes.reserve(qsizetype(std::max<uint64_t>(end, uint64_t(m_bytes.capacity()) * 2)));
            const qsizetype old = m_bytes.size();
            m_bytes.resize(qsizetype(end));
            if (uint64_t(old) < offset)
                std::memset(m_bytes.data() + old, 0, size_t(offset - uint64_t(old)));
        }
    } catch (const std::bad_alloc &) {
        fail(QStringLiteral("Not enough memory for the data"));
        return false;
    }
    std::memcpy(m_bytes.data() + offset, data, count);
    return true;
}

// ---------------------------------------------------------------------------
// DescriptorOutputStream

DescriptorOutputStream::DescriptorOutputStream(int fd) : OutputStream(false, kFileBufferBytes), m_fd(fd) {}

DescriptorOutputStream::~DescriptorOutputStream() { flush(); }

bool DescriptorOutputStream::put(const uint8_t *data, size_t count, uint64_t)
{
    while (count > 0) {
        const ssize_t n = ::write(m_fd, data, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(systemReason(n < 0 ? errno : EIO));
            return false;
        }
        data += n;
        count -= size_t(n);
    }
    return true;
}

// ---------------------------------------------------------------------------
// AtomicFileWriter

namespace {

std::atomic<AtomicFileWriter::SyncFunction> g_sync{::fdatasync};

} // namespace

AtomicFileWriter::SyncFunction AtomicFileWriter::setSyncFunction(SyncFunction sync)
{
    return g_sync.exchange(sync ? sync : ::fdatasync);
}

AtomicFileWriter::AtomicFileWriter(const QString &path) : OutputStream(true, kFileBufferBytes), m_path(path) {}

AtomicFileWriter::~AtomicFileWriter()
{
    if (!m_done)
        discard();
}

bool AtomicFileWriter::open()
{
    if (m_fd >= 0)
        return true;
    if (failed() || m_done)
        return false;
    const QFileInfo info(m_path);
    if (info.isDir()) {
        fail(QStringLiteral("is a folder"));
        return false;
    }
    // A named pipe or a device node (directly or behind a link) would be
    // replaced by a regular file: it is left alone instead.
    m_target = QFile::encodeName(m_path);
    struct stat existing;
    if (stat(m_target.constData(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            fail(QStringLiteral("is not a regular file"));
            return false;
        }
        m_replaces = true;
        // A link keeps pointing where it did: the file behind it is replaced.
        if (info.isSymLink())
            m_target = QFile::encodeName(info.canonicalFilePath());
    }
    // The kernel applies the umask to a new file's mode; a replacement takes
    // the old file's.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const QByteArray suffix = QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        const QByteArray name = m_target + '.' + suffix;
        m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            m_temporary = name;
        else if (errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        fail(systemReason(errno));
        return false;
    }
    if (m_replaces)
        (void)fchmod(m_fd, existing.st_mode & 07777);
    return true;
}

bool AtomicFileWriter::put(const uint8_t *data, size_t count, uint64_t offset)
{
    if (!open())
        return false;
    while (count > 0) {
        const ssize_t n = ::pwrite(m_fd, data, count, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // A short write (the disk filling, a size limit) is followed by
        // another, which reports the reason.
        if (n <= 0) {
            fail(systemReason(n < 0 ? errno : EIO));
            return false;
        }
        data += n;
        count -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

bool AtomicFileWriter::commit()
{
    if (m_done)
        return !failed();
    if (!open() || !flush()) {
        discard();
        return false;
    }
    // Only a file that replaces another waits for the disk: a crash before
    // the data is down could otherwise leave an empty file where the old
    // one was. A new file lost in a crash loses nothing that was there.
    if (m_replaces && g_sync.load()(m_fd) != 0) {
        fail(systemReason(errno));
        discard();
        return false;
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        fail(systemReason(errno));
        discard();
        return false;
    }
    if (::rename(m_temporary.constData(), m_target.constData()) != 0) {
        fail(systemReason(errno));
        discard();
        return false;
    }
    m_temporary.clear();
    m_done = true;
    return true;
}

void AtomicFileWriter::discard()
{
    fail(QStringLiteral("discarded"));
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
    m_done = true;
}
