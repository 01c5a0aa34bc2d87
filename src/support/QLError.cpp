/*
 * Reports crashes, fatal Qt messages and formatted errors as text and a backtrace on standard
 * error. setup installs the signal handlers and the message handler; handle_signal and
 * objectError, which the message handler uses, go through dumpBacktrace, which logs a headline and
 * calls printBacktrace. Printing first puts the crash signals back to their default action, and
 * they stay so until handling is resumed, as backtrace and tryToContinue do. Exception settings
 * pass straight on to QLException. One static ErrorState holds the header line, the previous
 * message handler and whether crashes are being ignored.
 */
#include "QLError.h"

#include "QLException.h"

#include <QApplication>
#include <QWidget>
#include <QtGlobal>

#include <cctype>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

struct SignalRow {
    int number;
    const char *text;
    // setSignalHandler touches only rows with this set; the others keep whatever action the
    // process already has for them.
    bool handled;
};

// Rows in the order of lookup; the numbers are this system's. SIGIOT and
// SIGABRT share a number here, so the IOT row is found first. SIGKILL and
// SIGSTOP cannot be caught; asking for them does no harm.
const SignalRow kSignals[] = {
    {SIGHUP, "hangup", false},
    {SIGINT, "interrupt", false},
    {SIGQUIT, "quit", true},
    {SIGILL, "illegal instruction", true},
    {SIGTRAP, "trace trap", true},
    {SIGIOT, "IOT instruction", true},
#ifdef SIGEMT
    {SIGEMT, "EMT instruction", true},
#endif
    {SIGFPE, "floating point exception", true},
    {SIGKILL, "kill", true},
    {SIGBUS, "bus error", true},
    {SIGABRT, "abort", true},
    {SIGSEGV, "segmentation violation", true},
    {SIGSYS, "bad arg to syscall", true},
    {SIGPIPE, "write to pipe with noone to read it", false},
    {SIGALRM, "alarm clock", false},
    {SIGTERM, "software termination signal", false},
    {SIGURG, "urgent condition present on socket", false},
    {SIGSTOP, "stop", false},
    {SIGTSTP, "stop from keyboard", false},
    {SIGCONT, "continue after stop", false},
    {SIGCHLD, "child status changed", false},
    {SIGTTIN, "b'ground read attempted from control terminal", false},
    {SIGTTOU, "b'ground write attempted to control terminal", false},
    {SIGIO, "i/o is possible on a descriptor", false},
    {SIGXCPU, "cpu time limit exceeded", false},
    {SIGXFSZ, "file size limit exceeded", false},
    {SIGVTALRM, "virtual time alarm", false},
    {SIGPROF, "profiling time alarm", false},
    {SIGWINCH, "window size change", false},
    {SIGUSR1, "User defined signal 1", false},
    {SIGUSR2, "User defined signal 2", false},
};

struct ErrorState {
    QByteArray header;
    // stopHandlingCrashes sets it as it restores the default actions, and resumeHandlingCrashes
    // clears it.
    bool ignoreCrashes = false;
    QtMessageHandler previousMessageHandler = nullptr;
    bool messageHandlerInstalled = false;
};

ErrorState &state()
{
    static ErrorState s;
    return s;
}

// write goes straight to the descriptor, with no stdio buffer that a crash could leave unflushed
// or locked. A short write continues with the rest, and an error gives up quietly.
void writeAll(const char *text, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, length);
        if (n <= 0)
            return;
        text += n;
        length -= size_t(n);
    }
}

// A handler for stack overflows needs a stack of its own.
void installAlternateStack()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Static, because the system keeps using this memory after the function returns.
    static char stack[64 * 1024];
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = sizeof stack;
    ::sigaltstack(&alternate, nullptr);
}

