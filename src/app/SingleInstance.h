#pragma once
// One program per user and display. The first `vivenza` listens on a local
// socket, vivenza-<uid>-<display> in XDG_RUNTIME_DIR (else in the temporary
// folder), that only its user may use; a later launch hands its files to it
// as absolute paths and ends with status 0, and the running program opens
// them. `--new-instance` starts a program of its own that neither hands over
// nor listens.
//
// A launch asks before there is an application object (so that it opens no
// window), through a lock file beside the socket held until the program that
// will answer is listening: launches at the same moment all find the one.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class Vivenza;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // What a launch does about a program already running.
    enum class Role {
        Serve,      // none runs: this one listens, once it can (listen)
        HandedOver, // the running one took the files: end here
        Alone,      // --new-instance, or the socket cannot be used
    };

    // The socket for this user and display (WAYLAND_DISPLAY, else DISPLAY).
    static QString socketPath();
    // The files named on the command line (the first word is the program):
    // before a "--", a word starting with '-' is an option, and one of Qt's
    // options that take a value takes the next word as well. Relative names
    // are made absolute against the working folder.
    static QStringList filesOf(const QStringList &arguments);

    // What a launch sends the running program: a header, each path's bytes
    // ended by a zero byte, and an empty path to end.
    static QByteArray message(const QStringList &paths);
    enum class Reading { Incomplete, Complete, Malformed };
    // Reads a message as far as it has come: its paths once complete, the
    // reason when it is not well formed (a wrong header, a path that is not
    // absolute or longer than a path can be, too many paths, bytes after the
    // end).
    static Reading readMessage(const QByteArray &bytes, QStringList *paths, QString *reason);

    explicit SingleInstance(const QString &path = socketPath(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // A launch with its command line: Alone for --new-instance, else
    // claim(filesOf(...)).
    Role claim(int argc, char **argv);
    // Hands the files to the program listening on the socket, if one does.
    // Otherwise the socket is this one's (Serve) and the lock is held until
    // listen; a socket of another user, or a program that does not answer,
    // leaves this one Alone, with a line on standard error.
    Role claim(const QStringList &files);
    Role role() const { return m_role; }

    // For Serve, once the application object exists: removes a socket left
    // behind by a program that ended without removing it, listens, and lets
    // the next launch in. Whether it listens.
    bool listen();
    // listen, with the files handed over opened by the application.
    void serve(Vivenza &application);

    // How long, in milliseconds, a launch waits for the lock and then for
    // the running program's answer, and the running program for a launch's
    // whole message.
    static constexpr int kWaitTime = 10000;

Q_SIGNALS:
    // A later launch's files (absolute paths; none for a launch without
    // files), after it was answered.
    void filesHandedOver(const QStringList &paths);

private:
    class FileLock;
    void acceptConnections();

    QString m_path;
    Role m_role = Role::Alone;
    bool m_stale = false; // a socket is there that nobody listens on
    std::unique_ptr<FileLock> m_lock;
    QLocalServer *m_server = nullptr;
};
