/*
 * Checks crash reports, backtrace text and the handling of exceptions that escape an event
 * handler. Cases that end the process run in a forked child whose standard error comes back
 * through a pipe; the others catch standard error in a temporary file. Event tests send through
 * ReportingApp, whose notify passes exceptions to QLException, and a recording function stands in
 * for the alert panel. Signal handlers, header text and catch settings belong to the whole
 * process, so tests that change them put them back or rely on the fixture to do so.
 */
#include "QLError.h"
#include "QLException.h"

#include <QApplication>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// An application object whose event delivery goes through the reporter, as
// the program's own does.
class ReportingApp : public QApplication {
public:
    using QApplication::QApplication;
    // Whatever deliverCatching returns becomes the result of sendEvent, which is how a test sees
    // that a handler threw.
    bool notify(QObject *receiver, QEvent *event) override
    {
        return QLException::deliverCatching([&] { return QApplication::notify(receiver, event); });
    }
};

// Made on the first call and never destroyed. QApplication keeps referring to argc and argv, so
// they are static as well.
ReportingApp &app()
{
    static int argc = 1;
    static char name[] = "test_support";
    static char *argv[] = {name, nullptr};
    static ReportingApp *instance = new ReportingApp(argc, argv);
    return *instance;
}

// Throws from its event handler for user events, counts the others.
class Thrower : public QObject {
public:
    // Must be set before a User event is sent: calling an empty std::function throws
    // std::bad_function_call instead.
    std::function<void()> thrower;
    int handled = 0;
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            thrower();
        else if (event->type() == QEvent::Type(QEvent::User + 1))
            ++handled;
        return QObject::event(event);
    }
};

struct ChildResult {
    std::string output; // what the child wrote to standard error
    int status = 0;     // as waitpid reports it
};

// Runs body in a child process; a body that returns exits with status 77.
ChildResult runInChild(const std::function<void()> &body)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {};
    // Unflushed output would be copied into the child, and a child that leaves through exit would
    // print it a second time.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeEnds[0]);
        ::dup2(pipeEnds[1], STDERR_FILENO);
        body();
        // _Exit skips exit handlers and static destructors, which belong to the parent. The status
        // 77 tells a body that returned from one that exited with 0 or died by a signal.
        std::_Exit(77);
    }
    ::close(pipeEnds[1]);
    ChildResult result;
    char buffer[4096];
    ssize_t n;
    // The read ends once no write end is open, so the parent has to close its own copy first.
    // Draining the pipe before waitpid keeps a child with much output from blocking on a full
    // pipe.
    while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, size_t(n));
    ::close(pipeEnds[0]);
    ::waitpid(pid, &result.status, 0);
    return result;
}

