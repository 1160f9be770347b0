#pragma once
// Shared pieces of the recorder, library and exporter tests: formats with MP3, the stereo mix name
// translated, and a fixed date text.

#include "audio/formats/LAMEEncoderAudioFormat.h"
#include "audio/streams/StreamTestSupport.h"
#include "platform/timetext/FakeTimeText.h"
#include "recording/AudioExporter.h"
#include "recording/PodcastsContent.h"
#include "support/MessageLoop.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace plexo::test {

inline const juce::String stereoMixName = "Stereo Mix";

/** Installs a translation of "STEREO_MIX_RECORDING_NAME" for the life of the object. */
struct ScopedStereoMixTranslation
{
    ScopedStereoMixTranslation()
    {
        juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(
            "language: English\n\"STEREO_MIX_RECORDING_NAME\" = \"" + stereoMixName + "\"\n", false));
    }
    ~ScopedStereoMixTranslation() { juce::LocalisedStrings::setCurrentMappings(nullptr); }
};

/** Formats as the engine registers them: WAV (and the basic ones) plus MP3. */
struct RecordingFormats
{
    RecordingFormats()
    {
        formats.registerBasicFormats();
        formats.registerFormat(new talo::LAMEEncoderAudioFormat(), false);
    }
    juce::AudioFormatManager formats;
};

/** Length in samples of a sound file, -1 when no format reads it. */
inline int64_t SoundFileLength(juce::AudioFormatManager& formats, const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    return reader != nullptr ? reader->lengthInSamples : -1;
}

/** What an outside program (installed by scripts/install-deps) prints on its standard output, trimmed; an
    empty text when it cannot be run or fails. */
inline juce::String ToolOutput(const juce::StringArray& command)
{
    const auto tool = RunTool(command, ToolRun::Capture::Output);
    return tool.succeeded ? tool.Text().trim() : juce::String();
}

/** Frames of a sound file as sox reads them, -1 when it does not. */
inline int64_t SoxFrames(const juce::File& file)
{
    const auto out = ToolOutput({ "soxi", "-s", file.getFullPathName() });
    return out.containsOnly("0123456789") && out.isNotEmpty() ? out.getLargeIntValue() : -1;
}

/** Frames of a sound file's first stream as ffprobe reads them, -1 when it does not. */
inline int64_t FfprobeFrames(const juce::File& file)
{
    const auto out = ToolOutput({ "ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                  "stream=duration_ts", "-of", "default=noprint_wrappers=1:nokey=1",
                                  file.getFullPathName() });
    return out.containsOnly("0123456789") && out.isNotEmpty() ? out.getLargeIntValue() : -1;
}

/** Steps an export whose thread never runs until it is idle: every job's reader and writer, then the
    exporter itself, at most maxSteps times. */
inline void StepExportUntilIdle(AudioExporter& exporter, int maxSteps = 100000)
{
    for (int guard = 0; guard < maxSteps && exporter.state.load() != AudioExporter::Idle; ++guard)
    {
        for (auto& job : exporter.jobs)
        {
            job->reader->useTimeSlice();
            if (job->writer != nullptr)
                job->writer->useTimeSlice();
        }
        exporter.useTimeSlice();
    }
}

/** Scans the library's folder again and rebuilds its items once the scan has finished. */
inline void RescanLibrary(PodcastsContent& library)
{
    library.contents.refresh();
    ASSERT_TRUE(RunMessageLoopUntil([&] { return !library.contents.isStillLoading(); }));
    library.changeListenerCallback(&library.contents);
}

} // namespace plexo::test
