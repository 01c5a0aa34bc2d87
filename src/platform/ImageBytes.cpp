#include "ImageBytes.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Mapping {
    void *base = MAP_FAILED;
    size_t length = 0;
    ~Mapping()
    {
        if (base != MAP_FAILED)
            munmap(base, length);
    }
};

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0)
            close(fd);
    }
};

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Reads bytes from ... to - 1 of the file into the same place of `buffer`;
// a file that ends before `to` has been cut since its size was taken.
bool readRange(int fd, char *buffer, size_t from, size_t to, QString *error)
{
    while (from < to) {
        const ssize_t got = pread(fd, buffer + from, to - from, off_t(from));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            setError(error, QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        if (got == 0) {
            setError(error, QStringLiteral("the file got shorter while it was read"));
            return false;
        }
        from += size_t(got);
    }
    return true;
}

} // namespace

ImageBytes ImageBytes::fromByteArray(const QByteArray &bytes)
{
    auto keep = std::make_shared<const QByteArray>(bytes);
    ImageBytes out;
    out.data = reinterpret_cast<const uint8_t *>(keep->constData());
    out.size = size_t(keep->size());
    out.owner = keep;
    return out;
}

int ImageBytes::openFile(const QString &path, size_t *size, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    FileDescriptor file;
    // Non-blocking, so that a named pipe opens at once (and is refused below
    // as no regular file) instead of waiting for a writer.
    file.fd = open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.fd < 0) {
        setError(error, QString::fromLocal8Bit(strerror(errno)));
        return -1;
    }
    struct stat info;
    if (fstat(file.fd, &info) != 0) {
        setError(error, QString::fromLocal8Bit(strerror(errno)));
        return -1;
    }
    if (S_ISDIR(info.st_mode)) {
        setError(error, QStringLiteral("is a folder, not a file"));
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        setError(error, QStringLiteral("is not a regular file"));
        return -1;
    }
    if (info.st_size == 0) {
        setError(error, QStringLiteral("the file is empty"));
        return -1;
    }
    *size = size_t(info.st_size);
    const int fd = file.fd;
    file.fd = -1;
    return fd;
}

ImageBytes ImageBytes::mapFile(const QString &path, QString *error)
{
    FileDescriptor file;
    size_t size = 0;
    file.fd = openFile(path, &size, error);
    if (file.fd < 0)
        return {};
    // The file is read into anonymous memory rather than mapped: a mapped
    // file that another program shortens under us would end this process
    // with SIGBUS at the next touch of a vanished page, which may come long
    // after decoding (bitmaps point into these bytes).
    auto mapping = std::make_shared<Mapping>();
    mapping->length = size;
    mapping->base = mmap(nullptr, mapping->length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping->base == MAP_FAILED) {
        setError(error,
                 QStringLiteral("not enough memory to read the file (%1 bytes)").arg(qulonglong(mapping->length)));
        return {};
    }
    if (!readRange(file.fd, static_cast<char *>(mapping->base), 0, mapping->length, error))
        return {};
    ImageBytes out;
    out.data = static_cast<const uint8_t *>(mapping->base);
    out.size = mapping->length;
    out.owner = mapping;
    out.privatelyWritable = true;
    return out;
}

ImageBytes ImageBytes::readFileExcept(int fd, size_t size, size_t skipStart, size_t skipEnd, QString *error)
{
    auto mapping = std::make_shared<Mapping>();
    mapping->length = size;
    mapping->base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping->base == MAP_FAILED) {
        setError(error, QStringLiteral("not enough memory to read the file (%1 bytes)").arg(qulonglong(size)));
        return {};
    }
    auto *buffer = static_cast<char *>(mapping->base);
    const size_t ranges[2][2] = {{0, std::min(skipStart, size)}, {std::min(skipEnd, size), size}};
    for (const auto &range : ranges)
        if (!readRange(fd, buffer, range[0], range[1], error))
            return {};
    ImageBytes out;
    out.data = static_cast<const uint8_t *>(mapping->base);
    out.size = size;
    out.owner = mapping;
    return out;
}

QByteArray ImageBytes::toByteArray() const { return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)); }
