// A home the application set up, then moved with mv, copied with cp -a (the original kept), or given another
// Documents folder: the next start, the application's own over real folders with its real window and boxes,
// finds every file of its own where it is now. Nothing is kept aside and no box shows, every pad plays its
// sound from the new place, the censor plays its custom sound, every recording keeps its name, colour, number,
// date and kind, and once it quits every stored path names the new place. A copy never reads, changes or
// removes anything of its original.

#include "ComponentSearch.h"
#include "FileTree.h"
#include "MessageLoop.h"
#include "Screenshot.h"
#include "TestAudioFiles.h"
#include "LookAndFeelTestSupport.h"
#include "support/ScreenCapture.h"
#include "support/ToolRun.h"

#include "devices/hid/KnownProducts.h"
#include "devices/session/FirmwareOffer.h"
#include "pads/MixerPads.h"
#include "pads/SoundPads.h"
#include "platform/power/FakePowerSource.h"
#include "recording/MultiTrackRecorder.h"
#include "recording/PodcastsContent.h"
#include "session/PadsFile.h"
#include "ui/main/MainWindow.h"
#include "ui/main/TALOPlexoApplication.h"
#include "ui/pads/KadraPadButton.h"
#include "ui/pads/KadraPadsBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

namespace plexo::test {
namespace {

/** Every event of a folder tree the kernel reports (opens, reads, writes, changes of metadata, entries made,
    removed or renamed), from the moment it is watched. */
class TreeWatch
{
public:
    explicit TreeWatch(const juce::File& root) : fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        constexpr uint32_t mask = IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_OPEN | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE
                                  | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
        const std::string top = root.getFullPathName().toStdString();
        Add(top, mask);
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(top, error), end; !error && it != end; it.increment(error))
            if (it->is_directory(error) && !it->is_symlink(error))
                Add(it->path().string(), mask);
        (void) Events(); // the walk that set the watches up
    }
    ~TreeWatch() { ::close(fd); }

    bool Watching() const { return fd >= 0 && !folders.empty(); }

    /** What happened since the last call, one line an event. */
    std::vector<std::string> Events()
    {
        std::vector<std::string> said;
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + n;)
            {
                const auto* e = reinterpret_cast<const inotify_event*>(at);
                said.push_back(folders[e->wd] + "/" + (e->len > 0 ? e->name : "") + " mask " + std::to_string(e->mask));
                at += sizeof(inotify_event) + e->len;
            }
        return said;
    }

private:
    void Add(const std::string& folder, uint32_t mask)
    {
        if (const int wd = ::inotify_add_watch(fd, folder.c_str(), mask); wd >= 0)
            folders[wd] = folder;
    }

    int fd;
    std::map<int, std::string> folders;
};

/** Runs a command as a user types it; true when it ends well. */
bool RunCommand(const juce::StringArray& command)
{
    return plexo::test::RunTool(command, plexo::test::ToolRun::Capture::Nothing, 60.0).succeeded;
}

/** What a user set up and expects to find again: a pad's or a recording's values, paths below the home. */
struct PadState
{
    int index;
    KadraPad::ModeType mode;
    juce::String name, sound, censor; // sound and censor below the home
};

struct RecordingState
{
    juce::String folderName, name;
    int32_t uid, colour;
    int64_t creation;
    bool multichannel;
};

