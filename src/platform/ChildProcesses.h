#pragma once
// Helper programs (Ghostscript) run in process groups of their own and end
// with this process: on its ordinary ways out through their owners, on
// SIGTERM, SIGINT and SIGHUP through the handlers installed here, and on
// SIGKILL through the parent-death signal each child asks for.

#include <sys/types.h>

// Installs the handlers: they kill every registered group, then let the
// signal end this process as it would have. Signals that were ignored stay
// ignored.
void endChildGroupsOnTerminationSignals();

// Called in the child between fork and exec (async-signal-safe): a process
// group of its own, and SIGKILL when the parent dies. False when the parent
// `parent` is already gone.
bool prepareChildProcess(pid_t parent);

// A running child group, known to the signal handlers while this lives.
class ChildGroupRegistration {
public:
    explicit ChildGroupRegistration(pid_t group);
    ~ChildGroupRegistration();
    ChildGroupRegistration(const ChildGroupRegistration &) = delete;
    ChildGroupRegistration &operator=(const ChildGroupRegistration &) = delete;

private:
    int m_slot = -1;
};
