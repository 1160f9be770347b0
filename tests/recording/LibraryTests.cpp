#include "RecordingTestSupport.h"

#include "audio/formats/RecordingMarkers.h"
#include "platform/files/FakeFiles.h"
#include "platform/files/RegularFile.h"
#include "recording/PodcastsContent.h"
#include "support/Fixtures.h"
#include "core/Utf8Text.h"

#include <fstream>
#include <iterator>
#include "support/MessageLoop.h"

#include <cmath>
#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <limits>

#include <unistd.h>

using plexo::test::stereoMixName;

namespace {

PodcastsContent::Item FixtureItem()
{
    PodcastsContent::Item item;
    item.uid = 7;
    item.name = " Morning show ";
    item.path = "/recordings/01-01-26/Stereo Mix.wav";
    item.colour = static_cast<int32_t>(0xFFFF0000u);
    item.duration = 0.1f;
    item.multichannel = true;
    item.creation = 1767225600000;
    return item;
}

TEST(MetaXml, WritesTheFixtureText)
{
    const auto expected = plexo::test::Fixture("recording/Meta.xml").loadFileAsString();
    EXPECT_EQ(juce::String(FixtureItem().ToXml()), expected);
}

TEST(MetaXml, ReadsBackAndSurvivesReorderedElements)
{
    plexo::test::TempFolder folder;
    const auto meta = folder["Meta.xml"];
    ASSERT_TRUE(FixtureItem().Save(meta.getFullPathName()));
    PodcastsContent::Item read;
    ASSERT_TRUE(read.Load(meta));
    EXPECT_EQ(read.name, " Morning show ");
    EXPECT_EQ(read.colour, -65536);
    EXPECT_EQ(read.duration, 0.1f);
    EXPECT_EQ(read.creation, 1767225600000);

    meta.replaceWithText("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<cereal><value0><creation>5</creation>"
                         "<multichannel>false</multichannel><duration>2.5</duration><colour>3</colour>"
                         "<path>/p/x.wav</path><name>n</name><uid>9</uid><version>0</version></value0></cereal>");
    ASSERT_TRUE(read.Load(meta));
    EXPECT_EQ(read.uid, 9);
    EXPECT_EQ(read.creation, 5);
    EXPECT_EQ(read.path, "/p/x.wav");
}

TEST(MetaXml, RefusesBrokenFiles)
{
    plexo::test::TempFolder folder;
    const auto meta = folder["Meta.xml"];
    const char* broken[] = {
        "",
        "<cereal><value0>",
        "<cereal></cereal>", // no element under the root: the reader would follow a null node
        "<cereal>1612</duration>\n<multichannel>true<annel></value0>\n</cereal>",
        "<cereal><value0><version>0</version><uid>1</uid><name/><path>/a.wav</path><duration>1</duration>"
        "<multichannel>true</multichannel><creation>1</creation></value0></cereal>", // no colour
        "<cereal><value0><version>0</version><uid>1</uid><name/><path>/a.wav</path><colour>1</colour>"
        "<duration>1</duration><multichannel>true</multichannel><creation>12x</creation></value0></cereal>",
        "<cereal><value0><version>0</version><uid>one</uid><name/><path>/a.wav</path><colour>1</colour>"
        "<duration>1</duration><multichannel>true</multichannel><creation>1</creation></value0></cereal>",
    };
    for (const char* text : broken)
    {
        meta.replaceWithData(text, std::strlen(text)); // the bytes as they stand
        PodcastsContent::Item item;
        EXPECT_FALSE(item.Load(meta)) << text;
    }
    // Bytes that are no UTF-8 are no fault: a name is what the system gave, and it is read as it stands.
    const char* bytes = "<cereal><value0><version>0</version><uid>1</uid><name>\xae\xae</name><path>/a.wav</path>"
                        "<colour>1</colour><duration>1</duration><multichannel>true</multichannel><creation>1</creation>"
                        "</value0></cereal>";
    meta.replaceWithData(bytes, std::strlen(bytes));
    PodcastsContent::Item item;
    ASSERT_TRUE(item.Load(meta));
    EXPECT_EQ(std::string(item.name.toRawUTF8()), "\xae\xae");
}

TEST(MetaXml, DeepNestingIsRefusedBeforeParsing)
{
    // 140,000 nested elements fit the size limit and would take the recursive parser off the stack.
    plexo::test::TempFolder folder;
    const auto meta = folder["Meta.xml"];
    std::string text;
    for (int i = 0; i < 140000; ++i)
        text += "<a>";
    ASSERT_LT(text.size(), static_cast<size_t>(PodcastsContent::maxMetaBytes));
    meta.replaceWithText(text);
    PodcastsContent::Item item;
    EXPECT_FALSE(item.Load(meta));

    // A file the library writes itself, with its declaration and empty elements, still loads.
    PodcastsContent::Item fixture = FixtureItem();
    fixture.name = "";
    ASSERT_TRUE(fixture.Save(meta.getFullPathName()));
    EXPECT_TRUE(item.Load(meta));
}

class Library : public ::testing::Test
{
protected:
    Library() { thread.startThread(); }
    ~Library() override { thread.stopThread(2000); }

