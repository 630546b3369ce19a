#pragma once
// A thread started once, when the object is made, that then runs the tasks
// handed to it one after the other, in the order they came. Handing a task
// to a thread that is already there wakes it in some tens of microseconds;
// starting a thread for the task can take milliseconds on a busy machine,
// longer than a small file's whole compaction.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Maintenance {

class StandingThread {
public:
    StandingThread();
    // Runs the tasks already handed over, then ends the thread.
    ~StandingThread();
    StandingThread(const StandingThread&) = delete;
    StandingThread& operator=(const StandingThread&) = delete;

    // The task runs on the thread after those handed over before it; what it
    // raises is its own to catch (the thread ends the program otherwise).
    void post(std::function<void()> task);
    // Waits until every task handed over before has run (never from a task).
    void drain();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_ending = false;
    std::thread m_thread;
};

} // namespace Maintenance
