#pragma once
// Tells its listeners when a connected device must be updated before it can be used: whenever a device comes
// or goes and whenever an update ends it walks the listed devices and signals once for the first one that
// waits in update mode or whose firmware is out of date. Transmitters reached through a receiver are
// reported by the device session and passed on. Quiet while an update is chosen or runs, and once
// Suspended.

#include "core/Clock.h"
#include "core/Signals.h"
#include "devices/session/FirmwareOffer.h"

#include <list>

class FirmwareUpdater;
class HidDevices;
class Session;

class FirmwareWatcher
{
public:
    FirmwareWatcher(HidDevices& hid, Session& session, FirmwareUpdater& updater,
                    const std::list<FirmwareOffer>& offers = plexo::FirmwareOfferList(),
                    const plexo::Clock& clock = plexo::Clock::System());

    /** A connected device must be updated. */
    sigslot::signal_st<> UpdateRequired;
    /** The user asked for the firmware window; raised by the windows, not by the watcher. */
    sigslot::signal_st<> UpdateRequested;

    /** The check. Message thread. */
    void OnSessionDeviceChanged();

    /** While true the check does nothing. */
    bool Suspended = false;

private:
    HidDevices& hid;
    FirmwareUpdater& updater;
    const std::list<FirmwareOffer>& offers;
    const plexo::Clock& clock;
    sigslot::scoped_connection added, removed, finished, sessionRequired;
};