    /** A recording folder with the stereo WAV (and extra track WAVs), born at the given time. */
    juce::File MakeRecording(const juce::String& name, int64_t born, int extraTracks = 0)
    {
        const auto dir = folder[name];
        dir.createDirectory();
        const auto stereo = dir.getChildFile(stereoMixName + ".wav");
        plexo::test::WriteWav(stereo, 48000.0, 24000, 2);
        for (int i = 0; i < extraTracks; ++i)
            plexo::test::WriteWav(dir.getChildFile("Track " + juce::String(i) + ".wav"), 48000.0, 10, 1);
        files.SetBirthTime(stereo.getFullPathName(), born);
        return dir;
    }

    void Rescan(PodcastsContent& library) { plexo::test::RescanLibrary(library); }

    plexo::test::ScopedStereoMixTranslation translation;
    plexo::files::FakeFiles files;
    plexo::files::ScopedFilesPlatform filesInUse { files };
    plexo::test::RecordingFormats formats;
    plexo::test::TempFolder folder;
    juce::TimeSliceThread thread { "test scan" };
    Property<int32_t> counter { 40 };
};

TEST_F(Library, NewestFirstWithNewItemsNumberedAndColouredInTurn)
{
    const auto old = MakeRecording("old", 500);
    PodcastsContent::Item kept = FixtureItem();
    kept.uid = 3;
    kept.path = old.getChildFile(stereoMixName + ".wav").getFullPathName();
    kept.creation = 1000;
    ASSERT_TRUE(kept.Save(old.getChildFile("Meta.xml").getFullPathName()));
    MakeRecording("b", 3000);
    MakeRecording("c", 2000, 3);

    PodcastsContent library(formats.formats, counter, thread, folder.Get());
    Rescan(library);
    ASSERT_EQ(library.items.size(), 3u);
    EXPECT_EQ(library.items[0].creation, 3000);
    EXPECT_EQ(library.items[1].creation, 2000);
    EXPECT_EQ(library.items[2].uid, 3);
    EXPECT_EQ(library.items[2].name, " Morning show ");

    // The two new ones took the counter in scan order, with consecutive colours.
    const auto b = library.items[0];
    const auto c = library.items[1];
    EXPECT_EQ(std::min(b.uid, c.uid), 40);
    EXPECT_EQ(std::max(b.uid, c.uid), 41);
    for (const auto* item : { &b, &c })
        EXPECT_EQ((uint32_t) item->colour, PodcastsContent::palette[(size_t) item->uid % 12]);
    EXPECT_TRUE(b.name.isEmpty());
    EXPECT_NEAR(b.duration, 0.5f, 1e-6);
    EXPECT_FALSE(b.multichannel);
    EXPECT_TRUE(c.multichannel);
    EXPECT_EQ(counter.Get(), 40); // not written back

    // The new "Meta.xml" files are kept: a second rebuild gives the same numbers.
    Rescan(library);
    EXPECT_EQ(library.items[0].uid, b.uid);
}

TEST_F(Library, FileWithoutColourIsReplacedAndMp3PathsAreHidden)
{
    const auto a = MakeRecording("a", 100);
    a.getChildFile("Meta.xml").replaceWithText("<cereal><value0><version>0</version><uid>1</uid><name>lost</name>"
                                               "<path>x</path></value0></cereal>");
    const auto m = folder["mp3"];
    m.createDirectory();
    PodcastsContent::Item mp3 = FixtureItem();
    mp3.path = m.getChildFile(stereoMixName + ".mp3").getFullPathName();
    mp3.Save(m.getChildFile("Meta.xml").getFullPathName());

    PodcastsContent library(formats.formats, counter, thread, folder.Get());
    Rescan(library);
    ASSERT_EQ(library.items.size(), 1u);
    EXPECT_EQ(library.items[0].uid, 40);
    EXPECT_TRUE(library.items[0].name.isEmpty());
    EXPECT_TRUE(m.getChildFile("Meta.xml").existsAsFile());
}

TEST_F(Library, SelectionFollowsItsRecording)
{
    MakeRecording("a", 100);
    MakeRecording("b", 200);
    const auto c = MakeRecording("c", 300);
    PodcastsContent library(formats.formats, counter, thread, folder.Get());
    Rescan(library);
    library.selected.Set(2); // "a", the oldest
    const juce::String path = library.items[2].path;

    MakeRecording("d", 50);
    files.SetBirthTime(path, 1000); // re-read: "a" keeps its Meta.xml, so change that instead
    auto item = library.items[2];
    item.creation = 1000;
    item.Save(PodcastsContent::MetaFileOf(item).getFullPathName());
    Rescan(library);
    EXPECT_EQ(library.selected.Get(), 0);
    EXPECT_EQ(library.items[0].path, path);

    library.selected.Set(1);
    c.deleteRecursively();
    ASSERT_EQ(library.items[1].path, c.getChildFile(stereoMixName + ".wav").getFullPathName());
    Rescan(library);
    EXPECT_EQ(library.selected.Get(), -1);
}

TEST_F(Library, RenamingRewritesOnlyThatItem)
{
    MakeRecording("a", 100);
    MakeRecording("b", 200);
    PodcastsContent library(formats.formats, counter, thread, folder.Get());
    Rescan(library);
    const auto other = PodcastsContent::MetaFileOf(library.items[0]).loadFileAsString();
    std::vector<int32_t> changes;
    library.itemsChanged.connect([&](int32_t i) { changes.push_back(i); });

    library.SetItemName(1, "Episode 12");
    library.SetItemName(5, "nothing");
    EXPECT_EQ(changes, std::vector<int32_t> { 1 });
    EXPECT_EQ(PodcastsContent::MetaFileOf(library.items[0]).loadFileAsString(), other);
    PodcastsContent::Item read;
    ASSERT_TRUE(read.Load(PodcastsContent::MetaFileOf(library.items[1])));
    EXPECT_EQ(read.name, "Episode 12");

    library.SetItemColour(1, 0x12345678);
    ASSERT_TRUE(read.Load(PodcastsContent::MetaFileOf(library.items[1])));
    EXPECT_EQ(read.colour, 0x12345678);
}

TEST_F(Library, ForeignPathWritesNothingOutsideItsFolder)
{
    const auto outside = folder.Get().getSiblingFile("plexo-outside-" + juce::Uuid().toString());
    outside.createDirectory();
    const auto a = MakeRecording("a", 100);
    PodcastsContent::Item foreign = FixtureItem();
    foreign.path = outside.getChildFile(stereoMixName + ".wav").getFullPathName();
    foreign.Save(a.getChildFile("Meta.xml").getFullPathName());

    PodcastsContent library(formats.formats, counter, thread, folder.Get());
    Rescan(library);
    ASSERT_EQ(library.items.size(), 1u);
    EXPECT_EQ(library.items[0].path, a.getChildFile(stereoMixName + ".wav").getFullPathName());
    library.SetItemName(0, "renamed");
    EXPECT_FALSE(outside.getChildFile("Meta.xml").exists());
    EXPECT_EQ(outside.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    outside.deleteRecursively();
}

// A "Meta.xml" written while the recordings folder stood at another place (a home moved or copied since, a
// Documents folder moved) names this folder's file there: the recording keeps its name, number, colour, date
// and kind, and its "Meta.xml" names the file where it is now. A path that is this folder's own by no reading
// is refused as ever: the recording is numbered anew.
TEST_F(Library, MetaXmlWrittenAtAnotherPlaceKeepsEverything)
{
    const auto outside = folder.Get().getSiblingFile("plexo-outside-" + juce::Uuid().toString());
    outside.createDirectory();
    const auto elsewhere = plexo::test::WriteWav(outside.getChildFile("Elsewhere.wav"), 48000.0, 480, 2);
    const juce::String before = "/media/old home/Documents/" + folder.Get().getFileName();
    struct Case
    {
        const char* name;
        juce::String path;
        const char* found; // the file of the folder it names now; nullptr: refused
    };
    const Case cases[] = {
        { "the stereo mix", before + "/a/" + stereoMixName + ".wav", "Stereo" },
        { "another file of the folder", before + "/a/Other.wav", "Other.wav" },
        { "a file gone from the folder", before + "/a/Gone.wav", "Gone.wav" },
        { "another folder's file", before + "/b/" + stereoMixName + ".wav", nullptr },
        { "a folder of another name above", "/media/old home/Documents/Other/a/" + stereoMixName + ".wav", nullptr },
        { "a dot-dot step", before + "/b/../a/" + stereoMixName + ".wav", nullptr },
        { "the folder's Meta.xml", before + "/a/Meta.xml", nullptr },
        { "a link out of the folder", before + "/a/Link.wav", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto a = MakeRecording("a", 100, 2);
        MakeRecording("b", 50);
        plexo::test::WriteWav(a.getChildFile("Other.wav"), 48000.0, 480, 2);
        ASSERT_TRUE(juce::File(elsewhere).createSymbolicLink(a.getChildFile("Link.wav"), true));
        PodcastsContent::Item item = FixtureItem();
        item.name = "épisode 7 über café";
        item.path = c.path;
        ASSERT_TRUE(item.Save(a.getChildFile("Meta.xml").getFullPathName()));

        PodcastsContent library(formats.formats, counter, thread, folder.Get());
        Rescan(library);
        ASSERT_EQ(library.items.size(), 2u);
        const auto& listed = library.items[0].folder == a.getFullPathName() ? library.items[0] : library.items[1];
        ASSERT_EQ(listed.folder, a.getFullPathName());
        if (c.found == nullptr)
        {
            EXPECT_EQ(listed.path, a.getChildFile(stereoMixName + ".wav").getFullPathName());
            EXPECT_TRUE(listed.name.isEmpty());
            EXPECT_NE(listed.uid, item.uid);
        }
        else
        {
            const juce::String found(c.found);
            const juce::String now = a.getChildFile(found == "Stereo" ? stereoMixName + ".wav" : found).getFullPathName();
            EXPECT_EQ(listed.path, now);
            EXPECT_EQ(listed.name, item.name);
            EXPECT_EQ(listed.uid, item.uid);
            EXPECT_EQ(listed.colour, item.colour);
            EXPECT_EQ(listed.creation, item.creation);
            EXPECT_EQ(listed.multichannel, item.multichannel);
            PodcastsContent::Item stored;
            ASSERT_TRUE(stored.Load(a.getChildFile("Meta.xml")));
            EXPECT_EQ(stored.path, now) << "the file names the place it is at now";
            EXPECT_EQ(stored.name, item.name);
        }
        a.deleteRecursively();
        folder["b"].deleteRecursively();
    }
    outside.deleteRecursively();
}

TEST_F(Library, SaveIntoAMissingFolderFailsAndLeavesNothing)
{
    EXPECT_FALSE(FixtureItem().Save(folder["missing/Meta.xml"].getFullPathName()));
    EXPECT_FALSE(folder["missing"].exists());
}

} // namespace

namespace {

class OwnFilesChecked : public Library
{
};

// Meta.xml is the application's own file, but what it holds is read back as outside input: a path that is
// not plainly a file of its folder (after links), or a duration no recording has, puts the recording's own
// stereo mix and measured length in its place.
TEST_F(OwnFilesChecked, MetaXmlPathsStayInsideTheirFolder)
{
    const auto outside = folder.Get().getSiblingFile("plexo-outside-" + juce::Uuid().toString());
    outside.createDirectory();
    const auto elsewhere = plexo::test::WriteWav(outside.getChildFile("Elsewhere.wav"), 48000.0, 480, 2);

    struct Case
    {
        const char* name;
        std::function<juce::String(const juce::File&)> path; // from the recording's folder
        float duration;
        bool kept;
    };
    const Case cases[] = {
        { "another file of the folder", [](const juce::File& d) { return d.getChildFile("Other.wav").getFullPathName(); }, 0.5f, true },
        { "ends in /..", [](const juce::File& d) { return d.getFullPathName() + "/.."; }, 0.5f, false },
        { "ends in /.", [](const juce::File& d) { return d.getFullPathName() + "/."; }, 0.5f, false },
        { "double slash", [](const juce::File& d) { return d.getFullPathName() + "//" + stereoMixName + ".wav"; }, 0.5f, false },
        { "trailing slash", [](const juce::File& d) { return d.getChildFile("Other.wav").getFullPathName() + "/"; }, 0.5f, false },
        { "names Meta.xml", [](const juce::File& d) { return d.getChildFile("Meta.xml").getFullPathName(); }, 0.5f, false },
        { "names the markers file", [](const juce::File& d) { return d.getChildFile("Markers.txt").getFullPathName(); }, 0.5f, false },
        { "a link out of the folder", [](const juce::File& d) { return d.getChildFile("Link.wav").getFullPathName(); }, 0.5f, false },
        { "a folder's sibling through ..", [](const juce::File& d) { return d.getFullPathName() + "/../b/" + stereoMixName + ".wav"; }, 0.5f, false },
        { "duration NaN", [](const juce::File& d) { return d.getChildFile("Other.wav").getFullPathName(); }, std::numeric_limits<float>::quiet_NaN(), false },
        { "duration infinite", [](const juce::File& d) { return d.getChildFile("Other.wav").getFullPathName(); }, std::numeric_limits<float>::infinity(), false },
        { "duration negative", [](const juce::File& d) { return d.getChildFile("Other.wav").getFullPathName(); }, -1.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto a = MakeRecording("a", 100);
        MakeRecording("b", 50);
        plexo::test::WriteWav(a.getChildFile("Other.wav"), 48000.0, 480, 2);
        ASSERT_EQ(::symlink(elsewhere.getFullPathName().toRawUTF8(), a.getChildFile("Link.wav").getFullPathName().toRawUTF8()), 0);
        a.getChildFile("Markers.txt").replaceWithText("rate 48000.000\n");
        PodcastsContent::Item item = FixtureItem();
        item.path = c.path(a);
        item.duration = c.duration;
        // Written as anyone may write it: Save itself writes only what the library reads back.
        const std::string text = item.ToXml();
        ASSERT_TRUE(a.getChildFile("Meta.xml").replaceWithData(text.data(), text.size()));

        {
            PodcastsContent library(formats.formats, counter, thread, folder.Get());
            Rescan(library);
            ASSERT_EQ(library.items.size(), 2u);
            const auto& listed = library.items[0];
            EXPECT_EQ(listed.folder, a.getFullPathName());
            EXPECT_EQ(listed.path, c.kept ? item.path : a.getChildFile(stereoMixName + ".wav").getFullPathName());
            EXPECT_TRUE(std::isfinite(listed.duration) && listed.duration >= 0.0f);
        }
        a.deleteRecursively();
        folder["b"].deleteRecursively();
    }
    outside.deleteRecursively();
}

// The markers file is written by the recorder and read back as outside input: a rate no audio has, or a
// position no recording reaches, makes it malformed, and no marker position comes out infinite.
TEST_F(OwnFilesChecked, MarkersFileValuesAreFiniteAndInRange)
{
    const auto a = MakeRecording("a", 100);
    const auto stereo = a.getChildFile(stereoMixName + ".wav");
    const std::pair<const char*, bool> files[] = {
        { "rate 48000.000\n4800.0\n9600.0 drop\n", true },
        { "rate 1e-300\n4800.0\n", false },
        { "rate 0\n4800.0\n", false },
        { "rate inf\n4800.0\n", false },
        { "rate nan\n4800.0\n", false },
        { "rate 1e12\n4800.0\n", false },
        { "rate 48000\n1e300\n", false },
        { "rate 48000\n-5\n", false },
        { "rate 48000\nnan\n", false },
    };
    for (const auto& [text, wellFormed] : files)
    {
        SCOPED_TRACE(text);
        ASSERT_TRUE(a.getChildFile("Markers.txt").replaceWithText(text));
        RecordingMarkers saved;
        EXPECT_EQ(plexo::LoadMarkersFile(a, saved), wellFormed);

        RecordingMarkers read;
        read.sampleRate = 44100.0;
        ReadRecordingMarkers(juce::StringArray(stereo.getFullPathName()), read, formats.formats);
        EXPECT_EQ(read.markers.size(), wellFormed ? 2u : 0u);
        for (const auto& m : read.markers)
            EXPECT_TRUE(std::isfinite(m.position) && m.position >= 0.0) << m.position;
    }
}

} // namespace

namespace {

class LibraryScanLinear : public Library
{
protected:
    /** count recording folders, each with its "Meta.xml" (and no sound: reading them is what is measured). */
    void MakeLibrary(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto dir = folder["rec-" + juce::String(i)];
            dir.createDirectory();
            PodcastsContent::Item item;
            item.uid = i;
            item.path = dir.getChildFile(stereoMixName + ".wav").getFullPathName();
            item.creation = 1000 + i;
            dir.getChildFile("Meta.xml").replaceWithText(item.ToXml());
        }
    }

    static constexpr int folders = 5000;
};

// One pass reads each folder once, on the scanning thread, and hands one list to the message thread, which
// keeps answering while the pass runs: halfway through, the pass waits for a message to be answered.
TEST_F(LibraryScanLinear, MessageThreadAnswersWhileItScansOnce)
{
    MakeLibrary(folders);
    std::mutex lock;
    std::vector<juce::String> read;
    bool readOnMessageThread = false;
    bool answeredDuringScan = false;
    juce::WaitableEvent answered;

    PodcastsContent library(formats.formats, counter, thread, folder.Get());
    int rebuilds = 0;
    library.itemsChanged.connect([&](int32_t i) { rebuilds += i == PodcastsContent::allItems ? 1 : 0; });
    library.contents.onFolderRead = [&](const juce::File& f) {
        size_t n = 0;
        {
            std::lock_guard<std::mutex> guard(lock);
            read.push_back(f.getFileName());
            n = read.size();
            readOnMessageThread = readOnMessageThread || juce::MessageManager::getInstance()->isThisTheMessageThread();
        }
        if (n == folders / 2)
        {
            juce::MessageManager::callAsync([&answered] { answered.signal(); });
            answeredDuringScan = answered.wait(60000);
        }
    };
    ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return !library.contents.isStillLoading(); }));

