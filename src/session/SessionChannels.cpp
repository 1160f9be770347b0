/*
 * Keeps a strip's currentMix tied to the mix selected for display and returns strips to their
 * unassigned state. A selection change takes two steps: the Changing signal unbinds the old mix
 * while currentMixIndex still names it, then Changed stores the new index and binds again. Both
 * handlers ignore the same out-of-range values, so the index and the bindings stay in step.
 */
#include "session/SessionChannels.h"

namespace plexo {

SessionChannel::~SessionChannel() = default;
SessionAudioDeviceChannel::~SessionAudioDeviceChannel() = default;
SessionVirtualChannel::~SessionVirtualChannel() = default;
SessionSoundsChannel::~SessionSoundsChannel() = default;

void SessionChannel::Reset()
{
    uid.Set(EmptyChannelUID());
    name.Set({});
    stereo.Set(false);
    inputLevelDB.Set(0.0f);
    solo.Set(false);
    colour.Set(juce::Colour(0x00000000u));
    position.Set(-1);
}

void SessionChannel::AttachMixSelection(Property<MixTypePlexo>& selection)
{
    // The old mix must be released before the index is overwritten, since UnbindCurrentMix finds
    // it by that index.
    UnbindCurrentMix();
    selectionChanging = selection.Changing.connect(&SessionChannel::OnMixSelectionChanging, this);
    selectionChanged = selection.Changed.connect(&SessionChannel::OnMixSelectionChanged, this);
    // A negative selection turns into a very large unsigned number, which the size test in
    // BindCurrentMix rejects.
    currentMixIndex = static_cast<unsigned int>(selection.Get());
    BindCurrentMix();
}

void SessionChannel::OnMixSelectionChanging(const MixTypePlexo& newMix)
{
    // A value outside the seven mixes is ignored: currentMix stays with the mix it mirrors.
    if (newMix >= 0 && newMix < kNumMixes)
        UnbindCurrentMix();
}

void SessionChannel::OnMixSelectionChanged(const MixTypePlexo& newMix)
{
    if (newMix < 0 || newMix >= kNumMixes)
        return;
    currentMixIndex = static_cast<unsigned int>(newMix);
    BindCurrentMix();
}

void SessionChannel::BindCurrentMix()
{
    if (currentMixIndex >= mixes.size())
        return;
    auto& mix = mixes[currentMixIndex];
    Property<float>::Bind(mix.outputLevelDB, currentMix.outputLevelDB);
    Property<bool>::Bind(mix.mute, currentMix.mute);
    Property<bool>::Bind(mix.disabled, currentMix.disabled);
    Property<bool>::Bind(mix.link, currentMix.link);
}

void SessionChannel::UnbindCurrentMix()
{
    if (currentMixIndex >= mixes.size())
        return;
    auto& mix = mixes[currentMixIndex];
    Property<float>::Unbind(mix.outputLevelDB, currentMix.outputLevelDB);
    Property<bool>::Unbind(mix.mute, currentMix.mute);
    Property<bool>::Unbind(mix.disabled, currentMix.disabled);
    Property<bool>::Unbind(mix.link, currentMix.link);
}

// Processor settings, trimwise, the non-Talo device name and the output channel count keep their
// values. Device links stay connected too; cutting them takes a separate CutDeviceConnections
// call.
void SessionAudioDeviceChannel::Reset()
{
    SessionChannel::Reset();
    connected.Set(false);
    waitingForDevice.Set(false);
    product.Set(0);
    fwVersion.Set({});
    sn.Set({});
    pad.Set(false);
    hpf.Set(HighPassFiltrable {});
    hfBoost.Set(false);
    supportsBrisaFx.Set(false);
    isNonTaloDevice.Set(false);
    nonTaloDeviceUID.Set({});
    numDeviceChannels.Set(0);
    nonTaloChannelsMask.Set(0);
    headphoneIndex.Set(-1);
    updateRequired.Set(false);
    levelHighlight.Set(false);
}

void SessionAudioDeviceChannel::CutDeviceConnections()
{
    // The emptied connections stay in the array, ready to be assigned at the next binding.
    for (auto& c : deviceConnections)
        c.disconnect();
}

} // namespace plexo