// A fatal message gets its backtrace before the earlier handler sees it. objectError leaves the
// crash signals at their default action, so Qt's abort afterwards ends the process without a
// second report.
void fatalMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        const QByteArray text = message.toLocal8Bit();
        // The "%s" keeps percent signs in the message from being read as conversions.
        QLError::objectError("%s", text.constData());
    }
    if (state().previousMessageHandler)
        state().previousMessageHandler(type, context, message);
    else if (type != QtFatalMsg) {
        const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
        QLError::log(text.constData());
    }
}

// Start of the function's parameter list: the '(' matching the last ')',
// or npos for a name without one.
size_t parameterListStart(const std::string &name)
{
    size_t close = name.rfind(')');
    if (close == std::string::npos)
        return std::string::npos;
    int depth = 0;
    // Walking back from the last ')' pairs nested parentheses: in "A::f(int (*)(char)) const" the
    // result is the '(' right after f.
    for (size_t i = close + 1; i-- > 0;) {
        if (name[i] == ')')
            ++depth;
        else if (name[i] == '(' && --depth == 0)
            return i;
    }
    return std::string::npos;
}

// Position of the last "::" outside template brackets and parentheses.
size_t lastScopeSeparator(const std::string &name)
{
    // In "ns::Map<a::B>::find" the "::" at 2 is replaced by the one at 13; the one inside the
    // brackets has depth 1 and is passed over. A '>' with nothing open, as in operator->, leaves
    // the depth at zero.
    int depth = 0;
    size_t found = std::string::npos;
    for (size_t i = 0; i + 1 < name.size(); ++i) {
        const char c = name[i];
        if (c == '<' || c == '(')
            ++depth;
        else if ((c == '>' || c == ')') && depth > 0)
            --depth;
        else if (depth == 0 && c == ':' && name[i + 1] == ':') {
            found = i;
            ++i;
        }
    }
    return found;
}

// Drops a template function's return type ("void ns::f<int>" is "ns::f<int>").
std::string withoutReturnType(const std::string &name)
{
    // Each space at depth 0 moves the start, so the text after the last one remains. Spaces inside
    // brackets, as in "(anonymous namespace)::f", do not count, nor does the one after "operator"
    // in "A::operator bool".
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '<' || c == '(')
            ++depth;
        else if ((c == '>' || c == ')') && depth > 0)
            --depth;
        else if (depth == 0 && c == ' ' && !(i >= 8 && name.compare(i - 8, 8, "operator") == 0))
            start = i + 1;
    }
    return name.substr(start);
}

} // namespace

// --- signals -----------------------------------------------------------------

namespace {
// Longest a fatal signal's report may take before the process ends anyway.
constexpr unsigned kReportSeconds = 5;
} // namespace

const char *QLSignalText(int signalNumber)
{
    for (const SignalRow &row : kSignals)
        if (row.number == signalNumber)
            return row.text;
    return "Unrecognized Signal";
}

bool QLSignalIsHandled(int signalNumber)
{
    for (const SignalRow &row : kSignals)
        if (row.number == signalNumber)
            return row.handled;
    return false;
}

// Writes the report and then lets the signal take its default action. The signal is blocked while
// its handler runs, so the one raised at the end stays pending until the return.
void handle_signal(int signalNumber)
{
    // The report needs the allocator (the demangler allocates), the dynamic
    // linker and standard error, and the fault may have left one of them
    // locked: glibc aborts on a corrupt heap from inside free, holding the
    // arena. Should the report wait for ever, the alarm's default action ends
    // the process a few seconds later.
    struct sigaction alarmDefault {};
    alarmDefault.sa_handler = SIG_DFL;
    ::sigaction(SIGALRM, &alarmDefault, nullptr);
    // A thread with SIGALRM blocked could leave the alarm pending, so it is unblocked first.
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    ::pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    ::alarm(kReportSeconds);
    char line[128];
    std::snprintf(line, sizeof line, "Caught signal #%d \"%s\"", signalNumber, QLSignalText(signalNumber));
    QLError::dumpBacktrace(line);
    // The handlers are at their default action now: a fault re-executes and
    // ends the process, and a sent signal is delivered again on return.
    ::raise(signalNumber);
}