class RealHome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedOffers = plexo::FirmwareOfferList();
        for (const auto& device : plexo::SupportedDevices())
            savedSupported.push_back(device.productId);
        for (const char* name : environment)
        {
            const char* value = std::getenv(name);
            savedEnvironment.push_back({ name, value != nullptr ? std::optional<std::string>(value) : std::nullopt });
        }
        place = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("plexo-moved-" + juce::Uuid().toString());
        ASSERT_TRUE(place.createDirectory());
    }

    void TearDown() override
    {
        Quit();
        for (const auto& [name, value] : savedEnvironment)
        {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
        std::error_code ignored;
        std::filesystem::remove_all(place.getFullPathName().toStdString(), ignored);
        plexo::FirmwareOfferList() = savedOffers;
        plexo::RebuildSupportedDevices(savedSupported);
    }

    /** The application started as a user starts it from that home: the environment names the home and no XDG
        folders of its own; its boxes are its real ones. Returns its engine once the first factory sounds are
        in place and the recordings are listed. */
    TaloPlexoEngine& Start(const juce::File& home)
    {
        ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
            ::unsetenv(name);
        const auto runtime = place.getChildFile("run-" + juce::String(++starts));
        runtime.createDirectory();
        ::setenv("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);

        auto services = TALOPlexoApplication::Services::Real(); // its folders from this environment, its own box
        services.installedFontFamilies = [] { return TALOPlexoApplication::RequiredFontFamilies(); };
        services.quit = [] {};
        services.keyState = { [](int) { return false; }, [] { return juce::ModifierKeys(); } };
        services.appOpener = [](const juce::StringArray&) { return true; };
        app = std::make_unique<TALOPlexoApplication>(std::move(services));
        app->SetPowerSource(std::make_unique<plexo::FakePowerSource>());
        app->initialise({});
        auto* engine = app->GetEngine();
        if (engine == nullptr)
            throw std::runtime_error("start-up stopped before the engine");
        EXPECT_TRUE(RunMessageLoopUntil([engine] {
            return !engine->factorySoundsAssigner->running.Get() && !engine->podcastsContent->contents.isStillLoading();
        }));
        RunMessageLoopFor(100); // what the scan's end set off (a box) is shown
        // No channel is bound in these homes: each start opens the session editor's welcome, which the user
        // closes before pressing pads.
        app->GetMainWindow()->GetContent().GetSessionEditWindow().shown.Set(false);
        RunMessageLoopFor(20);
        return *engine;
    }

    void Quit()
    {
        if (app == nullptr)
            return;
        app->systemRequestedQuit();
        RunMessageLoopFor(20);
        app->shutdown();
        app.reset();
    }

    static int AlertsShown()
    {
        int count = 0;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            count += dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)) != nullptr ? 1 : 0;
        return count;
    }

    /** The pad's button in the pads column, its bank shown. */
    KadraPadButton& PadButton(int index)
    {
        auto& pads = *app->GetEngine()->kadraPads;
        const int perBank = pads.range.Get().padsPerBank;
        if (pads.bankIndex.Get() != index / perBank)
        {
            pads.bankIndex.Set(index / perBank);
            RunMessageLoopFor(20);
        }
        auto* bank = FindIn<KadraPadsBank>(*app->GetMainWindow());
        const auto at = size_t(index % perBank);
        if (bank == nullptr || at >= bank->buttons.size() || &bank->buttons[at]->pad != &pads.GetPad(index))
            throw std::runtime_error("no button for pad " + std::to_string(index + 1));
        return *bank->buttons[at];
    }

    /** The pointer goes down (and, with release, up again) on the pad's button, as the window's peer hands it on. */
    void PressPad(int index, bool release = true)
    {
        auto& button = PadButton(index);
        auto& window = *app->GetMainWindow();
        const auto where = window.getLocalPoint(&button, button.getLocalBounds().getCentre()).toFloat();
        const auto send = [&](int buttons) {
            juce::Desktop::setMousePosition(window.localPointToGlobal(where).roundToInt());
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys(buttons);
            window.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where,
                                               juce::ModifierKeys(buttons), juce::MouseInputSource::defaultPressure,
                                               juce::MouseInputSource::defaultOrientation, ++time);
        };
        send(0);
        auto* under = window.getComponentAt(where.roundToInt());
        if (under != &button && !button.isParentOf(under))
            throw std::runtime_error("pad " + std::to_string(index + 1) + " is covered");
        send(juce::ModifierKeys::leftButtonModifier);
        if (release)
            send(0);
    }

    void ReleasePad(int index)
    {
        auto& window = *app->GetMainWindow();
        auto& button = PadButton(index);
        const auto where = window.getLocalPoint(&button, button.getLocalBounds().getCentre()).toFloat();
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        window.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where, juce::ModifierKeys(),
                                           juce::MouseInputSource::defaultPressure,
                                           juce::MouseInputSource::defaultOrientation, ++time);
    }

    /** A user's first session in a new home: the factory sounds, two sounds of the user's imported onto pads 9
        and 10, a custom censor sound on pad 11, three recordings (the last multi-track) named and coloured.
        Quits, and gives what it set up. */
    void SetUpHome(const juce::File& home)
    {
        ASSERT_TRUE(home.getChildFile(".config").createDirectory());
        ASSERT_TRUE(home.getChildFile(".config/user-dirs.dirs").replaceWithText("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"));
        auto& engine = Start(home);
        ASSERT_EQ(AlertsShown(), 0);
        auto& pads = *engine.kadraPads;

        const auto tone = [](int, juce::int64 i) { return 0.25f * std::sin(0.05f * float(i)); };
        const auto music = home.getChildFile("Music");
        ASSERT_TRUE(music.createDirectory());
        const juce::File mine[] = { music.getChildFile("Jingle über.wav"), music.getChildFile("Applause.wav"),
                                    music.getChildFile("Bleep.wav") };
        for (const auto& f : mine)
            ASSERT_TRUE(WriteTestWav(f, 48000.0, 2, 48000, tone));
        for (const int index : { 8, 9 })
        {
            PadButton(index).filesDropped({ mine[index - 8].getFullPathName() }, 10, 10);
            ASSERT_TRUE(RunMessageLoopUntil([&] { return !engine.soundPadAssigner->IsBusy(); }));
        }
        auto& censor = pads.GetPad(censorPad);
        censor.mode.Set(KadraPad::ModeType::Mixer);
        censor.mixerAction.Set(KadraPad::MixerActionType::CENSOR);
        censor.triggerMode.Set(KadraPad::TriggerModeType::Momentary);
        censor.censorCustom.Set(true);
        engine.soundPadAssigner->padIndex.Set(censorPad);
        engine.soundPadAssigner->AssignFile(mine[2].getFullPathName());
        ASSERT_TRUE(RunMessageLoopUntil([&] { return !engine.soundPadAssigner->IsBusy(); }));

        const auto below = [&](const juce::String& path) {
            EXPECT_TRUE(path.isEmpty() || path.startsWith(home.getFullPathName() + "/")) << path;
            return path.isEmpty() ? path : path.substring(home.getFullPathName().length());
        };
        for (int i = 0; i <= censorPad; ++i)
        {
            const auto& pad = pads.GetPad(i);
            padsSetUp.push_back({ i, pad.mode.Get(), pad.name.Get(), below(pad.soundPath.Get()), below(pad.censorPath.Get()) });
            if (i != censorPad)
            {
                ASSERT_EQ(pad.mode.Get(), KadraPad::ModeType::Sound) << i;
            }
            ASSERT_TRUE(juce::File(i == censorPad ? pad.censorPath.Get() : pad.soundPath.Get()).existsAsFile()) << i;
        }

        // Three recordings, the last one multi-track, each named and coloured.
        engine.audioSettings->sampleRate.Set(48000.0);
        engine.audioSettings->blockSize.Set(480ul);
        auto& library = *engine.podcastsContent;
        const juce::String names[] = { "épisode 7 über café", "Morning show", "Ünïcödé 三" };
        for (int r = 0; r < 3; ++r)
        {
            if (r == 2)
                app->GetSettings()->recording.Set(ApplicationSettings::multitrack);
            engine.recorder->Start();
            ASSERT_EQ(engine.recorder->state.Get(), MultiTrackRecorder::Recording);
            const juce::String folder = engine.recorder->GetCurrentFolder();
            engine.recorder->Stop();
            int index = -1;
            ASSERT_TRUE(RunMessageLoopUntil([&] {
                index = -1;
                for (size_t i = 0; i < library.items.size(); ++i)
                    if (library.items[i].folder == folder)
                        index = int(i);
                return !library.contents.isStillLoading() && index >= 0;
            })) << "recording " << r << " is not listed";
            library.SetItemName(index, names[r]);
            library.SetItemColour(index, int32_t(PodcastsContent::palette[size_t(3 + 4 * r)]));
            const auto& item = library.items[size_t(index)];
            recordingsSetUp.push_back({ juce::File(item.folder).getFileName(), item.name, item.uid, item.colour,
                                        item.creation, item.multichannel });
        }
        ASSERT_FALSE(recordingsSetUp[0].multichannel);
        ASSERT_TRUE(recordingsSetUp[2].multichannel) << "the multi-track recording";
        Quit();
        const juce::String padsText = home.getChildFile("Documents/TALO Plexo/Sounds/TALO Plexo.pads").loadFileAsString();
        ASSERT_TRUE(padsText.contains(home.getFullPathName() + "/Documents/TALO Plexo/Sounds/11/Censor/Bleep.wav"));
    }

    /** The start from the home as it is now, with its Documents folder there: everything as it was set up,
        at the new place. Quits. `oldPlace` is the path that named the files before. */
    void ExpectEverythingAt(const juce::File& home, const juce::File& documents, const juce::String& oldPlace,
                            const juce::String& shot)
    {
        auto& engine = Start(home);
        EXPECT_EQ(AlertsShown(), 0) << "a box at start";
        SaveScreenshot(*app->GetMainWindow(), "moved-home/" + shot);
        const auto kept = home.findChildFiles(juce::File::findFilesAndDirectories, true, "*.kept-*",
                                              juce::File::FollowSymlinks::no);
        EXPECT_TRUE(kept.isEmpty()) << kept.size() << " kept aside, as " << kept[0].getFullPathName();

        auto& pads = *engine.kadraPads;
        int fileErrors = 0;
        std::vector<sigslot::scoped_connection> errors;
        for (int i = 0; i < KadraPads::numPads; ++i)
            errors.emplace_back(pads.GetPad(i).FileError.connect([&](const juce::String&) { ++fileErrors; }));

        const juce::String now = home.getFullPathName();
        for (const auto& set : padsSetUp)
        {
            SCOPED_TRACE("pad " + juce::String(set.index + 1));
            const auto& pad = pads.GetPad(set.index);
            EXPECT_EQ(pad.mode.Get(), set.mode);
            EXPECT_EQ(pad.name.Get(), set.name);
            const auto expectedAt = [&](const juce::String& below) {
                return below.isEmpty() ? below
                                       : documents.getFullPathName() + below.fromFirstOccurrenceOf("/Documents", false, false);
            };
            EXPECT_EQ(pad.soundPath.Get(), expectedAt(set.sound));
            EXPECT_EQ(pad.censorPath.Get(), expectedAt(set.censor));
            if (set.index == censorPad)
                continue;
            // A press in the window plays the sound, from the new place.
            PressPad(set.index);
            auto& player = engine.soundPads->GetPlayer(set.index);
            EXPECT_EQ(player.path.Get(), pad.soundPath.Get());
            EXPECT_TRUE(RunMessageLoopUntil([&] { return player.progress.Get() > 0.0f; })) << "the sound is not heard";
            if (pad.active.Get())
                PressPad(set.index); // stops a toggling pad again
        }
        // The censor, held down: the custom sound plays, not the beep.
        PressPad(censorPad, false);
        auto& censorPlayer = *engine.mixerPads->censorPlayer;
        EXPECT_TRUE(engine.mixerPads->censor.Get());
        EXPECT_EQ(censorPlayer.path.Get(), pads.GetPad(censorPad).censorPath.Get());
        EXPECT_GT(censorPlayer.GetLength(), 0u);
        EXPECT_TRUE(RunMessageLoopUntil([&] { return censorPlayer.progress.Get() > 0.0f; })) << "the custom censor sound is not heard";
        ReleasePad(censorPad);
        RunMessageLoopFor(50);
        EXPECT_EQ(fileErrors, 0) << "a pad could not find its sound";
        EXPECT_EQ(AlertsShown(), 0) << "a box after the presses";

        // Every recording keeps what the user gave it.
        const auto& library = *engine.podcastsContent;
        ASSERT_EQ(library.items.size(), recordingsSetUp.size());
        for (const auto& set : recordingsSetUp)
        {
            SCOPED_TRACE(set.name);
            const auto folder = documents.getChildFile("TALO Plexo").getChildFile(set.folderName);
            const PodcastsContent::Item* item = nullptr;
            for (const auto& listed : library.items)
                if (listed.folder == folder.getFullPathName())
                    item = &listed;
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->name, set.name);
            EXPECT_EQ(item->uid, set.uid);
            EXPECT_EQ(item->colour, set.colour);
            EXPECT_EQ(item->creation, set.creation);
            EXPECT_EQ(item->multichannel, set.multichannel);
            EXPECT_TRUE(item->path.startsWith(folder.getFullPathName() + "/")) << item->path;
        }
        errors.clear();
        Quit();

        // Every file the program stored names the new place, none the old one.
        for (const auto& f : home.findChildFiles(juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            if (f.getSize() < 1024 * 1024)
            {
                EXPECT_FALSE(f.loadFileAsString().contains(oldPlace + "/")) << f.getFullPathName() << " names the old place";
            }
        plexo::KadraPadsData stored;
        ASSERT_TRUE(plexo::ReadPadsFile(documents.getChildFile("TALO Plexo/Sounds/TALO Plexo.pads"), stored));
        for (const auto& set : padsSetUp)
            for (const auto* path : { &stored[size_t(set.index)].soundPath, &stored[size_t(set.index)].censorPath })
                EXPECT_TRUE(path->empty() || juce::String(*path).startsWith(documents.getFullPathName() + "/")) << *path;
        for (const auto& set : recordingsSetUp)
        {
            PodcastsContent::Item meta;
            const auto folder = documents.getChildFile("TALO Plexo").getChildFile(set.folderName);
            ASSERT_TRUE(meta.Load(folder.getChildFile("Meta.xml")));
            EXPECT_TRUE(meta.path.startsWith(folder.getFullPathName() + "/")) << meta.path;
            EXPECT_EQ(meta.name, set.name);
        }
    }

    static constexpr int censorPad = 10;
    static constexpr const char* environment[] = { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                                   "XDG_RUNTIME_DIR" };
    juce::File place;
    std::unique_ptr<TALOPlexoApplication> app;
    std::vector<PadState> padsSetUp;
    std::vector<RecordingState> recordingsSetUp;
    int starts = 0;
    juce::int64 time = juce::Time::currentTimeMillis();

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> savedEnvironment;
    std::list<FirmwareOffer> savedOffers;
    std::vector<std::uint16_t> savedSupported;
};

