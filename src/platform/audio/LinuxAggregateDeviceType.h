#pragma once
// The JUCE device type that opens the program's aggregate devices on Linux: each aggregate the audio layer
// holds is one device, made of its present sub-devices (virtual driver devices in process, ALSA cards
// through JUCE's ALSA devices), clocked by its last ALSA sub-device with outputs (the monitor) or, without
// one, by a block clock.

#include "platform/audio/AggregateAudioIODevice.h"
#include "platform/audio/LinuxAudioHal.h"

#include <functional>

namespace plexo {

class LinuxAggregateDeviceType : public juce::AudioIODeviceType
{
public:
    static constexpr const char* kTypeName = "TALO Aggregate";

    using ClockFactory = std::function<std::unique_ptr<AggregateBlockClock>()>;

    explicit LinuxAggregateDeviceType(LinuxAudioHal& hal, ClockFactory makeClock = MakeSoftwareBlockClock);
    ~LinuxAggregateDeviceType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames(bool wantInputNames = false) const override;
    int getDefaultDeviceIndex(bool forInput) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice(const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    std::unique_ptr<juce::AudioIODevice> OpenCard(AudioObjectID device);

    LinuxAudioHal& hal;
    ClockFactory makeClock;
    juce::StringArray names;
    std::unique_ptr<juce::AudioIODeviceType> alsa;
};

} // namespace plexo