// Collects what is written to standard error while it lives.
class StderrCapture {
public:
    StderrCapture()
    {
        // Text still buffered belongs to the old target and must go there before the descriptor is
        // switched.
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        m_file = std::tmpfile();
        ::dup2(::fileno(m_file), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        restore();
        std::fclose(m_file);
    }
    // Ends the capture before reading, so later output goes to the real standard error. Call it
    // before assertions whose messages should be seen.
    std::string text()
    {
        restore();
        std::string result;
        std::rewind(m_file);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            result.append(buffer, n);
        return result;
    }

private:
    // m_saved doubles as the flag: -1 means already restored, so the destructor can follow text()
    // without closing the descriptor twice.
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    int m_saved = -1;
    std::FILE *m_file = nullptr;
};

// A final newline adds no empty line: "a\n" gives one line, while "a\n\n" gives "a" and "".
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// The search moves on by one character after a match, so overlapping matches count too.
int count(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Accepts the two forms of a frame: "-[Class method]", or "function (0x401a2b, 0x401a00) name",
// where the second address and the name may be absent. Addresses need at least six lower-case hex
// digits.
bool isFrameLine(const std::string &line)
{
    static const std::regex member(R"(-\[.+ .+\])");
    static const std::regex function(R"(function \(0x[0-9a-f]{6,}(, 0x[0-9a-f]{6,})?\)( .+)?)");
    return std::regex_match(line, member) || std::regex_match(line, function);
}

// The report has to start at the first byte of the output, and every line after its header must be
// a frame. The fatal assertions leave only this helper, not the calling test.
void expectSignalReport(const ChildResult &child, int signalNumber, const std::string &header)
{
    ASSERT_TRUE(WIFSIGNALED(child.status)) << child.output;
    EXPECT_EQ(WTERMSIG(child.status), signalNumber);
    const std::string start = "\n\n" + header + "\nHere is the backtrace:\n";
    ASSERT_EQ(child.output.compare(0, start.size(), start), 0) << child.output;
    const std::vector<std::string> frames = lines(child.output.substr(start.size()));
    // At least this test's body, the fork helper and the C library's start.
    ASSERT_GE(frames.size(), 3u) << child.output;
    for (const std::string &frame : frames)
        EXPECT_TRUE(isFrameLine(frame)) << frame;
}

// With no new action given, sigaction only reads the current one.
sighandler_t currentHandler(int signalNumber)
{
    struct sigaction action {};
    ::sigaction(signalNumber, nullptr, &action);
    return action.sa_handler;
}

} // namespace

TEST(SignalReport, SegmentationFaultPrintsLineAndBacktraceThenEndsTheProcess)
{
    const ChildResult child = runInChild([] {
        QLError::setup();
        // Address 8 lies in the first page, which is normally unmapped. The volatile types keep
        // the compiler from dropping the write.
        volatile uintptr_t address = 8;
        *reinterpret_cast<volatile int *>(address) = 1;
    });
    expectSignalReport(child, SIGSEGV, "Caught signal #11 \"segmentation violation\"");
    // The handler ran once: the repeated fault took the default action.
    EXPECT_EQ(count(child.output, "Caught signal"), 1);
}

TEST(SignalReport, AbortIsNamedByTheFirstRowOfItsNumber)
{
    // On Linux SIGABRT and SIGIOT are both number 6, so the lookup by number has two names to
    // choose from.
    const ChildResult child = runInChild([] {
        QLError::setup();
        std::abort();
    });
    expectSignalReport(child, SIGABRT, "Caught signal #6 \"IOT instruction\"");
}

TEST(SignalReport, SentSignalIsReportedAndStillEndsTheProcess)
{
    // A raised signal does not come back by itself the way a faulting instruction does, so this
    // covers a handler that has to see to the process's end.
    const ChildResult child = runInChild([] {
        QLError::setup();
        ::raise(SIGQUIT);
    });
    expectSignalReport(child, SIGQUIT, "Caught signal #3 \"quit\"");
}

// GCC says __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang answers __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
// The queries are not answered here but where the #if below expands the macro.
#define SANITIZER_ALLOCATOR (__has_feature(address_sanitizer) || __has_feature(thread_sanitizer))
#else
#define SANITIZER_ALLOCATOR 0
#endif

// Forks by hand because runInChild reads until the child ends and would hang with it. Here the
// wait has a limit, so a deadlocked report becomes a failed test.
TEST(SignalReport, AbortInsideTheAllocatorStillEndsTheProcess)
{
#if SANITIZER_ALLOCATOR
    GTEST_SKIP() << "the sanitizer's own allocator takes the place of the C library's";
#endif
    // A double free of the block next to the heap's top: glibc aborts from
    // inside free with the arena locked. The report's allocations then wait
    // for that lock, unless the thread's cache of small blocks serves them.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeEnds[0]);
        ::dup2(pipeEnds[1], STDERR_FILENO);
        QLError::setup();
        std::thread([] {}).join();                     // glibc locks its arenas once a second thread has run
        // By default glibc keeps up to seven freed blocks for each small size, to about 1 KB.
        // Eight allocations of every size use these up, and none is freed, so the cache stays
        // empty.
        for (size_t size = 8; size <= 1100; size += 8) // empty the small-block cache
            for (int i = 0; i < 8; ++i) {
                // The volatile pointer keeps the compiler from removing an allocation that nothing
                // uses.
                void *volatile kept = std::malloc(size);
                (void)kept;
            }
        // Too big for the small-block cache, yet below glibc's default limit of 128 KB for giving
        // a block its own mapping, so it comes from the heap.
        void *block = std::malloc(100000);
        // Reading the pointer back through a volatile hides from the compiler that both calls free
        // the same block.
        void *volatile again = block;
        std::free(block);
        std::free(again);
        std::_Exit(77);
    }
    ::close(pipeEnds[1]);
    int status = 0;
    pid_t ended = 0;
    // WNOHANG answers 0 while the child still runs, so this polls 300 times at 100 ms, about 30
    // seconds.
    for (int tenths = 0; tenths < 300 && (ended = ::waitpid(pid, &status, WNOHANG)) == 0; ++tenths)
        ::usleep(100000);
    // A stuck child is killed and reaped, which closes its end of the pipe and lets the read below
    // finish. The variable ended stays 0 to mark the timeout.
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, size_t(n));
    ::close(pipeEnds[0]);
    ASSERT_NE(ended, 0) << "the report kept the process alive for 30 s:\n" << output;
    EXPECT_TRUE(WIFSIGNALED(status)) << output;
    EXPECT_EQ(count(output, "Caught signal #6"), 1) << output;
}

