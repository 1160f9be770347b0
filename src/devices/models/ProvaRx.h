#pragma once
// The professional receiver (device types 6 and 9). Beyond its components it keeps the output routing in
// step with two settings the device stores apart (the safety channel, command 7, and the receiver's
// command 6), an output mask (command 39) and a frame-rate record (command 40, five bytes).

#include "devices/models/WirelessModels.h"

class ProvaRx : public WirelessRxDevice,
                public WirelessPairing,
                public WirelessBackLight,
                public WirelessTrimwise,
                public WirelessSafetyChannel,
                public WirelessChargeCase
{
public:
    /** 0 and 1: command-6 values; 2: the safety-channel routing; 3..10 also set output-mask bit (value - 3). */
    enum RoutingType : std::int32_t {};
    /** Frame rates 0..5, sent as the codes 8, 0, 2, 12, 14, 6. */
    enum FrameRate : std::int32_t {};

    ProvaRx(HidDevices& hidDevices, bool command20Hold);
    ~ProvaRx() override;

    bool Poll(bool refresh) override;
    void PollInfo() override;
    bool IsBelowMinimumFirmware(std::uint32_t) override { return false; }

    /** Sends command 40: [code | flag << 7, value LE32]. A frame rate of 6 or more is never sent. */
    bool SendFrameRate(FrameRate rate, bool flag, std::uint32_t value);
    /** The code of a frame rate, -1 for none; the frame rate of a code, -1 for none. */
    static int FrameRateCode(int rate);
    static int FrameRateOfCode(int code);

    Property<ButtonModeType> buttonMode {ButtonModeType(0)};
    Property<RoutingType> routing {RoutingType(0)};
    Property<bool> outputMaskOn {false};
    Property<FrameRate> frameRate {FrameRate(0)};
    Property<bool> frameRateFlag {false};
    Property<std::uint32_t> frameRateValue {0};
    Property<std::uint8_t> outputMask {0};
    Property<bool> option36 {false};
    Property<HighPassFiltrable> hpf;
    sigslot::signal_st<> resendFrameRate;
    bool syncingRouting = false;
    bool pollingInfo = false;

private:
    void OnRoutingChanged(RoutingType r);
    void OnOutputMaskOnChanged(bool on);
    void SendCurrentFrameRate();

    std::vector<sigslot::scoped_connection> connections;
};
