// Names from outside hold whatever bytes the system gives. JUCE measures an unmeasured name by decoding it and
// then copies its bytes, so an overlong form, a legacy 8-bit encoding or a cut sequence overran the heap. The
// application, built and started its own way over real folders, lists past such names and leaves them as they
// are; what its files store comes back byte for byte; and a home or folder of its own named so is refused once,
// by name, before anything is made or walked.

#include "ApplicationEngineFixture.h"
#include "OddNames.h"
#include "TestAudioFiles.h"

#include "app/ApplicationSettings.h"
#include "audio/formats/RecordingMarkers.h"
#include "recording/MultiTrackRecorder.h"
#include "recording/PodcastsContent.h"
#include "session/ApplicationFolders.h"
#include "session/SessionFile.h"
#include "core/Utf8Text.h"
#include "platform/power/FakePowerSource.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <tuple>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace plexo::test {
namespace {

namespace fs = std::filesystem;

juce::String Bytes(const std::string& s) { return juce::String::fromUTF8(s.data(), static_cast<int>(s.size())); }
std::string Raw(const juce::String& s) { return s.toRawUTF8(); }
std::string Raw(const juce::File& f) { return f.getFullPathName().toRawUTF8(); }

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    return out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())).good();
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

/** Every entry under the folder, by its bytes, with what a change would show: kind, size and contents. */
std::map<std::string, std::string> Tree(const std::string& folder)
{
    std::map<std::string, std::string> tree;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        const auto& path = it->path().native();
        if (path.find("/dconf") != std::string::npos)
            continue; // the desktop's settings cache, which its own library keeps in the runtime folder
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            continue;
        tree[path] = S_ISDIR(info.st_mode) ? "folder" : S_ISREG(info.st_mode) ? "file " + ReadBytes(path) : "other";
    }
    return tree;
}

/** The names of a folder's entries, by their bytes. */
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().native());
    std::sort(names.begin(), names.end());
    return names;
}

class OverlongNamesNeverReachJuce : public ApplicationEngineFixture
{
protected:
    /** Each odd name as a folder holding a stereo mix (a recording, were it listed) and as a ".wav" file. */
    void PutOddNamesInto(const juce::File& folder)
    {
        ASSERT_TRUE(folder.createDirectory());
        for (const auto& n : OddNames())
        {
            const auto inside = Raw(folder) + "/" + n.bytes;
            ASSERT_EQ(::mkdir(inside.c_str(), 0700), 0) << n.what;
            ASSERT_TRUE(WriteBytes(inside + "/" + "StereoMix.wav", wav)) << n.what;
            ASSERT_TRUE(WriteBytes(inside + ".wav", wav)) << n.what;
        }
        seeded.push_back(Raw(folder));
    }

    /** The odd entries that were put in, each as it was. */
    void ExpectOddNamesKept()
    {
        for (const auto& folder : seeded)
            for (const auto& n : OddNames())
            {
                EXPECT_EQ(ReadBytes(folder + "/" + n.bytes + "/" + "StereoMix.wav"), wav)
                    << n.what << " in " << folder;
                EXPECT_EQ(ReadBytes(folder + "/" + n.bytes + ".wav"), wav) << n.what << " in " << folder;
            }
    }

    /** Whether the library comes to list exactly these recording folders. */
    static bool ListsExactly(TaloPlexoEngine& engine, const std::vector<std::string>& folders)
    {
        auto& library = *engine.podcastsContent;
        const auto listed = [&] {
            std::vector<std::string> all;
            for (const auto& item : library.items)
                all.push_back(Raw(item.folder));
            std::sort(all.begin(), all.end());
            return all;
        };
        const bool done = RunMessageLoopUntil([&] { return !library.contents.isStillLoading() && listed() == folders; });
        for (const auto& folder : listed())
            if (!done)
                ADD_FAILURE() << "listed: " << folder;
        return done;
    }

    std::string wav;
    std::vector<std::string> seeded;
};

