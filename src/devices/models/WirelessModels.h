#pragma once
// The wireless receiver and transmitter models: a receiver or transmitter base plus the setting components
// the product supports and a few settings of its own. Device types (from the product table): 1 Wexo2Rx,
// 2 Wexo2Tx, 3 MirvexRx, 4 MirvexTx, 10 Quizo, 11 TindrelRx, 12 TindrelTx; 6 to 9 are ProvaRx and ProvaTx.
// Every model stops its poll timer first when destroyed, before its components go.

#include "devices/models/WirelessRxDevice.h"

class Wexo2Rx : public WirelessRxDevice, public WirelessButtonMode, public WirelessBackLight, public WirelessSafetyChannel
{
public:
    Wexo2Rx(HidDevices& hidDevices, bool command20Hold);
    ~Wexo2Rx() override;

    bool Poll(bool refresh) override;
    void PollInfo() override;
    /** Below 2.3.3. */
    bool IsBelowMinimumFirmware(std::uint32_t packedVersion) override;
};

class Wexo2Tx : public WirelessTxDevice,
                public WirelessRecMode,
                public WirelessButtonMode,
                public WirelessLavGain,
                public WirelessLEDsBrightness
{
public:
    explicit Wexo2Tx(HidDevices& hidDevices);
    ~Wexo2Tx() override;

    void PollInfo() override;
    /** Below 2.3.3. */
    bool IsBelowMinimumFirmware(std::uint32_t packedVersion) override;
};

class MirvexRx : public WirelessRxDevice, public WirelessTrimwise, public WirelessLEDsBrightness, public WirelessPairing
{
public:
    MirvexRx(HidDevices& hidDevices, bool command20Hold);
    ~MirvexRx() override;

    bool Poll(bool refresh) override;
    void PollInfo() override;
    /** Below 1.1.1. */
    bool IsBelowMinimumFirmware(std::uint32_t packedVersion) override;
    void OnTargetChanged(int newTarget);
    /** Complete when both transmitters are paired, or exactly one is and `option18` is 1. */
    void RecomputePairingComplete();

    Property<std::uint8_t> option18 {0};
    Property<bool> pairingComplete {true};
    /** This object switched command 18 off and owes the device the value 1 back. */
    bool option18Cleared = false;

private:
    sigslot::scoped_connection option18Watch, pairing1Watch, pairing2Watch, completeWatch;
    sigslot::scoped_connection option18Setter, targetConnection;
};

class MirvexTx : public WirelessTxDevice, public WirelessTrimwise, public WirelessLEDsBrightness
{
public:
    explicit MirvexTx(HidDevices& hidDevices);
    ~MirvexTx() override;

    void PollInfo() override;
    /** Below 1.1.1. */
    bool IsBelowMinimumFirmware(std::uint32_t packedVersion) override;
};

class Quizo : public WirelessTxDevice,
              public WirelessTrimwise,
              public WirelessRecMode,
              public WirelessLEDsBrightness,
              public WirelessDropoutEnabled
{
public:
    explicit Quizo(HidDevices& hidDevices);
    ~Quizo() override;

    bool Poll(bool refresh) override;
    void PollInfo() override;

    Property<ButtonModeType> buttonMode {ButtonModeType(0)};
    Property<HighPassFiltrable> hpf;
    Property<bool> option35 {false};
    Property<bool> option4 {false};

private:
    sigslot::scoped_connection buttonSetter, hpfSetter, option35Setter, option4Setter;
};

/** The small system's receiver: the bare base. Its product has no role, so it never polls or sends. */
class TindrelRx : public WirelessRxDevice
{
public:
    TindrelRx(HidDevices& hidDevices, bool command20Hold) : WirelessRxDevice(hidDevices, command20Hold) {}
    ~TindrelRx() override { stopTimer(); }
};

/** The small system's transmitter: the bare base, never polled either. */
class TindrelTx : public WirelessTxDevice
{
public:
    explicit TindrelTx(HidDevices& hidDevices) : WirelessTxDevice(hidDevices) {}
    ~TindrelTx() override { stopTimer(); }
};

namespace plexo {

/** Gets one byte under the owner's `updating` flag into a property, when the get succeeds. */
template <typename T>
void GetInto(WirelessDevice& device, std::uint8_t command, Property<T>& property, std::uint8_t parameter = 0)
{
    std::uint8_t value = 0;
    if (!device.GetByte(command, value, parameter))
        return;
    ScopedFlag guard(device.updating);
    property.Set(T(value));
}

/** The information poll that Quizo and ProvaTx share: the transmitter's, then automatic gain, brightness,
    recording mode and the dropout switch (command 33). */
template <typename Model>
void PollTransmitterInfo(Model& model)
{
    model.WirelessTxDevice::PollInfo();
    model.WirelessTrimwise::Poll(true);
    GetInto(model, model.ledsCommand, model.ledsBrightness, model.ledsAddress);
    model.WirelessRecMode::Poll();
    std::uint8_t dropout = 0;
    if (model.GetByte(33, dropout))
    {
        ScopedFlag guard(model.updating);
        model.dropoutEnabled.Set(dropout == 1);
    }
}

/** Gets several one-byte commands in order; false at the first that fails. */
bool GetBytes(WirelessDevice& device, std::initializer_list<std::uint8_t> commands, std::uint8_t* values);

/** Connects a one-byte setter: unless the owner is updating, sends [command, 0, encode(value)]. */
template <typename T, typename Encode>
sigslot::connection ConnectByteSetter(WirelessDevice& device, Property<T>& property, std::uint8_t command, Encode encode)
{
    return property.Changed.connect([&device, command, encode](const T& v) {
        if (!device.updating)
            device.SetByte(command, std::uint8_t(encode(v)));
    });
}

} // namespace plexo
