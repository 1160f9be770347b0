#pragma once
// The X display going away while the program runs (the X server ended, the session was closed). Xlib ends the
// process on its own right after telling it; this lets the program save what it holds first.

#include <functional>

namespace plexo {

class DisplayLoss
{
public:
    /**
        From now on, a broken connection to the display calls onLost on the thread that found it (the thread
        that talks to the display, the message thread in this program), then ends the process with status 1
        without running exit handlers (other threads still run). Calls to the display made inside onLost
        return at once. Nothing is installed when the toolkit has not loaded Xlib.
    */
    explicit DisplayLoss(std::function<void()> onLost);
    /** Puts back the handler that was there before. */
    ~DisplayLoss();

    DisplayLoss(const DisplayLoss&) = delete;
    DisplayLoss& operator=(const DisplayLoss&) = delete;

    /** Whether the handler is installed. */
    bool IsWatching() const noexcept { return installed; }

private:
    int (*previous)(void*) = nullptr;
    bool installed = false;
};

} // namespace plexo