TEST_F(OverlongNamesNeverReachJuce, StartRecordAndQuitOverFoldersHoldingThem)
{
    const auto silence = [](int, juce::int64) { return 0.0f; };
    const auto plainWav = root.getFile().getChildFile("plain.wav");
    ASSERT_TRUE(WriteTestWav(plainWav, 48000.0, 2, 480, silence));
    wav = ReadBytes(Raw(plainWav));
    const auto& names = OddNames();

    // A first start stores pads and channels whose values hold the odd bytes.
    {
        auto& engine = Start();
        for (size_t i = 0; i < names.size(); ++i)
        {
            auto& pad = engine.kadraPads->GetPad(static_cast<int>(i) + 8); // past the factory sounds
            pad.mode.Set(KadraPad::ModeType::Sound);
            pad.soundPath.Set(Bytes(Raw(SoundsFolder()) + "/" + names[i].bytes + ".wav"));
            pad.name.Set(Bytes(names[i].bytes));
            pad.censorPath.Set(Bytes(Raw(AppFolder()) + "/" + names[i].bytes + "/" + names[i].bytes));
        }
        for (size_t k = 0; k < 4; ++k)
            engine.session->audioDeviceChannels[k].name.Set(Bytes(names[k].bytes));
        engine.session->virtualChannels[0].name.Set(Bytes(names[4].bytes));
    }
    app->shutdown();

    // Every folder the program lists: the recordings (its own folder, where the leftovers of its files are
    // looked for too), the Sounds folder, the settings folder, and the tracks of a recording cut short.
    const juce::File cutShort = AppFolder().getChildFile("2026-01-01 10.00.00");
    const juce::File described = AppFolder().getChildFile("2026-01-02 10.00.00");
    const juce::File describedElsewhere = AppFolder().getChildFile("2026-01-03 10.00.00");
    for (const auto& folder : { AppFolder(), SoundsFolder(), SettingsFile().getParentDirectory(), cutShort })
        PutOddNamesInto(folder);
    ASSERT_TRUE(WriteBytes(Raw(cutShort) + "/" + "StereoMix.wav", wav));
    ASSERT_TRUE(cutShort.getChildFile(plexo::markersFileName).create());
    // A recording's Meta.xml holding the odd bytes: in its name (kept), and in its path (no file to use).
    for (const auto& [folder, name, path] :
         { std::tuple(described, names[2].bytes, Raw(described) + "/StereoMix.wav"),
           std::tuple(describedElsewhere, std::string("Plain"), Raw(describedElsewhere) + "/" + names[0].bytes) })
    {
        ASSERT_TRUE(folder.createDirectory());
        ASSERT_TRUE(WriteBytes(Raw(folder) + "/StereoMix.wav", wav));
        PodcastsContent::Item item;
        item.uid = 7;
        item.name = Bytes(name);
        item.path = Bytes(path);
        item.creation = 1234567890123;
        ASSERT_TRUE(item.Save(folder.getChildFile("Meta.xml").getFullPathName()));
    }
    std::vector<std::string> recordings { Raw(cutShort), Raw(described), Raw(describedElsewhere) }; // sorted by date

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE("start " + std::to_string(round + 1));
        auto& engine = Start();
        EXPECT_TRUE(ListsExactly(engine, recordings));
        for (const auto& item : engine.podcastsContent->items)
            if (Raw(item.folder) == Raw(described))
            {
                EXPECT_EQ(Raw(item.name), names[2].bytes);
                EXPECT_EQ(item.uid, 7);
            }
        for (size_t i = 0; i < names.size(); ++i)
        {
            const auto& pad = engine.kadraPads->GetPad(static_cast<int>(i) + 8);
            EXPECT_EQ(Raw(pad.name.Get()), names[i].bytes) << names[i].what;
            EXPECT_EQ(Raw(pad.soundPath.Get()), Raw(SoundsFolder()) + "/" + names[i].bytes + ".wav") << names[i].what;
            EXPECT_EQ(Raw(pad.censorPath.Get()), Raw(AppFolder()) + "/" + names[i].bytes + "/" + names[i].bytes)
                << names[i].what;
        }
        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ(Raw(engine.session->audioDeviceChannels[k].name.Get()), names[k].bytes) << names[k].what;
        EXPECT_EQ(Raw(engine.session->virtualChannels[0].name.Get()), names[4].bytes);
        EXPECT_TRUE(cutShort.getChildFile("StereoMix.wav").existsAsFile());

        // A recording started and stopped, its track named after a channel whose name holds the odd bytes.
        engine.audioSettings->sampleRate.Set(48000.0);
        engine.audioSettings->blockSize.Set(480ul);
        auto& track = engine.recorder->GetTrack(0);
        track.name.Set(Bytes(names[round].bytes));
        track.enabled.Set(true);
        track.numChannels.Set(uint64_t { 1 });
        engine.recorder->Start();
        ASSERT_EQ(engine.recorder->state.Get(), MultiTrackRecorder::Recording);
        const std::string made = Raw(engine.recorder->GetCurrentFolder());
        engine.recorder->Stop();
        recordings.push_back(made);
        std::sort(recordings.begin(), recordings.end());
        EXPECT_TRUE(ListsExactly(engine, recordings)) << "the new recording is not listed beside the others";
        for (const auto& name : Names(made))
            EXPECT_TRUE(BytesAreUtf8(name)) << "the recorder named a track by bytes no listing takes";

        ExpectOddNamesKept();
        // The Meta.xml whose path names no usable file cannot be read: the first start keeps it aside, says so
        // once, and writes a new one; the second start reads that one and says nothing.
        if (round == 0)
        {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_TRUE(boxes.front().message.contains(Raw(describedElsewhere) + "/Meta.xml\" could not be used"))
                << boxes.front().message;
            EXPECT_TRUE(boxes.front().message.contains("kept as")) << boxes.front().message;
            boxes.clear();
        }
        EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.front().message);
        app->shutdown();
    }
}

