/*
 * Renders the stream bus and keeps its shared solo and talkback state. Process fills the strip
 * outputs and the solo bus, makes two sums and selects one for the stream output. The strips' solo
 * and request changes are gathered into anySolo and talkbackActive, and the strips use the latter
 * to decide what the solo bus hears.
 */
#include "mixer/StreamMix.h"

StreamMix::StreamMix(AudioSettings& audioSettings, Property<bool>& playback, Property<bool>& backChannel,
                     const InputStripMap& channels)
    : playbackToOutputs(playback), sourceSelect(audioSettings.sampleRate, 0.02)
{
    // The strips must exist before the loop below connects to them and keeps pointers to their
    // muteOutput buffers.
    BuildStrips(audioSettings, listenSource, talkbackActive, channels);
    for (auto& [type, strip] : strips)
    {
        stripConnections.emplace_back(strip->solo.Changed.connect([this] { UpdateAnySolo(); }));
        stripConnections.emplace_back(strip->talkbackRequest.Changed.connect([this] { UpdateTalkback(); }));
        if (type > kDeviceChannel4)
            nonDeviceInputs.push_back(&strip->muteOutput);
    }
    anySoloConnection = anySolo.Changed.connect([this](bool v) { anySoloFlag.store(v, std::memory_order_release); });
    playbackConnection = playbackToOutputs.Changed.connect([this] { UpdateTalkback(); });
    backChannelConnection = backChannel.Changed.connect([this](bool v) { OnBackChannelChanged(v); });
    OnBackChannelChanged(backChannel.Get());
    AttachBlockSize(audioSettings);
}

StreamMix::~StreamMix() = default;

void StreamMix::Process(int n)
{
    // Each strip adds into soloBus, so without clearing it the previous block would pile up.
    plexo::SilenceBuffer(soloBus);
    for (auto& [type, strip] : strips)
        strip->Process(soloBus);
    Sum(n);
    SumInto(nonDeviceInputs, nonDeviceSum, n);
    sourceSelect.process(output, nonDeviceSum, streamOutput);
}

void StreamMix::SetBlockSize(unsigned long n)
{
    const int size = static_cast<int>(n);
    plexo::SizeWorkBuffer(soloBus, size);
    plexo::SizeWorkBuffer(nonDeviceSum, size);
    plexo::SizeWorkBuffer(streamOutput, size);
    MixBus::SetBlockSize(n);
}

void StreamMix::UpdateAnySolo()
{
    // Rescans the strips, since one strip leaving solo says nothing about the others.
    bool found = false;
    for (auto& [type, strip] : strips)
        if (strip->solo.Get())
        {
            found = true;
            break;
        }
    anySolo.Set(found);
}

void StreamMix::UpdateTalkback()
{
    bool result = false;
    if (!playbackToOutputs.Get())
    {
        bool side1 = false;
        bool side2 = false;
        for (auto& [type, strip] : strips)
        {
            if (!strip->talkbackRequest.Get())
                continue;
            // Both sides must be requesting at once: side 1 alone leaves the result false.
            side1 = side1 || strip->talkbackType == StereoChannelStrip::TalkbackSide1;
            side2 = side2 || strip->talkbackType == StereoChannelStrip::TalkbackSide2;
        }
        result = side1 && side2;
    }
    talkbackActive.ForceSet(result);
}

void StreamMix::OnBackChannelChanged(bool active)
{
    // The inputs follow the argument order in Process: first is the full mix, second is
    // nonDeviceSum.
    sourceSelect.activeInput.Set(active ? SourceSelectControl::SecondInput : SourceSelectControl::FirstInput);
}
