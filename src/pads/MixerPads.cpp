/*
 * Turns the active state of Mixer pads into censor sound, mix flags and a fade envelope. While a
 * pad is in Mixer mode, slots on its action and active state add it to or remove it from the list
 * of its action, and each such change runs that action's handler with the list. Handlers look at
 * the list as a whole, so an action stays on until its last pad leaves, and where pads differ in
 * settings the one at the back decides. Leaving the mode or the action takes the pad out first,
 * while the old value still stands.
 */
#include "pads/MixerPads.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// One cycle of a 1000 Hz tone at 48 kHz, close to a triangle at full scale (integers / 32768).
constexpr std::array<std::int16_t, MixerPads::beepLength> beepIntegers {
    1438,   4321,   7205,   10088,  12971,  15854,  18736,  21620,  24503,  27387,  30270,  32474,
    32766,  31003,  28104,  24885,  21724,  18713,  15809,  12938,  10082,  7209,   4331,   1446,
    -1437,  -4322,  -7205,  -10088, -12973, -15853, -18739, -21620, -24505, -27385, -30272, -32472,
    -32768, -30996, -28110, -24880, -21728, -18712, -15808, -12941, -10082, -7209,  -4331,  -1448,
};

// Seconds to whole milliseconds as the fade times take them (multiplied in float, truncated); values
// that do not fit an int32 saturate and NaN gives 0.
std::int32_t SecondsToMs(float seconds)
{
    // The product is checked before the cast, since converting a float outside the int32 range is
    // undefined in C++. 2147483520 is the largest float below 2^31, so nothing above it gets
    // through. Example: 1.2345 s gives 1234.5 and is cut to 1234 ms.
    const float ms = seconds * 1000.0f;
    if (std::isnan(ms))
        return 0;
    if (ms >= 2147483520.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (ms <= -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(ms);
}

} // namespace

const std::array<float, MixerPads::beepLength>& MixerPads::BeepTable()
{
    // Built once and kept until the program ends, which the beep player's buffer needs because it
    // points into this table. Dividing by 32768 maps -32768 to exactly -1.
    static const std::array<float, beepLength> table = [] {
        std::array<float, beepLength> t {};
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = static_cast<float>(beepIntegers[i]) / 32768.0f;
        return t;
    }();
    return table;
}

MixerPads::MixerPads(KadraPads& bank, juce::AudioFormatManager& formats, AudioSettings& settings)
    : pads(bank), audioSettings(settings)
{
    censorPlayer = std::make_unique<FilePlayer>(thread, formats, 0);
    beepPlayer = std::make_unique<MemoryPlayer>(0, true);
    ramp = std::make_unique<ExpRamp>(audioSettings.sampleRate);

    censorPlayer->loop.Set(true);
    float* beepChannel = const_cast<float*>(BeepTable().data()); // only read: the buffer refers to the table
    beepPlayer->buffer.Set(juce::AudioBuffer<float>(&beepChannel, 1, beepLength));

    for (int i = 0; i < KadraPads::numPads; ++i)
    {
        // Only changes from here on are seen: a pad already in Mixer mode gets no action slots
        // until its mode changes again.
        auto& pad = pads.GetPad(i);
        const auto k = static_cast<size_t>(i);
        modeChangingConnections[k] = pad.mode.Changing.connect([this, i] { ReleasePad(i); });
        modeChangedConnections[k] = pad.mode.Changed.connect(
            [this, i](const KadraPad::ModeType& m) { OnModeChanged(i, m); });
    }

    rateConnection = audioSettings.sampleRate.Changed.connect(&MixerPads::SetSampleRate, this);
    sizeConnection = audioSettings.blockSize.Changed.connect(&MixerPads::SetBufferSize, this);
    // The slots above report later changes only, so the players get the current rate and block
    // size here.
    SetSampleRate(audioSettings.sampleRate.Get());
    SetBufferSize(audioSettings.blockSize.Get());

    // RunHandler calls through these pointers without a null check, so a new action needs its
    // entry here as well as a higher numActions.
    actions[static_cast<size_t>(KadraPad::MixerActionType::CENSOR)].handler = &MixerPads::UpdateCensor;
    actions[static_cast<size_t>(KadraPad::MixerActionType::TRASH_TALK)].handler = &MixerPads::UpdateTrashTalk;
    actions[static_cast<size_t>(KadraPad::MixerActionType::BACK_CHANNEL)].handler = &MixerPads::UpdateBackChannel;
    actions[static_cast<size_t>(KadraPad::MixerActionType::FADE_IN_OUT)].handler = &MixerPads::UpdateFade;
    actions[static_cast<size_t>(KadraPad::MixerActionType::DUCKING)].handler = &MixerPads::UpdateDucking;

    FileInputAudioStream::StartReadAheadThread(thread);
}

MixerPads::~MixerPads()
{
    // The order matters. The timer's tick reads the ramp and the slots reach the players, so both
    // are cut off before those objects go; the bank lives on and could otherwise still emit into
    // this object. The thread given to the censor player is stopped after the player is gone, with
    // up to 2 s to finish.
    fadingTimer.stopTimer();
    for (size_t k = 0; k < KadraPads::numPads; ++k)
    {
        modeChangingConnections[k].disconnect();
        modeChangedConnections[k].disconnect();
        actionChangingConnections[k].disconnect();
        actionChangedConnections[k].disconnect();
        activeConnections[k].disconnect();
    }
    rateConnection.disconnect();
    sizeConnection.disconnect();
    ramp.reset();
    beepPlayer.reset();
    censorPlayer.reset();
    thread.stopThread(2000);
}

void MixerPads::SetSampleRate(double rate)
{
    censorPlayer->sampleRate.Set(rate);
    beepPlayer->sampleRate.Set(rate);
}

void MixerPads::SetBufferSize(unsigned long size)
{
    censorPlayer->bufferSize.Set(size);
    beepPlayer->bufferSize.Set(size);
}

bool MixerPads::IsAction(KadraPad::MixerActionType action) noexcept
{
    // The value becomes an array index, so one outside 0 to 4 must be caught here first.
    const auto a = static_cast<std::int32_t>(action);
    return a >= 0 && a < numActions;
}

void MixerPads::RunHandler(int action)
{
    auto& entry = actions[static_cast<size_t>(action)];
    (this->*entry.handler)(entry.activePads);
}

void MixerPads::ReleasePad(int index)
{
    // Runs before every mode change of a pad, whatever mode it leaves; a pad in no list just loses
    // its connections. All the lists are searched, so the result does not depend on the pad's
    // current action. Example: with censor pads 3 and 7 active in that order, releasing 7 leaves 3
    // at the back, and the handler starts over with pad 3's sound.
    const auto k = static_cast<size_t>(index);
    actionChangingConnections[k].disconnect();
    actionChangedConnections[k].disconnect();
    activeConnections[k].disconnect();
    for (int a = 0; a < numActions; ++a)
    {
        auto& list = actions[static_cast<size_t>(a)].activePads;
        const auto at = std::find(list.begin(), list.end(), index);
        if (at == list.end())
            continue;
        list.erase(at);
        RunHandler(a);
    }
}

void MixerPads::OnModeChanged(int index, KadraPad::ModeType mode)
{
    if (mode != KadraPad::ModeType::Mixer)
        return;
    // ReleasePad has already emptied these three connections in the Changing step. The defaults
    // are applied on entry too, because mixerAction emits nothing when the pad simply keeps the
    // action it had.
    const auto k = static_cast<size_t>(index);
    auto& pad = pads.GetPad(index);
    actionChangingConnections[k] = pad.mixerAction.Changing.connect([this, index] { LeaveAction(index); });
    actionChangedConnections[k] = pad.mixerAction.Changed.connect(
        [this, index] { pads.ApplyMixerActionDefaults(index); });
    activeConnections[k] = pad.active.Changed.connect(
        [this, index](const bool& isActive) { OnActiveChanged(index, isActive); });
    pads.ApplyMixerActionDefaults(index);
}

void MixerPads::LeaveAction(int index)
{
    auto& pad = pads.GetPad(index);
    const auto action = pad.mixerAction.Get(); // still the old one
    if (IsAction(action))
    {
        const auto a = static_cast<int>(action);
        auto& list = actions[static_cast<size_t>(a)].activePads;
        const auto at = std::find(list.begin(), list.end(), index);
        if (at != list.end())
        {
            // Taken out before `active` is cleared below: OnActiveChanged then finds no entry and
            // returns, so the handler runs once and not twice.
            list.erase(at);
            RunHandler(a);
        }
    }
    pad.active.Set(false);
    pad.progress.Set(0.0f);
}

void MixerPads::OnActiveChanged(int index, bool isActive)
{
    const auto action = pads.GetPad(index).mixerAction.Get();
    if (!IsAction(action))
        return; // a stored action this program does not know does nothing
    const auto a = static_cast<int>(action);
    auto& list = actions[static_cast<size_t>(a)].activePads;
    if (isActive)
    {
        // The back is the newest pad, the one whose settings the censor and fade handlers use.
        list.push_back(index);
        RunHandler(a);
        return;
    }
    const auto at = std::find(list.begin(), list.end(), index);
    // Normal when LeaveAction has already removed the pad.
    if (at == list.end())
        return;
    list.erase(at);
    RunHandler(a);
}

void MixerPads::UpdateCensor(std::vector<std::int32_t>& list)
{
    // Both players stop on any change of the list, so a beep and a file never overlap when the
    // deciding pad changes. It also means the sound restarts when a pad further up the list
    // leaves.
    censorPlayer->Stop();
    beepPlayer->Stop();
    if (!list.empty())
    {
        auto& pad = pads.GetPad(list.back());
        if (pad.censorCustom.Get())
        {
            censorPlayer->path.Set(pad.censorPath.Get());
            censorPlayer->GetFileStream().Reopen(); // the file may be back since it last failed
            if (censorPlayer->GetLength() > 0)
                censorPlayer->Play(); // a missing or unreadable file plays nothing; no fall-back to the beep
            else if (censorPlayer->OpenFailed())
                pad.FileError(pad.censorPath.Get()); // the censor goes on, silent, and the user is told why
        }
        else
        {
            beepPlayer->Play();
        }
    }
    // Follows the list and not the players, so it stays true while a custom file fails to play.
    censor.Set(!list.empty());
}

void MixerPads::UpdateTrashTalk(std::vector<std::int32_t>& list)
{
    // A second pad joining, or one of two leaving, leaves the flag as it is; the back channel and
    // ducking work the same way.
    trashTalk.Set(!list.empty());
}

void MixerPads::UpdateBackChannel(std::vector<std::int32_t>& list)
{
    backChannel.Set(!list.empty());
}

void MixerPads::UpdateDucking(std::vector<std::int32_t>& list)
{
    ducking.Set(!list.empty());
}

void MixerPads::UpdateFade(std::vector<std::int32_t>& list)
{
    // The envelope only moves after a change here, so the timer that follows it runs from now until the
    // envelope settles.
    if (!fadingTimer.isTimerRunning())
        fadingTimer.startTimer(fadingTimerMs);
    // Active pads push the sound down (release, over the fade-out time) and an empty list lets it
    // rise (attack, over the fade-in time). With the default 3 s, both take 3000 ms. If the newest
    // pad leaves while another stays, the sound remains down and the other pad's times take over.
    if (list.empty())
    {
        ramp->SetAttackMode(); // fade back in over the attack time set last
        return;
    }
    auto& pad = pads.GetPad(list.back());
    ramp->attackMs.Set(SecondsToMs(pad.fadeInSeconds.Get()));
    ramp->releaseMs.Set(SecondsToMs(pad.fadeOutSeconds.Get()));
    ramp->SetReleaseMode();
    // Not reset when the list empties, so the choice also holds while the sound fades back in.
    excludeHost.Set(pad.fadeExcludeHost.Get());
}

void MixerPads::timerCallback()
{
    const bool nowFading = fadingFromAudio.load(std::memory_order_acquire);
    fading.Set(nowFading);
    // Once the envelope rests and the audio thread has reported its resting state, nothing can change
    // until the next fade action restarts the timer.
    using Mode = ExpRamp::Mode;
    const auto mode = ramp->GetMode();
    // Mode and flag have to agree. IdleRelease with the flag still false means the audio thread
    // has not yet reported the lowered state; stopping then would leave `fading` at the old value,
    // so the timer ticks again.
    const bool settled = ((mode == Mode::IdleAttack || mode == Mode::Hold) && !nowFading)
                         || (mode == Mode::IdleRelease && nowFading);
    if (settled)
        fadingTimer.stopTimer();
}
