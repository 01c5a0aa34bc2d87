// The queue that runs a batch's files at once: what it promises whatever the
// threads do (the budget, the order of results, the files that wait for
// another, each worker's own state).

#include "FileQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

struct Record {
    std::mutex mutex;
    qint64 memoryInUse = 0;
    qint64 mostInUse = 0;
    int runningAtOnce = 0;
    int mostAtOnce = 0;
    std::vector<int> started;
    std::vector<int> doneBefore; // for each file, -1 or the file it waited for, seen done
    std::vector<char> done;
    std::vector<int> finished;
    std::set<std::thread::id> workerThreads;
    bool workerUsedElsewhere = false;
};

// Runs `count` files with the given estimates; file i waits for waits[i].
void runQueue(Record &record, int count, int jobs, qint64 budget, const std::vector<qint64> &memory,
              const std::vector<int> &waits)
{
    record.done.assign(size_t(count), 0);
    record.doneBefore.assign(size_t(count), -2);
    FileQueueOptions options;
    options.jobs = jobs;
    options.memoryBudget = budget;
    FileQueueCalls calls;
    calls.memory = [&](int i) { return memory[size_t(i)]; };
    calls.waitsFor = [&](int i) { return waits[size_t(i)]; };
    calls.makeWorker = [&]() -> FileWork {
        const std::thread::id made = std::this_thread::get_id();
        {
            std::lock_guard lock(record.mutex);
            record.workerThreads.insert(made);
        }
        return [&, made](int i) {
            {
                std::lock_guard lock(record.mutex);
                if (std::this_thread::get_id() != made)
                    record.workerUsedElsewhere = true;
                record.started.push_back(i);
                const int before = waits[size_t(i)];
                record.doneBefore[size_t(i)] = before < 0 ? -1 : (record.done[size_t(before)] ? before : -3);
                record.memoryInUse += memory[size_t(i)];
                record.mostInUse = std::max(record.mostInUse, record.memoryInUse);
                record.mostAtOnce = std::max(record.mostAtOnce, ++record.runningAtOnce);
            }
            // Long enough for other files to start beside this one.
            std::this_thread::sleep_for(std::chrono::milliseconds(2 + i % 3));
            std::lock_guard lock(record.mutex);
            record.memoryInUse -= memory[size_t(i)];
            --record.runningAtOnce;
            record.done[size_t(i)] = 1;
        };
    };
    calls.finished = [&](int i) {
        // Called on the calling thread only, once the file is done.
        std::lock_guard lock(record.mutex);
        EXPECT_TRUE(record.done[size_t(i)]) << i;
        record.finished.push_back(i);
    };
    runFileQueue(count, options, calls);
}

std::vector<int> upTo(int count)
{
    std::vector<int> all;
    for (int i = 0; i < count; ++i)
        all.push_back(i);
    return all;
}

TEST(FileQueue, KeepsTheBudgetOrderAndWaits)
{
    struct Case {
        const char *name;
        int count, jobs;
        qint64 budget;
        std::vector<qint64> memory;
        std::vector<int> waits;
    };
    const int n = 40;
    std::vector<qint64> even(n, 10), mixed(n);
    std::vector<int> none(n, -1), chained(n, -1);
    for (int i = 0; i < n; ++i) {
        mixed[size_t(i)] = i % 7 == 0 ? 95 : 10 + i % 4 * 10;
        if (i % 5 == 4)
            chained[size_t(i)] = i - 3; // a file that shares its output name with an earlier one
    }
    const std::vector<Case> cases = {
        {"no bound", n, 6, 0, even, none},
        {"room for three", n, 6, 30, even, none},
        {"room for one", n, 6, 10, even, none},
        {"some larger than the budget", n, 4, 50, mixed, none},
        {"files that wait for others", n, 6, 0, even, chained},
        {"one job", n, 1, 10, mixed, chained},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Record record;
        runQueue(record, c.count, c.jobs, c.budget, c.memory, c.waits);
        // Every file ran once, and the results came in input order.
        EXPECT_EQ(record.finished, upTo(c.count));
        EXPECT_EQ(std::set<int>(record.started.begin(), record.started.end()).size(), size_t(c.count));
        for (int i = 0; i < c.count; ++i)
            EXPECT_NE(record.doneBefore[size_t(i)], -3) << i << " started before the file it waits for was done";
        // Beside others, a file starts only within the budget; alone it
        // always starts, however large.
        if (c.budget > 0) {
            const qint64 largest = *std::max_element(c.memory.begin(), c.memory.end());
            EXPECT_LE(record.mostInUse, std::max(c.budget, largest));
            if (largest <= c.budget)
                EXPECT_LE(record.mostInUse, c.budget);
        }
        EXPECT_LE(record.mostAtOnce, c.jobs);
        EXPECT_LE(int(record.workerThreads.size()), c.jobs);
        EXPECT_FALSE(record.workerUsedElsewhere);
    }
}

TEST(FileQueue, OneJobRunsOnTheCallingThread)
{
    Record record;
    runQueue(record, 5, 1, 0, std::vector<qint64>(5, 1), std::vector<int>(5, -1));
    ASSERT_EQ(record.workerThreads.size(), 1u);
    EXPECT_EQ(*record.workerThreads.begin(), std::this_thread::get_id());
    EXPECT_EQ(record.finished, upTo(5));
}

} // namespace
