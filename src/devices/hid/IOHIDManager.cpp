/*
 * Pumps back-end events on a thread of its own, from a successful start until the destructor ends
 * the loop and joins it.
 */
#include "devices/hid/IOHIDManager.h"

IOHIDManager::IOHIDManager(plexo::HidBackend& b) : juce::Thread("IOHIDManager"), backend(b)
{
    started = backend.Start();
    if (started)
        startThread();
}

IOHIDManager::~IOHIDManager()
{
    // The exit flag is set before the wake, so the loop sees it when its wait ends and does not
    // wait again.
    signalThreadShouldExit();
    backend.Wake();
    stopThread(2000);
}

void IOHIDManager::run()
{
    while (!threadShouldExit())
        backend.RunEvents(backend.MaxEventWaitMs());
}
