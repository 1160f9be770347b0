#pragma once
// What the mixer session needs of the mixer: the three route mixes and two output mutes it joins with, each
// bus's per-source level (a linear gain) and mute, the stream mix's solo switches, each input strip's
// direct-monitor flag and voice-chain monitoring flag, and the input gain. The engine hands the session an
// adapter over its Mixer; tests and benchmarks use FakeSessionMixer.
//
// Message thread, except the voice-chain flag, which may change on any thread.

#include "core/MixerNumbering.h"
#include "core/Property.h"

#include <mutex>
#include <vector>

namespace plexo {

class SessionMixer
{
public:
    using VoiceFlag = Property_Base<std::recursive_mutex, bool>;

    virtual ~SessionMixer() = default;

    virtual Property<MixTypePlexo>& FirstRouteMix() = 0;
    virtual Property<MixTypePlexo>& SecondRouteMix() = 0;
    virtual Property<MixTypePlexo>& ThirdRouteMix() = 0;
    virtual Property<bool>& HeadphoneMute() = 0;
    virtual Property<bool>& MonitorMute() = 0;

    /** Whether the mixer has a bus for the mix. */
    virtual bool HasBus(MixTypePlexo mix) = 0;
    /** The linear level of source t in the bus of mix m; null when the bus or the control is missing. */
    virtual Property<float>* MixLevel(MixTypePlexo mix, MixerChannelTypePlexo source) = 0;
    /** The mute of source t in the bus of mix m; null when missing. */
    virtual Property<bool>* MixMute(MixTypePlexo mix, MixerChannelTypePlexo source) = 0;
    /** The solo of the stream mix's strip of a type; null when missing. */
    virtual Property<bool>* StreamSolo(MixerChannelTypePlexo source) = 0;
    /** The channel types of the stream mix's strips, ascending. */
    virtual std::vector<MixerChannelTypePlexo> StreamStripTypes() = 0;
    /** The input strip's device-monitoring flag; null when the mixer has no strip of that type. */
    virtual Property<bool>* DirectMonitor(MixerChannelTypePlexo source) = 0;
    /** The strip's voice-effect chain flag (true while the voice is unaltered); null without a strip. */
    virtual VoiceFlag* VoiceUnaltered(MixerChannelTypePlexo source) = 0;
    /** Sets the linear input gain of a strip; a type without a strip is ignored. */
    virtual void SetInputGain(MixerChannelTypePlexo source, float gain) = 0;
    /** Whether the recordings view is showing (the mixer quiets what it must). */
    virtual void SetRecordingsViewActive(bool active) = 0;
};

} // namespace plexo
