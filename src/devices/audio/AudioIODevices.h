#pragma once
// The lists of audio input and output devices the user may choose: every device but the maker's own (found
// over HID) and the program's own aggregate. Polled every 500 ms off the message thread (on a timer thread of
// its own or a shared poll tick's thread); each fresh pair of lists is handed to the message thread, which
// swaps them in and publishes their sizes.

#include "core/PollTick.h"
#include "core/Property.h"
#include "platform/audio/AudioHal.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class AudioIODevices : public juce::HighResolutionTimer, public juce::Component
{
public:
    struct DeviceInfo
    {
        juce::String name;
        juce::String uid;
        int channelCount = 0;
    };

    enum class Direction
    {
        input,
        output
    };

    static constexpr int kPollIntervalMs = 500;

    /** Reads both lists at once and polls every pollIntervalMs (0: never, for tests that poll by hand). */
    explicit AudioIODevices(plexo::AudioHal& hal, int pollIntervalMs = kPollIntervalMs);
    /** Reads both lists at once and polls every kPollIntervalMs on the tick's thread. The tick must outlive
        the lists. */
    AudioIODevices(plexo::AudioHal& hal, plexo::PollTick& tick);
    ~AudioIODevices() override;

    /** The devices of one direction that pass the filter, in the system's order. Any thread. */
    static std::vector<DeviceInfo> GetDeviceList(Direction direction, plexo::AudioHal& hal);

    /** Reads both lists and posts them to the message thread. */
    void hiResTimerCallback() override;

    Property<int> numInputDevices { 0 };
    Property<int> numOutputDevices { 0 };
    std::vector<DeviceInfo> inputDevices;
    std::vector<DeviceInfo> outputDevices;
    /** Emitted on the message thread after each poll's lists are in place (and their sizes published), so a
        list whose devices changed while their number did not can be noticed. */
    sigslot::signal_st<> polled;

    /** The audio layer the lists are read from. */
    plexo::AudioHal& Hal() const noexcept { return hal; }

private:
    plexo::AudioHal& hal;
    juce::Component::SafePointer<AudioIODevices> self; // made on the message thread, copied by the poll
    std::unique_ptr<plexo::PollTick::Registration> pollOnTick;
};
