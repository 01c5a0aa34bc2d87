/*
 * Turns exceptions into a log line with a backtrace and an alert, whether they are reported as
 * they are raised or once they escape an event delivery. Both ways end in report, which logs and
 * then calls reportCrash to ask whether the program goes on or exits. The switches, alert texts
 * and panel live in one process-wide ReporterState. An exception already reported by raise carries
 * a flag, which handleUncaught reads so that it isn't reported twice.
 */
#include "QLException.h"

#include "QLError.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace {

struct ReporterState {
    QString title;
    QString body;
    QString button;
    bool uncaught = true;
    bool all = false;
    bool isReporting = false;
    QLException::AlertPanel alertPanel;
};

ReporterState &state()
{
    static ReporterState s;
    return s;
}

QString demangled(const char *name)
{
    if (!name)
        return QStringLiteral("Unknown exception");
    int status = 0;
    // The buffer comes from malloc, hence the free below, which accepts null. "St13runtime_error"
    // reads "std::runtime_error"; a name that can't be demangled is used as it is.
    char *text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString result = QString::fromUtf8(status == 0 && text ? text : name);
    std::free(text);
    return result;
}

bool showMessageBox(const QString &title, const QString &message, const QString &defaultButton,
                    const QString &alternateButton)
{
    // Without a widget application (the batch command) nobody can answer.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return true;
    QMessageBox box(QMessageBox::Critical, title, message);
    QPushButton *first = box.addButton(defaultButton, QMessageBox::AcceptRole);
    // As the only button with the reject role it also answers Escape or closing the box, so both
    // give false.
    box.addButton(alternateButton, QMessageBox::RejectRole);
    box.setDefaultButton(first);
    box.exec();
    return box.clickedButton() == first;
}

void report(const QString &name, const QString &description)
{
    ReporterState &s = state();
    // The alert can run an event loop, so another delivery can fail while it is open; that second
    // exception is dropped here instead of stacking a second alert.
    if (s.isReporting)
        return;
    // One arg call for both texts, so a "%2" inside the name isn't taken for a placeholder.
    const QByteArray line = QStringLiteral("Caught Exception: %1 -- %2").arg(name, description).toUtf8();
    QLError::log("");
    QLError::log(line.constData());
    QLError::log("");
    s.isReporting = true;
    QLError::backtrace();
    QLError::log("");
    reportCrash();
    s.isReporting = false;
}

} // namespace

// m_what reads the member m_reason, since the parameter is already moved from; this needs m_reason
// declared before m_what.
QLException::QLException(QString name, QString reason)
    : m_name(std::move(name)), m_reason(std::move(reason)), m_what(m_reason.toStdString())
{}

void QLException::raise() const
{
    // The flag goes on a copy because raise is const; the throw below copies thrown, flag
    // included.
    QLException thrown(*this);
    if (state().all) {
        reportException(*this);
        thrown.m_reportedWhenRaised = true;
    }
    throw thrown;
}

void QLException::raise(const QString &name, const QString &reason) { QLException(name, reason).raise(); }

void QLException::initialize()
{
    catchUncaughtExceptions(true);
    catchAllExceptions(false);
}

void QLException::catchUncaughtExceptions(bool flag) { state().uncaught = flag; }
void QLException::catchAllExceptions(bool flag) { state().all = flag; }
bool QLException::catchesUncaughtExceptions() { return state().uncaught; }
bool QLException::catchesAllExceptions() { return state().all; }

void QLException::setExceptionMessages(const QString &title, const QString &message, const QString &button)
{
    state().title = title;
    state().body = message;
    state().button = button;
}

QString QLException::nameOf(std::exception_ptr exception)
{
    if (!exception)
        return QStringLiteral("Unknown exception");
    try {
        // Rethrowing gives access to what an exception_ptr holds. QLException is caught before its
        // base std::exception, or its own name would be lost to the type name.
        std::rethrow_exception(exception);
    } catch (const QLException &e) {
        return e.name();
    } catch (const std::exception &e) {
        return demangled(typeid(e).name());
    } catch (...) {
        // Also covers types outside std::exception: throw 42 gives "int".
        const std::type_info *type = abi::__cxa_current_exception_type();
        return demangled(type ? type->name() : nullptr);
    }
}

QString QLException::descriptionOf(std::exception_ptr exception)
{
    if (!exception)
        return {};
    try {
        std::rethrow_exception(exception);
    } catch (const QLException &e) {
        return e.reason();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return {};
    }
}

void QLException::reportException(const std::exception &exception)
{
    if (const auto *own = dynamic_cast<const QLException *>(&exception))
        report(own->name(), own->reason());
    else
        report(demangled(typeid(exception).name()), QString::fromUtf8(exception.what()));
}

void QLException::reportException(std::exception_ptr exception) { report(nameOf(exception), descriptionOf(exception)); }

bool QLException::deliverCatching(const std::function<bool()> &delivery)
{
    try {
        return delivery();
    } catch (...) {
        if (!state().uncaught)
            throw;
        handleUncaught(std::current_exception());
        return false;
    }
}

void QLException::setAlertPanel(AlertPanel panel) { state().alertPanel = std::move(panel); }

void handleUncaught(std::exception_ptr exception)
{
    bool reported = false;
    if (state().all && exception) {
        try {
            std::rethrow_exception(exception);
        } catch (const QLException &e) {
            reported = e.wasReportedWhenRaised();
        } catch (...) {
        }
    }
    if (!reported)
        QLException::reportException(exception);
}

void reportCrash()
{
    const ReporterState &s = state();
    if (s.title.isEmpty())
        return;
    const QString exitButton = QStringLiteral("Exit");
    const bool goOn = s.alertPanel ? s.alertPanel(s.title, s.body, s.button, exitButton)
                                   : showMessageBox(s.title, s.body, s.button, exitButton);
    if (!goOn) {
        // The program's state is suspect: leave without running destructors.
        std::fflush(nullptr);
        // _Exit also skips atexit handlers and needn't flush stdio, which is why fflush comes
        // first.
        std::_Exit(0);
    }
}
