#include "core/SerialWriter.h"

#include <chrono>

#include <pthread.h>

namespace plexo {

SerialWriter::SerialWriter(std::string threadName, int idleEnd) : name(std::move(threadName)), idleEndMs(idleEnd) {}

SerialWriter::~SerialWriter()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        ending = true;
    }
    changed.notify_all();
    if (thread.joinable())
        thread.join();
    // A write posted after the thread had begun to end still runs.
    if (waiting)
        waiting();
}

void SerialWriter::Post(Write write)
{
    std::thread finished;
    {
        std::lock_guard<std::mutex> hold(lock);
        waiting = std::move(write);
        if (!running)
        {
            // The thread that ended for idleness has left its loop: it is joined below, outside the lock.
            finished = std::move(thread);
            running = true;
            thread = std::thread([this] { Run(); });
        }
    }
    changed.notify_all();
    if (finished.joinable())
        finished.join();
}

void SerialWriter::Wait()
{
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return !waiting && !writing; });
}

bool SerialWriter::HasThread() const
{
    std::lock_guard<std::mutex> hold(lock);
    return running;
}

void SerialWriter::Run()
{
    ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
    std::unique_lock<std::mutex> hold(lock);
    for (;;)
    {
        if (!changed.wait_for(hold, std::chrono::milliseconds(idleEndMs), [this] { return waiting || ending; }))
        {
            running = false; // idle: the next Post starts a new thread
            return;
        }
        if (!waiting)
        {
            running = false; // ending, with nothing left to write
            return;
        }
        Write write = std::move(waiting);
        waiting = nullptr;
        writing = true;
        hold.unlock();
        write();
        hold.lock();
        writing = false;
        changed.notify_all();
    }
}

} // namespace plexo