TEST(SignalReport, FatalRuntimeMessageIsDumpedOnce)
{
    const ChildResult child = runInChild([] {
        QLError::setup();
        // Qt passes the message to the installed handler and then aborts, so the process still
        // ends with SIGABRT.
        qFatal("broken invariant %d", 42);
    });
    ASSERT_TRUE(WIFSIGNALED(child.status)) << child.output;
    EXPECT_EQ(WTERMSIG(child.status), SIGABRT);
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // the prefix.
    EXPECT_EQ(child.output.rfind("\n\nbroken invariant 42\nHere is the backtrace:\n", 0), 0u) << child.output;
    // The abort that follows finds the handlers off and is not reported.
    EXPECT_EQ(count(child.output, "Caught signal"), 0);
}

// Having a text and being handled are separate: signals 1, 10, 12 and 13 are named but not caught.
// Numbers without a row, 0 among them, get the common fallback text.
TEST(SignalTable, TextsFollowThisSystemsNumbers)
{
    struct Case {
        int number;
        const char *text;
        bool handled;
    };
    // x86-64 Linux numbering.
    const Case cases[] = {
        {11, "segmentation violation", true},
        {6, "IOT instruction", true},
        {7, "bus error", true},
        {31, "bad arg to syscall", true},
        {10, "User defined signal 1", false},
        {12, "User defined signal 2", false},
        {13, "write to pipe with noone to read it", false},
        {1, "hangup", false},
        {16, "Unrecognized Signal", false}, // SIGSTKFLT
        {0, "Unrecognized Signal", false},
        {64, "Unrecognized Signal", false},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(QLSignalText(c.number), c.text) << c.number;
        EXPECT_EQ(QLSignalIsHandled(c.number), c.handled) << c.number;
    }
}

// Runs in the test process itself, so it ends by stopping the handlers; otherwise a crash in a
// later test would go through them.
TEST(SignalTable, HandlersFollowStopAndResume)
{
    QLError::setup();
    EXPECT_EQ(currentHandler(SIGSEGV), &handle_signal);
    EXPECT_EQ(currentHandler(SIGBUS), &handle_signal);
    EXPECT_EQ(currentHandler(SIGUSR1), SIG_DFL);
    EXPECT_FALSE(QLError::isIgnoringCrashes());

    QLError::stopHandlingCrashes();
    EXPECT_EQ(currentHandler(SIGSEGV), SIG_DFL);
    EXPECT_TRUE(QLError::isIgnoringCrashes());

    QLError::resumeHandlingCrashes();
    EXPECT_EQ(currentHandler(SIGFPE), &handle_signal);
    EXPECT_FALSE(QLError::isIgnoringCrashes());
    QLError::stopHandlingCrashes();
}

