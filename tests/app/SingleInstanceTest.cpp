// One program per user and display: a second launch of the real program
// hands its files to the running one (this test program's application) and
// ends with 0, --new-instance runs on its own, a socket left behind by a
// program that crashed is taken over, a launch while the first is starting
// waits for it, and messages that are not well formed are ignored with one
// line on standard error.

#include "AppTestSupport.h"
#include "BitmapWindow.h"
#include "ImageFile.h"
#include "SingleInstance.h"
#include "Vivenza.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The environment variables the socket's name comes from, set for a while.
class Environment {
public:
    explicit Environment(std::initializer_list<std::pair<const char *, const char *>> values)
    {
        for (const auto &[name, value] : values) {
            m_saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            if (value)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }
    ~Environment()
    {
        for (const Saved &saved : m_saved)
            if (saved.set)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
    }

private:
    struct Saved {
        const char *name;
        QByteArray value;
        bool set;
    };
    std::vector<Saved> m_saved;
};

// A socket file at the path that nobody listens on, as a crashed program
// leaves it.
bool leaveStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound && QFileInfo(path).exists();
}

// Sends bytes to the socket and closes the connection, without waiting for
// an answer.
bool sendRaw(const QString &path, const QByteArray &bytes)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    bool sent = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (sent && !bytes.isEmpty())
        sent = ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    ::close(fd);
    return sent;
}

// A launch's claim made on a thread of its own (it waits for the answer
// that this thread's event loop gives), while the event loop runs.
SingleInstance::Role claimFromAnotherLaunch(const QString &path, const QStringList &files,
                                            const std::function<void()> &meanwhile = {})
{
    std::atomic<bool> done = false;
    SingleInstance::Role role = SingleInstance::Role::Alone;
    std::thread launch([&] {
        SingleInstance other(path);
        role = other.claim(files);
        done = true;
    });
    if (meanwhile)
        meanwhile();
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 30000);
    launch.join();
    EXPECT_TRUE(finished);
    return role;
}

// Standard error written into a file for as long as it lives.
class CapturedError {
public:
    CapturedError() : m_file(m_dir.filePath(QStringLiteral("stderr")))
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        m_file.open(QIODevice::WriteOnly);
        ::dup2(m_file.handle(), 2);
    }
    ~CapturedError() { restore(); }
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
        m_file.close();
    }
    QStringList lines() const
    {
        std::fflush(stderr);
        QFile file(m_file.fileName());
        file.open(QIODevice::ReadOnly);
        return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QFile m_file;
    int m_saved = -1;
};

class SingleInstanceTest : public AppDocumentFixture {
protected:
    void SetUp() override
    {
        AppDocumentFixture::SetUp();
        ASSERT_TRUE(runtime.isValid());
        path = runtime.filePath(QStringLiteral("vivenza.socket"));
    }

    // The real program, with this test's socket folder and display.
    QProcessEnvironment launchEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":77.0"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return environment;
    }
    QString launchSocket() const
    {
        const Environment environment{{"XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()).constData()},
                                      {"DISPLAY", ":77"},
                                      {"WAYLAND_DISPLAY", nullptr}};
        return SingleInstance::socketPath();
    }

    QTemporaryDir runtime;
    QString path;
};

TEST_F(SingleInstanceTest, TheSocketIsThisUsersAndThisDisplays)
{
    const QByteArray folder = QFile::encodeName(runtime.path());
    auto pathWith = [&](const char *display, const char *wayland) {
        const Environment environment{
            {"XDG_RUNTIME_DIR", folder.constData()}, {"DISPLAY", display}, {"WAYLAND_DISPLAY", wayland}};
        return SingleInstance::socketPath();
    };
    const QString x0 = pathWith(":0", nullptr);
    EXPECT_EQ(QFileInfo(x0).absolutePath(), runtime.path());
    EXPECT_TRUE(QFileInfo(x0).fileName().contains(QString::number(::getuid()))) << x0.toStdString();
    EXPECT_EQ(pathWith(":0.0", nullptr), x0); // the screen is no other display
    EXPECT_NE(pathWith(":1", nullptr), x0);
    EXPECT_NE(pathWith(":0", "wayland-0"), x0);
    EXPECT_EQ(pathWith(":0", "wayland-0"), pathWith(":5", "wayland-0"));
    EXPECT_NE(pathWith(":0", "wayland-0"), pathWith(":0", "wayland-1"));
    // A display name is no way out of the folder.
    EXPECT_EQ(QFileInfo(pathWith("../../x:0", nullptr)).absolutePath(), runtime.path());
}