// Passing null puts the handled signals back to their default action.
void QLError::setSignalHandler(void (*handler)(int))
{
    for (const SignalRow &row : kSignals) {
        if (!row.handled)
            continue;
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        if (handler) {
            action.sa_handler = handler;
            // Without this flag the handler for a stack overflow would run on the exhausted stack
            // and fault again.
            action.sa_flags = SA_ONSTACK;
        } else {
            action.sa_handler = SIG_DFL;
        }
        ::sigaction(row.number, &action, nullptr);
    }
}

void QLError::stopHandlingCrashes()
{
    setSignalHandler(nullptr);
    state().ignoreCrashes = true;
}

void QLError::resumeHandlingCrashes()
{
    setSignalHandler(handle_signal);
    state().ignoreCrashes = false;
}

bool QLError::isIgnoringCrashes() { return state().ignoreCrashes; }

// --- installation ------------------------------------------------------------

void QLError::setup()
{
    // Registered before the handlers, which ask to run on it.
    installAlternateStack();
    // The first backtrace loads the unwinder, which allocates: do it now,
    // not inside a handler for a fault in the allocator.
    void *warmUp[1];
    ::backtrace(warmUp, 1);
    setSignalHandler(handle_signal);
    // A second setup would otherwise receive fatalMessageHandler itself as the previous handler,
    // and a message would make it call itself without end.
    if (!state().messageHandlerInstalled) {
        state().messageHandlerInstalled = true;
        state().previousMessageHandler = qInstallMessageHandler(fatalMessageHandler);
    }
    QLException::initialize();
    catchUncaughtExceptions(true);
    catchAllExceptions(true);
    state().ignoreCrashes = false;
}

void QLError::installApplicationReporter(const QString &bugReportAddress)
{
    // Without an address of their own, the users are asked to send it to
    // the developers, never to a made-up address.
    const QString to = bugReportAddress.isEmpty() ? QStringLiteral("the program's developers") : bugReportAddress;
    setExceptionMessages(QStringLiteral("Program Exception"),
                         QStringLiteral("An exception was raised; a program backtrace can be found in  the "
                                        "Console. Continuation of the program may be possible but unstable.\n\n"
                                        "Please submit the backtrace, together with a description of what "
                                        "happened, to %1.")
                             .arg(to),
                         QStringLiteral("Continue"));
    // Every kernel version this program runs on gets the reporter.
    setup();
    // Must follow setup, which has just turned this on.
    catchAllExceptions(false);
}

void QLError::setExceptionMessages(const QString &title, const QString &message, const QString &button)
{
    QLException::setExceptionMessages(title, message, button);
}

void QLError::setErrorHeaderString(const QString &text) { state().header = text.toLocal8Bit(); }
void QLError::catchUncaughtExceptions(bool flag) { QLException::catchUncaughtExceptions(flag); }
void QLError::catchAllExceptions(bool flag) { QLException::catchAllExceptions(flag); }
void QLError::reportException(std::exception_ptr exception) { QLException::reportException(exception); }

// --- backtraces ----------------------------------------------------------------

void QLError::log(const char *text)
{
    const size_t length = std::strlen(text);
    writeAll(text, length);
    // Text that already ends in a newline gets no second one, and empty text gives an empty line.
    // The length test also guards the read of the last character.
    if (length == 0 || text[length - 1] != '\n')
        writeAll("\n", 1);
}

// Leaves the crash signals at their default action, since printBacktrace turns handling off; a
// caller that goes on running must call resumeHandlingCrashes to have crashes reported again.
void QLError::dumpBacktrace(const char *text)
{
    // Room for the longest text from objectError: 1023 characters, three newlines and the
    // terminator make 1027.
    char line[1100];
    std::snprintf(line, sizeof line, "\n\n%s\n", text);
    log(line);
    log("Here is the backtrace:\n");
    printBacktrace();
}

