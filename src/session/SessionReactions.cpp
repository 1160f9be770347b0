// The session's answers to changes of its channels and of the application: linked mixes following the stream
// mix, the monitor setting, update requirements, devices arriving, headphone levels read from the device and
// the device settings a channel hands to its microphone.

#include "devices/models/BrisaFx.h"
#include "session/DeviceNames.h"
#include "session/RecordValues.h"
#include "session/TaloPlexoSession.h"

#include <juce_core/juce_core.h>

#include <type_traits>

namespace {

using plexo::IsEmpty;
bool IsTransmitterThroughReceiver(int type) { return type == 13 || type == 14; }
/** The microphones whose high-pass filter the session hands over (the Cardino, 22, has none to set). */
bool HasSettableHighPass(int type) { return (type >= 15 && type <= 21) || type == 23 || type == 24; }

constexpr int kMicsExcluded = 0;
constexpr std::uint16_t kCardovaProduct = 53;

} // namespace

// ---- Linked mixes -------------------------------------------------------------------------------------------

void TaloPlexoSession::ApplyLinkedLevel(MixerChannelTypePlexo t, float newDB)
{
    if (applyingSessionData || bindingInProgress)
        return;
    auto& channel = ChannelOfType(t);
    // Runs before mix 0 stores newDB: its property still holds the old level.
    const float delta = levelCurve->GetPosition(newDB) - levelCurve->GetPosition(channel.mixes[0].outputLevelDB.Get());
    if (delta == 0.0f)
        return; // the fader did not travel: linked mixes stay exactly where they are
    for (int i = 1; i < plexo::kNumMixes; ++i)
    {
        auto& mix = channel.mixes[size_t(i)];
        if (mix.link.Get())
            mix.outputLevelDB.Set(levelCurve->PositionToDB(levelCurve->GetPosition(mix.outputLevelDB.Get()) + delta));
    }
}

void TaloPlexoSession::ApplyLinkedMute(MixerChannelTypePlexo t, bool mute)
{
    if (applyingSessionData || bindingInProgress)
        return;
    auto& channel = ChannelOfType(t);
    for (int i = 1; i < plexo::kNumMixes; ++i)
        if (channel.mixes[size_t(i)].link.Get())
            channel.mixes[size_t(i)].mute.Set(mute);
}

void TaloPlexoSession::OnLinkChanged(MixerChannelTypePlexo t, int m, bool linked)
{
    if (applyingSessionData || bindingInProgress || m < 0 || m >= plexo::kNumMixes)
        return;
    auto& channel = ChannelOfType(t);
    auto& mix = channel.mixes[size_t(m)];
    if (linked)
    {
        mix.outputLevelDB.Set(channel.mixes[0].outputLevelDB.Get());
        mix.mute.Set(channel.mixes[0].mute.Get());
    }
    else
        mix.mute.Set(mix.disabled.Get());
}

// ---- Session-wide reactions ----------------------------------------------------------------------------------

void TaloPlexoSession::OnMonitorMixChanged(int monitorSetting)
{
    for (int slot = 0; slot < kNumDeviceSlots; ++slot)
    {
        auto& c = audioDeviceChannels[size_t(slot)];
        if (!IsEmpty(c.uid.Get()))
            c.mixes[size_t(kMix6)].disabled.Set(monitorSetting == kMicsExcluded);
    }
}

void TaloPlexoSession::RefreshUpdateRequired()
{
    for (int slot = 0; slot < kNumDeviceSlots; ++slot)
    {
        auto& c = audioDeviceChannels[size_t(slot)];
        const auto uid = c.uid.Get();
        const bool required = IsUpdateRequired(uid.sessionUID);
        if (required == c.updateRequired.Get())
            continue;
        c.updateRequired.Set(required);
        OnAudioDeviceUIDChanged(uid, slot);
    }
}

// ---- Device channel reactions --------------------------------------------------------------------------------

void TaloPlexoSession::OnDeviceConnectedChanged(bool connected, int slot)
{
    if (!connected || slot < 0 || slot >= kNumDeviceSlots)
        return;
    auto& c = audioDeviceChannels[size_t(slot)];
    const auto uid = c.uid.Get();
    c.supportsBrisaFx.Set(SupportsBrisaFx(hidDevices, uid.sessionUID.commsUID));

    if (!IsTransmitterThroughReceiver(uid.sessionUID.type))
        return;
    // The receiver may now reach another kind of transmitter: follow its product, and its default name.
    const auto product = GetModelInfo(uid.sessionUID).transmitterProduct.Get();
    if (product == c.product.Get())
        return;
    const int channel = static_cast<int>(uid.inputChannelBitmap);
    const bool wasDefault = c.name.Get() == GetWirelessTxName(channel, c.product.Get());
    c.product.Set(product);
    if (wasDefault)
        c.name.Set(GetWirelessTxName(channel, product));
}