class MovedHomeKeepsEverything : public RealHome
{
};

TEST_F(MovedHomeKeepsEverything, AfterTheHomeIsMoved)
{
    const auto first = place.getChildFile("first");
    ASSERT_TRUE(first.createDirectory());
    SetUpHome(first);
    const auto moved = place.getChildFile("moved");
    ASSERT_TRUE(RunCommand({ "mv", first.getFullPathName(), moved.getFullPathName() }));
    ExpectEverythingAt(moved, moved.getChildFile("Documents"), first.getFullPathName(), "moved");
}

TEST_F(MovedHomeKeepsEverything, AfterTheHomeIsCopiedAndTheOriginalKept)
{
    const auto first = place.getChildFile("first");
    ASSERT_TRUE(first.createDirectory());
    SetUpHome(first);
    const auto copy = place.getChildFile("copy");
    ASSERT_TRUE(RunCommand({ "cp", "-a", first.getFullPathName(), copy.getFullPathName() }));

    const auto before = TreeOf(first);
    TreeWatch watch(first);
    ASSERT_TRUE(watch.Watching());
    ExpectEverythingAt(copy, copy.getChildFile("Documents"), first.getFullPathName(), "copied");
    const auto events = watch.Events();
    EXPECT_TRUE(events.empty()) << events.size() << " events under the original, the first: " << events.front();
    EXPECT_EQ(TreeOf(first), before) << "the original changed";
}

