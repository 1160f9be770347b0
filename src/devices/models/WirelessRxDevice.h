#pragma once
// The receiver base: the output gain, the receiver's command-6 byte and the two transmitters it reaches
// over the air.
//
// `command20Hold` (given by the device session): the receiver never reads or writes command 6, writes
// command 20 = 1 after each information poll and command 20 = 0 when destroyed while its device is
// present. Without it command 6 is polled and set, and every successful set of command 6 is followed by
// command 20 = (value == 0).

#include "devices/models/WirelessTxThruDevice.h"

#include <memory>

class WirelessRxDevice : public WirelessDevice, public WirelessGainMode
{
public:
    WirelessRxDevice(HidDevices& hidDevices, bool command20Hold);
    ~WirelessRxDevice() override;

    /** Status, gain mode, command 6 and both transmitters (up to eight exchanges). */
    bool Poll(bool refresh) override;
    void PollInfo() override;
    /** Sets its own length and the transmitters' (whose own target handler then sets them long again). */
    void SetShortReports(bool shortReports) override;
    void SetClock(const plexo::Clock& clock) noexcept override;
    /** Also hands over the two transmitter objects, which the receiver's polls feed. */
    void HandOver() override;

    Property<std::uint8_t> command6Value {0};
    const bool command20Hold;
    std::unique_ptr<WirelessTxThruDevice> transmitter1;
    std::unique_ptr<WirelessTxThruDevice> transmitter2;
    std::atomic<bool> pending {false};

private:
    void SetCommand6(std::uint8_t value);
    void CopySettingsWordToPresent();

    sigslot::scoped_connection command6Connection, transmitterTargets;
};
