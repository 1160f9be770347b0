#pragma once
// Tells its listeners when a connected device must be updated before it can be used: whenever a device comes
// or goes and whenever an update ends it walks the listed devices and signals once for the first one that
// waits in update mode or whose firmware is out of date. Transmitters reached through a receiver are
// reported by the device session and passed on. Quiet while an update is chosen or runs, and once
// Suspended. The check after an update runs once the update's end has reached every listener: an update the
// firmware window tries again has its target back by then, so a failing one prompts once, after its last try.
//
// The window's thread never waits on a device here: a device whose need must be asked over HID (the wireless
// families) is asked off it, on a thread of the device's own, once per stay and device state
// (plexo::UpdateNeedAnswers); a check that met such a device still unanswered runs again when its answer
// arrives, and so does one whose device's late answer asks for an update.

#include "core/Clock.h"
#include "core/Signals.h"
#include "devices/session/FirmwareOffer.h"
#include "devices/session/UpdateCheck.h"

#include <juce_events/juce_events.h>

#include <list>

class FirmwareUpdater;
class HidDevices;
class Session;

class FirmwareWatcher
{
public:
    /** Devices are asked on `clock`; the watch for a late answer reads `lateAnswerClock`. */
    FirmwareWatcher(HidDevices& hid, Session& session, FirmwareUpdater& updater,
                    const std::list<FirmwareOffer>& offers = plexo::FirmwareOfferList(),
                    const plexo::Clock& clock = plexo::Clock::System(),
                    const plexo::Clock& lateAnswerClock = plexo::Clock::System());

    /** A connected device must be updated. */
    sigslot::signal_st<> UpdateRequired;
    /** The user asked for the firmware window; raised by the windows, not by the watcher. */
    sigslot::signal_st<> UpdateRequested;

    /** The check. Message thread; never waits on a device. */
    void OnSessionDeviceChanged();

    /** Waits until the devices asked so far have given their first answers and runs the checks those call
        for (late answers arrive on their own). Message thread; for tests. */
    void Flush() { answers.Flush(); }

    /** While true the check does nothing. */
    bool Suspended = false;

private:
    HidDevices& hid;
    FirmwareUpdater& updater;
    plexo::UpdateNeedAnswers answers;
    bool awaitingAnswers = false; // the last check met a device still being asked and signalled nothing
    sigslot::scoped_connection added, removed, finished, sessionRequired, answered;

    JUCE_DECLARE_WEAK_REFERENCEABLE(FirmwareWatcher)
};
