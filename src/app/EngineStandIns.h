#pragma once
// Small stand-ins for the engine parts whose own code is not here yet: the firmware updater and watcher.
// Each offers what the engine and start-up use of it, and runs the thread the real part runs, so the
// engine's threads and order are those of the finished console.

#include "core/Property.h"
#include "core/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>


class FirmwareDataOTA;
class HidDevices;
class TaloPlexoSession;

namespace plexo::standin {

/** The firmware updater: its thread "Firmware Updater" runs; no target is ever set and no update starts, so
    its state signals never fire. */
class GenericFirmwareUpdater
{
public:
    GenericFirmwareUpdater(HidDevices& hidDevices, ::FirmwareDataOTA& firmwareData);
    ~GenericFirmwareUpdater();

    HidDevices& hidDevices;
    ::FirmwareDataOTA& firmwareData;
    Property<int> Target { -1 };
    sigslot::signal_st<int> StateChanged;
    sigslot::signal_st<int> Finished;
    juce::TimeSliceThread thread { "Firmware Updater" };
};

/** The firmware watcher: offers nothing while no firmware is known, so its signals never fire by
    themselves. */
class FirmwareWatcher
{
public:
    FirmwareWatcher(HidDevices& hidDevices, TaloPlexoSession& session, GenericFirmwareUpdater& updater);
    void OnSessionDeviceChanged() {}

    /** A connected device is in update mode or needs a firmware update. */
    sigslot::signal_st<> UpdateRequired;
    /** The user asked to open the firmware window for a device. */
    sigslot::signal_st<> UpdateRequested;
    bool suppressed = false;
};

} // namespace plexo::standin
