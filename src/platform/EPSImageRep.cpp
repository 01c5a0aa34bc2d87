#include "EPSImageRep.h"

#include "BitmapImageRep.h"
#include "ByteOrder.h"
#include "ChildProcesses.h"
#include "DecoderCatalog.h"
#include "OutsideText.h"
#include "PNMCodec.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Ghostscript's address space: the page's raster at the resolution asked
// for and this working allowance for the program, its fonts, its band list
// and the PostScript's own memory; never more than the memory budget and
// this ceiling beside it.
constexpr qint64 kGhostscriptWorkingMB = 256;
constexpr qint64 kGhostscriptAddressSpaceCeilingMB = 1024;
constexpr int kDefaultTimeoutSeconds = 60;
constexpr uint8_t kDosEpsMagic[4] = {0xc5, 0xd0, 0xd3, 0xc6};
// Ghostscript's bbox device widens the box by a few thousandths of a point
// for anti-aliasing; coordinates this close to a whole point snap to it.
constexpr double kBoxSnap = 0.05;

using BoundingBox = PostScriptBoundingBox;

std::atomic<int> &timeoutSetting()
{
    static std::atomic<int> value = [] {
        QSettings settings(QStringLiteral("Vivenza"), QStringLiteral("Vivenza"));
        bool ok = false;
        const int stored = settings.value(QStringLiteral("GhostscriptTimeout")).toInt(&ok);
        return ok && stored > 0 ? stored : kDefaultTimeoutSeconds;
    }();
    return value;
}

bool startsWithPostScript(const uint8_t *data, size_t size) { return size >= 2 && data[0] == '%' && data[1] == '!'; }

bool sniff(const uint8_t *data, size_t size)
{
    return startsWithPostScript(data, size) || (size >= 4 && std::memcmp(data, kDosEpsMagic, 4) == 0);
}

// The PostScript section: the whole file, or the part a DOS EPS header
// points at.
std::optional<QByteArray> postScriptSection(const ImageBytes &bytes, QString *error)
{
    if (startsWithPostScript(bytes.data, bytes.size))
        return bytes.toByteArray();
    if (bytes.size < 12) {
        *error = DecodeError::of(DecodeText::DOSEPSTruncated).reason;
        return std::nullopt;
    }
    const uint64_t offset = loadLittleEndian32(bytes.data + 4);
    const uint64_t length = loadLittleEndian32(bytes.data + 8);
    if (offset < 12 || length == 0 || offset > bytes.size || length > bytes.size - offset) {
        *error = DecodeError::of(DecodeText::DOSEPSOutsideFile).reason;
        return std::nullopt;
    }
    if (!startsWithPostScript(bytes.data + offset, size_t(length))) {
        *error = DecodeError::of(DecodeText::DOSEPSNoPostScript).reason;
        return std::nullopt;
    }
    return QByteArray(reinterpret_cast<const char *>(bytes.data + offset), qsizetype(length));
}

