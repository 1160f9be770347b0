#pragma once
// Whole-file writes handed off the window's thread: each runs on a thread of the writer's own, one after
// another in the order they were posted, so a slow disk (an fsync can take a second on a busy one) never
// holds the window. Each write replaces its file whole, so a write posted while an earlier one still waits
// replaces that one. The thread starts with the first write and ends once it has been idle a while.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace plexo {

class SerialWriter
{
public:
    using Write = std::function<void()>;

    explicit SerialWriter(std::string threadName, int idleEndMs = 5000);
    /** Runs the write that waits, then ends the thread: nothing posted is lost. */
    ~SerialWriter();

    SerialWriter(const SerialWriter&) = delete;
    SerialWriter& operator=(const SerialWriter&) = delete;

    /** Hands a write to the thread; one that still waits is dropped for it. */
    void Post(Write write);

    /** Waits until every posted write has run. */
    void Wait();

    /** Whether the writing thread is running now (it ends after idleEndMs without a write). */
    bool HasThread() const;

private:
    void Run();

    const std::string name;
    const int idleEndMs;
    mutable std::mutex lock;
    std::condition_variable changed;
    Write waiting;
    bool writing = false;
    bool running = false;
    bool ending = false;
    std::thread thread;
};

} // namespace plexo
