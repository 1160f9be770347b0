#pragma once
// Sounds other than speech for the limiting tests, a few seconds each at 48 kHz stereo, made here: music (notes
// with harmonics), a drum loop, a kick and a bass line, low tone bursts over a quiet bed; and speech over a music
// bed (espeak-ng's speech mixed by sox with the music).

#include "audio/streams/StreamTestSupport.h"
#include "support/LoudnessMaterial.h"
#include "support/SpeechMaterial.h"

#include <cmath>
#include <vector>

namespace plexo::test::programme {

constexpr double rate = 48000.0;

enum class Kind
{
    Music,
    DrumLoop,
    KickAndBass,
    Bursts100Hz,
    Bursts55Hz,
    SpeechOverMusic
};

inline const char* NameOf(Kind k)
{
    switch (k)
    {
    case Kind::Music: return "music";
    case Kind::DrumLoop: return "drum loop";
    case Kind::KickAndBass: return "kick and bass";
    case Kind::Bursts100Hz: return "100 Hz bursts over a bed";
    case Kind::Bursts55Hz: return "55 Hz bursts over a bed";
    case Kind::SpeechOverMusic: return "speech over music";
    }
    return "";
}

/** Whether the sound lies mostly below 300 Hz. */
inline bool IsLow(Kind k) { return k == Kind::KickAndBass || k == Kind::Bursts100Hz || k == Kind::Bursts55Hz; }

namespace detail {

constexpr double pi = 3.14159265358979323846;

inline double Note(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

/** Scales the buffer so its sample peak is at `peakDb`. */
inline void PeakAt(juce::AudioBuffer<float>& b, float peakDb)
{
    const float peak = b.getMagnitude(0, b.getNumSamples());
    if (peak > 0.0f)
        b.applyGain(std::pow(10.0f, peakDb / 20.0f) / peak);
}

inline juce::File Write(const juce::File& file, const juce::AudioBuffer<float>& b)
{
    return WriteWav(file, rate, b.getNumSamples(), b.getNumChannels(), [&](int64_t i, int ch) { return b.getSample(ch, (int) i); });
}

/** A kick: a sine falling from 150 to 50 Hz, fading over 250 ms. */
inline void Kick(juce::AudioBuffer<float>& b, int at, float level)
{
    double phase = 0.0;
    for (int i = 0; i < (int) (0.25 * rate) && at + i < b.getNumSamples(); ++i)
    {
        const double t = i / rate;
        phase += 2.0 * pi * (50.0 + 100.0 * std::exp(-t * 30.0)) / rate;
        const float v = level * (float) (std::sin(phase) * std::exp(-t * 12.0) * std::min(1.0, i / 48.0));
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            b.addSample(ch, at + i, v);
    }
}

/** Notes of `seconds` each with eight harmonics and a soft attack, starting at `at`. */
inline void Tone(juce::AudioBuffer<float>& b, int at, double hz, double seconds, float level, float pan, int harmonics)
{
    const int n = (int) (seconds * rate);
    for (int i = 0; i < n && at + i < b.getNumSamples(); ++i)
    {
        const double t = i / rate;
        double v = 0.0;
        for (int k = 1; k <= harmonics && k * hz < 15000.0; ++k)
            v += std::sin(2.0 * pi * k * hz * t) / k;
        const double envelope = std::min(1.0, t / 0.01) * std::exp(-t * 2.0) * std::min(1.0, (n - i) / 480.0);
        const float s = level * (float) (v * envelope);
        b.addSample(0, at + i, s * (1.0f - pan));
        if (b.getNumChannels() > 1)
            b.addSample(1, at + i, s * (1.0f + pan));
    }
}

} // namespace detail

/** Writes the sound into `file` (stereo, 48 kHz float WAV, `seconds` long); false when it could not be made. */
inline bool Make(const juce::File& file, Kind kind, double seconds)
{
    using namespace detail;
    const int frames = (int) (seconds * rate);
    juce::AudioBuffer<float> b(2, frames);
    b.clear();
    juce::Random random(7);
    switch (kind)
    {
    case Kind::Music:
    {
        // Chords of three notes and a melody over them, half a second a note.
        const int chords[4][3] = { { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62 } };
        const int melody[8] = { 72, 74, 76, 79, 77, 76, 74, 72 };
        for (int beat = 0; beat * 0.5 < seconds; ++beat)
        {
            const int at = (int) (beat * 0.5 * rate);
            if (beat % 4 == 0)
                for (const int note : chords[(beat / 4) % 4])
                    Tone(b, at, Note(note), 2.0, 0.12f, (float) ((note % 3) - 1) * 0.4f, 8);
            Tone(b, at, Note(melody[beat % 8]), 0.45, 0.15f, 0.2f, 6);
        }
        PeakAt(b, -3.0f);
        break;
    }
    case Kind::DrumLoop:
    case Kind::KickAndBass:
    {
        // 120 beats a minute: a kick on each beat; a snare on two and four and hats on each eighth (drums), or a
        // bass line in eighths (kick and bass).
        const int bass[8] = { 33, 33, 45, 33, 36, 36, 31, 31 };
        loudness::PinkNoise noise(3);
        for (int eighth = 0; eighth * 0.25 < seconds; ++eighth)
        {
            const int at = (int) (eighth * 0.25 * rate);
            if (eighth % 2 == 0)
                Kick(b, at, 0.8f);
            if (kind == Kind::KickAndBass)
            {
                Tone(b, at, Note(bass[eighth % 8]), 0.24, 0.35f, 0.0f, 3);
                continue;
            }
            juce::IIRFilter high;
            high.setCoefficients(juce::IIRCoefficients::makeHighPass(rate, 6000.0));
            for (int i = 0; i < (int) (0.05 * rate) && at + i < frames; ++i)
            {
                const float hat = 0.08f * (float) high.processSingleSampleRaw(2.0f * random.nextFloat() - 1.0f)
                                  * (float) std::exp(-i / (0.012 * rate));
                b.addSample(0, at + i, hat * 0.8f);
                b.addSample(1, at + i, hat);
            }
            if (eighth % 4 == 2)
                for (int i = 0; i < (int) (0.18 * rate) && at + i < frames; ++i)
                {
                    const double t = i / rate;
                    const float snare = (float) ((0.5 * noise.Next() * 8.0 + 0.3 * std::sin(2.0 * pi * 185.0 * t))
                                                 * std::exp(-t * 25.0));
                    b.addSample(0, at + i, snare);
                    b.addSample(1, at + i, snare);
                }
        }
        PeakAt(b, -1.0f);
        break;
    }
    case Kind::Bursts100Hz:
    case Kind::Bursts55Hz:
    {
        // Three cycles of the tone with 5 ms edges every second, over pink noise about 45 dB under it: short and
        // loud, so that the target asks more of the peaks than they have.
        const double hz = kind == Kind::Bursts100Hz ? 100.0 : 55.0, length = 3.0 / hz;
        std::vector<loudness::PinkNoise> bed { loudness::PinkNoise(11), loudness::PinkNoise(13) };
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / rate, inBurst = std::fmod(t, 1.0) - 0.3;
            double edge = 0.0;
            if (inBurst >= 0.0 && inBurst < length)
                edge = std::min({ 1.0, inBurst / 0.005, (length - inBurst) / 0.005 });
            const float tone = 0.9f * (float) (std::sin(2.0 * pi * hz * inBurst) * 0.5 * (1.0 - std::cos(pi * edge)));
            for (int ch = 0; ch < 2; ++ch)
                b.setSample(ch, i, tone + 0.057f * bed[(size_t) ch].Next());
        }
        break;
    }
    case Kind::SpeechOverMusic:
    {
        const auto voice = file.getSiblingFile(file.getFileNameWithoutExtension() + "-voice.wav");
        const auto music = file.getSiblingFile(file.getFileNameWithoutExtension() + "-music.wav");
        if (!speech::Make(voice, speech::Kind::Dialogue, 2) || !Make(music, Kind::Music, seconds))
            return false;
        const bool ok = speech::Run({ "sox", "-m", "-v", "1.0", voice.getFullPathName(), "-v", "0.25", music.getFullPathName(),
                                      "-b", "24", file.getFullPathName(), "trim", "0", juce::String(seconds) });
        voice.deleteFile();
        music.deleteFile();
        return ok && file.existsAsFile();
    }
    }
    return Write(file, b).existsAsFile();
}

} // namespace plexo::test::programme