/** A start refused for a folder's name: what is set, and the name the box shows for it. */
struct Refusal
{
    const char* what;
    const char* variable;
    std::string child; ///< of the test's root; the variable is set to its path
    std::string shown; ///< what the box says for the child's name
};

std::vector<Refusal> Refusals()
{
    return {
        { "home with overlong slashes", "HOME", "o" + RepeatBytes("\xC0\xAF", 40) + "x", "o" + RepeatBytes("??", 40) + "x" },
        { "home with overlong NULs", "HOME", "x" + RepeatBytes("\xC0\x80", 60), "x" + RepeatBytes("??", 60) },
        { "home with a Latin-1 capital A grave", "HOME", "\xC0 la plage", "? la plage" },
        { "home with a Latin-1 small a grave", "HOME", "l\xE0-bas", "l?-bas" },
        { "home with an encoded surrogate", "HOME", "s\xED\xA0\x80", "s???" },
        { "cache folder with overlong slashes", "XDG_CACHE_HOME", "cache" + RepeatBytes("\xC0\xAF", 40),
          "cache" + RepeatBytes("??", 40) },
        { "settings folder in Latin-1", "XDG_CONFIG_HOME", "r\xE9glages", "r?glages" },
        { "runtime folder with a cut sequence", "XDG_RUNTIME_DIR", "run \xE2\x82", "run ??" },
    };
}

