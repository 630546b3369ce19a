/*
 * Keeps one worker thread that sleeps until post() queues a task or the destructor sets m_ending,
 * then runs the tasks in queue order, outside the lock.
 */
#include "maint/StandingThread.h"

#include <future>
#include <memory>

namespace Maintenance {

// m_thread is the last member declared, so the mutex, queue and flag that run() uses exist before
// it starts.
StandingThread::StandingThread() : m_thread([this] { run(); }) {}

StandingThread::~StandingThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void StandingThread::post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void StandingThread::drain()
{
    auto ran = std::make_shared<std::promise<void>>();
    std::future<void> done = ran->get_future();
    post([ran] { ran->set_value(); });
    done.wait();
}

void StandingThread::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_ending || !m_tasks.empty(); });
            // The queue is empty here only when ending, so queued tasks run first.
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

} // namespace Maintenance