// Splits PostScript text into lines ended by CR, LF or CR LF and hands each
// to `visit` until it returns false.
template <typename Visit>
void forEachLine(const QByteArray &text, Visit visit)
{
    const char *data = text.constData();
    const qsizetype size = text.size();
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = start;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        if (!visit(QByteArrayView(data + start, end - start)))
            return;
        if (end < size && data[end] == '\r' && end + 1 < size && data[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
}

// The four numbers after a bounding box comment's colon.
std::optional<BoundingBox> parseBoxValues(QByteArrayView values)
{
    const QList<QByteArray> fields = values.toByteArray().simplified().split(' ');
    if (fields.size() != 4)
        return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = fields[i].toDouble(&ok);
        if (!ok || !std::isfinite(v[i]))
            return std::nullopt;
    }
    return BoundingBox{v[0], v[1], v[2], v[3]};
}

// A bounding box comment line as a box.
std::optional<BoundingBox> boxFromComment(QByteArrayView line, QByteArrayView key)
{
    if (!line.startsWith(key))
        return std::nullopt;
    return parseBoxValues(line.sliced(key.size()));
}

// The first "%%BoundingBox:" of the header comments; for "(atend)", the
// last one in the file (the trailer's). Empty when the text gives no
// readable box.
std::optional<BoundingBox> documentBoundingBox(const QByteArray &text)
{
    static constexpr QByteArrayView key("%%BoundingBox:");
    std::optional<BoundingBox> box;
    bool inHeader = true;
    forEachLine(text, [&](QByteArrayView line) {
        if (inHeader) {
            if (line.startsWith("%%EndComments") || !line.startsWith('%'))
                return false;
            if (!line.startsWith(key))
                return true;
            if (line.sliced(key.size()).trimmed() == "(atend)") {
                inHeader = false; // the trailer's box is the last in the file
                return true;
            }
            box = parseBoxValues(line.sliced(key.size()));
            return false;
        }
        if (const auto trailerBox = boxFromComment(line, key))
            box = trailerBox;
        return true;
    });
    return box;
}

QString firstLine(const QByteArray &output)
{
    for (const QByteArray &line : output.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return outsideText(trimmed);
    }
    return {};
}

// What gs printed: the start (where its error report begins) and the end
// (where the bbox device writes), so that PostScript printing without end
// cannot fill the memory.
struct BoundedOutput {
    static constexpr qsizetype kKeep = 64 * 1024;
    QByteArray head;
    QByteArray tail;

    void append(const QByteArray &chunk)
    {
        const qsizetype toHead = std::min(kKeep - head.size(), chunk.size());
        head += chunk.first(toHead);
        tail += chunk.sliced(toHead);
        if (tail.size() > kKeep)
            tail = tail.last(kKeep);
    }
};

// The picture gs writes to its standard output (a binary PPM), taken row by
// row straight into the pixel buffer, which is allocated once the header
// gives the size, and refused cleanly when there is not the memory for it.
class PPMReceiver {
public:
    // Where the next bytes from gs go, and how many fit there.
    std::pair<uint8_t *, size_t> space()
    {
        if (!m_rep)
            return {m_header.data() + m_headerUsed, m_header.size() - m_headerUsed};
        if (m_row >= m_height)
            return {m_scratch.data(), m_scratch.size()};
        uint8_t *row = m_direct ? m_rep->bitmapData() + m_row * m_rep->bytesPerRow() : m_samples.data();
        return {row + m_filled, size_t(m_rowBytes) - m_filled};
    }

    // `count` bytes were put at space(). False with the reason when the
    // picture cannot be taken; gs is then stopped.
    bool received(size_t count, QString *error)
    {
        if (m_rep) {
            advance(count);
            return true;
        }
        m_headerUsed += count;
        const std::optional<qsizetype> start = parseHeader(error);
        if (!start)
            return error->isEmpty();
        // Samples that came with the header.
        const uint8_t *rest = m_header.data() + *start;
        size_t left = m_headerUsed - size_t(*start);
        while (left > 0) {
            const auto [to, room] = space();
            const size_t n = std::min(room, left);
            std::memcpy(to, rest, n);
            advance(n);
            rest += n;
            left -= n;
        }
        return true;
    }

    bool anything() const { return m_headerUsed > 0; }

    // The whole picture, or empty when gs ended before its last row.
    std::unique_ptr<BitmapImageRep> take()
    {
        if (!m_rep || m_row < m_height)
            return nullptr;
        return std::move(m_rep);
    }

private:
    static constexpr size_t kHeaderSize = 1024;

    // The start of the samples once the header is complete; empty while
    // it is not (error empty) or when it is unusable (error set).
    std::optional<qsizetype> parseHeader(QString *error)
    {
        error->clear();
        const QString damaged = DecodeError::of(DecodeText::GhostscriptUnreadablePicture).reason;
        // The one Netpbm header reader, over what has come so far: a header
        // that ends there may still be on its way.
        ImageBytes received;
        received.data = m_header.data();
        received.size = m_headerUsed;
        ImageSource in(received);
        PNMHeader header;
        const DecodeError fault = readPNMHeader(in, header);
        const bool onlyItsFirstByte = m_headerUsed == 1 && m_header[0] == 'P';
        if (fault.kind == DecodeErrorKind::Truncated || onlyItsFirstByte) {
            if (m_headerUsed == kHeaderSize)
                *error = damaged;
            return std::nullopt;
        }
        if (fault || header.kind != 6) {
            *error = damaged;
            return std::nullopt;
        }
        ImageProbe probe;
        probe.width = header.width;
        probe.height = header.height;
        // Ghostscript's page buffer and the bitmap read from it.
        probe.bufferBytesPerPixel = 3;
        if (const DecodeError refusal = admitImage(probe)) {
            *error = refusal.reason;
            return std::nullopt;
        }
        m_rep = BitmapImageRep::allocate(int(header.width), int(header.height), 8, 3, false, false,
                                         ColorSpace::CalibratedRGB);
        if (!m_rep) {
            *error = DecodeError::outOfMemory(header.width, header.height).reason;
            return std::nullopt;
        }
        m_width = header.width;
        m_height = header.height;
        m_maxval = header.maxval;
        m_bytesPerSample = header.maxval > 255 ? 2 : 1;
        m_rowBytes = m_width * 3 * m_bytesPerSample;
        m_direct = m_bytesPerSample == 1 && m_maxval == 255;
        if (!m_direct)
            m_samples.resize(size_t(m_rowBytes));
        return qsizetype(in.position());
    }

    void advance(size_t count)
    {
        if (m_row >= m_height)
            return;
        m_filled += count;
        if (m_filled < size_t(m_rowBytes))
            return;
        if (!m_direct) {
            uint8_t *out = m_rep->bitmapData() + m_row * m_rep->bytesPerRow();
            const uint8_t *row = m_samples.data();
            for (qint64 i = 0; i < m_width * 3; ++i) {
                const qint64 sample = m_bytesPerSample == 1 ? row[i] : loadBigEndian16(row + 2 * i);
                out[i] = uint8_t((std::min(sample, m_maxval) * 255 + m_maxval / 2) / m_maxval);
            }
        }
        m_filled = 0;
        ++m_row;
    }

    std::array<uint8_t, kHeaderSize> m_header{};
    size_t m_headerUsed = 0;
    std::unique_ptr<BitmapImageRep> m_rep;
    std::vector<uint8_t> m_samples;        // one row, when it needs converting
    std::array<uint8_t, 4096> m_scratch{}; // whatever follows the picture
    qint64 m_width = 0, m_height = 0, m_maxval = 255, m_bytesPerSample = 1, m_rowBytes = 0;
    qint64 m_row = 0;
    size_t m_filled = 0;
    bool m_direct = true;
};

// A started gs in a process group of its own, known to the termination
// signal handlers; the group is ended and gs reaped on every way out of the
// scope that started it.
struct ChildProcess {
    pid_t pid = -1;
    std::optional<ChildGroupRegistration> registration;
    ~ChildProcess() { stop(); }
    // Ends whatever is left of the group, then reaps gs. The group is
    // killed before gs is reaped: until then its number cannot be reused.
    void stop()
    {
        if (pid <= 0)
            return;
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL); // should gs not have got its own group yet
        registration.reset();
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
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

struct Pipe {
    int fd[2] = {-1, -1};
    ~Pipe() { closeBoth(); }
    bool open() { return pipe2(fd, O_CLOEXEC) == 0; }
    void closeEnd(int end)
    {
        if (fd[end] >= 0)
            close(fd[end]);
        fd[end] = -1;
    }
    void closeBoth()
    {
        closeEnd(0);
        closeEnd(1);
    }
};

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The memory one run of gs may have: the page's raster, 3 bytes a pixel at
// 72 pixels per inch, and the working allowance; without a page (the bbox
// device keeps no raster) the allowance alone.
struct PageAllowance {
    std::optional<BoundingBox> page;

    qint64 rasterBytes() const
    {
        if (!page)
            return 0;
        return qint64(std::ceil(page->width())) * qint64(std::ceil(page->height())) * 3;
    }

    // The address-space limit: the allowance, held within the memory
    // budget and its ceiling and within this process's own limit.
    rlim_t addressSpace(rlim_t own) const
    {
        const qint64 megabyte = 1024 * 1024;
        const qint64 wanted = rasterBytes() + kGhostscriptWorkingMB * megabyte;
        const qint64 ceiling = (maximumImageMemoryMB() + kGhostscriptAddressSpaceCeilingMB) * megabyte;
        rlim_t limit = rlim_t(std::min(wanted, ceiling));
        if (own != RLIM_INFINITY)
            limit = std::min(limit, own);
        return limit;
    }

    // "Ghostscript ran out of the 256 MB of memory allowed for a page of
    // W x H points", for a limit of `bytes`.
    QString exhausted(rlim_t bytes) const
    {
        const QString megabytes = QStringLiteral("%1 MB").arg((qint64(bytes) + 512 * 1024) / (1024 * 1024));
        if (!page)
            return DecodeError::of(DecodeText::GhostscriptOutOfMeasuringMemory, {megabytes}).reason;
        return DecodeError::of(
                   DecodeText::GhostscriptOutOfPageMemory,
                   {megabytes, QString::number(page->width(), 'g', 12), QString::number(page->height(), 'g', 12)})
            .reason;
    }
};

// True when gs's error report says it could not have the memory it asked
// for: PostScript's VMerror, or its number (-25) when the interpreter
// meets it outside the PostScript's error handling.
bool ranOutOfMemory(const QByteArray &printed)
{
    bool found = false;
    forEachLine(printed, [&](QByteArrayView line) {
        line = line.trimmed();
        found = line.startsWith("Error: /VMerror") || line == "Unexpected interpreter error -25.";
        return !found;
    });
    return found;
}

// No file name at all: gs reads its input from this descriptor, an
// anonymous in-memory file, so that nothing is left on the disk whichever
// way this process ends.
constexpr int kInputDescriptor = 3;

// Runs gs on `input` with the given arguments (after the common safety
// options), with the memory `allowance` gives, and waits at most the render
// timeout. Returns what it printed (standard output and error together), or
// empty with the reason. With a picture receiver, gs's standard output is
// the picture and goes there; what it prints is then its standard error
// alone.
std::optional<QByteArray> runGhostscript(const QByteArray &input, const QStringList &arguments,
                                         const PageAllowance &allowance, QString *error, PPMReceiver *picture = nullptr)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gs"));
    if (program.isEmpty()) {
        *error = DecodeError::of(DecodeText::GhostscriptMissing).reason;
        return std::nullopt;
    }
    // Everything the child needs is made before fork: after it, the child
    // may only make async-signal-safe calls.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Options from the environment could switch -dSAFER off.
    environment.remove(QStringLiteral("GS_OPTIONS"));
    // -dSAFER still lets PostScript write into gs's temporary folder: one
    // that can never exist (the band list stays in memory, see below).
    environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/dev/null/vivenza"));
    environment.insert(QStringLiteral("TEMP"), QStringLiteral("/dev/null/vivenza"));
    std::vector<QByteArray> environmentText;
    for (const QString &entry : environment.toStringList())
        environmentText.push_back(entry.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &entry : environmentText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    QStringList all{QStringLiteral("-q"),
                    QStringLiteral("-dSAFER"),
                    QStringLiteral("-dBATCH"),
                    QStringLiteral("-dNOPAUSE"),
                    QStringLiteral("-dLastPage=1"),
                    QStringLiteral("-sstdout=%stderr"),
                    QStringLiteral("-sBandListStorage=memory")};
    // Pages larger than the memory budget are drawn in bands.
    all << QStringLiteral("-dMaxBitmap=%1").arg(maximumImageMemoryMB() * 1024 * 1024);
    all << arguments << QStringLiteral("-f") << QStringLiteral("/dev/fd/%1").arg(kInputDescriptor);
    std::vector<QByteArray> argumentText{QFile::encodeName(program)};
    for (const QString &argument : all)
        argumentText.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : argumentText)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    FileDescriptor document;
    document.fd = memfd_create("vivenza-eps", MFD_CLOEXEC);
    if (document.fd < 0 || !writeAll(document.fd, input)) {
        *error = DecodeError::of(DecodeText::GhostscriptCannotHold, {QString::fromLocal8Bit(strerror(errno))}).reason;
        return std::nullopt;
    }
    Pipe messages, output, started;
    FileDescriptor nothing;
    nothing.fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing.fd < 0 || !messages.open() || (picture && !output.open()) || !started.open()) {
        *error = DecodeError::of(DecodeText::GhostscriptCannotStart, {QString::fromLocal8Bit(strerror(errno))}).reason;
        return std::nullopt;
    }
    // What becomes gs's descriptors 0, 1, 2 and 3.
    const int sources[4] = {nothing.fd, picture ? output.fd[1] : messages.fd[1], messages.fd[1], document.fd};
    const pid_t parent = getpid();
    // The child's address space: what the page needs, never more than this
    // process may have. Past it gs's allocations fail and it stops with a
    // VMerror at once, instead of collecting garbage in ever more memory.
    struct rlimit limit = {};
    getrlimit(RLIMIT_AS, &limit);
    const rlim_t addressSpace = allowance.addressSpace(limit.rlim_cur);
    limit.rlim_cur = addressSpace;
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > addressSpace)
        limit.rlim_max = addressSpace;
    ChildProcess child;
    child.pid = fork();
    if (child.pid < 0) {
        *error = DecodeError::of(DecodeText::GhostscriptCannotStart, {QString::fromLocal8Bit(strerror(errno))}).reason;
        return std::nullopt;
    }
    if (child.pid == 0) {
        // Out of the way first, should a source already sit at 0 ... 3.
        int moved[4];
        bool ready = prepareChildProcess(parent);
        ready = ready && setrlimit(RLIMIT_AS, &limit) == 0;
        for (int i = 0; ready && i < 4; ++i)
            ready = (moved[i] = fcntl(sources[i], F_DUPFD_CLOEXEC, 10)) >= 0;
        for (int i = 0; ready && i < 4; ++i)
            ready = dup2(moved[i], i) == i;
        if (ready && chdir("/") == 0)
            execve(argv[0], argv.data(), envp.data());
        const int reason = errno;
        [[maybe_unused]] const ssize_t written = write(started.fd[1], &reason, sizeof reason);
        _exit(127);
    }
    // Also here, so that the group exists before it is signalled.
    setpgid(child.pid, child.pid);
    child.registration.emplace(child.pid);
    messages.closeEnd(1);
    output.closeEnd(1);
    started.closeEnd(1);
    int reason = 0;
    ssize_t got;
    while ((got = read(started.fd[0], &reason, sizeof reason)) < 0 && errno == EINTR) {
    }
    if (got == ssize_t(sizeof reason)) {
        *error = DecodeError::of(DecodeText::GhostscriptCannotStart, {QString::fromLocal8Bit(strerror(reason))}).reason;
        return std::nullopt;
    }

    const int seconds = EPSImageRep::renderTimeoutSeconds();
    const qint64 milliseconds = qint64(seconds) * 1000;
    QElapsedTimer clock;
    clock.start();
    const auto timedOut = [&] {
        child.stop();
        *error = DecodeError::of(DecodeText::GhostscriptTimedOut, {QString::number(seconds)}).reason;
        return std::nullopt;
    };
    BoundedOutput printed;
    char chunk[65536];
    while (messages.fd[0] >= 0 || output.fd[0] >= 0) {
        const qint64 left = milliseconds - clock.elapsed();
        if (left <= 0)
            return timedOut();
        pollfd fds[2] = {{messages.fd[0], POLLIN, 0}, {output.fd[0], POLLIN, 0}};
        if (poll(fds, 2, int(std::min<qint64>(left, 1000))) < 0) {
            if (errno == EINTR)
                continue;
            *error =
                DecodeError::of(DecodeText::GhostscriptCannotWait, {QString::fromLocal8Bit(strerror(errno))}).reason;
            return std::nullopt;
        }
        if (fds[0].revents) {
            const ssize_t n = read(messages.fd[0], chunk, sizeof chunk);
            if (n > 0)
                printed.append(QByteArray(chunk, qsizetype(n)));
            else if (n == 0 || errno != EINTR)
                messages.closeEnd(0);
        }
        if (fds[1].revents) {
            const auto [to, room] = picture->space();
            const ssize_t n = read(output.fd[0], to, room);
            if (n > 0) {
                if (!picture->received(size_t(n), error))
                    return std::nullopt; // gs is stopped on the way out
            } else if (n == 0 || errno != EINTR) {
                output.closeEnd(0);
            }
        }
    }
    // Both outputs are closed; gs is ending. Its state is read without
    // reaping it, so that stop() can still end what is left of its group.
    siginfo_t info{};
    for (;;) {
        info.si_pid = 0;
        if (waitid(P_PID, id_t(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
            if (info.si_pid == child.pid)
                break;
        } else if (errno != EINTR) {
            *error =
                DecodeError::of(DecodeText::GhostscriptCannotWait, {QString::fromLocal8Bit(strerror(errno))}).reason;
            return std::nullopt;
        }
        if (clock.elapsed() >= milliseconds)
            return timedOut();
        usleep(2000);
    }
    child.stop();
    if (info.si_code != CLD_EXITED) {
        *error = DecodeError::of(DecodeText::GhostscriptCrashed).reason;
        return std::nullopt;
    }
    if (info.si_status != 0 && ranOutOfMemory(printed.head)) {
        *error = allowance.exhausted(addressSpace);
        return std::nullopt;
    }
    if (info.si_status != 0) {
        const QString line = firstLine(printed.head);
        *error = line.isEmpty()
            ? DecodeError::of(DecodeText::GhostscriptFailed, {QString::number(info.si_status)}).reason
            : DecodeError::of(DecodeText::GhostscriptSaid, {line}).reason;
        return std::nullopt;
    }
    return printed.head + '\n' + printed.tail;
}

// What gs reads: a fixed EPS header (with the box when known, so that
// -dEPSCrop crops to it and a missing showpage is supplied) followed by the
// document, whose own comments then no longer count.
QByteArray documentFor(const QByteArray &postScript, const std::optional<BoundingBox> &box)
{
    QByteArray header = "%!PS-Adobe-3.0 EPSF-3.0\n";
    if (box)
        header += "%%BoundingBox: " + QByteArray::number(box->llx, 'g', 12) + ' '
            + QByteArray::number(box->lly, 'g', 12) + ' ' + QByteArray::number(box->urx, 'g', 12) + ' '
            + QByteArray::number(box->ury, 'g', 12) + '\n';
    header += "%%EndComments\n";
    return header + postScript;
}

// Ghostscript's bbox device's box for the first page.
std::optional<BoundingBox> measuredBoundingBox(const QByteArray &postScript, QString *error)
{
    const auto output = runGhostscript(documentFor(postScript, std::nullopt), {QStringLiteral("-sDEVICE=bbox")},
                                       PageAllowance{}, error);
    if (!output)
        return std::nullopt;
    std::optional<BoundingBox> hiRes, whole;
    forEachLine(*output, [&](QByteArrayView line) {
        if (!hiRes)
            hiRes = boxFromComment(line, "%%HiResBoundingBox:");
        if (!whole)
            whole = boxFromComment(line, "%%BoundingBox:");
        return !(hiRes && whole);
    });
    std::optional<BoundingBox> box = whole;
    if (hiRes) {
        // Whole points, outward, ignoring the bbox device's slight widening.
        box = BoundingBox{std::floor(hiRes->llx + kBoxSnap), std::floor(hiRes->lly + kBoxSnap),
                          std::ceil(hiRes->urx - kBoxSnap), std::ceil(hiRes->ury - kBoxSnap)};
    }
    if (!box || !(box->width() > 0.0) || !(box->height() > 0.0)) {
        *error = DecodeError::of(DecodeText::PostScriptNoBoundingBox).reason;
        return std::nullopt;
    }
    return box;
}

} // namespace

