// FIFOs, devices and links to them where a sound file, a recording's file, a Meta.xml path or an export
// source is expected. Opening a FIFO for reading waits for a writer and a device may never end, so every
// case runs under a watchdog: a path that blocks fails the test (after a generous bound) instead of
// hanging it.

#include "platform/files/RegularFile.h"
#include "RecordingTestSupport.h"

#include "audio/formats/RecordingMarkers.h"
#include "audio/formats/SafeWavAudioFormat.h"
#include "audio/streams/FileInputAudioStream.h"
#include "platform/files/FakeFiles.h"
#include "recording/AudioExporter.h"
#include "recording/MultiTrackRecorder.h"
#include "recording/PodcastsContent.h"
#include "support/MessageLoop.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace notregular {

/** Runs the case on a thread of its own; one still running after the bound fails the whole program, since
    a thread blocked in open() cannot be taken back. */
void WithinBound(const std::string& what, const std::function<void()>& run)
{
    std::promise<void> done;
    auto finished = done.get_future();
    std::thread worker([&] {
        run();
        done.set_value();
    });
    if (finished.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
    {
        std::fprintf(stderr, "%s did not answer: a reading path waits on a file that is not a regular file\n",
                     what.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    worker.join();
}

struct Special
{
    const char* name;
    juce::File target; // what the path names: a FIFO or a device
    bool link;         // reached through a symbolic link
};

class NotARegularFile : public ::testing::Test
{
protected:
    NotARegularFile()
    {
        fifo = folder["fifo"];
        EXPECT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
        specials = { { "FIFO", fifo, false },
                     { "device", juce::File("/dev/zero"), false },
                     { "link to a FIFO", fifo, true },
                     { "link to a device", juce::File("/dev/zero"), true } };
    }

    /** Puts the special at path: a new FIFO, a device node, or a link to the FIFO or the device. */
    void PlaceAt(const Special& s, const juce::File& path)
    {
        path.getParentDirectory().createDirectory();
        const auto at = path.getFullPathName().toStdString();
        // Only a privileged user makes device nodes: elsewhere a link to the same device stands in for one.
        const bool placed = s.link                ? ::symlink(s.target.getFullPathName().toRawUTF8(), at.c_str()) == 0
                            : s.target == fifo    ? ::mkfifo(at.c_str(), 0600) == 0
                                                  : ::mknod(at.c_str(), S_IFCHR | 0600, ::makedev(1, 5)) == 0
                                   || ::symlink(s.target.getFullPathName().toRawUTF8(), at.c_str()) == 0;
        ASSERT_TRUE(placed) << at;
    }

    /** The length the player's stream (which the exporter reads through too) gives the file. */
    std::uint64_t PlayerLength(const juce::File& file)
    {
        juce::TimeSliceThread readAhead("read-ahead");
        FileInputAudioStream stream(readAhead, formats.formats, true);
        stream.sampleRate.Set(48000.0);
        stream.bufferSize.Set(1024);
        stream.paths.Set(juce::StringArray(file.getFullPathName()));
        return stream.GetLength();
    }

    /** Scans the recordings folder with the library, as start-up does; returns the items listed. */
    std::vector<PodcastsContent::Item> Scan(const juce::File& recordings)
    {
        plexo::files::FakeFiles files;
        plexo::files::ScopedFilesPlatform filesInUse { files };
        juce::TimeSliceThread scan("scan");
        scan.startThread();
        Property<int32_t> counter { 1 };
        std::vector<PodcastsContent::Item> items;
        {
            PodcastsContent library(formats.formats, counter, scan, recordings);
            library.contents.refresh();
            EXPECT_TRUE(plexo::test::RunMessageLoopUntil([&] { return !library.contents.isStillLoading(); }));
            library.changeListenerCallback(&library.contents);
            items = library.items;
        }
        scan.stopThread(2000);
        return items;
    }

    plexo::test::ScopedStereoMixTranslation translation;
    plexo::test::RecordingFormats formats;
    plexo::test::TempFolder folder;
    juce::File fifo;
    std::vector<Special> specials;
};

TEST_F(NotARegularFile, AsASoundFileNothingOpensIt)
{
    for (const auto& s : specials)
        for (const juce::String extension : { ".wav", ".mp3" })
        {
            SCOPED_TRACE(std::string(s.name) + " as " + extension.toStdString());
            const auto path = folder[juce::String("sound-") + juce::String(&s - specials.data()) + extension];
            PlaceAt(s, path);
            WithinBound(std::string(s.name) + " as a sound file", [&] {
                EXPECT_EQ(plexo::files::RegularFileStream::Open(path), nullptr);
                EXPECT_EQ(plexo::CreateAudioReader(formats.formats, path), nullptr);
                EXPECT_FALSE(plexo::CheckWaveStructure(path).sound);

                RecordingMarkers markers;
                ReadRecordingMarkers(juce::StringArray(path.getFullPathName()), markers, formats.formats);
                EXPECT_TRUE(markers.markers.empty());

                EXPECT_EQ(PlayerLength(path), 0u);
            });
        }
}

TEST_F(NotARegularFile, InARecordingFolderTheScanGoesOn)
{
    // The stereo mix, the Meta.xml and the markers file of a recording, each in turn not a regular file;
    // a good recording beside it is still listed.
    const char* const roles[] = { "stereo mix", "Meta.xml", "markers file" };
    for (const auto& s : specials)
        for (const char* role : roles)
        {
            SCOPED_TRACE(std::string(s.name) + " as the " + role);
            const auto recordings = folder[juce::String("recordings-") + juce::String(&s - specials.data()) + role];
            const auto good = recordings.getChildFile("good");
            good.createDirectory();
            recordings.getChildFile("odd").createDirectory();
            plexo::test::WriteWav(good.getChildFile(plexo::test::stereoMixName + ".wav"), 48000.0, 4800, 2);

            const auto odd = recordings.getChildFile("odd");
            const juce::String roleName(role);
            const auto path = roleName == "stereo mix" ? odd.getChildFile(plexo::test::stereoMixName + ".wav")
                              : roleName == "Meta.xml" ? odd.getChildFile("Meta.xml")
                                                       : odd.getChildFile(plexo::markersFileName);
            PlaceAt(s, path);
            if (roleName != "stereo mix")
                plexo::test::WriteWav(odd.getChildFile(plexo::test::stereoMixName + ".wav"), 48000.0, 4800, 2);

            WithinBound(std::string(s.name) + " as a recording's " + role, [&] {
                const auto items = Scan(recordings);
                bool goodListed = false;
                for (const auto& item : items)
                    goodListed = goodListed || item.folder == good.getFullPathName();
                EXPECT_TRUE(goodListed);
                EXPECT_FALSE(MultiTrackRecorder::RepairUnfinished(odd));
            });
        }
}

TEST_F(NotARegularFile, AMetaXmlPathNamingOneIsNotFollowed)
{
    for (const auto& s : specials)
    {
        SCOPED_TRACE(s.name);
        const auto recordings = folder[juce::String("meta-") + juce::String(&s - specials.data())];
        const auto recording = recordings.getChildFile("rec");
        recording.createDirectory();
        const auto stereo = plexo::test::WriteWav(recording.getChildFile(plexo::test::stereoMixName + ".wav"), 48000.0, 4800, 2);
        const auto special = recording.getChildFile("Other.wav");
        PlaceAt(s, special);
        PodcastsContent::Item item;
        item.uid = 3;
        item.name = "Show";
        item.path = special.getFullPathName();
        item.duration = 0.1f;
        ASSERT_TRUE(item.Save(recording.getChildFile("Meta.xml").getFullPathName()));

        WithinBound(std::string(s.name) + " named by Meta.xml", [&] {
            const auto items = Scan(recordings);
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(items[0].path, stereo.getFullPathName()); // the recording's own stereo mix instead

            // What the player does on selection, with the path as it was stored.
            EXPECT_EQ(PlayerLength(special), 0u);
        });
    }
}

TEST_F(NotARegularFile, AsAnExportSourceTheExportFailsAndSaysWhy)
{
    for (const auto& s : specials)
    {
        SCOPED_TRACE(s.name);
        const auto source = folder[juce::String("source-") + juce::String(&s - specials.data()) + ".wav"];
        PlaceAt(s, source);
        const auto dest = folder[juce::String("export-") + juce::String(&s - specials.data()) + ".wav"];
        juce::TimeSliceThread thread("export");
        AudioExporter exporter(thread, formats.formats);
        int result = -1;
        sigslot::scoped_connection c = exporter.finished.connect([&](AudioExporter::State st) { result = st; });
        exporter.settings.Set({ ".wav", 48000.0, 192, 24, 0 });
        WithinBound(std::string(s.name) + " as an export source", [&] {
            exporter.Export({ { juce::StringArray(source.getFullPathName()), dest.getFullPathName(), false } });
            for (int guard = 0; guard < 1000 && exporter.state.load() != AudioExporter::Idle; ++guard)
                exporter.useTimeSlice();
        });
        ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return result >= 0; }));
        EXPECT_EQ(result, AudioExporter::Failed);
        EXPECT_TRUE(exporter.failureReason.contains("source-")) << exporter.failureReason;
        EXPECT_FALSE(dest.exists());
    }
}

} // namespace notregular
