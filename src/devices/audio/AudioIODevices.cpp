/*
 * Builds filtered lists of input and output audio devices and keeps them current. The constructor
 * fills both before polling starts; afterwards each poll queries the audio layer on its own thread
 * and posts the pair as a message, so the member lists change on the message thread alone.
 */
#include "devices/audio/AudioIODevices.h"

#include "devices/audio/FirmwareOfferNames.h"
#include "devices/audio/MakerDeviceAudio.h"

#include <memory>

namespace {

const char* const kApplicationName = "TALO Plexo";
const char* const kLaterProductName = "TALO ZENTA";

} // namespace

AudioIODevices::AudioIODevices(plexo::AudioHal& h, int pollIntervalMs)
    : inputDevices(GetDeviceList(Direction::input, h)), outputDevices(GetDeviceList(Direction::output, h)), hal(h),
      self(this)
{
    if (pollIntervalMs > 0)
        startTimer(pollIntervalMs);
}

// Passing 0 keeps the object's own timer off, so the tick is the one source of polls.
AudioIODevices::AudioIODevices(plexo::AudioHal& h, plexo::PollTick& tick) : AudioIODevices(h, 0)
{
    pollOnTick = tick.Add(kPollIntervalMs, plexo::PollTick::On::tickThread, [this] { hiResTimerCallback(); });
}

AudioIODevices::~AudioIODevices()
{
    stopTimer();
    pollOnTick.reset();
}

std::vector<AudioIODevices::DeviceInfo> AudioIODevices::GetDeviceList(Direction direction, plexo::AudioHal& hal)
{
    const bool input = direction == Direction::input;
    std::vector<DeviceInfo> list;
    for (auto id : hal.GetDevices())
    {
        DeviceInfo info { GetAudioObjectStringProperty(hal, id, plexo::kAudioPropertyName),
                          GetAudioObjectStringProperty(hal, id, plexo::kAudioPropertyDeviceUID),
                          (int) GetAudioDeviceChannelCount(hal, id, input) };
        // A nameless output is dropped, while a nameless input stays if it has a channel.
        if (!input && info.name.isEmpty())
            continue;
        // A mono microphone (1 channel) passes as input; a 1-channel output does not.
        if (info.channelCount < (input ? 1 : 2))
            continue;
        if (info.name.contains(kApplicationName) || info.name.contains(kLaterProductName)
            || plexo::IsMakerDeviceName(info.name))
            continue;
        list.push_back(std::move(info));
    }
    return list;
}

void AudioIODevices::hiResTimerCallback()
{
    auto lists = std::make_shared<std::pair<std::vector<DeviceInfo>, std::vector<DeviceInfo>>>(
        GetDeviceList(Direction::input, hal), GetDeviceList(Direction::output, hal));
    // The message holds a weak pointer, so one delivered after this object is gone does nothing.
    juce::MessageManager::callAsync([weak = self, lists]() {
        auto* devices = weak.getComponent();
        if (devices == nullptr)
            return;
        devices->inputDevices.swap(lists->first);
        devices->outputDevices.swap(lists->second);
        // Both lists are swapped before either size is set, so a size listener never sees one new
        // list beside an old one.
        devices->numInputDevices.Set((int) devices->inputDevices.size());
        devices->numOutputDevices.Set((int) devices->outputDevices.size());
        devices->polled();
    });
}
