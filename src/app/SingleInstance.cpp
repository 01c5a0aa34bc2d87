/*
 * Lets a launch hand its files to a program already running, or become the one that later launches
 * find. claim comes first: it takes the lock, checks what lies at the socket path and tries to
 * deliver the message, keeping the outcome in m_role. When nobody listens, the lock stays held
 * until listen has set up the server or failed. From then on acceptConnections gathers the bytes
 * of each connection, readMessage judges them after each arrival, and a complete message is
 * answered before its paths go out through filesHandedOver.
 */
#include "SingleInstance.h"

#include "OutsideText.h"
#include "Vivenza.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <poll.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The message's first bytes; a later format gets another number.
const QByteArray kHeader("VIVENZA-OPEN-1\0", 15);
// The longest path Linux takes, and the most files one launch hands over.
constexpr qsizetype kMaxPathBytes = 4096;
constexpr qsizetype kMaxFiles = 10000;
// What the running program answers once it has the whole message.
const QByteArray kAnswer = QByteArrayLiteral("ok\n");

// Qt's own options that take the next word as their value.
bool isQtOptionWithValue(const QString &name)
{
    // Names stand here without dashes, because filesOf strips one or two before asking. An option
    // with its value attached, such as -style=fusion, does not match, so the word after it is not
    // swallowed.
    static const QStringList names = {
        QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"),    QStringLiteral("session"),
        QStringLiteral("display"),         QStringLiteral("geometry"),
        QStringLiteral("title"),           QStringLiteral("name"),
        QStringLiteral("style"),           QStringLiteral("stylesheet"),
        QStringLiteral("qmljsdebugger"),   QStringLiteral("visual"),
        QStringLiteral("ncols"),           QStringLiteral("cmap"),
        QStringLiteral("fontengine"),      QStringLiteral("dialogs"),
    };
    return names.contains(name);
}

void complain(const QString &line) { std::fprintf(stderr, "vivenza: %s\n", qPrintable(line)); }

// Closes the socket on every way out of deliver. It cannot be copied, since two owners would close
// the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The two failures lead to different roles: NoListener lets the caller take over the socket, while
// NotTaken makes it run alone and leave the socket as it is.
enum class Delivery { NoListener, Taken, NotTaken };

// Sends the message to the program listening at the path and waits for its
// answer. Written on plain sockets: there is no application object yet.
Delivery deliver(const QString &path, const QByteArray &message, QString *reason)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy has no bound of its own: claim has already turned away names that do not fit with a
    // final zero byte, and the zeroed address supplies that byte.
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return Delivery::NotTaken;
    }
    int connected;
    do
        connected = ::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address);
    while (connected != 0 && errno == EINTR);
    // No socket file, or one left by a program that has ended, both show up here as a failed
    // connect.
    if (connected != 0)
        return Delivery::NoListener;
    for (qsizetype sent = 0; sent < message.size();) {
        // MSG_NOSIGNAL turns a connection closed by the other side into an error return; without
        // it the signal SIGPIPE would end this launch. A send may take only part of the message,
        // so the loop goes on from what was sent.
        const ssize_t n = ::send(fd.get(), message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *reason = QString::fromLocal8Bit(std::strerror(errno));
            return Delivery::NotTaken;
        }
        sent += n;
    }
    QByteArray answer;
    while (answer.size() < kAnswer.size()) {
        pollfd waiting{fd.get(), POLLIN, 0};
        const int ready = ::poll(&waiting, 1, SingleInstance::kWaitTime);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            *reason = QStringLiteral("it did not answer within %1 s").arg(SingleInstance::kWaitTime / 1000);
            return Delivery::NotTaken;
        }
        char bytes[8];
        const ssize_t n = ::read(fd.get(), bytes, sizeof bytes);
        if (n < 0 && errno == EINTR)
            continue;
        // The other side closed or failed before the whole answer came; the comparison below then
        // reports the files as not taken.
        if (n <= 0)
            break;
        answer.append(bytes, n);
    }
    if (answer != kAnswer) {
        *reason = QStringLiteral("it did not take the files");
        return Delivery::NotTaken;
    }
    return Delivery::Taken;
}

} // namespace

// A lock on a file beside the socket (flock: the system lets go of it
// however its holder ends, so that none is left behind).
class SingleInstance::FileLock {
public:
    // Waits for the lock at most `milliseconds` (past that, or without the
    // file, there is no lock).
    FileLock(const QString &path, int milliseconds)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        // Tries without blocking and sleeps 20 ms between tries, so that the wait can end: with
        // 10000 ms it gives up after about 500 sleeps. If the file could not be opened, the loop
        // does not run at all.
        for (int waited = 0; m_fd >= 0; waited += 20) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
                return;
            if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= milliseconds)
                return;
            ::usleep(20000);
        }
    }
    ~FileLock()
    {
        // Closing the descriptor also lets go of the lock. The lock file itself stays on disk for
        // the next launch.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

private:
    int m_fd;
};

