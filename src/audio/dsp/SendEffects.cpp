/*
 * Builds the voice effects on the caller's record and keeps the states derived from its on
 * switches in step. The gate works on gateInfo instead, so the robot switch can drive it. Four
 * slots made in the constructor end in UpdateVoiceUnaltered; the robot's slot first sets the
 * low-pass and the gate. BuildChain then lists the processors and calls Prepare.
 */
#include "audio/dsp/SendEffects.h"

SendEffects::SendEffects(AudioSettings& settings, SendEffectsInfo& record, bool)
    : Effects(settings, true),
      echo(std::make_unique<DelayAudioProcessor>(record.echo)),
      reverb(std::make_unique<CReverb>(record.reverb)),
      pitchShift(std::make_unique<PitchShiftAudioProcessor>(record.pitchShift, settings.warmUps.get())),
      megaphone(std::make_unique<MegaphoneAudioProcessor>(record.distortion)),
      voiceDisguise(std::make_unique<VoiceDisguiseAudioProcessor>(record.voiceDisguise, settings.warmUps.get())),
      robot(std::make_unique<VocoderStereo>(record.robot)),
      lowpass(std::make_unique<StereoLowpass>()),
      gate(std::make_unique<GateStereoDspProcess>(gateInfo)),
      info(record)
{
    pitchShiftOnSlot = info.pitchShift.on.Changed.connect([this] { UpdateVoiceUnaltered(); });
    distortionOnSlot = info.distortion.on.Changed.connect([this] { UpdateVoiceUnaltered(); });
    voiceDisguiseOnSlot = info.voiceDisguise.on.Changed.connect([this] { UpdateVoiceUnaltered(); });
    robotOnSlot = info.robot.on.Changed.connect([this](bool on) { OnRobotChanged(on); });
    // The slots run on a change only, and voiceUnaltered starts false, so the value for the record
    // as it stands is worked out once here.
    UpdateVoiceUnaltered();

    // Until the gate's record reaches it: -35 dB, 30 ms, 50 ms, 200 ms, floor -30 dB, hysteresis -2.4 dB.
    const float gateValues[] = { 5.0f / 12.0f, 0.61928034f, 0.0f, 0.37580368f, 0.45227742f, 0.2f };
    // Normalised values for parameters 1 to 6; parameter 0 is left alone.
    for (int i = 0; i < 6; ++i)
        gate->getParameters()[i + 1]->setValue(gateValues[i]);
}

// Members go in reverse order: the slots, voiceUnaltered, then the processors gate first and echo last.
SendEffects::~SendEffects() = default;

void SendEffects::BuildChain()
{
    for (FxBase* p : std::initializer_list<FxBase*> { gate.get(), pitchShift.get(), megaphone.get(),
                                                      voiceDisguise.get(), robot.get(), lowpass.get(), echo.get(),
                                                      reverb.get() })
        processors.push_back(p);
    // Comes after the loop, so that Prepare finds the list filled.
    Prepare();
}

void SendEffects::OnRobotChanged(bool on)
{
    // The 4 kHz low-pass and the gate run only with the robot voice.
    lowpass->getBypassParameter()->setValue(on ? 0.0f : 1.0f);
    gateInfo.on.Set(on);
    UpdateVoiceUnaltered();
}

void SendEffects::UpdateVoiceUnaltered()
{
    // Echo and reverb do not count: with echo alone on, the result is still true.
    const bool unaltered = !(info.pitchShift.on.Get() || info.distortion.on.Get() || info.voiceDisguise.on.Get()
                             || info.robot.on.Get());
    voiceUnaltered.Set(unaltered);
}
