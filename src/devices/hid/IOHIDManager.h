#pragma once
// The HID thread, "IOHIDManager": runs the back-end's event loop, so every input report of an opened device
// is delivered on this thread.

#include "platform/hid/HidBackend.h"

#include <juce_core/juce_core.h>

class IOHIDManager final : public juce::Thread
{
public:
    /** Starts the back-end and, only when that succeeds, the thread (normal priority). */
    explicit IOHIDManager(plexo::HidBackend& backend);
    /** Asks the thread to stop and waits for it. */
    ~IOHIDManager() override;

    /** Whether the back-end started (the transport then has devices). */
    bool IsStarted() const noexcept { return started; }

    void run() override;

private:
    plexo::HidBackend& backend;
    bool started = false;
};