    EXPECT_TRUE(answeredDuringScan);
    EXPECT_FALSE(readOnMessageThread);
    EXPECT_EQ(rebuilds, 1);
    ASSERT_EQ(library.items.size(), (size_t) folders);
    EXPECT_EQ(library.items.front().creation, 1000 + folders - 1); // newest first
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read.size(), (size_t) folders);
    EXPECT_EQ(std::unique(read.begin(), read.end()), read.end()); // each folder once
}

// A library that goes away during a pass (the application quitting) stops reading at once: its destructor
// waits for at most one short step of the pass, and no folder is read after it.
TEST_F(LibraryScanLinear, DestroyedDuringAScanStopsReading)
{
    MakeLibrary(folders);
    std::atomic<int> reads { 0 };
    auto library = std::make_unique<PodcastsContent>(formats.formats, counter, thread, folder.Get());
    library->contents.onFolderRead = [&](const juce::File&) { ++reads; };
    ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return reads.load() >= 100; }));
    library.reset();
    const int atEnd = reads.load();
    EXPECT_LT(atEnd, folders);
    // The thread's next round runs without the library.
    juce::WaitableEvent round;
    struct Marker : juce::TimeSliceClient
    {
        juce::WaitableEvent& e;
        explicit Marker(juce::WaitableEvent& ev) : e(ev) {}
        int useTimeSlice() override
        {
            e.signal();
            return -1;
        }
    } marker(round);
    thread.addTimeSliceClient(&marker);
    ASSERT_TRUE(round.wait(60000));
    EXPECT_EQ(reads.load(), atEnd);
}

