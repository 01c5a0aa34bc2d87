/*
 * Serves bytes from memory, a regular file or a pipe through one set of calls. Sequential calls
 * take from a window that is either the whole memory block or a buffer that refill() loads through
 * readSome(), while readAt() and readFullyAt() go by absolute offset and leave the sequential
 * state alone. A failed sequential read stays in m_error and stops further refills, so shortRead()
 * can still name the cause afterwards. bytes() keeps its result in m_whole for later calls; on a
 * pipe it drains what earlier sequential reads have left.
 */
#include "ImageSource.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// 64 KiB, the size of the sequential window and also the remainder from which read() bypasses it.
constexpr size_t kBufferBytes = size_t(1) << 16;

// Anonymous memory for a private copy of a file: a mapped file that another
// program shortens under us would end this process with SIGBUS at the next
// touch of a vanished page, which may come long after decoding (bitmaps
// point into these bytes).
struct Mapping {
    // mmap reports failure with MAP_FAILED, not null, so this start value tells the destructor
    // that there is nothing to unmap.
    void *base = MAP_FAILED;
    size_t length = 0;
    ~Mapping()
    {
        if (base != MAP_FAILED)
            munmap(base, length);
    }
};

} // namespace

ImageSource::ImageSource(const ImageBytes &bytes)
    : m_whole(bytes), m_memory(bytes.data ? bytes.data : reinterpret_cast<const uint8_t *>("")), m_seekable(true),
      m_size(bytes.size), m_offset(bytes.size), m_window(m_memory), m_end(bytes.size)
{}

ImageSource ImageSource::openFile(const QString &path, DecodeError *error)
{
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so that a named pipe opens at once (and is refused below
    // as no regular file) instead of waiting for a writer.
    ImageSource source;
    source.m_fd = open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (source.m_fd < 0) {
        *error = DecodeError::io(errno);
        return {};
    }
    // Set straight after the open succeeds, so that each early return below closes the descriptor
    // through the destructor.
    source.m_ownsDescriptor = true;
    // Asked of the open descriptor, not the path, so the checks hold for the very file that will
    // be read even if the path is replaced meanwhile.
    struct stat info;
    if (fstat(source.m_fd, &info) != 0) {
        *error = DecodeError::io(errno);
        return {};
    }
    if (S_ISDIR(info.st_mode)) {
        *error = DecodeError::isFolder();
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        *error = DecodeError::notRegularFile();
        return {};
    }
    if (info.st_size == 0) {
        *error = DecodeError::emptyFile();
        return {};
    }
    source.m_seekable = true;
    source.m_size = uint64_t(info.st_size);
    source.m_buffer.resize(kBufferBytes);
    source.m_window = source.m_buffer.data();
    return source;
}

// m_ownsDescriptor stays false, so the destructor leaves fd open. When fstat fails, the source is
// treated like a pipe: not seekable, size 0.
ImageSource ImageSource::fromDescriptor(int fd)
{
    ImageSource source;
    source.m_fd = fd;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        source.m_seekable = true;
        source.m_size = uint64_t(info.st_size);
    }
    source.m_buffer.resize(kBufferBytes);
    source.m_window = source.m_buffer.data();
    return source;
}

ImageSource::~ImageSource()
{
    if (m_ownsDescriptor && m_fd >= 0)
        close(m_fd);
}

ImageSource::ImageSource(ImageSource &&other) noexcept { *this = std::move(other); }

