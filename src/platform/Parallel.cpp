/*
 * Cuts a count of items into consecutive ranges and runs them on short-lived threads, with the
 * caller doing the first range and then joining the rest. The cores are divided by the one shared
 * atomic, the number of jobs running at once.
 */
#include "Parallel.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>

namespace {

std::atomic<int> g_concurrentWork{1};

} // namespace

int usableCores()
{
    static const int cores = [] {
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            return std::max(1, CPU_COUNT(&set));
        return int(std::max(1u, std::thread::hardware_concurrency()));
    }();
    return cores;
}

void setConcurrentWork(int count) { g_concurrentWork.store(std::max(1, count), std::memory_order_relaxed); }

void parallelFor(int count, int minimumPerTask, const std::function<void(int, int)> &work)
{
    if (count <= 0)
        return;
    const int share = std::max(1, usableCores() / g_concurrentWork.load(std::memory_order_relaxed));
    const int tasks = std::clamp(count / std::max(1, minimumPerTask), 1, std::min(share, 8));
    if (tasks == 1) {
        work(0, count);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(size_t(tasks - 1));
    // Rounded up so that the ranges reach count: 10 items in 4 tasks give a step of 3 and the
    // ranges 0-3, 3-6, 6-9 and 9-10.
    const int step = (count + tasks - 1) / tasks;
    int begin = step;
    try {
        for (; begin < count; begin += step)
            threads.emplace_back(work, begin, std::min(count, begin + step));
    } catch (const std::system_error &) {
        // No more threads to be had: the rest runs here.
        work(begin, count);
    }
    work(0, std::min(count, step));
    for (std::thread &thread : threads)
        thread.join();
}
