#pragma once
// The Embrelo (product 35): a USB microphone that is also a two-input audio interface, with one on-board
// processing controller per input.
//
// Settings (report 10): 0 channelMode, 1/2 firstSwitch/firstLevel, 5/6 secondSwitch/secondLevel,
// 3/4 the two high-pass filters, 7 the periodic command (once a second). Sets wait 250 ms for their
// answer; gets 2,000 ms. Levels are not sent by their setters: the 50 ms poll sends the latest one. It polls only
// while `polling` is on (UsbMicrophone).

#include "devices/models/UsbMicrophone.h"

class Embrelo final : public plexo::UsbMicrophone
{
public:
    enum ChannelModeType : std::int32_t {};

    Embrelo(HidDevices& hidDevices, BrisaFx::FxEnable fxEnable, int periodicValue);
    ~Embrelo() override;

    /** Sends pending levels and, once a second, the periodic command. */
    void Poll();
    void OnPollTimer() override { Poll(); }

    Property<ChannelModeType> channelMode {ChannelModeType {}};
    Property<HighPassFiltrable> firstHighPass;
    Property<HighPassFiltrable> secondHighPass;
    // The first input's records are the base's compressor, noiseGate, sheenex and bassolo.
    Property<CompressorParams> secondCompressor;
    Property<NoiseGateParams> secondNoiseGate;
    Property<SheenexParams> secondSheenex;
    Property<BassoloParams> secondBassolo;
    Property<bool> firstSwitch {false};
    Property<std::uint8_t> firstLevel {0};
    Property<bool> secondSwitch {false};
    Property<std::uint8_t> secondLevel {0};

    static constexpr int kTimerPeriodMs = 50;
    static constexpr std::uint32_t kSetTimeoutMs = 250;
    static constexpr double kPeriodicSpacingMs = 1000.0;
    static constexpr std::uint8_t kNoLevel = 255;

protected:
    bool IsOwnProduct(std::uint16_t product) const override { return product == 35; }
    void AttachProcessing(int newTarget) override;
    void Attach(int newTarget) override;
    void Detach() override;

private:
    std::unique_ptr<BrisaFx> secondBrisaFx;
    std::atomic<std::uint8_t> pendingFirstLevel {kNoLevel}, pendingSecondLevel {kNoLevel};
    sigslot::scoped_connection connections[7];
};