struct EPSImageRep::Private {
    QByteArray postScript;
    BoundingBox box;
};

bool looksLikePostScript(const ImageBytes &bytes) { return sniff(bytes.data, bytes.size); }

std::optional<PostScriptHeader> readPostScriptHeader(const ImageBytes &bytes, QString *error)
{
    QString reason;
    std::optional<QByteArray> postScript = postScriptSection(bytes, error ? error : &reason);
    if (!postScript)
        return std::nullopt;
    std::optional<BoundingBox> box = documentBoundingBox(*postScript);
    return PostScriptHeader{std::move(*postScript), box};
}

DecodeResult EPSImageRep::imageRepWithData(const ImageBytes &bytes)
{
    QString error;
    const std::optional<PostScriptHeader> header = readPostScriptHeader(bytes, &error);
    if (!header)
        return DecodeResult::failure(error);
    std::optional<BoundingBox> box = header->boundingBox;
    if (!box) {
        box = measuredBoundingBox(header->postScript, &error);
        if (!box)
            return DecodeResult::failure(error);
    }
    if (!(box->width() > 0.0) || !(box->height() > 0.0))
        return DecodeResult::failure(DecodeError::of(DecodeText::PostScriptEmptyBoundingBox).reason);
    auto d = std::make_shared<Private>();
    d->postScript = header->postScript;
    d->box = *box;
    std::unique_ptr<EPSImageRep> rep(new EPSImageRep);
    rep->d = std::move(d);
    return {std::move(rep), {}};
}

