#pragma once
// Spreads independent rows of pixel work over the machine's cores.

#include <algorithm>
#include <cstddef>
#include <functional>

// Calls work(begin, end) for consecutive ranges that together cover
// 0 ... count - 1, on up to eight threads. Small jobs (below `minimumPerTask`
// items in all) run on the calling thread. `work` must not throw.
void parallelFor(int count, int minimumPerTask, const std::function<void(int, int)> &work);

// The cores this process may run on (taskset and cpusets count).
int usableCores();

// How many independent pieces of work (files of a batch) run at once and
// share the cores: each parallelFor then takes its part of them, at least
// one thread. 1 unless told otherwise.
void setConcurrentWork(int count);