TEST_F(SingleInstanceTest, ASecondLaunchHandsItsFilesToTheRunningProgramAndEnds)
{
    const QString first = writeTIFF(QStringLiteral("first.tiff"), *bitmapOfPoints(40, 30));
    const QString last = writeTIFF(QStringLiteral("last.tiff"), *bitmapOfPoints(50, 20));
    const QString broken = writtenFile(dir.path(), QStringLiteral("broken.tiff"), QByteArray("II*\0 no picture", 15));
    SingleInstance running(launchSocket());
    ASSERT_EQ(running.claim(QStringList()), SingleInstance::Role::Serve);
    running.serve(app());
    QStringList handedOver;
    int messages = 0;
    QObject::connect(&running, &SingleInstance::filesHandedOver, [&](const QStringList &paths) {
        handedOver << paths;
        ++messages;
    });
    // Only its user may use the socket.
    struct stat status;
    ASSERT_EQ(::stat(QFile::encodeName(launchSocket()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 077, 0u);

    QProcess launch;
    launch.setProcessEnvironment(launchEnvironment());
    launch.setWorkingDirectory(dir.path());
    // Relative names, after one of Qt's options with its value.
    launch.start(QStringLiteral(VIVENZA_APP_PATH),
                 {QStringLiteral("-style"), QStringLiteral("Fusion"), QStringLiteral("first.tiff"),
                  QStringLiteral("broken.tiff"), QStringLiteral("last.tiff")});
    ASSERT_TRUE(launch.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return launch.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(launch.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();
    EXPECT_EQ(handedOver, (QStringList{first, broken, last}));
    EXPECT_EQ(messages, 1);

    // The running program opened them: the one that cannot be opened is
    // named in an alert, and the last one opened is in front.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app().documents().size() == 2; }, 5000));
    EXPECT_EQ(app().documents()[0]->filename(), first);
    EXPECT_EQ(app().documents()[1]->filename(), last);
    ASSERT_EQ(appAlerts().size(), 1);
    EXPECT_TRUE(appAlerts()[0].contains(QLatin1String("broken.tiff"))) << appAlerts()[0].toStdString();
    ASSERT_TRUE(app().activeImageFile());
    EXPECT_EQ(app().activeImageFile()->filename(), last);
    EXPECT_TRUE(app().activeImageFile()->window()->isVisible());

    // A launch without files only brings the program forward.
    handedOver.clear();
    launch.start(QStringLiteral(VIVENZA_APP_PATH), QStringList());
    ASSERT_TRUE(QTest::qWaitFor([&] { return launch.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(launch.exitCode(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages == 2; }, 2000));
    EXPECT_TRUE(handedOver.isEmpty());
    EXPECT_EQ(app().documents().size(), 2);
}

TEST_F(SingleInstanceTest, ANewInstanceRunsOnItsOwn)
{
    const QString file = writeTIFF(QStringLiteral("own.tiff"), *bitmapOfPoints(40, 30));
    SingleInstance running(launchSocket());
    ASSERT_EQ(running.claim(QStringList()), SingleInstance::Role::Serve);
    ASSERT_TRUE(running.listen());
    QStringList handedOver;
    QObject::connect(&running, &SingleInstance::filesHandedOver,
                     [&](const QStringList &paths) { handedOver << paths; });

    QProcess launch;
    launch.setProcessEnvironment(launchEnvironment());
    launch.start(QStringLiteral(VIVENZA_APP_PATH), {QStringLiteral("--new-instance"), file});
    ASSERT_TRUE(launch.waitForStarted());
    // It keeps running, a program of its own.
    QTest::qWait(3000);
    EXPECT_EQ(launch.state(), QProcess::Running) << launch.readAllStandardError().toStdString();
    EXPECT_TRUE(handedOver.isEmpty());
    launch.kill();
    launch.waitForFinished();
    // The socket is still the first program's.
    EXPECT_EQ(claimFromAnotherLaunch(launchSocket(), {file}), SingleInstance::Role::HandedOver);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handedOver.isEmpty(); }, 2000));
    EXPECT_EQ(handedOver, QStringList{file});
}

TEST_F(SingleInstanceTest, ASocketLeftByAProgramThatEndedIsTakenOver)
{
    ASSERT_TRUE(leaveStaleSocket(path));
    SingleInstance running(path);
    ASSERT_EQ(running.claim(QStringList()), SingleInstance::Role::Serve);
    ASSERT_TRUE(running.listen());
    QStringList handedOver;
    QObject::connect(&running, &SingleInstance::filesHandedOver,
                     [&](const QStringList &paths) { handedOver << paths; });
    EXPECT_EQ(claimFromAnotherLaunch(path, {QStringLiteral("/photos/a.jpg")}), SingleInstance::Role::HandedOver);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handedOver.isEmpty(); }, 2000));
    EXPECT_EQ(handedOver, QStringList{QStringLiteral("/photos/a.jpg")});
}