// The addresses are only formatted, never read. In a nested name the last part is the method and
// the rest the class, so ns::Bar::size gives "-[ns::Bar size]". A plain function keeps its
// addresses, and parameter lists and the template's return type are left out.
TEST(Backtrace, FrameLines)
{
    const auto *pc = reinterpret_cast<const void *>(uintptr_t(0x401a2b));
    const auto *start = reinterpret_cast<const void *>(uintptr_t(0x401a00));
    struct Case {
        const char *symbol;
        const void *start;
        const char *line;
    };
    const Case cases[] = {
        {"_ZN7QLError14printBacktraceEv", start, "-[QLError printBacktrace]"},
        {"_ZN3Foo6doThisEii", start, "-[Foo doThis]"},
        {"_ZNK2ns3Bar4sizeEv", start, "-[ns::Bar size]"},
        {"_Z5crashi", start, "function (0x401a2b, 0x401a00) crash"},
        {"main", start, "function (0x401a2b, 0x401a00) main"},
        {"_Z3maxIiET_S0_S0_", start, "function (0x401a2b, 0x401a00) max<int>"},
        {nullptr, nullptr, "function (0x401a2b)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QLError::frameLine(pc, c.symbol, c.start), c.line) << (c.symbol ? c.symbol : "");
    // Fewer than six digits are padded.
    EXPECT_EQ(QLError::frameLine(reinterpret_cast<const void *>(uintptr_t(0x12ab)), nullptr, nullptr),
              "function (0x0012ab)");
}

TEST(Backtrace, HeaderComesFirstAndHandlersComeBack)
{
    QLError::setup();
    QLError::setErrorHeaderString(QStringLiteral("Vivenza 0.1 backtrace"));
    StderrCapture capture;
    QLError::backtrace();
    const std::vector<std::string> out = lines(capture.text());
    // The header is kept for the whole process, so it is cleared before an assertion can leave the
    // test.
    QLError::setErrorHeaderString(QString());
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[0], "Vivenza 0.1 backtrace");
    for (size_t i = 1; i < out.size(); ++i)
        EXPECT_TRUE(isFrameLine(out[i])) << out[i];
    // Taking a backtrace must leave the crash handlers installed.
    EXPECT_EQ(currentHandler(SIGSEGV), &handle_signal);
    QLError::stopHandlingCrashes();
}

// The reading skips to the first digit, takes up to three digits across dots and fills up with
// zeros: "6.8.0-45" gives 680, "3" gives 300 and "12345" gives 123. In "4.2: Tue Jan 26" it stops
// after the version, so the date adds nothing and the result is 420.
TEST(OperatingSystemVersion, ReadsTheFirstDigitsOfTheVersionText)
{
    struct Case {
        const char *text;
        int version;
    };
    const Case cases[] = {
        {"4.2: Tue Jan 26 11:21:50 PST 1999", 420},
        {"NeXT Mach 4.2: Tue Jan 26 1999", 420},
        {"5.1 Mon Mar 1 1999", 510},
        {"no digits here", 0},
        {"", 0},
        {"6.8.0-45-generic", 680},
        {"12345", 123},
        {"3", 300},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NSVersionFromText(c.text), c.version) << c.text;
    EXPECT_GE(NSVersion(), 100); // every Linux kernel has a version
}

// --- exceptions that reach the event loop --------------------------------------

class EventLoopReport : public ::testing::Test {
protected:
    // The application has to exist before events are sent. The panel function records each alert
    // and returns the chosen answer, so no window opens and no test waits for a click.
    void SetUp() override
    {
        app();
        QLError::installApplicationReporter(QStringLiteral("bugs@vivenza.example"));
        QLException::setAlertPanel(
            [this](const QString &title, const QString &message, const QString &first, const QString &alternate) {
                alerts.push_back({title, message, first, alternate});
                return answer;
            });
    }
    // The panel function holds a pointer to this fixture, so it must be removed before the fixture
    // is destroyed.
    void TearDown() override
    {
        QLException::setAlertPanel({});
        QLError::stopHandlingCrashes();
    }

    struct Alert {
        QString title, message, first, alternate;
    };
    std::vector<Alert> alerts;
    bool answer = true; // "Continue"
};

TEST_F(EventLoopReport, ExceptionFromAHandlerIsReportedAndTheProgramGoesOn)
{
    Thrower target;
    target.thrower = [] {
        QLException::raise(QStringLiteral("NSRangeException"), QStringLiteral("index 3 beyond bounds"));
    };
    StderrCapture capture;
    QEvent failing(QEvent::User);
    // The false is what deliverCatching gives in place of the answer the handler never returned.
    EXPECT_FALSE(QCoreApplication::sendEvent(&target, &failing));
    // A posted event is deleted by Qt after delivery and so comes from new, while a sent one stays
    // with the caller and can live on the stack.
    QCoreApplication::postEvent(&target, new QEvent(QEvent::Type(QEvent::User + 1)));
    QCoreApplication::processEvents();
    const std::string out = capture.text();

    EXPECT_EQ(target.handled, 1); // the next event still arrives
    const std::string report = "\nCaught Exception: NSRangeException -- index 3 beyond bounds\n\n";
    ASSERT_EQ(out.rfind(report, 0), 0u) << out;
    const std::vector<std::string> rest = lines(out.substr(report.size()));
    ASSERT_GE(rest.size(), 2u);
    // The output ends in two newlines, so splitting leaves one empty last line, which the loop
    // over the frames stops short of.
    EXPECT_EQ(rest.back(), ""); // the empty line after the backtrace
    for (size_t i = 0; i + 1 < rest.size(); ++i)
        EXPECT_TRUE(isFrameLine(rest[i])) << rest[i];

    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, QStringLiteral("Program Exception"));
    EXPECT_TRUE(alerts[0].message.startsWith(QStringLiteral("An exception was raised;")));
    EXPECT_TRUE(alerts[0].message.contains(QStringLiteral("bugs@vivenza.example")));
    EXPECT_EQ(alerts[0].first, QStringLiteral("Continue"));
    EXPECT_EQ(alerts[0].alternate, QStringLiteral("Exit"));
}

