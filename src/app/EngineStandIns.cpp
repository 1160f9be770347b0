/*
 * Runs the updater's thread while the updater exists and leaves the watcher inert.
 */
#include "app/EngineStandIns.h"

namespace plexo::standin {

GenericFirmwareUpdater::GenericFirmwareUpdater(HidDevices& hid, ::FirmwareDataOTA& data)
    : hidDevices(hid), firmwareData(data)
{
    thread.startThread(juce::Thread::Priority::normal);
}

// Waits up to 2 seconds for the thread to end.
GenericFirmwareUpdater::~GenericFirmwareUpdater() { thread.stopThread(2000); }

FirmwareWatcher::FirmwareWatcher(HidDevices&, TaloPlexoSession&, GenericFirmwareUpdater&) {}

} // namespace plexo::standin
