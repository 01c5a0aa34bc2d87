/*
 * Guards a count with a mutex and lets down sleep on a condition variable until up raises it.
 */
#include "QLSemaphore.h"

void QLSemaphore::up()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_count;
    }
    m_nonZero.notify_one();
}

void QLSemaphore::down()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_nonZero.wait(guard, [this] { return m_count != 0; });
    --m_count;
    const bool stillNonZero = m_count != 0;
    guard.unlock();
    // Passes the wake-up on while units remain for other waiters.
    if (stillNonZero)
        m_nonZero.notify_one();
}

int QLSemaphore::count() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_count;
}
