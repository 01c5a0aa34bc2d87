#pragma once
// The program's exception type and the process-wide exception reporter:
// exceptions raised with QLException::raise can be reported when raised, and
// any exception that reaches the event loop (through deliverCatching) is
// reported with a backtrace and an alert that lets the user go on or exit.

#include <QString>

#include <exception>
#include <functional>
#include <string>

class QLException : public std::exception {
public:
    QLException(QString name, QString reason);

    const QString &name() const { return m_name; }
    const QString &reason() const { return m_reason; }
    const char *what() const noexcept override { return m_what.c_str(); }

    // Throws this exception, reporting it first when every exception is
    // reported (catchAllExceptions).
    [[noreturn]] void raise() const;
    // Makes an exception of that name and reason and raises it.
    [[noreturn]] static void raise(const QString &name, const QString &reason);

    // Resets the reporter: uncaught exceptions reported, raised ones not.
    static void initialize();
    // Whether exceptions that reach the event loop are reported.
    static void catchUncaughtExceptions(bool flag);
    // Whether every raise is reported at once.
    static void catchAllExceptions(bool flag);
    static bool catchesUncaughtExceptions();
    static bool catchesAllExceptions();
    // The alert's title, message and first button; with an empty title no
    // alert is shown and exceptions are only logged.
    static void setExceptionMessages(const QString &title, const QString &message, const QString &button);
    // Logs the exception with a backtrace and shows the alert, unless a
    // report is already in progress.
    static void reportException(std::exception_ptr exception);
    static void reportException(const std::exception &exception);

    // Runs one event delivery. An exception escaping from it is handed to
    // the uncaught-exception handler and the delivery answers false; with
    // uncaught reporting off it passes on.
    static bool deliverCatching(const std::function<bool()> &delivery);

    // The alert: title, message, default button, alternate button; answers
    // true for the default button. Tests answer it in place of the user;
    // an empty handler restores the message box.
    using AlertPanel = std::function<bool(const QString &title, const QString &message, const QString &defaultButton,
                                          const QString &alternateButton)>;
    static void setAlertPanel(AlertPanel panel);

    // Whether this exception was reported by raise (every exception reported).
    bool wasReportedWhenRaised() const { return m_reportedWhenRaised; }

    // The name and description a report gives for an exception.
    static QString nameOf(std::exception_ptr exception);
    static QString descriptionOf(std::exception_ptr exception);

private:
    QString m_name;
    QString m_reason;
    std::string m_what;
    bool m_reportedWhenRaised = false;
};

// Reports an exception nobody caught, unless raise reported it already (only
// QLException::raise reports when every exception is reported; a plain C++
// throw reaches here unreported).
void handleUncaught(std::exception_ptr exception);
// The exception alert: "Exit" ends the process with status 0, the other
// button returns. Nothing without a stored title.
void reportCrash();