ImageSource &ImageSource::operator=(ImageSource &&other) noexcept
{
    if (this == &other)
        return *this;
    if (m_ownsDescriptor && m_fd >= 0)
        close(m_fd);
    // Worked out before m_buffer is moved, because the comparison needs the other source's buffer
    // still in place. A buffered window must point into this object's own vector afterwards; a
    // memory window keeps its address.
    const bool buffered = other.m_window == other.m_buffer.data() && !other.m_memory;
    m_whole = std::move(other.m_whole);
    m_memory = other.m_memory;
    m_fd = std::exchange(other.m_fd, -1);
    m_ownsDescriptor = std::exchange(other.m_ownsDescriptor, false);
    m_seekable = other.m_seekable;
    m_size = other.m_size;
    m_offset = other.m_offset;
    m_error = other.m_error;
    m_buffer = std::move(other.m_buffer);
    m_window = buffered ? m_buffer.data() : other.m_window;
    m_next = other.m_next;
    m_end = other.m_end;
    // Together with m_fd at -1 this leaves the other source closed: isOpen() is false, and get()
    // finds an empty window that refill() declines to fill.
    other.m_memory = nullptr;
    other.m_window = nullptr;
    other.m_next = other.m_end = 0;
    return *this;
}

// One fetch at m_offset, which advances by what arrived and stays put at the end or on a failure.
// The count may be below n without the data being over, so callers loop until it is 0 or negative.
ssize_t ImageSource::readSome(uint8_t *out, size_t n)
{
    while (true) {
        const ssize_t got = m_seekable ? pread(m_fd, out, n, off_t(m_offset)) : ::read(m_fd, out, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            m_error = errno;
        else
            m_offset += uint64_t(got);
        return got;
    }
}

bool ImageSource::refill()
{
    if (m_memory || m_fd < 0 || m_error != 0)
        return false;
    // Emptied before the fetch, so that after a failure or at the end no old byte is handed out
    // again and position() equals m_offset.
    m_next = 0;
    m_end = 0;
    const ssize_t got = readSome(m_buffer.data(), m_buffer.size());
    if (got <= 0)
        return false;
    m_end = size_t(got);
    return true;
}

void ImageSource::seek(uint64_t to)
{
    if (!m_seekable)
        return;
    if (m_memory) {
        m_next = size_t(std::min(to, m_size));
        return;
    }
    const uint64_t windowStart = m_offset - m_end;
    if (to >= windowStart && to <= m_offset) {
        m_next = size_t(to - windowStart);
        return;
    }
    // Nothing is fetched yet; the next read starts here. An offset past the end is accepted and
    // shows up as the end of the data then.
    m_offset = to;
    m_next = m_end = 0;
}

size_t ImageSource::read(void *into, size_t n)
{
    auto *out = static_cast<uint8_t *>(into);
    size_t done = 0;
    if (m_memory) {
        const size_t part = std::min(n, m_end - m_next);
        std::memcpy(out, m_window + m_next, part);
        m_next += part;
        return part;
    }
    // Whatever is still in the window comes first. If bytes are wanted beyond that, the window is
    // used up, so the next fetch continues exactly where this copy stops.
    const size_t buffered = std::min(n, m_end - m_next);
    std::memcpy(out, m_window + m_next, buffered);
    m_next += buffered;
    done = buffered;
    if (n - done >= m_buffer.size()) {
        // Large reads go straight to their destination.
        while (done < n && m_error == 0) {
            const ssize_t got = readSome(out + done, n - done);
            if (got <= 0)
                break;
            done += size_t(got);
        }
        return done;
    }
    while (done < n) {
        if (m_next == m_end && !refill())
            break;
        const size_t part = std::min(n - done, m_end - m_next);
        std::memcpy(out + done, m_window + m_next, part);
        m_next += part;
        done += part;
    }
    return done;
}

// Meaningful only after a read came up short, when m_offset marks where the data ended. For a file
// of 1000 bytes at opening, an end at 600 means it shrank, while an end at 1000 means the format
// wanted more than the file ever had.
DecodeError ImageSource::shortRead(const QByteArray &format) const
{
    if (m_error != 0)
        return DecodeError::io(m_error);
    if (!m_memory && m_seekable && m_offset < m_size)
        return DecodeError::fileShrank();
    return DecodeError::truncated(format);
}

// Failures here are not recorded in m_error, so failure() and shortRead() do not know of them; the
// caller has to look at errno at once.
ssize_t ImageSource::readAt(uint64_t offset, void *out, size_t n)
{
    if (m_memory) {
        // Checked first because m_size - offset is unsigned and would wrap round for an offset
        // past the end.
        if (offset >= m_size)
            return 0;
        const size_t part = size_t(std::min<uint64_t>(n, m_size - offset));
        std::memcpy(out, m_memory + offset, part);
        return ssize_t(part);
    }
    while (true) {
        const ssize_t got = pread(m_fd, out, n, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        return got;
    }
}

// Repeats readAt() until n bytes are there, as one call may give fewer. On an error the start of
// the destination may already be overwritten.
DecodeError ImageSource::readFullyAt(uint64_t offset, void *into, size_t n)
{
    auto *out = static_cast<uint8_t *>(into);
    while (n > 0) {
        const ssize_t got = readAt(offset, out, n);
        if (got < 0)
            return DecodeError::io(errno);
        if (got == 0)
            return DecodeError::fileShrank();
        out += got;
        offset += uint64_t(got);
        n -= size_t(got);
    }
    return {};
}

ImageBytes ImageSource::bytes(DecodeError *error)
{
    if (m_memory || !m_whole.empty())
        return m_whole;
    if (!m_seekable) {
        // A pipe: what is left of it, in order.
        QByteArray all;
        // As large as the window buffer, so once the window is empty read() fetches straight into
        // the chunk.
        std::vector<uint8_t> chunk(kBufferBytes);
        size_t got;
        while ((got = read(chunk.data(), chunk.size())) > 0)
            all.append(reinterpret_cast<const char *>(chunk.data()), qsizetype(got));
        if (m_error != 0) {
            *error = DecodeError::io(m_error);
            return {};
        }
        m_whole = ImageBytes::fromByteArray(all);
        return m_whole;
    }
    // With the empty range 0 to 0 nothing is skipped. A failure leaves m_whole empty, so a later
    // call tries again.
    m_whole = bytesExcept(0, 0, error);
    m_whole.privatelyWritable = !m_whole.empty();
    return m_whole;
}

// A pipe, or a file no longer than the limit, is read whole and kept by bytes(). The shorter
// prefix is not stored in m_whole, where it would pass for the entire file.
ImageBytes ImageSource::head(size_t limit, DecodeError *error)
{
    if (m_memory || !m_whole.empty() || !m_seekable || m_size <= limit)
        return bytes(error);
    QByteArray start(qsizetype(limit), Qt::Uninitialized);
    if (const DecodeError failed = readFullyAt(0, start.data(), limit)) {
        *error = failed;
        return {};
    }
    return ImageBytes::fromByteArray(start);
}

// Each byte keeps its file offset in the copy, so offsets found in the file stay valid. A memory
// source returns all its bytes, the skipped range included.
ImageBytes ImageSource::bytesExcept(uint64_t skipStart, uint64_t skipEnd, DecodeError *error)
{
    if (m_memory)
        return m_whole;
    auto mapping = std::make_shared<Mapping>();
    mapping->length = size_t(m_size);
    mapping->base = mmap(nullptr, mapping->length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping->base == MAP_FAILED) {
        *error = DecodeError::outOfMemoryForFile(m_size);
        return {};
    }
    auto *buffer = static_cast<uint8_t *>(mapping->base);
    // The parts before and after the gap, held within the file. With 1000 bytes and a gap from 200
    // to 700 these are 0 to 200 and 700 to 1000; a gap running past the end leaves the second part
    // empty.
    const uint64_t ranges[2][2] = {{0, std::min(skipStart, m_size)}, {std::min(skipEnd, m_size), m_size}};
    for (const auto &range : ranges)
        if (range[1] > range[0])
            if (const DecodeError failed = readFullyAt(range[0], buffer + range[0], size_t(range[1] - range[0]))) {
                *error = failed;
                return {};
            }
    ImageBytes out;
    out.data = buffer;
    out.size = mapping->length;
    // Ties the mapping's life to the returned bytes; otherwise it would be unmapped on return and
    // out.data would dangle.
    out.owner = mapping;
    return out;
}
