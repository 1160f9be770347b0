#pragma once
// A channel in one mix bus: the channel at its level and mute in that bus (muteOutput, which the bus sums),
// and the channel at its level before the mute, added into the bus's solo bus while the channel is soloed.
// It also decides whether its channel takes part in talkback.
//
// Threads: properties and slots on the message thread; Process on the audio thread. What the audio thread
// reads of the properties (level, mute, solo for the mix-minus outputs; the solo source) crosses as atomics.

#include "audio/dsp/AudioSettings.h"
#include "audio/dsp/ChannelLevelControl.h"
#include "audio/dsp/MuteControl.h"
#include "audio/dsp/SummingMuteControl.h"
#include "core/Property.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

class InputChannelStrip;

class StereoChannelStrip
{
public:
    enum TalkbackType : int32_t
    {
        NoTalkback = 0,
        TalkbackSide1 = 1, ///< device channel 1
        TalkbackSide2 = 2  ///< virtual channel 1
    };

    enum ListenSource : int32_t
    {
        AfterLevel = 0, ///< the solo bus hears levelOutput
        BeforeLevel = 1 ///< the solo bus hears the input strip's outputBuffer
    };

    StereoChannelStrip(AudioSettings& audioSettings, Property<ListenSource>& listenSource,
                       Property<bool>& talkbackActive, TalkbackType talkbackType, InputChannelStrip& input);
    virtual ~StereoChannelStrip();
    StereoChannelStrip(const StereoChannelStrip&) = delete;
    StereoChannelStrip& operator=(const StereoChannelStrip&) = delete;

    /** Audio thread: renders the level and mute outputs and adds the solo contribution into soloBus. */
    void Process(juce::AudioBuffer<float>& soloBus) noexcept;
    /** Audio thread: no level, mute or solo change waits or ramps, so Process only passes its input on. */
    bool IsAtRest() const noexcept
    {
        return levelControl.IsAtRest() && muteControl.IsAtRest() && summingMute.IsAtRest();
    }

    void SetBlockSize(unsigned long n);

    /** The values as the audio thread reads them. */
    float GetLevelValue() const noexcept { return levelValue.load(std::memory_order_acquire); }
    bool GetMuteValue() const noexcept { return muteValue.load(std::memory_order_acquire); }
    bool GetSoloValue() const noexcept { return soloValue.load(std::memory_order_acquire); }

    Property<bool> solo { false };
    Property<bool> talkbackRequest { false };
    /** Starts at 1.0, the gain the level control applies from the start. */
    Property<float> level { 1.0f };
    Property<bool> mute { false };
    juce::AudioBuffer<float> levelOutput;
    juce::AudioBuffer<float> muteOutput;
    InputChannelStrip& input;
    AudioSettings& audioSettings;
    Property<bool>& talkbackActive;
    const TalkbackType talkbackType;
    ChannelLevelControl levelControl;
    MuteControl muteControl;
    SummingMuteControl summingMute;

private:
    void OnListenSourceChanged(ListenSource s);
    void UpdateTalkback();
    void OnSoloChanged(bool v);
    void OnMuteChanged(bool v);
    void OnLevelChanged(float v);
    void UpdateTalkbackRequest();

    std::atomic<const juce::AudioBuffer<float>*> soloSource { &levelOutput };
    std::atomic<float> levelValue { 1.0f };
    std::atomic<bool> muteValue { false };
    std::atomic<bool> soloValue { false };
    sigslot::scoped_connection blockSizeConnection, listenSourceConnection, talkbackConnection, soloConnection,
        muteConnection, levelConnection;
};
