// Carrying the channels' levels, mutes, solos and input gains into the mixer, and into the direct monitoring
// of microphones that have a headphone output of their own.

#include "session/TaloPlexoSession.h"

#include <cmath>

namespace {

using plexo::IsEmpty;
bool HasInputMute(int type) { return type == 17 || type == 20 || type == 22 || type == 23; }
bool HasDirectMonitor(int type) { return type >= 15 && type <= 23; }
// Any bitmap other than 1 counts as the second input, including one with both bits set. The answer
// selects between a device record's two sets of level and gain controls.
bool UsesSecondInput(const ChannelUID& uid)
{
    return uid.sessionUID.type == BaseSessionInfo::Embrelo && uid.inputChannelBitmap != 1;
}

// Looks at this mix's own switches only; IsAudibleInMix adds solo, connection and the view.
bool Heard(const plexo::ChannelMix& mix) { return !mix.mute.Get() && !mix.disabled.Get(); }

} // namespace

// Always yields a channel: types that match no case get virtualChannels[2], so callers need no
// null check. DeviceChannelOfType is the one to use when only a device slot will do.
TaloPlexoSession::Channel& TaloPlexoSession::ChannelOfType(MixerChannelTypePlexo t)
{
    if (t >= 0 && t < kNumDeviceSlots)
        return audioDeviceChannels[size_t(t)];
    if (t == kVirtualChannel1 || t == kVirtualChannel2)
        return virtualChannels[size_t(t - kVirtualChannel1)];
    if (t == kSoundsChannel)
        return soundsChannel;
    return virtualChannels[2];
}

TaloPlexoSession::AudioDeviceChannel* TaloPlexoSession::DeviceChannelOfType(MixerChannelTypePlexo t)
{
    return t >= 0 && t < kNumDeviceSlots ? &audioDeviceChannels[size_t(t)] : nullptr;
}

// Output 0 follows the selected headphone mix, or the stream mix while a solo is active. Outputs 1
// to 3 are tied to mixes 2 to 4.
bool TaloPlexoSession::OutputFollowsMix(int h, int m) const
{
    if (h == 0)
        return m == (soloActive.Get() ? kStreamMix : headphoneMix.Get());
    return h >= 1 && h <= 3 && m == h + 1;
}

// Sets the level in the mixer's bus and, when the microphone's own headphone output follows this
// mix, sends the matching level to the device too. The early returns after the first part only
// skip the device.
void TaloPlexoSession::UpdateMixSourceLevel(MixerChannelTypePlexo t, int m, float dB)
{
    const auto mix = static_cast<MixTypePlexo>(m);
    if (!mixer.HasBus(mix))
        return;
    const float d = juce::jlimit(-60.0f, 6.0f, dB);
    // Decibels become linear gain: 0 dB gives 1.0, -60 dB gives 0.001 and 6 dB about 2.0. The
    // lowest level is not silence; muting is handled by UpdateMixSourceMute.
    if (auto* level = mixer.MixLevel(mix, t))
        level->Set(std::pow(10.0f, d / 20.0f));

    auto* c = DeviceChannelOfType(t);
    if (c == nullptr)
        return;
    const int h = c->headphoneIndex.Get();
    if (h == -1 || !c->connected.Get() || !OutputFollowsMix(h, m))
        return;
    const auto uid = c->uid.Get();
    const int type = uid.sessionUID.type;
    if (!HasDirectMonitor(type) || IsEmpty(GetHeadphoneChannel(h).uid.Get()))
        return;

    // A muted or disabled strip sends 0 to the device, although the mixer keeps its level.
    std::uint8_t byte = 0;
    if (Heard(c->mixes[size_t(m)]))
    {
        const float top = type == 23 ? 0.0f : 6.0f;
        // Maps the range from -60 dB to the top onto 0 to 100. At 0 dB, type 23 gets 60/60, so
        // 100, and the others 60/66, rounded to 91. For type 23, levels above 0 dB are capped at
        // 100.
        byte = static_cast<std::uint8_t>(std::lround((std::min(top, d) + 60.0f) / (top + 60.0f) * 100.0f));
    }
    auto* record = const_cast<Session::Device*>(&FindDevice(uid.sessionUID));
    if (record->IsFree())
        return;
    auto& control = UsesSecondInput(uid) ? record->inputControl2 : record->inputControl;
    control.level.ForceSet(byte);
}