/** Puts a variable back as it was when the test ends. */
struct EnvironmentGuard
{
    explicit EnvironmentGuard(const char* n) : name(n)
    {
        if (const char* v = std::getenv(n))
            value = v;
    }
    ~EnvironmentGuard()
    {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    const char* name;
    std::optional<std::string> value;
};

class RefusedStartWritesNothing : public ApplicationEngineFixture, public ::testing::WithParamInterface<Refusal>
{
protected:
    /** The application as its entry point makes it: its folders named from the environment as it now is. */
    void MakeApplicationOfTheEnvironment()
    {
        app.reset();
        TALOPlexoApplication::Services s;
        s.installedFontFamilies = [this] { return fonts; };
        s.showErrorBox = [this](const juce::String& t, const juce::String& m, std::function<void()> closed) {
            boxes.push_back({ t, m, std::move(closed) });
        };
        s.quit = [this] { ++quits; };
        s.keyState = { [](int) { return false; }, [] { return juce::ModifierKeys(); } };
        app = std::make_unique<TALOPlexoApplication>(std::move(s));
        app->SetPowerSource(std::make_unique<plexo::FakePowerSource>());
    }
};

TEST_P(RefusedStartWritesNothing, OneBoxNamesTheFolderAndQuits)
{
    const auto& refusal = GetParam();
    const std::string folder = Raw(root.getFile()) + "/" + refusal.child;
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const EnvironmentGuard guard(refusal.variable);
    ::setenv(refusal.variable, folder.c_str(), 1);
    MakeApplicationOfTheEnvironment();
    const auto tree = Tree(Raw(root.getFile()));

    app->initialise({});

    EXPECT_EQ(app->GetEngine(), nullptr);
    EXPECT_EQ(app->GetMainWindow(), nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].message.contains("cannot use the folder \"" + Raw(root.getFile()) + "/" + refusal.shown))
        << boxes[0].message;
    EXPECT_TRUE(boxes[0].message.contains("not UTF-8")) << boxes[0].message;
    EXPECT_EQ(quits, 0) << "quit before the box was closed";
    boxes[0].closed();
    EXPECT_EQ(quits, 1);
    app->shutdown();
    EXPECT_EQ(Tree(Raw(root.getFile())), tree) << "the refused start made or changed something";
}

INSTANTIATE_TEST_SUITE_P(OverlongNamesNeverReachJuce, RefusedStartWritesNothing, ::testing::ValuesIn(Refusals()),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return CaseName(info.param.what); });

// The desktop names the Documents folder in ~/.config/user-dirs.dirs; its bytes are the folder's bytes. One
// that is no UTF-8 gets the box a home does, and the program makes nothing in ~/Documents in its place; one
// that is UTF-8 is where the program keeps its files.
TEST_F(OverlongNamesNeverReachJuce, DocumentsFolderReadAsBytes)
{
    const std::string home = Raw(root.getFile());
    ASSERT_TRUE(root.getFile().getChildFile(".config").createDirectory());
    const auto userDirs = home + "/.config/user-dirs.dirs";

    const std::string latin1 = "Docs \xE0 moi";
    ASSERT_EQ(::mkdir((home + "/" + latin1).c_str(), 0700), 0);
    ASSERT_TRUE(WriteBytes(userDirs, "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                     "XDG_DOCUMENTS_DIR=\"$HOME/" + latin1 + "\"\n"));
    const auto tree = Tree(home);
    app->initialise({});
    EXPECT_EQ(app->GetEngine(), nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].message.contains("\"" + home + "/Docs ? moi/TALO Plexo\"")) << boxes[0].message;
    boxes[0].closed();
    EXPECT_EQ(quits, 1);
    app->shutdown();
    EXPECT_FALSE(Documents().exists());
    EXPECT_EQ(Tree(home), tree);

    boxes.clear();
    const std::string utf8 = "Dokumente Caf\xC3\xA9";
    ASSERT_TRUE(WriteBytes(userDirs, "XDG_DOCUMENTS_DIR=\"$HOME/" + utf8 + "\"\n"));
    ASSERT_EQ(::mkdir((home + "/" + utf8).c_str(), 0700), 0);
    auto& engine = Start();
    EXPECT_EQ(Raw(engine.documentsFolder), home + "/" + utf8 + "/TALO Plexo");
    EXPECT_FALSE(Documents().exists());
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.front().message);
}

} // namespace
} // namespace plexo::test
