#include "ChildProcesses.h"

#include <atomic>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Enough for every render that can run at once; a group that finds no slot
// still dies with this process through its parent-death signal.
constexpr int kSlots = 256;
std::atomic<pid_t> groups[kSlots];

static_assert(std::atomic<pid_t>::is_always_lock_free, "used from a signal handler");

void killGroupsAndEnd(int signal)
{
    for (std::atomic<pid_t> &group : groups) {
        const pid_t id = group.load();
        if (id > 0)
            kill(-id, SIGKILL);
    }
    // SA_RESETHAND has put back the default action; the signal stays
    // blocked until this handler returns, then ends the process.
    raise(signal);
}

} // namespace

void endChildGroupsOnTerminationSignals()
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = killGroupsAndEnd;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
}

bool prepareChildProcess(pid_t parent)
{
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before the request above took hold.
    return getppid() == parent;
}

ChildGroupRegistration::ChildGroupRegistration(pid_t group)
{
    for (int i = 0; i < kSlots; ++i) {
        pid_t expected = 0;
        if (groups[i].compare_exchange_strong(expected, group)) {
            m_slot = i;
            return;
        }
    }
}

ChildGroupRegistration::~ChildGroupRegistration()
{
    if (m_slot >= 0)
        groups[m_slot].store(0);
}
