#pragma once
// The process-wide safety net: fatal signals and fatal runtime messages print
// a readable backtrace on standard error, and exceptions that reach the event
// loop are reported (see QLException). Everything here is class-wide.

#include <QString>

#include <exception>
#include <string>

class QLError {
public:
    QLError() = delete;

    // Installs the signal handler for every handled signal, routes Qt's fatal
    // messages to objectError, resets the exception reporter and turns on
    // reporting of uncaught and of all raised exceptions.
    static void setup();
    // What the application does at start-up: the alert texts naming the
    // bug-report address, then setup with only uncaught exceptions reported.
    static void installApplicationReporter(const QString &bugReportAddress);

    static void setExceptionMessages(const QString &title, const QString &message, const QString &button);
    // A line logged before every backtrace; empty for none.
    static void setErrorHeaderString(const QString &text);
    static void catchUncaughtExceptions(bool flag);
    static void catchAllExceptions(bool flag);
    static void reportException(std::exception_ptr exception);

    // Installs handler (the default action for null) for every handled signal.
    static void setSignalHandler(void (*handler)(int));
    // Default action for every handled signal.
    static void stopHandlingCrashes();
    // handle_signal again for every handled signal.
    static void resumeHandlingCrashes();
    static bool isIgnoringCrashes();

    // Logs the text, "Here is the backtrace:" and the backtrace.
    static void dumpBacktrace(const char *text);
    // Logs the header line and one line per call frame, from this one
    // outward; signal handling stays off afterwards.
    static void printBacktrace();
    // printBacktrace, then signal handling on again.
    static void backtrace();
    // After a fault: shows the exception alert, unblocks every signal,
    // resumes crash handling and ends any modal window.
    static void tryToContinue();

    // Formats a runtime error (at most 1,023 characters) and dumps it.
    static void objectError(const char *format, ...) __attribute__((format(printf, 1, 2)));

    // The backtrace line of one frame: pc is the frame's address, symbol its
    // function's (mangled) name or null, symbolAddress the function's start.
    // A C++ member function reads "-[Class name]", any other function
    // "function (pc, start)" followed by its name when it has one.
    static std::string frameLine(const void *pc, const char *symbol, const void *symbolAddress);

    // Writes text to standard error, adding a line end when it has none.
    static void log(const char *text);
};

// The signal handler: logs "Caught signal #n "text"" with the backtrace,
// then lets the signal end the process with its default action.
void handle_signal(int signalNumber);

// The text of a signal: the first row of the signal table naming it, or
// "Unrecognized Signal".
const char *QLSignalText(int signalNumber);
// Whether the signal gets the handler.
bool QLSignalIsHandled(int signalNumber);

// The operating system's version as a three-digit number read from a kernel
// version text: "4.2: ..." is 420, "5.1 ..." 510, a text without digits 0.
int NSVersionFromText(const char *text);
// NSVersionFromText of this kernel's release text.
int NSVersion();