namespace {

QStringList extensions()
{
    return {QStringLiteral("eps"), QStringLiteral("epsf"), QStringLiteral("epsi"), QStringLiteral("ps")};
}

// The page's size in pixels is known once it is rendered: nothing is
// admitted from the header.
ImageProbe probe(ImageSource &, ProbeDepth) { return {}; }

Decoded decode(ImageSource &source, const ImageProbe &)
{
    DecodeError error;
    const ImageBytes bytes = source.bytes(&error);
    if (error)
        return Decoded::failure(error);
    DecodeResult result = EPSImageRep::imageRepWithData(bytes);
    if (!result)
        return Decoded::failure(DecodeError::damaged(result.error));
    Decoded decoded;
    decoded.rep = std::move(result.rep);
    return decoded;
}

} // namespace

const ImageReader &postScriptReader()
{
    static const ImageReader reader{"PostScript", extensions, sniff, probe, decode};
    return reader;
}

Size EPSImageRep::size() const { return {float(d->box.width()), float(d->box.height())}; }

std::unique_ptr<BitmapImageRep> EPSImageRep::render(QString *error) const
{
    QString reason;
    if (!error)
        error = &reason;
    const double width = std::ceil(d->box.width());
    const double height = std::ceil(d->box.height());
    // Sides past the limit are refused before they are taken as integers.
    if (width > double(maximumImagePixels()) || height > double(maximumImagePixels())) {
        *error = DecodeError::tooLargePage(width, height).reason;
        return nullptr;
    }
    // Ghostscript's page buffer and the bitmap read from it, 3 bytes a pixel each.
    ImageProbe probe;
    probe.width = qint64(width);
    probe.height = qint64(height);
    probe.bufferBytesPerPixel = 3;
    if (const DecodeError refusal = admitImage(probe)) {
        *error = refusal.reason;
        return nullptr;
    }
    const QStringList arguments{
        QStringLiteral("-dEPSCrop"),
        // The page stays at the box whatever page size the document asks for.
        QStringLiteral("-dFIXEDMEDIA"),
        QStringLiteral("-dDEVICEWIDTHPOINTS=%1").arg(d->box.width(), 0, 'g', 12),
        QStringLiteral("-dDEVICEHEIGHTPOINTS=%1").arg(d->box.height(), 0, 'g', 12),
        QStringLiteral("-r72"),
        QStringLiteral("-sDEVICE=ppmraw"),
        QStringLiteral("-dTextAlphaBits=4"),
        QStringLiteral("-dGraphicsAlphaBits=4"),
        // The picture comes through a pipe, never through a file.
        QStringLiteral("-sOutputFile=-"),
    };
    PPMReceiver picture;
    const auto run =
        runGhostscript(documentFor(d->postScript, d->box), arguments, PageAllowance{d->box}, error, &picture);
    if (!run)
        return nullptr;
    std::unique_ptr<BitmapImageRep> rep = picture.take();
    if (!rep) {
        *error = DecodeError::of(picture.anything() ? DecodeText::GhostscriptUnreadablePicture
                                                    : DecodeText::GhostscriptNoPicture)
                     .reason;
        return nullptr;
    }
    rep->setSize(size());
    // A rendered picture is saved as LZW unless the user says otherwise.
    rep->setCompression(TIFFCompression::LZW, 0.0f);
    return rep;
}

QByteArray EPSImageRep::TIFFRepresentation(QString *error) const
{
    const std::unique_ptr<BitmapImageRep> rep = render(error);
    if (!rep)
        return {};
    return rep->TIFFRepresentation(error);
}

int EPSImageRep::renderTimeoutSeconds() { return timeoutSetting().load(); }

void EPSImageRep::setRenderTimeoutSeconds(int seconds)
{
    timeoutSetting().store(seconds > 0 ? seconds : kDefaultTimeoutSeconds);
}