TEST_F(EventLoopReport, WithoutAnAddressTheReportGoesToTheDevelopers)
{
    // Replaces the address given in SetUp; the message then ends with a general phrase instead.
    QLError::installApplicationReporter(QString());
    Thrower target;
    target.thrower = [] { throw std::runtime_error("lost"); };
    StderrCapture capture;
    QEvent failing(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&target, &failing));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].message.endsWith(QStringLiteral("what happened, to the program's developers.")))
        << alerts[0].message.toStdString();
}

TEST_F(EventLoopReport, StandardExceptionIsNamedByItsType)
{
    Thrower target;
    // Thrown as a standard type and not as a QLException, so the name in the report has to come
    // from the type of the object itself.
    target.thrower = [] { throw std::out_of_range("row 12"); };
    StderrCapture capture;
    QEvent failing(QEvent::User);
    QCoreApplication::sendEvent(&target, &failing);
    EXPECT_EQ(count(capture.text(), "\nCaught Exception: std::out_of_range -- row 12\n"), 1);
}

TEST_F(EventLoopReport, ChoosingExitEndsTheProcessWithStatusZero)
{
    // Set before the fork so that the child inherits it. Alerts recorded in the child never reach
    // this process, so only its output and status are checked; 77 would mean that the program went
    // on.
    answer = false;
    const ChildResult child = runInChild([] {
        Thrower target;
        target.thrower = [] { throw std::runtime_error("disk gone"); };
        QEvent failing(QEvent::User);
        QCoreApplication::sendEvent(&target, &failing);
    });
    ASSERT_TRUE(WIFEXITED(child.status)) << child.output;
    EXPECT_EQ(WEXITSTATUS(child.status), 0);
    EXPECT_EQ(count(child.output, "Caught Exception: std::runtime_error -- disk gone"), 1);
}