void TaloPlexoSession::UpdateMixSourceMute(MixerChannelTypePlexo t, int m)
{
    const auto mix = static_cast<MixTypePlexo>(m);
    if (!mixer.HasBus(mix))
        return;
    auto& channel = ChannelOfType(t);
    auto* device = DeviceChannelOfType(t);
    // A device that is disconnected or needs an update is muted in the bus without touching the
    // user's own mute setting.
    const bool unavailable = device != nullptr && (!device->connected.Get() || device->updateRequired.Get());
    const auto& channelMix = channel.mixes[size_t(m)];
    if (auto* mute = mixer.MixMute(mix, t))
        mute->Set(channelMix.mute.Get() || channelMix.disabled.Get() || unavailable);

    const bool mainFollows = OutputFollowsMix(0, m);
    if (mainFollows)
        RefreshHeadphoneOutput(0);
    // Output m - 1 is the one tied to mix m, so mix 4 refreshes output 3. The last condition
    // avoids refreshing output 0 twice when mix 1 is also the mix it follows.
    if (m >= 1 && m <= 4 && !(mainFollows && m - 1 == 0))
        RefreshHeadphoneOutput(m - 1);

    const auto uid = channel.uid.Get();
    // The device's input mute mirrors mix 0, whichever mix this call was made for.
    if (device != nullptr && HasInputMute(uid.sessionUID.type))
        GetInputMuteProperty(uid.sessionUID).Set(channel.mixes[0].mute.Get());
}

void TaloPlexoSession::UpdateInputGain(MixerChannelTypePlexo t, int slot, float dB)
{
    if (t == kVirtualChannel1 || t == kVirtualChannel2)
    {
        const auto uid = ChannelOfType(t).uid.Get().sessionUID;
        if (!(uid.commsUID == -1 && uid.type == 0))
            mixer.SetInputGain(t, std::pow(10.0f, dB / 20.0f));
        return;
    }
    auto* c = DeviceChannelOfType(t);
    if (c == nullptr || !c->connected.Get())
        return;

    bool hasGainControl = false;
    Property<float>* gain = nullptr;
    if (c->isNonTaloDevice.Get())
    {
        // Here slot selects the system input device, while t selects the strip. An index out of
        // range leaves hasGainControl false, and the mixer applies the gain.
        if (slot >= 0 && slot < kNumDeviceSlots)
        {
            auto& sid = *systemInputDevices[size_t(slot)];
            hasGainControl = sid.available.Get();
            gain = &sid.volume;
        }
    }
    else
    {
        const auto uid = c->uid.Get();
        auto* record = const_cast<Session::Device*>(&FindDevice(uid.sessionUID));
        if (!record->IsFree())
        {
            auto& mirror = UsesSecondInput(uid) ? record->inputGain2 : record->inputGain;
            hasGainControl = mirror.hasGainControl.Get();
            gain = &mirror.gainDB;
        }
    }
    if (hasGainControl && gain != nullptr)
    {
        // The strip goes to unity so that the gain is not applied a second time after the device.
        mixer.SetInputGain(t, 1.0f);
        gain->Set(dB);
    }
    else
        mixer.SetInputGain(t, std::pow(10.0f, dB / 20.0f));
}

