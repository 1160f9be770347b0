#pragma once
// A recordings player, an empty library and the two marker properties over a temporary folder, with WAV
// recordings whose samples encode their index, for the playback panel's and the transport row's tests.

#include "audio/formats/RecordingMarkers.h"
#include "audio/streams/FilePlayer.h"
#include "audio/streams/FileInputAudioStream.h"
#include "recording/PodcastsContent.h"

#include "TestAudioFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace plexo::test {

class PlaybackRig : public ::testing::Test
{
public:
    static constexpr std::uint64_t none = ~std::uint64_t { 0 };

protected:
    PlaybackRig()
    {
        formats.registerBasicFormats();
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("playback-" + juce::Uuid().toString());
        folder.createDirectory();
        // The player reads ahead on it: started as the program starts its player's read-ahead thread, above
        // whatever else the machine runs where the rights allow it.
        FileInputAudioStream::StartReadAheadThread(thread);
        library = std::make_unique<PodcastsContent>(formats, counter, thread, folder);
    }

    ~PlaybackRig() override
    {
        player.path.Set({});
        library.reset();
        thread.stopThread(2000);
        folder.deleteRecursively();
    }

    /** A mono recording of `seconds` at `rate` (the first `writtenSeconds` audible, the rest silent) with
        cue markers at the given file samples. Sample i holds ((i % 1000) - 500) / 1000. */
    juce::String Recording(const juce::String& name, double seconds, double rate = 48000.0,
                           const std::vector<double>& markerSamples = {}, double writtenSeconds = 60.0)
    {
        const auto file = folder.getChildFile(name + ".wav");
        const auto total = static_cast<juce::int64>(seconds * rate);
        const auto written = std::min(total, static_cast<juce::int64>(writtenSeconds * rate));
        EXPECT_TRUE(WriteLongTestWav(file, rate, 1, written, total, [](int, juce::int64 i) {
            return static_cast<float>((i % 1000) - 500) / 1000.0f;
        }));
        if (!markerSamples.empty())
        {
            RecordingMarkers m;
            m.sampleRate = rate;
            for (double s : markerSamples)
                m.markers.push_back({ 0, false, s });
            WriteWaveMarkers(file.getFullPathName(), m);
        }
        return file.getFullPathName();
    }

    /** Puts one recording into the library and announces it. */
    void AddLibraryItem()
    {
        PodcastsContent::Item item;
        item.uid = 1;
        item.name = "Episode";
        library->items.push_back(item);
        library->itemsChanged(PodcastsContent::allItems);
    }

    juce::AudioFormatManager formats;
    juce::TimeSliceThread thread { "playback test" };
    Property<int32_t> counter { 0 };
    juce::File folder;
    FilePlayer player { thread, formats, 0 };
    std::unique_ptr<PodcastsContent> library;
    Property<std::uint64_t> nextMarker { none };
    Property<std::uint64_t> previousMarker { none };
};

} // namespace plexo::test
