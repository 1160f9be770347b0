#pragma once
// The application's pad bank: the bank plus the device the pads belong to, which chooses the palette.

#include "devices/hid/BaseSessionInfo.h"
#include "pads/KadraPads.h"

class TaloPlexoKadraPads : public KadraPads
{
public:
    explicit TaloPlexoKadraPads(plexo::Clock& clock = plexo::Clock::System());

    /** The owner's start-up steps: every pad gets palette colour i mod 12, then the palette follows
        deviceUID (and is chosen once now). */
    void StartUp();

    /** Chooses the palette for a device ({-1, 0} is no device); no signal when the colours are the same. */
    void OnDeviceChanged(const BaseSessionInfo::UID& uid);

    Property<BaseSessionInfo::UID> deviceUID { BaseSessionInfo::UID {} };

private:
    sigslot::scoped_connection deviceConnection;
};