// Inputs of one device share an index, so the distinct indices are collected first and each output
// is refreshed once.
void TaloPlexoSession::RefreshHeadphoneOutputs()
{
    std::vector<int> outputs;
    for (int slot = 0; slot < kNumDeviceSlots; ++slot)
    {
        const int h = audioDeviceChannels[size_t(slot)].headphoneIndex.Get();
        if (h != -1 && std::find(outputs.begin(), outputs.end(), h) == outputs.end())
            outputs.push_back(h);
    }
    for (int h : outputs)
        RefreshHeadphoneOutput(h);
}

void TaloPlexoSession::RefreshHeadphoneOutput(int h)
{
    if (h == 0)
    {
        RefreshMainHeadphoneOutput();
        return;
    }
    if (h < 1 || h > 3)
        return; // an index outside the headphone outputs touches no mix
    AudioDeviceChannel* p = nullptr;
    for (int slot = 0; slot < kNumDeviceSlots && p == nullptr; ++slot)
        if (audioDeviceChannels[size_t(slot)].headphoneIndex.Get() == h)
            p = &audioDeviceChannels[size_t(slot)];
    if (p == nullptr || !p->connected.Get())
        return;
    const int m = h + 1;
    const auto uid = p->uid.Get();
    const bool recordings = uiMode.Get() == kRecordingsView;
    const bool inputMuted = HasInputMute(uid.sessionUID.type) && p->mixes[size_t(m)].mute.Get();
    // A muted microphone with an input mute keeps its monitor switched on: UpdateDeviceMonitor
    // then goes through UpdateMixSourceLevel, which sends level 0 because the strip is not heard.
    // Otherwise the recordings view switches monitoring off, and in other views Heard decides.
    const bool on = (recordings || inputMuted) ? inputMuted : Heard(p->mixes[size_t(m)]);
    UpdateDeviceMonitor(p->mixerChannelType, m, on);
    if (auto* flag = mixer.DirectMonitor(p->mixerChannelType))
        flag->Set(on);

    if (uid.sessionUID.type == BaseSessionInfo::Embrelo)
        MonitorOtherEmbreloInputs(*p, m, [&](AudioDeviceChannel& q) { return !recordings && Heard(q.mixes[size_t(m)]); });
}

// Covers the remaining inputs of the device that p belongs to, recognised by the same commsUID.
// The caller passes the audibility test, because the main output and the others judge it
// differently.
void TaloPlexoSession::MonitorOtherEmbreloInputs(AudioDeviceChannel& p, int m,
                                                 const std::function<bool(AudioDeviceChannel&)>& heard)
{
    const int id = p.uid.Get().sessionUID.commsUID;
    for (int slot = 0; slot < kNumDeviceSlots; ++slot)
    {
        auto& q = audioDeviceChannels[size_t(slot)];
        const auto quid = q.uid.Get().sessionUID;
        if (&q == &p || quid.commsUID != id || quid.type != BaseSessionInfo::Embrelo)
            continue;
        // The second input does not monitor itself through an altered voice or under a pad fade.
        auto* voice = mixer.VoiceUnaltered(q.mixerChannelType);
        const bool on = heard(q) && (voice == nullptr || voice->Get()) && !padsFadeActive.Get();
        UpdateDeviceMonitor(q.mixerChannelType, m, on);
        if (auto* flag = mixer.DirectMonitor(q.mixerChannelType))
            flag->Set(on);
    }
}

