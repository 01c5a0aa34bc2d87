/*
 * Worker threads claim indices, wait for admission, do the work and mark it done, while the
 * calling thread sleeps until files end and passes on results in input order. One mutex guards the
 * counters, flags and memory sum. One condition variable serves both the admission wait and the
 * reporting wait, so wake-ups go to all waiters. With one job, one file or no thread to be had,
 * the same calls are made on the calling thread instead.
 */
#include "FileQueue.h"

#include "Parallel.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class Queue {
public:
    Queue(int count, const FileQueueOptions &options, const FileQueueCalls &calls)
        : m_count(count), m_options(options), m_calls(calls), m_done(size_t(count), 0)
    {}

    void run()
    {
        // 8 jobs for 3 files give 3 workers. The inner max keeps the upper limit from falling
        // below the lower one, which std::clamp requires.
        const int workers = std::clamp(m_options.jobs, 1, std::max(1, m_count));
        std::vector<std::thread> threads;
        threads.reserve(size_t(workers));
        for (int i = 0; i < workers; ++i) {
            try {
                threads.emplace_back([this] { work(); });
            } catch (const std::system_error &) {
                break; // fewer threads to be had: the ones there are do the work
            }
        }
        if (threads.empty()) {
            runInline();
            return;
        }
        int reported = 0;
        int seen = 0;
        std::unique_lock lock(m_mutex);
        while (reported < m_count) {
            // Woken by each file that ends (an untimed wait: ThreadSanitizer
            // does not follow the timed one of this C++ library).
            m_changed.wait(lock, [&] { return m_finished != seen; });
            // Taken before the callbacks run unlocked: a file that ends meanwhile makes m_finished
            // differ, so the next wait returns at once.
            seen = m_finished;
            // Reports only an unbroken run: if file 2 ends first, it is held back until 0 and 1
            // are done. The lock is dropped for the callback so that workers can go on.
            while (reported < m_count && m_done[size_t(reported)]) {
                lock.unlock();
                m_calls.finished(reported);
                lock.lock();
                ++reported;
            }
            lock.unlock();
            if (m_calls.tick)
                m_calls.tick();
            lock.lock();
        }
        lock.unlock();
        for (std::thread &thread : threads)
            thread.join();
        // The last file to end has called this with 0.
        setConcurrentWork(1);
    }

    void runInline()
    {
        const FileWork work = m_calls.makeWorker();
        for (int i = 0; i < m_count; ++i) {
            work(i);
            m_calls.finished(i);
            if (m_calls.tick)
                m_calls.tick();
        }
    }

private:
    void work()
    {
        FileWork work;
        for (;;) {
            int index;
            {
                std::lock_guard lock(m_mutex);
                if (m_claimed >= m_count)
                    break;
                index = m_claimed++;
            }
            // Estimated outside the lock: it reads the file's header.
            const qint64 memory = std::max<qint64>(0, m_calls.memory ? m_calls.memory(index) : 0);
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return canStart(index, memory); });
                // Counted under the same lock as the check, so the next file is measured against a
                // sum that includes this one.
                ++m_admitted;
                ++m_running;
                m_memoryInUse += memory;
                setConcurrentWork(m_running);
            }
            // The new m_admitted may let the next index start, so waiters are woken here as well
            // as when a file ends.
            m_changed.notify_all();
            if (!work)
                work = m_calls.makeWorker();
            work(index);
            {
                std::lock_guard lock(m_mutex);
                m_done[size_t(index)] = 1;
                ++m_finished;
                --m_running;
                m_memoryInUse -= memory;
                setConcurrentWork(m_running);
            }
            m_changed.notify_all();
        }
    }

    bool canStart(int index, qint64 memory) const
    {
        if (index != m_admitted)
            return false; // files start in input order
        // Called with the mutex held. It must name an earlier file: a later one could not be
        // admitted before this one, and both would wait for ever.
        if (const int before = m_calls.waitsFor ? m_calls.waitsFor(index) : -1; before >= 0 && !m_done[size_t(before)])
            return false;
        // Without this a file larger than the whole budget would never start. Otherwise, with a
        // budget of 100 and 60 in use, an estimate of 40 starts and one of 50 waits.
        if (m_running == 0)
            return true;
        return m_options.memoryBudget <= 0 || m_memoryInUse + memory <= m_options.memoryBudget;
    }

    const int m_count;
    const FileQueueOptions m_options;
    const FileQueueCalls &m_calls;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<char> m_done;
    // Next index to hand to a worker; m_admitted, the next one allowed to start, never passes it.
    int m_claimed = 0;
    int m_admitted = 0;
    int m_running = 0;
    int m_finished = 0;
    qint64 m_memoryInUse = 0;
};

} // namespace

void runFileQueue(int count, const FileQueueOptions &options, const FileQueueCalls &calls)
{
    if (count <= 0)
        return;
    Queue queue(count, options, calls);
    if (options.jobs <= 1 || count == 1)
        queue.runInline();
    else
        queue.run();
}