// Gives "-[scope name]" when the demangled name has parameters and a scope, and otherwise the
// addresses with whatever name there is. "void ns::f<int>(int)" becomes "-[ns f<int>]", while a C
// function such as main keeps its plain name after the addresses.
std::string QLError::frameLine(const void *pc, const char *symbol, const void *symbolAddress)
{
    std::string name;
    if (symbol && *symbol) {
        int status = 0;
        char *text = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
        name = status == 0 && text ? text : symbol;
        // The demangler's result comes from malloc and belongs to the caller; free accepts the
        // null of a failure.
        std::free(text);
    }
    const size_t parameters = parameterListStart(name);
    if (parameters != std::string::npos) {
        const std::string qualified = withoutReturnType(name.substr(0, parameters));
        const size_t separator = lastScopeSeparator(qualified);
        if (separator != std::string::npos)
            return "-[" + qualified.substr(0, separator) + " " + qualified.substr(separator + 2) + "]";
        // "foo(int)" has no scope, so it goes on as "foo" without its parameters.
        name = qualified;
    }
    // Two 64-bit addresses need 49 characters and the terminator.
    char words[64];
    if (symbolAddress)
        std::snprintf(words, sizeof words, "function (0x%06lx, 0x%06lx)",
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pc)),
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(symbolAddress)));
    else
        std::snprintf(words, sizeof words, "function (0x%06lx)",
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pc)));
    std::string line = words;
    if (!name.empty())
        line += " " + name;
    return line;
}

void QLError::printBacktrace()
{
    if (!state().header.isEmpty()) {
        const QByteArray line = state().header + '\n';
        log(line.constData());
    }
    // Turned off before the walk, so a fault while printing ends the process instead of entering
    // the handler again.
    stopHandlingCrashes();
    void *frames[128];
    const int count = ::backtrace(frames, 128);
    for (int i = 0; i < count; ++i) {
        Dl_info info{};
        const char *symbol = nullptr;
        const void *start = nullptr;
        // dladdr sees dynamic symbols only, so a static function may have no name here; its line
        // then shows just the address.
        if (::dladdr(frames[i], &info) && info.dli_sname) {
            symbol = info.dli_sname;
            start = info.dli_saddr;
        }
        const std::string line = frameLine(frames[i], symbol, start) + "\n";
        log(line.c_str());
    }
}

// Handling is switched on again even if it was off before the call.
void QLError::backtrace()
{
    printBacktrace();
    resumeHandlingCrashes();
}

void QLError::tryToContinue()
{
    log("Trying to continue...\n");
    reportCrash();
    sigset_t all;
    // The set is empty despite its name: installing it unblocks signals, including one still
    // blocked because its handler has not returned.
    sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    resumeHandlingCrashes();
    // The cast gives null under a plain QCoreApplication or none, where there are no widgets to
    // ask about.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
}

void QLError::objectError(const char *format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    // Text beyond 1023 characters is cut off.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    dumpBacktrace(text);
}

// --- operating system version -------------------------------------------------------

int NSVersionFromText(const char *text)
{
    // The fourth byte stays zero and ends the string for atoi.
    char digits[4] = {0, 0, 0, 0};
    int collected = 0;
    // Takes the first three digits and skips other characters, so "5.15.0" gives 515; a space ends
    // the search once a digit was found.
    for (const char *p = text; p && *p && collected < 3; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (std::isdigit(c))
            digits[collected++] = char(c);
        else if (collected > 0 && std::isspace(c))
            break;
    }
    // Zeros fill a short version, so "6.8" becomes 680; null text or text without digits gives 0.
    while (collected < 3)
        digits[collected++] = '0';
    return std::atoi(digits);
}

int NSVersion()
{
    struct utsname names {};
    if (::uname(&names) != 0)
        return 0;
    return NSVersionFromText(names.release);
}