void TaloPlexoSession::RefreshMainHeadphoneOutput()
{
    AudioDeviceChannel* p = nullptr;
    for (int slot = 0; slot < kNumDeviceSlots && p == nullptr; ++slot)
        if (audioDeviceChannels[size_t(slot)].headphoneIndex.Get() == 0)
            p = &audioDeviceChannels[size_t(slot)];
    if (p == nullptr)
        return;
    // Stays false for a disconnected device or one without direct monitoring, so the flag at the
    // end is cleared for it.
    bool val = false;
    const auto uid = p->uid.Get();
    const int type = uid.sessionUID.type;
    if (p->connected.Get() && HasDirectMonitor(type))
    {
        const int m = soloActive.Get() ? int(kStreamMix) : int(headphoneMix.Get());
        if (m < 0 || m >= plexo::kNumMixes)
            return;
        const bool mixerView = uiMode.Get() == kMixerView;
        bool on;
        if (HasInputMute(type) && p->mixes[size_t(m)].mute.Get())
            on = true;
        else
            on = IsAudibleInMix(p->mixerChannelType, m) && !headphoneMute.Get() && mixerView;
        UpdateDeviceMonitor(p->mixerChannelType, m, on);
        val = on;

        if (type == BaseSessionInfo::Embrelo)
            MonitorOtherEmbreloInputs(*p, m, [&](AudioDeviceChannel& q) {
                return IsAudibleInMix(q.mixerChannelType, m) && !headphoneMute.Get() && mixerView;
            });
    }
    if (auto* flag = mixer.DirectMonitor(p->mixerChannelType))
        flag->Set(val);
}

void TaloPlexoSession::UpdateDeviceMonitor(MixerChannelTypePlexo t, int m, bool on)
{
    auto* c = DeviceChannelOfType(t);
    if (c == nullptr || m < 0 || m >= plexo::kNumMixes)
        return;
    const int h = c->headphoneIndex.Get();
    if (h == -1 || !c->connected.Get() || !OutputFollowsMix(h, m))
        return;
    const auto uid = c->uid.Get();
    if (HasDirectMonitor(uid.sessionUID.type))
    {
        auto* record = const_cast<Session::Device*>(&FindDevice(uid.sessionUID));
        if (!record->IsFree())
        {
            auto& control = UsesSecondInput(uid) ? record->inputControl2 : record->inputControl;
            control.levelEnabled.ForceSet(on);
        }
    }
    // Switching on sends the level again, so the device does not monitor at an outdated one.
    // Switching off leaves the level alone.
    if (on)
        UpdateMixSourceLevel(t, m, c->mixes[size_t(m)].outputLevelDB.Get());
}

bool TaloPlexoSession::IsAudibleInMix(MixerChannelTypePlexo t, int m)
{
    if (uiMode.Get() == kRecordingsView || m < 0 || m >= plexo::kNumMixes)
        return false;
    auto* c = DeviceChannelOfType(t);
    if (c == nullptr)
        return false;
    const bool connected = c->connected.Get();
    const bool soloed = connected && c->solo.Get();
    // A disconnected strip counts as open here, whatever its switches say; its own solo is
    // ignored.
    const bool open = connected ? Heard(c->mixes[size_t(m)]) : true;
    bool otherSolo = virtualChannels[0].solo.Get() || virtualChannels[1].solo.Get() || soundsChannel.solo.Get();
    for (int slot = 0; slot < kNumDeviceSlots; ++slot)
    {
        auto& q = audioDeviceChannels[size_t(slot)];
        if (q.mixerChannelType != t && q.connected.Get() && q.solo.Get())
            otherSolo = true;
    }
    // Solo wins over mute: a soloed strip is audible even when muted in this mix, and an open
    // strip without solo falls silent as soon as another one is soloed.
    return soloed || (open && !otherSolo);
}

TaloPlexoSession::AudioDeviceChannel& TaloPlexoSession::GetHeadphoneChannel(int h)
{
    std::vector<int> seen;
    for (int slot = 0; slot < kNumDeviceSlots; ++slot)
    {
        auto& c = audioDeviceChannels[size_t(slot)];
        if (IsEmpty(c.uid.Get()) || c.isNonTaloDevice.Get())
            continue;
        if (static_cast<int>(seen.size()) == h)
            return c;
        const int id = c.uid.Get().sessionUID.commsUID;
        if (std::find(seen.begin(), seen.end(), id) == seen.end())
            seen.push_back(id);
    }
    // A reference has to be returned, so an index that matches no channel gets the fallback slot.
    // UpdateMixSourceLevel tests the result's uid for being empty.
    return audioDeviceChannels[kFallbackSlot];
}
