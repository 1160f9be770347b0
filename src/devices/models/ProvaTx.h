#pragma once
// The professional transmitter (device types 7 and 8): its button mode maps onto two device commands, and
// it refuses the mass-storage request while it sits in its charge case.

#include "devices/models/WirelessModels.h"

class ProvaTx : public WirelessTxDevice,
                public WirelessTrimwise,
                public WirelessLEDsBrightness,
                public WirelessRecMode,
                public WirelessChargeCase,
                public WirelessDropoutEnabled
{
public:
    explicit ProvaTx(HidDevices& hidDevices);
    ~ProvaTx() override;

    bool Poll(bool refresh) override;
    void PollInfo() override;
    bool IsBelowMinimumFirmware(std::uint32_t) override { return false; }
    /** In the charge case: true, and nothing is sent. The case is read afresh first, since the poll stops
        asking it after ten answers. */
    bool SetMassStorage(bool on) override;

    Property<ButtonModeType> buttonMode {ButtonModeType(0)};
    Property<HighPassFiltrable> hpf;
    Property<bool> option35 {false};

private:
    sigslot::scoped_connection buttonSetter, hpfSetter, option35Setter;
};