float TaloPlexoSession::HeadphoneLevelFromDevice(int type, std::uint8_t level)
{
    const float top = (type >= 15 && type <= 22) ? 66.0f : 60.0f;
    return static_cast<float>(level) / 100.0f * top - 60.0f;
}

void TaloPlexoSession::OnHeadphoneIndexChanged(int slot)
{
    if (slot < 0 || slot >= kNumDeviceSlots)
        return;
    auto& c = audioDeviceChannels[size_t(slot)];
    const int h = c.headphoneIndex.Get();
    if (h < 0 || h > 3 || c.product.Get() != kCardovaProduct)
        return;
    const auto uid = c.uid.Get().sessionUID;
    const auto& record = FindDevice(uid);
    // Without the device there is no level to read: the channel keeps the one it has.
    if (record.IsFree())
        return;
    c.mixes[size_t(h + 1)].outputLevelDB.Set(HeadphoneLevelFromDevice(uid.type, record.inputControl.level.Get()));
}

template <typename Params>
void TaloPlexoSession::OnChannelProcessingChanged(int slot, const Params& value)
{
    if (applyingSessionData || slot < 0 || slot >= kNumDeviceSlots)
        return;
    const auto uid = audioDeviceChannels[size_t(slot)].uid.Get();
    if constexpr (std::is_same_v<Params, CompressorParams>)
        PushCompressorParams(uid.sessionUID, uid.inputChannelBitmap, value);
    else if constexpr (std::is_same_v<Params, NoiseGateParams>)
        PushNoiseGateParams(uid.sessionUID, uid.inputChannelBitmap, value);
    else if constexpr (std::is_same_v<Params, SheenexParams>)
        PushSheenexParams(uid.sessionUID, uid.inputChannelBitmap, value);
    else
    {
        static_assert(std::is_same_v<Params, BassoloParams>, "one of the four processing records");
        PushBassoloParams(uid.sessionUID, uid.inputChannelBitmap, value);
    }
}

template void TaloPlexoSession::OnChannelProcessingChanged(int, const CompressorParams&);
template void TaloPlexoSession::OnChannelProcessingChanged(int, const NoiseGateParams&);
template void TaloPlexoSession::OnChannelProcessingChanged(int, const SheenexParams&);
template void TaloPlexoSession::OnChannelProcessingChanged(int, const BassoloParams&);

void TaloPlexoSession::OnPadChanged(int slot, bool value)
{
    if (bindingInProgress || syncingDeviceSetting || slot < 0 || slot >= kNumDeviceSlots)
        return;
    // The record's answer comes back to the channel while the flag is up and is not sent again.
    const juce::ScopedValueSetter<bool> syncing(syncingDeviceSetting, true);
    PushPad(audioDeviceChannels[size_t(slot)].uid.Get().sessionUID, value);
}

void TaloPlexoSession::OnHpfChanged(int slot, const HighPassFiltrable& value)
{
    if (slot < 0 || slot >= kNumDeviceSlots)
        return;
    const auto uid = audioDeviceChannels[size_t(slot)].uid.Get();
    const int type = uid.sessionUID.type;
    if (!HasSettableHighPass(type))
        return;
    auto& record = *const_cast<Session::Device*>(&FindDevice(uid.sessionUID));
    if (record.IsFree())
        return;
    const bool secondInput = type == BaseSessionInfo::Embrelo && uid.inputChannelBitmap == 2;
    (secondInput ? record.hpf2 : record.hpf).ForceSet(plexo::ToRecord(value));
}

void TaloPlexoSession::OnHfBoostChanged(int slot, bool value)
{
    if (slot >= 0 && slot < kNumDeviceSlots)
        PushHfBoost(audioDeviceChannels[size_t(slot)].uid.Get().sessionUID, value);
}

void TaloPlexoSession::OnTrimwiseChanged(int slot, WirelessDevice::TrimwiseMode value)
{
    if (slot < 0 || slot >= kNumDeviceSlots)
        return;
    // Without a device this lands in the shared empty record, which the next failed lookup puts back first.
    GetModelInfo(audioDeviceChannels[size_t(slot)].uid.Get().sessionUID)
        .trimwiseMode.Set(static_cast<plexo::records::TrimwiseMode>(value));
}
