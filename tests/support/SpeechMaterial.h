#pragma once
// Speech for the loudness tests, spoken by espeak-ng and shaped by sox at test time (both installed by
// scripts/install-deps): a few seconds each, mono or stereo, at 48 kHz.

#include "support/ToolRun.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace plexo::test::speech {

enum class Kind
{
    Plain,          // one voice, peaks near full scale (about -23 LUFS, -2.3 dBTP)
    QuietInterview, // two voices with pauses, recorded far too low
    Dialogue        // a low voice and a high one taking turns
};

inline const char* NameOf(Kind k)
{
    switch (k)
    {
    case Kind::Plain: return "plain";
    case Kind::QuietInterview: return "quiet interview";
    case Kind::Dialogue: return "dialogue";
    }
    return "";
}

/** Runs a program to its end; true when it ran and succeeded. */
inline bool Run(const juce::StringArray& command)
{
    // sox dithers what it writes at 16 bits with a fresh seed at each run unless asked to repeat itself: the same
    // material would differ by its dither from run to run, and an MP3 encoder's choices (and with them the peaks
    // and loudness an export reads back) follow such differences.
    auto repeatable = command;
    if (repeatable[0] == "sox")
        repeatable.insert(1, "-R");
    return RunTool(repeatable).succeeded;
}

/** One voice saying the text into a mono WAV file at espeak-ng's rate. */
inline bool Say(const juce::File& file, const juce::String& voice, int pitch, int wordsPerMinute, const juce::String& text)
{
    return Run({ "espeak-ng", "-v", voice, "-p", juce::String(pitch), "-s", juce::String(wordsPerMinute), "-w",
                 file.getFullPathName(), text });
}

/** Writes the speech into `file` (a 48 kHz 16-bit WAV) with one or two channels; false when espeak-ng or
    sox cannot make it. Stereo puts the voices off the middle, each voice to its own side. */
inline bool Make(const juce::File& file, Kind kind, int channels)
{
    const auto dir = file.getParentDirectory();
    const auto part = [&](const char* name) { return dir.getChildFile(file.getFileNameWithoutExtension() + "-" + name + ".wav"); };
    const auto low = part("low"), high = part("high");
    const auto pan = [&](const juce::File& in, const juce::File& out, bool left) {
        return channels == 1 ? Run({ "sox", in.getFullPathName(), "-r", "48000", out.getFullPathName() })
                             : Run({ "sox", in.getFullPathName(), "-r", "48000", "-c", "2", out.getFullPathName(), "remix",
                                     left ? "1v1.0" : "1v0.6", left ? "1v0.6" : "1v1.0" });
    };
    bool ok = false;
    switch (kind)
    {
    case Kind::Plain:
        ok = Say(low, "en", 45, 150, "Welcome back to the show. Today we talk about small radios, the valves inside them, "
                                     "and why people still love how they sound.")
             && pan(low, high, true)
             && Run({ "sox", high.getFullPathName(), "-b", "16", file.getFullPathName(), "gain", "-n", "-2.3" });
        break;
    case Kind::QuietInterview:
    case Kind::Dialogue:
    {
        const auto lowPanned = part("low-panned"), highPanned = part("high-panned");
        ok = Say(low, "en", 30, 140, "So tell me, how did it all begin?")
             && Say(high, "en+f3", 70, 165, "I started the band when I was nineteen, and we played every club in town.")
             && pan(low, lowPanned, true) && pan(high, highPanned, false);
        if (ok && kind == Kind::QuietInterview)
            ok = Run({ "sox", lowPanned.getFullPathName(), highPanned.getFullPathName(), "-b", "16", file.getFullPathName(),
                       "pad", "0.4", "0.6", "gain", "-n", "-16" });
        else if (ok)
            ok = Run({ "sox", lowPanned.getFullPathName(), highPanned.getFullPathName(), "-b", "16", file.getFullPathName(),
                       "gain", "-n", "-1" });
        lowPanned.deleteFile();
        highPanned.deleteFile();
        break;
    }
    }
    low.deleteFile();
    high.deleteFile();
    return ok && file.existsAsFile();
}

} // namespace plexo::test::speech