TEST_F(MovedHomeKeepsEverything, AfterTheDocumentsFolderIsMoved)
{
    const auto home = place.getChildFile("home");
    ASSERT_TRUE(home.createDirectory());
    SetUpHome(home);
    ASSERT_TRUE(RunCommand({ "mv", home.getChildFile("Documents").getFullPathName(), home.getChildFile("Papiere").getFullPathName() }));
    ASSERT_TRUE(home.getChildFile(".config/user-dirs.dirs").replaceWithText("XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n"));
    ExpectEverythingAt(home, home.getChildFile("Papiere"), home.getChildFile("Documents").getFullPathName(), "documents-moved");
}

// Forty recordings whose "Meta.xml" cannot be read, found at one start: each is kept aside, and the one box that
// says so counts them, names the first few and lies whole on the screen.
class BoxesListingManyFilesFit : public RealHome
{
};

TEST_F(BoxesListingManyFilesFit, FortyFilesKeptAsideAtOneStart)
{
    constexpr int many = 40;
    const auto home = place.getChildFile("home");
    const auto files = home.getChildFile("Documents/TALO Plexo");
    for (int i = 1; i <= many; ++i)
    {
        const auto folder = files.getChildFile("2026-01-" + juce::String(i).paddedLeft('0', 2) + " 10.00.00 Recording with a long name");
        ASSERT_TRUE(folder.createDirectory());
        ASSERT_TRUE(WriteTestWav(folder.getChildFile("StereoMix.wav"), 48000.0, 2, 480, [](int, juce::int64) { return 0.0f; }));
        ASSERT_TRUE(folder.getChildFile("Meta.xml").replaceWithText("<cereal><value0>damaged"));
    }

    Start(home);
    ASSERT_TRUE(RunMessageLoopUntil([] { return AlertsShown() > 0; })) << "no box";
    RunMessageLoopFor(300);
    EXPECT_EQ(AlertsShown(), 1) << "more than one box";
    auto* alert = TopAlert();
    ASSERT_NE(alert, nullptr);
    const auto message = AlertMessage(*alert);
    EXPECT_TRUE(message.contains(juce::String(many) + " files could not be used")) << message;
    EXPECT_TRUE(message.contains("Meta.xml")) << message;
    EXPECT_EQ(files.findChildFiles(juce::File::findFiles, true, "Meta.xml.kept-*").size(), many);

    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE(display, nullptr);
    const auto box = alert->getScreenBounds();
    EXPECT_TRUE(display->totalArea.contains(box)) << box.toString() << " on " << display->totalArea.toString();
    EXPECT_LT(box.getHeight(), display->totalArea.getHeight() / 2) << "a box of many files is no taller than a few";

    // The screen as it shows the box, once it has painted itself.
    RunMessageLoopFor(200);
    const auto screen = display->totalArea;
    const auto pixels = CaptureScreen(screen.getX(), screen.getY(), screen.getWidth(), screen.getHeight());
    ASSERT_FALSE(pixels.IsEmpty());
    SaveScreenshot(pixels, "boxes/forty-files-kept-aside");
    alert->triggerButtonClick(TRANS("OK"));
    EXPECT_TRUE(RunMessageLoopUntil([] { return AlertsShown() == 0; }));
}

} // namespace
} // namespace plexo::test
