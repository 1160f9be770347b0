#pragma once
// The voice-effect chain of a device channel: noise gate, pitch shift, megaphone, voice disguise, robot voice,
// a 4 kHz low-pass, echo and reverb, built from the channel's SendEffectsInfo.
//
// The robot voice brings the gate and the low-pass with it. `voiceUnaltered` is true exactly when none of
// pitch shift, megaphone, voice disguise and robot is on: the session lets a device monitor the voice
// directly only then. It is changed on the message thread; its signals may be followed from any thread.

#include "audio/dsp/CReverb.h"
#include "audio/dsp/DelayAudioProcessor.h"
#include "audio/dsp/EqBase.h"
#include "audio/dsp/Effects.h"
#include "audio/dsp/GateStereoDspProcess.h"
#include "audio/dsp/MegaphoneAudioProcessor.h"
#include "audio/dsp/PitchShiftAudioProcessor.h"
#include "audio/dsp/SendEffectsInfo.h"
#include "audio/dsp/Vocoder.h"
#include "audio/dsp/VoiceDisguiseAudioProcessor.h"

#include <memory>
#include <mutex>

class SendEffects : public Effects
{
public:
    SendEffects(AudioSettings& settings, SendEffectsInfo& info, bool unused = false);
    ~SendEffects() override;

    void BuildChain() override;

    NoiseGateInfo gateInfo;
    std::unique_ptr<DelayAudioProcessor> echo;
    std::unique_ptr<CReverb> reverb;
    std::unique_ptr<PitchShiftAudioProcessor> pitchShift;
    std::unique_ptr<MegaphoneAudioProcessor> megaphone;
    std::unique_ptr<VoiceDisguiseAudioProcessor> voiceDisguise;
    std::unique_ptr<VocoderStereo> robot;
    std::unique_ptr<StereoLowpass> lowpass;
    std::unique_ptr<GateStereoDspProcess> gate;
    Property_Base<std::recursive_mutex, bool> voiceUnaltered { false };

private:
    void UpdateVoiceUnaltered();
    void OnRobotChanged(bool on);

    SendEffectsInfo& info;
    sigslot::scoped_connection pitchShiftOnSlot;
    sigslot::scoped_connection distortionOnSlot;
    sigslot::scoped_connection voiceDisguiseOnSlot;
    sigslot::scoped_connection robotOnSlot;
};
