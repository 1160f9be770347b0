#pragma once
// The base of the transmitters plugged in directly: the mass-storage switch, the command-6 byte, the
// write-only command-7 switch and the 32-bit value of the report-15 exchange.

#include "devices/models/WirelessDevice.h"

class WirelessTxDevice : public WirelessDevice
{
public:
    /** The recording mode as three device switches (B, A, C): 0 none, 1 B, 2 A, 3 C. */
    enum RecordingModeType : std::int32_t {};

    explicit WirelessTxDevice(HidDevices& hidDevices);
    ~WirelessTxDevice() override;

    void PollInfo() override;

    /** Stops the poll timer and sends the mass-storage request for the target. */
    virtual bool SetMassStorage(bool on);
    /** Get command 6, one byte. */
    virtual bool GetCommand6(std::uint8_t& value);
    /** Set [6, 0, value]. */
    virtual bool SetCommand6(std::uint8_t value);
    /** Set [7, 0, value] while a target is set. */
    virtual void SetCommand7(bool on);

    Property<bool> command7Switch {false};
    Property<std::uint8_t> command6Value {0};
    Property<std::uint32_t> report15Value {0};

    static constexpr std::uint8_t kLongQueryReport = 15;
    static constexpr std::uint8_t kLongQueryLength = 62;

private:
    sigslot::scoped_connection command7Connection, command6Connection;
};
