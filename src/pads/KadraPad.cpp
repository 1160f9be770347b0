/*
 * Turns presses into changes of active, by the press mode for a sound pad and by the trigger mode
 * for the other modes. Handlers connected in the constructor do this when the properties change,
 * and also switch off the other two when robot, voice disguise or pitch shift goes on. Clear sets
 * the same properties, so its order has to suit these handlers.
 */
#include "pads/KadraPad.h"

#include "pads/PadFiles.h"

KadraPad::KadraPad()
{
    pressedConnection = pressed.Changed.connect(&KadraPad::OnPressed, this);
    robotConnection = robotOn.Changing.connect(&KadraPad::OnRobotChanging, this);
    voiceDisguiseConnection = voiceDisguiseOn.Changing.connect(&KadraPad::OnVoiceDisguiseChanging, this);
    pitchShiftConnection = pitchShiftOn.Changing.connect(&KadraPad::OnPitchShiftChanging, this);
    pressModeConnection = pressMode.Changed.connect(&KadraPad::OnPressModeChanged, this);
}

KadraPad::~KadraPad() = default;

void KadraPad::OnPressed(const bool& isPressed)
{
    if (mode.Get() == ModeType::Sound)
    {
        // A sound pad with no file ignores presses, so a press cannot activate it with nothing to
        // play.
        if (soundPath.Get().isEmpty())
            return;
        switch (pressMode.Get())
        {
        case PressModeType::Toggle:
            // Acts on the release alone, so one press and release flips active once.
            if (!isPressed)
                active.Set(!active.Get());
            break;
        case PressModeType::Hold:
            active.Set(isPressed);
            break;
        case PressModeType::OneShot:
            if (!isPressed)
            {
                // Off then on: a playing sound restarts from the beginning.
                active.Set(false);
                active.Set(true);
            }
            break;
        default:
            break;
        }
        return;
    }

    switch (triggerMode.Get())
    {
    case TriggerModeType::Momentary:
        active.Set(isPressed);
        break;
    case TriggerModeType::Latching:
        if (!isPressed)
            active.Set(!active.Get());
        break;
    default:
        break;
    }
}

void KadraPad::OnRobotChanging(const bool& on)
{
    // The Set(false) calls below can run the other two handlers, where this same test ends the
    // chain at once.
    if (!on)
        return;
    voiceDisguiseOn.Set(false);
    pitchShiftOn.Set(false);
}

void KadraPad::OnVoiceDisguiseChanging(const bool& on)
{
    if (!on)
        return;
    robotOn.Set(false);
    pitchShiftOn.Set(false);
}

void KadraPad::OnPitchShiftChanging(const bool& on)
{
    if (!on)
        return;
    robotOn.Set(false);
    voiceDisguiseOn.Set(false);
}

void KadraPad::OnPressModeChanged(const PressModeType& newMode)
{
    // Stops the pad, so an active state begun under the old press mode does not carry over into
    // the new one.
    active.Set(false);
    if ((newMode == PressModeType::Hold || newMode == PressModeType::OneShot) && mode.Get() == ModeType::Sound)
        replay.Set(true);
}

void KadraPad::ResetEffects()
{
    reverbOn.Set(false);
    reverbMix.Set(0.5f);
    reverbLowCut.Set(233.0f);
    reverbHighCut.Set(3111.0f);
    reverbModel.Set(0.6f);
    echoOn.Set(false);
    echoLowCut.Set(140.0f);
    echoHighCut.Set(5750.0f);
    echoDelay.Set(0.165f);
    echoMix.Set(0.5f);
    echoDecay.Set(0.5f);
    pitchShiftOn.Set(false);
    pitchShiftSemitones.Set(7.0f);
    distortionOn.Set(false);
    distortionIntensity.Set(0.7f);
    robotOn.Set(false);
    robotMix.Set(defaultRobotMix);
    voiceDisguiseOn.Set(false);
}

void KadraPad::Clear(bool keepFiles)
{
    name.Set({});

    // Read before the path is emptied, because the deletion below still needs it.
    const juce::String oldSound = soundPath.Get();
    soundPath.Set({});

    pressMode.Set(PressModeType::Toggle);
    // Comes before ResetEffects: an enabled EffectsPads drops a pad that leaves the Effects mode,
    // so its channels are unbound before the effect values change.
    mode.Set(ModeType::Empty);
    loop.Set(false);
    replay.Set(true);
    triggerMode.Set(TriggerModeType::Momentary);
    mixerAction.Set(MixerActionType::CENSOR);
    censorCustom.Set(false);

    const juce::String oldCensor = censorPath.Get();
    censorPath.Set({});
    // Only what the pad stored in its own folder goes, never a folder with what else it holds; a path that
    // leads anywhere else is only forgotten.
    if (!keepFiles)
        (void) plexo::DeletePadFiles(soundsFolder, { plexo::FindInPadFolder(soundsFolder, number, oldSound),
                                                     plexo::FindInPadFolder(soundsFolder, number, oldCensor) });

    fadeInSeconds.Set(0.0f);
    fadeOutSeconds.Set(0.0f);
    fadeExcludeHost.Set(false);
    // EffectsPads reads -1 as no channel, whereas 0 is a real one.
    fxInput1.Set(-1);
    fxInput2.Set(-1);
    fxInput3.Set(-1);
    fxInput4.Set(-1);

    ResetEffects();

    active.Set(false);
    // If the pad is still held, this runs OnPressed(false). The mode is Empty and the trigger
    // Momentary by now, so active stays false; a trigger still Latching would flip it back on.
    pressed.Set(false);
    progress.Set(0.0f);
    supported.Set(true);

    if (!keepFiles)
        Cleared();
}
