#pragma once
// Small stand-ins for the engine parts whose own code is not here yet: the firmware updater and watcher,
// the firmware data fetcher and application updater, the sound-file assigners and the transmitter jobs.
// Each offers what the engine and start-up use of it, and runs the thread the real part runs, so the
// engine's threads and order are those of the finished console.

#include "core/Property.h"
#include "core/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>
#include <vector>

class HidDevices;
class KadraPads;

namespace plexo::standin {

class TaloPlexoSession;

/** The firmware data fetcher: offers no firmware. */
class FirmwareDataOTA
{
public:
    /** The packed firmware version offered for a product: none. */
    int GetAvailableVersion(int) const noexcept { return 0; }
};

/** The application updater: knows no newer version. */
class PlexoAppUpdater
{
public:
    Property<bool> updateAvailable { false };
};

/** The firmware updater: its thread "Firmware Updater" runs; no target is ever set. */
class GenericFirmwareUpdater
{
public:
    GenericFirmwareUpdater(HidDevices& hidDevices, FirmwareDataOTA& firmwareData);
    ~GenericFirmwareUpdater();

    HidDevices& hidDevices;
    FirmwareDataOTA& firmwareData;
    Property<int> target { -1 };
    juce::TimeSliceThread thread { "Firmware Updater" };
};

/** The firmware watcher: offers nothing while no firmware is known. */
class FirmwareWatcher
{
public:
    FirmwareWatcher(HidDevices& hidDevices, TaloPlexoSession& session, GenericFirmwareUpdater& updater);
    void OnSessionDeviceChanged() {}

    bool suppressed = false;
};

/** The sound-file assigner: runs its thread "SoundPadAssigner"; queued factory sounds are dropped. */
class SoundPadAssigner
{
public:
    struct Task
    {
        int padIndex;
        const char* data;
        std::size_t size;
        std::string fileName;
        int pressMode;
    };

    SoundPadAssigner(KadraPads& pads, TaloPlexoSession& session, juce::AudioFormatManager& formats,
                     juce::File soundsFolder);
    ~SoundPadAssigner();

    /** Ends the queue: the stand-in has no file writer, so nothing is assigned. */
    void NextTask();

    Property<bool> running { false };
    std::vector<Task> tasks;
    const juce::File soundsFolder;
    juce::TimeSliceThread thread { "SoundPadAssigner" };
};

class FactorySoundsAssigner
{
public:
    FactorySoundsAssigner(SoundPadAssigner& assigner, KadraPads& pads) : assigner(assigner), pads(pads) {}

    SoundPadAssigner& assigner;
    KadraPads& pads;
};

/** The transmitter backup and factory-reset jobs: idle until started, and nothing starts them yet. */
class Wexo2BackUp
{
public:
    Wexo2BackUp(HidDevices& hidDevices, juce::TimeSliceThread& thread) : hidDevices(hidDevices), thread(thread) {}

    HidDevices& hidDevices;
    juce::TimeSliceThread& thread;
};

class Wexo2FactoryResetter
{
public:
    Wexo2FactoryResetter(HidDevices& hidDevices, juce::TimeSliceThread& thread)
        : hidDevices(hidDevices), thread(thread)
    {
    }

    HidDevices& hidDevices;
    juce::TimeSliceThread& thread;
};

} // namespace plexo::standin
