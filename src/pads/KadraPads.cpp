/*
 * Keeps each pad's name and runtime state in step with its mode, and has the sounds folder flushed
 * after a pad's files were deleted. A mode change is handled in two steps: before it, an empty pad
 * gets its first effect input; after it, the pad is switched off and renamed. Slots carry a pad
 * index and look the pad up through GetPad, which answers an index outside the bank with the
 * shared default pad. The sounds folder is held here for the flushes and handed to every pad.
 */
#include "pads/KadraPads.h"

#include "core/PathBytes.h"

#include "pads/PadFiles.h"

namespace {

const std::vector<juce::Colour>& Colours()
{
    static const std::vector<juce::Colour> table {
        juce::Colour(0xFFFF0000u), juce::Colour(0xFFFF7A00u), juce::Colour(0xFFFFB800u), juce::Colour(0xFFFAFF00u),
        juce::Colour(0xFF9EFF00u), juce::Colour(0xFF00EF18u), juce::Colour(0xFF00FFA3u), juce::Colour(0xFF00D1FFu),
        juce::Colour(0xFF0066FFu), juce::Colour(0xFF6100FFu), juce::Colour(0xFFCC00FFu), juce::Colour(0xFFFF00B8u),
    };
    return table;
}

} // namespace

KadraPads::KadraPads(plexo::Clock& clock) : flushes(clock)
{
    padConnections.reserve(4 * numPads);
    for (int i = 0; i < numPads; ++i)
    {
        auto& pad = pads[static_cast<size_t>(i)];
        padConnections.emplace_back(pad.mode.Changing.connect([this, i] { OnPadModeChanging(i); }));
        padConnections.emplace_back(pad.mode.Changed.connect([this, i] { OnPadModeChanged(i); }));
        padConnections.emplace_back(pad.soundPath.Changed.connect([this, i] { RefreshPadName(i); }));
        padConnections.emplace_back(pad.Cleared.connect([this] { OnPadCleared(); }));
    }
}

KadraPads::~KadraPads() = default;

KadraPad& KadraPads::DefaultPad()
{
    // One pad for the whole program, so a value written through a bad index is seen by later bad
    // lookups too.
    static KadraPad defaultPad;
    return defaultPad;
}

bool KadraPads::IsPadIndex(int index) const noexcept
{
    // The range is a property that can be set, so its padCount alone does not protect the array:
    // the second limit holds the index below 64 whatever the range says.
    return index >= 0 && index < range.Get().padCount && index < numPads;
}

KadraPad& KadraPads::GetPad(int index)
{
    return IsPadIndex(index) ? pads[static_cast<size_t>(index)] : DefaultPad();
}

void KadraPads::OnPadModeChanging(int index)
{
    auto& pad = GetPad(index);
    if (pad.mode.Get() == KadraPad::ModeType::Empty)
        pad.fxInput1.Set(0); // a pad leaving the empty mode starts with channel type 0 as its first input
}

void KadraPads::OnPadModeChanged(int index)
{
    auto& pad = GetPad(index);
    // MixerPads drops its slot on `active` in the Changing step, so for a pad leaving Mixer mode
    // this switch-off no longer reaches it.
    pad.active.Set(false);
    pad.progress.Set(0.0f);
    RefreshPadName(index);
}

void KadraPads::OnPadCleared()
{
    // The folder is read when the call runs, not when it is scheduled, so a folder set in the
    // meantime is the one flushed.
    const auto flush = [this] {
        plexo::FlushFileSystem(soundsFolder);
        filesChanged.Set(true);
    };
    flushes.CallAfter(firstFlushMs, flush);
    flushes.CallAfter(secondFlushMs, flush);
}

void KadraPads::RefreshPadName(int index)
{
    auto& pad = GetPad(index);
    const auto padMode = pad.mode.Get();
    // The count includes this pad, whose new mode is already in place: with two Effects pads in
    // the bank, the next one gets number 3. Other pads keep the names they have.
    int sameMode = 0;
    for (auto& other : pads)
        if (other.mode.Get() == padMode)
            ++sameMode;
    const juce::String count(sameMode);

    juce::String newName;
    switch (padMode)
    {
    case KadraPad::ModeType::Sound:
    {
        const auto& path = pad.soundPath.Get();
        if (path.isNotEmpty())
            newName = plexo::PathStemOf(path); // by bytes: the path is the system's
        else
            newName = TRANS("SOUNDPAD_SOUND") + " " + count;
        break;
    }
    case KadraPad::ModeType::Effects:
        newName = TRANS("VOICE_EFFECT") + " " + count;
        break;
    case KadraPad::ModeType::Mixer:
        newName = TRANS("MIXER_ACTION") + " " + count;
        break;
    case KadraPad::ModeType::Midi:
        newName = TRANS("Midi") + " " + count;
        pad.midiNumber.Set(sameMode);
        break;
    default:
        break;
    }
    pad.name.Set(newName);
}

void KadraPads::ApplyMixerActionDefaults(int index)
{
    // Overwrites the trigger mode the pad had. Only the fade and the back channel latch; an action
    // value outside the enum also ends up momentary.
    auto& pad = GetPad(index);
    switch (pad.mixerAction.Get())
    {
    case KadraPad::MixerActionType::FADE_IN_OUT:
        pad.triggerMode.Set(KadraPad::TriggerModeType::Latching);
        pad.fadeInSeconds.Set(3.0f);
        pad.fadeOutSeconds.Set(3.0f);
        pad.fadeExcludeHost.Set(false);
        break;
    case KadraPad::MixerActionType::BACK_CHANNEL:
        pad.triggerMode.Set(KadraPad::TriggerModeType::Latching);
        break;
    default:
        pad.triggerMode.Set(KadraPad::TriggerModeType::Momentary);
        break;
    }
}

void KadraPads::SetSoundsFolder(const juce::File& folder)
{
    soundsFolder = folder;
    for (size_t i = 0; i < pads.size(); ++i)
        pads[i].SetSoundsFolder(folder, static_cast<int>(i) + 1);
}

const std::vector<juce::Colour>& KadraPads::PaletteTable(bool)
{
    return Colours();
}