// Launches meet only if they compute the same name, so it depends on nothing but the user, the
// display and the folder. For user 1000 with DISPLAY ":0.0" and no Wayland display, the screen is
// cut to give ":0", the colon becomes an underscore, and the file is vivenza-1000-_0. Replacing
// slashes too keeps a display given as a path from naming other folders.
QString SingleInstance::socketPath()
{
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty()) {
        display = qEnvironmentVariable("DISPLAY");
        // ":0" and ":0.0" are one display: the screen does not count.
        display.remove(QRegularExpression(QStringLiteral("\\.\\d+$")));
    }
    if (display.isEmpty())
        display = QStringLiteral("none");
    display.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("vivenza-%1-%2").arg(::getuid()).arg(display));
}

// In /home/u, the words "vivenza -style fusion a.png -- -b.png" give /home/u/a.png and
// /home/u/-b.png: fusion is skipped as the value of -style, and after "--" a dash no longer marks
// an option. A lone "-" counts as a file name.
QStringList SingleInstance::filesOf(const QStringList &arguments)
{
    QStringList files;
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &word = arguments[i];
        if (options && word == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && word.size() > 1 && word.startsWith(QLatin1Char('-'))) {
            const QString name = word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1);
            if (isQtOptionWithValue(name))
                ++i;
            continue;
        }
        files << QDir::cleanPath(QFileInfo(word).absoluteFilePath());
    }
    return files;
}

// For /a and /b the header is followed by /a, a zero, /b, a zero and a last zero. Without paths
// only that last zero follows, which is still a complete message. It must stay in step with
// readMessage.
QByteArray SingleInstance::message(const QStringList &paths)
{
    QByteArray bytes = kHeader;
    for (const QString &path : paths) {
        bytes += QFile::encodeName(path);
        bytes += '\0';
    }
    bytes += '\0';
    return bytes;
}

// Starts again from the first byte at each call, so the caller passes everything received so far.
// paths is set only for Complete and reason only for Malformed.
SingleInstance::Reading SingleInstance::readMessage(const QByteArray &bytes, QStringList *paths, QString *reason)
{
    if (bytes.size() < kHeader.size()) {
        // A beginning of the header, even no bytes at all, may still grow into a good message;
        // anything else is refused without waiting for more.
        if (kHeader.startsWith(bytes))
            return Reading::Incomplete;
        *reason = QStringLiteral("it is not a list of files to open");
        return Reading::Malformed;
    }
    if (!bytes.startsWith(kHeader)) {
        *reason = QStringLiteral("it is not a list of files to open");
        return Reading::Malformed;
    }
    QStringList read;
    qsizetype at = kHeader.size();
    for (;;) {
        const qsizetype end = bytes.indexOf('\0', at);
        // For a path whose zero byte has not come yet, the length counts what is there so far. An
        // overlong or relative path is thus refused at once, and the buffer does not grow while
        // waiting for its end.
        const qsizetype length = (end < 0 ? bytes.size() : end) - at;
        if (length > kMaxPathBytes) {
            *reason = QStringLiteral("a path is longer than %1 bytes").arg(kMaxPathBytes);
            return Reading::Malformed;
        }
        if (length > 0 && bytes[at] != '/') {
            *reason = QStringLiteral("a path is not absolute");
            return Reading::Malformed;
        }
        if (end < 0)
            return Reading::Incomplete;
        if (length == 0) {
            if (end + 1 != bytes.size()) {
                *reason = QStringLiteral("bytes follow its end");
                return Reading::Malformed;
            }
            *paths = read;
            return Reading::Complete;
        }
        // Checked before adding, so exactly kMaxFiles paths are accepted and the next one is
        // refused.
        if (read.size() == kMaxFiles) {
            *reason = QStringLiteral("it names more than %1 files").arg(kMaxFiles);
            return Reading::Malformed;
        }
        read << QFile::decodeName(bytes.mid(at, length));
        at = end + 1;
    }
}

SingleInstance::SingleInstance(const QString &path, QObject *parent) : QObject(parent), m_path(path) {}

SingleInstance::~SingleInstance() = default;

// Works from the raw arguments, as no application object exists yet to ask for them. After a "--",
// the word --new-instance is a file name and no longer keeps the launch to itself.
SingleInstance::Role SingleInstance::claim(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    bool options = true;
    for (const QString &word : arguments) {
        if (word == QLatin1String("--"))
            options = false;
        if (options && word == QLatin1String("--new-instance"))
            return m_role = Role::Alone;
    }
    return claim(filesOf(arguments));
}

