#pragma once
// Whole-file writes handed off the window's thread: each runs on a thread of the writer's own, one after
// another in the order they were posted, so a slow disk (an fsync can take a second on a busy one) never
// holds the window. Each write replaces its file whole, so a write posted while an earlier one still waits
// replaces that one. The thread starts with the first write and ends once it has been idle a while.

#include "core/IdleEndingWorker.h"

#include <functional>
#include <string>

namespace plexo {

class SerialWriter
{
public:
    using Write = std::function<void()>;

    explicit SerialWriter(std::string threadName, int idleEndMs = 5000);
    /** Runs the write that waits, then ends the thread: nothing posted is lost. */
    ~SerialWriter() = default;

    SerialWriter(const SerialWriter&) = delete;
    SerialWriter& operator=(const SerialWriter&) = delete;

    /** Hands a write to the thread; one that still waits is dropped for it. */
    void Post(Write write) { worker.Post(std::move(write)); }

    /** Waits until every posted write has run. */
    void Wait() { worker.Wait(); }

    /** Whether the writing thread is running now (it ends after idleEndMs without a write). */
    bool HasThread() const { return worker.HasThread(); }

private:
    IdleEndingWorker worker;
};

} // namespace plexo