TEST_F(EventLoopReport, WithAllOnARaiseIsReportedOnceWhenRaised)
{
    // With this on, raise itself reports, even when the caller catches the exception. One that
    // then escapes to the event loop must not be reported again, so the three throws below give
    // three alerts.
    QLError::catchAllExceptions(true);
    StderrCapture capture;
    try {
        QLException::raise(QStringLiteral("Caught"), QStringLiteral("handled by its caller"));
    } catch (const QLException &) {
    }
    Thrower target;
    target.thrower = [] { QLException::raise(QStringLiteral("Escaping"), QStringLiteral("nobody")); };
    QEvent failing(QEvent::User);
    QCoreApplication::sendEvent(&target, &failing);
    // A plain throw does not pass through raise: the event loop reports it.
    target.thrower = [] { throw std::runtime_error("thrown directly"); };
    QCoreApplication::sendEvent(&target, &failing);
    const std::string out = capture.text();
    // The switch outlasts the test, so it goes back before the checks.
    QLError::catchAllExceptions(false);

    EXPECT_EQ(count(out, "Caught Exception: Caught -- handled by its caller"), 1);
    EXPECT_EQ(count(out, "Caught Exception: Escaping -- nobody"), 1);
    EXPECT_EQ(count(out, "Caught Exception: std::runtime_error -- thrown directly"), 1);
    EXPECT_EQ(alerts.size(), 3u);
}

TEST_F(EventLoopReport, ReportsDoNotNest)
{
    // This panel raises a new report while the first is still open. The inner one has to be
    // dropped, without text or panel; otherwise each panel would open another.
    QLException::setAlertPanel([this](const QString &, const QString &, const QString &, const QString &) {
        alerts.push_back({});
        QLException::reportException(QLException(QStringLiteral("Inner"), QStringLiteral("x")));
        return true;
    });
    StderrCapture capture;
    QLException::reportException(QLException(QStringLiteral("Outer"), QStringLiteral("y")));
    const std::string out = capture.text();
    EXPECT_EQ(count(out, "Caught Exception:"), 1);
    EXPECT_EQ(count(out, "Caught Exception: Outer -- y"), 1);
    EXPECT_EQ(alerts.size(), 1u);
    // Once the report is over the next one goes through.
    StderrCapture again;
    // The first capture was ended by text(), so the second one saves the real standard error and
    // not the first one's file.
    QLException::reportException(QLException(QStringLiteral("Later"), QStringLiteral("z")));
    EXPECT_EQ(count(again.text(), "Caught Exception: Later -- z"), 1);
}

TEST_F(EventLoopReport, WithoutUncaughtReportingTheExceptionPassesOn)
{
    QLError::catchUncaughtExceptions(false);
    StderrCapture capture;
    // The lambda only throws, so its return type would be deduced as void; it is spelled out to
    // give the bool that event delivery returns.
    EXPECT_THROW(QLException::deliverCatching([]() -> bool { throw std::logic_error("bad"); }), std::logic_error);
    // Switched back on before the checks, since later tests expect escaping exceptions to be
    // reported.
    QLError::catchUncaughtExceptions(true);
    EXPECT_EQ(capture.text(), "");
    EXPECT_TRUE(alerts.empty());
}

TEST_F(EventLoopReport, WithoutATitleExceptionsAreOnlyLogged)
{
    // An empty title turns the panel off, while the report on standard error is still written.
    QLError::setExceptionMessages(QString(), QString(), QString());
    StderrCapture capture;
    QLException::reportException(QLException(QStringLiteral("Quiet"), QStringLiteral("log only")));
    EXPECT_EQ(count(capture.text(), "Caught Exception: Quiet -- log only"), 1);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(EventLoopReport, TryToContinueUnblocksSignalsAndResumesHandling)
{
    // A blocked signal and stopped handlers imitate the state in the middle of a crash report, and
    // tryToContinue has to undo both.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    QLError::stopHandlingCrashes();

    StderrCapture capture;
    QLError::tryToContinue();
    // The whole output is compared, so no backtrace may be printed here.
    EXPECT_EQ(capture.text(), "Trying to continue...\n");

    // With no new set given, the call only reads the current mask.
    sigset_t now;
    ::sigprocmask(SIG_BLOCK, nullptr, &now);
    EXPECT_FALSE(sigismember(&now, SIGUSR2));
    EXPECT_EQ(currentHandler(SIGSEGV), &handle_signal);
    // Continuing also shows the alert once, and the recorded answer lets the program go on.
    EXPECT_EQ(alerts.size(), 1u);
}
