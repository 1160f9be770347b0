/*
 * Keeps a two-input microphone's properties and the device in step through numbered one-byte
 * commands. Property changes send their command at once, except the two levels, which wait in
 * atomics for the poll to send. Attach fills the properties from the device while `updating` is
 * set, which keeps the handlers from sending the values back, and starts the polls last.
 */
#include "devices/models/Embrelo.h"

using plexo::FlagScope;

Embrelo::Embrelo(HidDevices& hid, BrisaFx::FxEnable fxEnable, int periodic)
    : UsbMicrophone(hid, fxEnable, periodic), secondBrisaFx(std::make_unique<BrisaFx>(hid, 1))
{
    const auto sendByte = [this](std::uint8_t command) {
        return [this, command](const HighPassFiltrable& v) {
            if (!updating)
                SendCommand(command, std::uint8_t(v.value), kSetTimeoutMs);
        };
    };
    connections[0] = channelMode.Changed.connect([this](const ChannelModeType& v) {
        if (!updating)
            SendCommand(0, std::uint8_t(v), kSetTimeoutMs);
    });
    connections[1] = firstHighPass.Changed.connect(sendByte(3));
    connections[2] = secondHighPass.Changed.connect(sendByte(4));
    connections[3] = firstSwitch.Changed.connect([this](const bool& on) {
        if (updating)
            return;
        // The level goes out before the switch, so the device has it when the input is switched
        // on; switching off sends command 1 alone.
        if (on)
            SendCommand(2, firstLevel.Get(), kSetTimeoutMs);
        SendCommand(1, on ? 1 : 0, kSetTimeoutMs);
    });
    connections[4] = firstLevel.Changed.connect([this](const std::uint8_t& v) {
        // Overwrites a level not yet sent: changes to 10, 20 and 30 between two polls send 30
        // alone.
        if (!updating)
            pendingFirstLevel.store(v);
    });
    connections[5] = secondSwitch.Changed.connect([this](const bool& on) {
        if (updating)
            return;
        if (on)
            SendCommand(6, secondLevel.Get(), kSetTimeoutMs);
        SendCommand(5, on ? 1 : 0, kSetTimeoutMs);
    });
    connections[6] = secondLevel.Changed.connect([this](const std::uint8_t& v) {
        if (!updating)
            pendingSecondLevel.store(v);
    });

    Property<CompressorParams>::Bind(secondCompressor, secondBrisaFx->compressor);
    Property<NoiseGateParams>::Bind(secondNoiseGate, secondBrisaFx->noiseGate);
    Property<SheenexParams>::Bind(secondSheenex, secondBrisaFx->sheenex);
    Property<BassoloParams>::Bind(secondBassolo, secondBrisaFx->bassolo);
    secondBrisaFx->enable.Set(fxEnable == BrisaFx::On);
}

Embrelo::~Embrelo()
{
    Shutdown();
    secondBrisaFx.reset();
}

void Embrelo::AttachProcessing(int newTarget)
{
    UsbMicrophone::AttachProcessing(newTarget);
    secondBrisaFx->target.Set(newTarget);
}

void Embrelo::Attach(int newTarget)
{
    AttachProcessing(newTarget);
    {
        FlagScope filling(updating);
        // Answers land in reading order, not by command number: b[3] and b[4] answer commands 5
        // and 6, b[5] and b[6] answer 3 and 4. The first failed read ends the loop, and no
        // property is changed.
        const std::uint8_t order[7] = {0, 1, 2, 5, 6, 3, 4};
        std::uint8_t b[7] {};
        bool all = true;
        for (int i = 0; i < 7 && all; ++i)
            all = ReadCommand(order[i], b[i]);
        if (all)
        {
            channelMode.Set(ChannelModeType(b[0]));
            firstHighPass.Set({b[5]});
            secondHighPass.Set({b[6]});
            firstSwitch.Set(b[1] == 1);
            firstLevel.Set(b[2]);
            secondSwitch.Set(b[3] == 1);
            secondLevel.Set(b[4]);
        }
    }
    // Dates the last periodic command 1000 ms back, so the first poll already finds it due.
    lastPeriodicTime.store(GetClock().NowMs() - kPeriodicSpacingMs);
    // Drops levels left from before this attach, which the first poll would otherwise send over
    // the values just read.
    pendingFirstLevel.store(kNoLevel);
    pendingSecondLevel.store(kNoLevel);
    StartPolls(kTimerPeriodMs);
}

void Embrelo::Detach() { StopPolls(); }

void Embrelo::Poll()
{
    // The exchange takes the level and empties the slot in one step, so a level set meanwhile
    // stays for the next poll.
    if (const auto v = pendingFirstLevel.exchange(kNoLevel); v != kNoLevel)
        SendCommand(2, v, kSetTimeoutMs);
    if (const auto v = pendingSecondLevel.exchange(kNoLevel); v != kNoLevel)
        SendCommand(6, v, kSetTimeoutMs);
    const double now = GetClock().NowMs();
    if (periodicValue != -1 && now - lastPeriodicTime.load() >= kPeriodicSpacingMs)
    {
        SendCommand(7, std::uint8_t(periodicValue), kSetTimeoutMs);
        lastPeriodicTime.store(now);
    }
}
