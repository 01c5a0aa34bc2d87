#pragma once
// A counting semaphore for several threads: down waits while the count is
// 0, then takes one; up gives one back.

#include <condition_variable>
#include <mutex>

class QLSemaphore {
public:
    explicit QLSemaphore(int value = 0) : m_count(value) {}
    QLSemaphore(const QLSemaphore &) = delete;
    QLSemaphore &operator=(const QLSemaphore &) = delete;

    void up();
    // Blocks until the count is not 0.
    void down();
    int count() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_nonZero;
    int m_count;
};