// A folder renamed outside the program to a name that is not UTF-8 is passed over by the scan, before any
// JUCE step reads its name (JUCE measures such a name one way and copies it another): it is not listed, and
// its "Meta.xml" and sound stay as they were, while the recordings beside it are listed as before.
TEST_F(Library, NonUtf8FolderIsPassedOverAndLeftAsItWas)
{
    const std::string badName = "Show \xff\xfe take \xC0\x80\xC0\x80";
    const auto dir = MakeRecording("plain", 500);
    const auto kept = MakeRecording("kept", 500);
    const std::string renamed = std::string(folder.Get().getFullPathName().toRawUTF8()) + "/" + badName;
    ASSERT_EQ(::rename(dir.getFullPathName().toRawUTF8(), renamed.c_str()), 0);
    // What the folder holds, by bytes: its sound, and no "Meta.xml" written by a scan.
    const auto tree = [&] {
        std::ifstream meta(renamed + "/Meta.xml", std::ios::binary);
        std::ifstream sound(renamed + "/" + stereoMixName.toStdString() + ".wav", std::ios::binary);
        return std::to_string(meta.good()) + "|" + std::string(std::istreambuf_iterator<char>(sound), {});
    };
    const auto before = tree();

    PodcastsContent library(formats.formats, counter, thread, folder.Get());
    for (int pass = 0; pass < 2; ++pass)
    {
        Rescan(library);
        ASSERT_EQ(library.items.size(), 1u);
        EXPECT_EQ(library.items[0].folder, kept.getFullPathName());
    }
    EXPECT_EQ(tree(), before);
}

} // namespace

