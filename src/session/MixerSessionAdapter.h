#pragma once
// The session's view of the real Mixer: the route mixes and output mutes are the mixer's own properties,
// a bus's per-source control is that source's StereoChannelStrip in the bus, the stream mix's solos are its
// strips' `solo`, the device-monitoring flag is the input strip's `directMonitor`, the voice-chain flag is
// the strip's voice-effect chain's `voiceUnaltered`, and the recordings view switches the mixer's
// `playbackToOutputs`.
//
// Message thread. The mixer must outlive the adapter, and the adapter the session that uses it.

#include "session/SessionMixer.h"

class Mixer;

namespace plexo {

class MixerSessionAdapter final : public SessionMixer
{
public:
    explicit MixerSessionAdapter(Mixer& mixer) : mixer(mixer) {}

    Property<MixTypePlexo>& FirstRouteMix() override;
    Property<MixTypePlexo>& SecondRouteMix() override;
    Property<MixTypePlexo>& ThirdRouteMix() override;
    Property<bool>& HeadphoneMute() override;
    Property<bool>& MonitorMute() override;

    bool HasBus(MixTypePlexo mix) override;
    Property<float>* MixLevel(MixTypePlexo mix, MixerChannelTypePlexo source) override;
    Property<bool>* MixMute(MixTypePlexo mix, MixerChannelTypePlexo source) override;
    Property<bool>* StreamSolo(MixerChannelTypePlexo source) override;
    std::vector<MixerChannelTypePlexo> StreamStripTypes() override;
    Property<bool>* DirectMonitor(MixerChannelTypePlexo source) override;
    VoiceFlag* VoiceUnaltered(MixerChannelTypePlexo source) override;
    void SetInputGain(MixerChannelTypePlexo source, float gain) override;
    void SetRecordingsViewActive(bool active) override;

    Mixer& mixer;
};

} // namespace plexo
