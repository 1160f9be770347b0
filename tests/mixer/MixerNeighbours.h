#pragma once
// What a mixer is built on: audio settings at 48 kHz, the pad bank and its three engines, the recordings
// player and the recorder in a temporary folder. Shared by the mixer tests and the mixer benchmark.

#include "audio/dsp/AudioSettings.h"
#include "audio/streams/FilePlayer.h"
#include "mixer/Mixer.h"
#include "core/Clock.h"
#include "pads/EffectsPads.h"
#include "pads/MixerPads.h"
#include "pads/SoundPads.h"
#include "pads/TaloPlexoKadraPads.h"
#include "recording/MultiTrackRecorder.h"
#include "ManualClock.h"

#include <memory>

namespace plexo::test {

struct MixerNeighbours
{
    explicit MixerNeighbours(int blockSize)
    {
        formats.registerBasicFormats();
        settings.sampleRate.Set(48000.0);
        settings.blockSize.Set(static_cast<unsigned long>(blockSize));
    }

    ~MixerNeighbours() { folder.deleteRecursively(); }

    std::unique_ptr<Mixer> MakeMixer()
    {
        return std::make_unique<Mixer>(settings, deviceConfig, player, soundPads, mixerPads, effectsPads, recorder);
    }

    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("plexo-mixer-" + juce::Uuid().toString());
    ManualClock clock;
    AudioSettings settings;
    juce::AudioFormatManager formats;
    TaloPlexoKadraPads bank { clock };
    juce::TimeSliceThread background { "Mixer test background" };
    SoundPads soundPads { bank, formats, settings };
    MixerPads mixerPads { bank, formats, settings };
    EffectsPads<8> effectsPads { bank };
    FilePlayer player { background, formats, 0 };
    MultiTrackRecorder recorder { background, formats, folder.getFullPathName() };
    AudioDeviceConfig deviceConfig;
};

} // namespace plexo::test