namespace {

struct CounterCase
{
    const char* name;
    int32_t counter;
    std::vector<int32_t> held; ///< numbers of the recordings that have their "Meta.xml"
    std::vector<int32_t> numbered; ///< what the new recordings get, in folder order
};

class CounterAboveTheLibrary : public Library, public ::testing::WithParamInterface<CounterCase>
{
};

} // namespace

// The session's counter can fall behind the library: a quit whose save failed leaves the older counter on
// disk. A new recording never takes a number the library holds: it goes above the highest one, whichever
// folders come first in the scan.
TEST_P(CounterAboveTheLibrary, NewRecordingsTakeNumbersNoneHolds)
{
    const auto& c = GetParam();
    counter.Set(c.counter);
    for (size_t i = 0; i < c.held.size(); ++i)
    {
        const auto dir = MakeRecording("held " + juce::String((int) i), 100 + (int64_t) i);
        PodcastsContent::Item item = FixtureItem();
        item.uid = c.held[i];
        item.creation = 100 + (int64_t) i;
        item.path = dir.getChildFile(stereoMixName + ".wav").getFullPathName();
        ASSERT_TRUE(item.Save(dir.getChildFile("Meta.xml").getFullPathName()));
    }
    // Named to come first in the scan, before the folders whose numbers they must not take.
    for (size_t i = 0; i < c.numbered.size(); ++i)
        MakeRecording("a new " + juce::String((int) i), 1000 + (int64_t) i);

    PodcastsContent library(formats.formats, counter, thread, folder.Get());
    Rescan(library);
    ASSERT_EQ(library.items.size(), c.held.size() + c.numbered.size());
    for (size_t i = 0; i < c.numbered.size(); ++i)
    {
        // Newest first: the last new folder is item 0.
        const auto& item = library.items[c.numbered.size() - 1 - i];
        EXPECT_EQ(item.uid, c.numbered[i]) << i;
        EXPECT_EQ((uint32_t) item.colour, PodcastsContent::palette[(size_t) item.uid % 12]);
    }
    // The numbers are in the new files: the next scan keeps them.
    Rescan(library);
    EXPECT_EQ(library.items[0].uid, c.numbered.back());
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, CounterAboveTheLibrary,
    ::testing::Values(CounterCase { "ASaveThatFailedLeftTheCounterBehind", 1, { 1 }, { 2 } },
                      CounterCase { "AboveTheHighestNotInTheGaps", 1, { 5, 1 }, { 6, 7 } },
                      CounterCase { "ACounterAheadOfTheLibraryIsKept", 40, { 3, 7 }, { 40 } },
                      CounterCase { "AnEmptyLibraryTakesTheCounter", 9, {}, { 9, 10 } }),
    [](const auto& info) { return std::string(info.param.name); });