SingleInstance::Role SingleInstance::claim(const QStringList &files)
{
    const QString shown = withControlsEscaped(m_path);
    // Equal size is refused as well, because the path needs one more byte for its final zero;
    // deliver relies on this check.
    if (QFile::encodeName(m_path).size() >= qsizetype(sizeof(sockaddr_un::sun_path))) {
        complain(QStringLiteral("the socket name %1 is too long; this program runs on its own").arg(shown));
        return m_role = Role::Alone;
    }
    // Whoever holds the lock is making the socket, or answering on it soon;
    // a lock that cannot be had is gone on without.
    m_lock = std::make_unique<FileLock>(m_path + QStringLiteral(".lock"), kWaitTime);
    struct stat status;
    // lstat looks at the entry itself, so a symbolic link is not followed and fails the socket
    // test below. A missing entry is fine: the delivery then finds no listener.
    const bool present = ::lstat(QFile::encodeName(m_path).constData(), &status) == 0;
    if (present && (status.st_uid != ::geteuid() || !S_ISSOCK(status.st_mode))) {
        complain(QStringLiteral("%1 is not a socket of this user; this program runs on its own").arg(shown));
        m_lock.reset();
        return m_role = Role::Alone;
    }
    QString reason;
    switch (deliver(m_path, message(files), &reason)) {
    case Delivery::Taken: m_lock.reset(); return m_role = Role::HandedOver;
    case Delivery::NotTaken:
        complain(QStringLiteral("the Vivenza running on %1 did not take the files (%2); this program runs on its own")
                     .arg(shown, reason));
        m_lock.reset();
        return m_role = Role::Alone;
    case Delivery::NoListener: break;
    }
    // An entry that passed the check above but had no listener is a leftover, which listen must
    // remove. The lock is kept on this path alone, so that a launch arriving meanwhile waits
    // instead of claiming the same socket.
    m_stale = present;
    return m_role = Role::Serve;
}

bool SingleInstance::listen()
{
    // A second call reports the server already there; a launch that is not Serve never gets one.
    if (m_role != Role::Serve || m_server)
        return m_server != nullptr;
    // Whatever happens here, the next launch may go on.
    const std::unique_ptr<FileLock> lock = std::move(m_lock);
    // An existing socket file would make the server's listen fail. Removing it is left until now,
    // with the lock normally still held until this method returns.
    if (m_stale)
        QLocalServer::removeServer(m_path);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_path)) {
        complain(QStringLiteral("cannot listen on %1 (%2); later launches run on their own")
                     .arg(withControlsEscaped(m_path), server->errorString()));
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::serve(Vivenza &application)
{
    if (!listen())
        return;
    connect(this, &SingleInstance::filesHandedOver, &application, &Vivenza::openHandedOver);
    // A program that is ending takes no more files; the next launch starts
    // one of its own.
    connect(&application, &QCoreApplication::aboutToQuit, this, [this] {
        // Deleting the server closes it and removes its socket file. The sockets it handed out are
        // its children and go with it.
        delete m_server;
        m_server = nullptr;
    });
}

void SingleInstance::acceptConnections()
{
    // One signal may stand for several waiting connections, so all are taken.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        struct Reception {
            QByteArray bytes;
            bool over = false;
        };
        // Shared by the handlers below, since it must outlive this turn of the loop. Once over is
        // set, the message has been settled and later signals must not judge it again.
        auto reception = std::make_shared<Reception>();
        auto refuse = [socket, reception](const QString &reason) {
            // Set before abort, which can emit disconnected at once; that handler would otherwise
            // complain a second time.
            reception->over = true;
            complain(
                QStringLiteral("ignored a message on the instance socket that is not well formed: %1").arg(reason));
            socket->abort();
        };
        auto *limit = new QTimer(socket);
        limit->setSingleShot(true);
        connect(limit, &QTimer::timeout, socket,
                [refuse] { refuse(QStringLiteral("it did not end within %1 s").arg(kWaitTime / 1000)); });
        // Runs from the moment the connection is accepted and is not restarted by arriving bytes,
        // so sending slowly does not extend it.
        limit->start(kWaitTime);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, reception, refuse] {
            if (reception->over) {
                socket->readAll();
                return;
            }
            reception->bytes += socket->readAll();
            QStringList paths;
            QString reason;
            switch (readMessage(reception->bytes, &paths, &reason)) {
            case Reading::Incomplete: return;
            case Reading::Malformed: refuse(reason); return;
            case Reading::Complete: break;
            }
            // Set before disconnecting, so that the disconnected handler does not report a message
            // cut short. The answer goes out before any file is opened, and the waiting launch can
            // end without waiting for the pictures.
            reception->over = true;
            socket->write(kAnswer);
            socket->flush();
            socket->disconnectFromServer();
            // Opened from the event loop, not from inside the socket's signal.
            QTimer::singleShot(0, this, [this, paths] { Q_EMIT filesHandedOver(paths); });
        });
        connect(socket, &QLocalSocket::disconnected, this, [socket, reception] {
            if (!reception->over) {
                reception->over = true;
                complain(QStringLiteral(
                    "ignored a message on the instance socket that is not well formed: it ended before its end"));
            }
            // Deleted later because this runs inside the socket's own signal.
            socket->deleteLater();
        });
        // Bytes may have come with the connection.
        if (socket->bytesAvailable() > 0)
            Q_EMIT socket->readyRead();
    }
}
