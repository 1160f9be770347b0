/*
 * Gives the pads their first colours in turn, then switches the palette by whether a device is
 * set.
 */
#include "pads/TaloPlexoKadraPads.h"

TaloPlexoKadraPads::TaloPlexoKadraPads(plexo::Clock& clock) : KadraPads(clock) {}

void TaloPlexoKadraPads::StartUp()
{
    // The first colours come from the table for no device, even if deviceUID already holds one.
    const auto& table = PaletteTable(false);
    for (int i = 0; i < numPads; ++i)
        pads[static_cast<size_t>(i)].colour.Set(table[static_cast<size_t>(i % paletteSize)]);
    deviceConnection = deviceUID.Changed.connect(&TaloPlexoKadraPads::OnDeviceChanged, this);
    OnDeviceChanged(deviceUID.Get());
}

void TaloPlexoKadraPads::OnDeviceChanged(const BaseSessionInfo::UID& uid)
{
    const bool noDevice = uid == BaseSessionInfo::UID {};
    palette.Set(PaletteTable(!noDevice)); // Set compares: the same colours emit nothing
}
