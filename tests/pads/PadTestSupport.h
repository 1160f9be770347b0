#pragma once
// Shared pieces of the pad tests: a bank with a temporary sounds folder and a manual clock, generated WAV
// files, translations, and pad set-up shortcuts.

#include "audio/dsp/AudioSettings.h"
#include "audio/formats/ProgramFormats.h"
#include "audio/streams/FilePlayer.h"
#include "audio/streams/StreamTestSupport.h"
#include "pads/TaloPlexoKadraPads.h"
#include "ManualClock.h"

#include <juce_core/juce_core.h>

namespace plexo::test {

/** Installs a translation table for the life of the object. */
class ScopedTranslations
{
public:
    explicit ScopedTranslations(const juce::String& table)
    {
        juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(table, false));
    }
    ~ScopedTranslations() { juce::LocalisedStrings::setCurrentMappings(nullptr); }
};

/** A started bank whose sounds folder is a temporary folder. */
struct PadBankEnvironment
{
    PadBankEnvironment()
    {
        sounds = folder["Sounds"];
        sounds.createDirectory();
        bank.SetSoundsFolder(sounds);
        bank.StartUp();
    }

    /** Writes <Sounds>/<n>/<kind>/<name> as a short WAV and returns its path. */
    juce::String PadFile(int padNumber, const juce::String& kind, const juce::String& name, int frames = 4800)
    {
        auto dir = sounds.getChildFile(juce::String(padNumber)).getChildFile(kind);
        dir.createDirectory();
        return WriteWav(dir.getChildFile(name), 48000, frames, 1).getFullPathName();
    }

    TempFolder folder;
    juce::File sounds;
    ManualClock clock;
    TaloPlexoKadraPads bank { clock };
};

/** The bank plus what the pad engines are built on: WAV and friends registered, 48 kHz at blockSize. */
struct PadEngineEnvironment : PadBankEnvironment
{
    explicit PadEngineEnvironment(int blockSize)
    {
        plexo::RegisterProgramFormats(formats); // as the engine registers them
        settings.sampleRate.Set(48000.0);
        settings.blockSize.Set(static_cast<unsigned long>(blockSize));
    }
    juce::AudioFormatManager formats;
    AudioSettings settings;
};

/** Fills a playing file player's ring for one block of n samples, as the read-ahead thread would. */
inline void FillForBlock(FilePlayer& player, int n)
{
    auto& s = player.GetFileStream();
    for (int i = 0; i < 8 && player.IsPlayRequested() && !plexo::HasReady(s.GetNumReady(), n) && !s.endReached.load();
         ++i)
        s.useTimeSlice();
}

inline void Press(KadraPad& pad)
{
    pad.pressed.Set(true);
    pad.pressed.Set(false);
}

} // namespace plexo::test