TEST_F(SingleInstanceTest, ALaunchWhileTheFirstIsStartingWaitsForIt)
{
    SingleInstance starting(path);
    ASSERT_EQ(starting.claim(QStringList()), SingleInstance::Role::Serve);
    QStringList handedOver;
    QObject::connect(&starting, &SingleInstance::filesHandedOver,
                     [&](const QStringList &paths) { handedOver << paths; });
    // The first one listens only after the second has asked.
    const SingleInstance::Role role = claimFromAnotherLaunch(path, {QStringLiteral("/b.png")}, [&] {
        QTest::qWait(500);
        EXPECT_TRUE(starting.listen());
    });
    EXPECT_EQ(role, SingleInstance::Role::HandedOver);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handedOver.isEmpty(); }, 2000));
    EXPECT_EQ(handedOver, QStringList{QStringLiteral("/b.png")});
}

TEST_F(SingleInstanceTest, AMessageThatIsNotWellFormedIsIgnoredWithOneLine)
{
    SingleInstance running(path);
    ASSERT_EQ(running.claim(QStringList()), SingleInstance::Role::Serve);
    ASSERT_TRUE(running.listen());
    QStringList handedOver;
    QObject::connect(&running, &SingleInstance::filesHandedOver,
                     [&](const QStringList &paths) { handedOver << paths; });
    const QByteArray good = SingleInstance::message({QStringLiteral("/a.tiff")});
    const QByteArray header = good.left(good.indexOf('/'));
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"nothing", QByteArray()},
        {"another program's text", QByteArrayLiteral("GET / HTTP/1.0\r\n\r\n")},
        {"a relative path", header + QByteArray("a.tiff\0\0", 8)},
        {"cut short", good.chopped(1)},
        {"bytes after the end", good + "/b.tiff"},
        {"a path longer than a path can be", header + '/' + QByteArray(5000, 'a') + QByteArray("\0\0", 2)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CapturedError error;
        ASSERT_TRUE(sendRaw(path, c.bytes));
        const bool said = QTest::qWaitFor([&] { return !error.lines().isEmpty(); }, 3000);
        QTest::qWait(100);
        const QStringList lines = error.lines();
        error.restore();
        EXPECT_TRUE(said);
        ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines[0].startsWith(QLatin1String("vivenza: "))
                    && lines[0].contains(QLatin1String("not well formed")))
            << lines[0].toStdString();
        EXPECT_TRUE(handedOver.isEmpty());
    }
    // The program goes on taking files.
    EXPECT_EQ(claimFromAnotherLaunch(path, {QStringLiteral("/a.tiff")}), SingleInstance::Role::HandedOver);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handedOver.isEmpty(); }, 2000));
    EXPECT_EQ(handedOver, QStringList{QStringLiteral("/a.tiff")});
}

} // namespace
