#pragma once
// Sound files for the benchmarks that play the 64 Sound pads: eight 10 s stereo 16-bit 48 kHz WAV files of
// noise in a temporary folder laid out as the pads' sounds, and the refill of the players' read-ahead rings
// that the benchmarks run outside their timing.

#include "pads/SoundPads.h"
#include "pads/TaloPlexoKadraPads.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace plexo::bench {

/** What every pad benchmark plays on: the basic formats, a 48 kHz engine at the given block size and a started
    pad bank. */
struct PadBenchEngine
{
    explicit PadBenchEngine(int blockSize)
    {
        formats.registerBasicFormats();
        settings.sampleRate.Set(48000.0);
        settings.blockSize.Set(static_cast<unsigned long>(blockSize));
        bank.StartUp();
    }

    juce::AudioFormatManager formats;
    AudioSettings settings;
    TaloPlexoKadraPads bank;
};

struct PadBenchSounds
{
    /** Files of noise between -amplitude and +amplitude. */
    explicit PadBenchSounds(float amplitude = 0.25f, juce::int64 seed = 7)
    {
        juce::Random random(seed);
        juce::WavAudioFormat wav;
        juce::AudioBuffer<float> data(2, 480000);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < data.getNumSamples(); ++i)
                data.setSample(ch, i, (random.nextFloat() * 2.0f - 1.0f) * amplitude);
        for (int f = 0; f < 8; ++f)
        {
            auto dir = folder.getChildFile(juce::String(f + 1)).getChildFile("Sound");
            dir.createDirectory();
            auto file = dir.getChildFile("pad.wav");
            auto out = std::make_unique<juce::FileOutputStream>(file);
            std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(out.get(), 48000, 2, 16, {}, 0));
            out.release();
            writer->writeFromAudioSampleBuffer(data, 0, data.getNumSamples());
            paths.add(file.getFullPathName());
        }
    }
    ~PadBenchSounds() { folder.deleteRecursively(); }

    /** Makes every pad a playing Sound pad on one of the files. */
    void PlayOnEveryPad(KadraPads& bank) const
    {
        for (int i = 0; i < KadraPads::numPads; ++i)
        {
            auto& pad = bank.GetPad(i);
            pad.mode.Set(KadraPad::ModeType::Sound);
            pad.soundPath.Set(paths[i % paths.size()]);
            pad.pressed.Set(true);
            pad.pressed.Set(false); // Toggle: plays
        }
    }

    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("plexo-bench-pads-" + juce::Uuid().toString());
    juce::StringArray paths;
};

/** Fills every pad player's ring for a block of n samples, restarting a player near its end. */
/** Stops every pad's read-ahead thread, so the benchmark alone fills the rings, outside the timing: a thread
    left running would step the same streams beside it and compete with the timed thread. */
inline void StopPadThreads(SoundPads& soundPads)
{
    for (int i = 0; i < KadraPads::numPads; ++i)
        soundPads.ThreadOf(i).stopThread(2000);
}

inline void RefillPadPlayers(SoundPads& soundPads, int n)
{
    for (int i = 0; i < KadraPads::numPads; ++i)
    {
        auto& p = soundPads.GetPlayer(i);
        if (p.position.load() + 8192 >= p.GetLength())
            p.Play(); // restarts at 0
        auto& s = p.GetFileStream();
        for (int k = 0; k < 8 && !plexo::HasReady(s.GetNumReady(), n) && !s.endReached.load(); ++k)
            s.useTimeSlice();
    }
}

} // namespace plexo::bench
