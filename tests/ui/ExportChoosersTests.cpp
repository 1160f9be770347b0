// The two export-folder choosers of the program a user runs (the recordings' EXPORT and the pad editor's
// Export), opened over a Documents folder that holds folders named with overlong forms, a legacy 8-bit
// encoding and cut sequences. In a real window, driven by real pointer and key presses: the user types a
// path into the chooser's path field and presses Return, and the export goes to that folder (typed over the
// path shown, or, after a click into the field, added to it); Cancel exports nothing. The chooser stays the top window while it is open, and nothing modal is left behind.

#include "ApplicationEngineFixture.h"

#include "ComponentSearch.h"
#include "MessageLoop.h"
#include "OddNames.h"
#include "Screenshot.h"
#include "TestAudioFiles.h"
#include "XUser.h"
#include "support/HangBound.h"
#include "ui/pads/KadraPadsBank.h"
#include "ui/pads/SoundFileChooser.h"
#include "ui/recordings/ExportPanel.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plexo::test {
namespace {

namespace fs = std::filesystem;

/** The folder chooser on the screen, once it shows. */
SoundFileChooser* ShownChooser()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*>(desktop.getComponent(i)))
            if (auto* chooser = dynamic_cast<SoundFileChooser*>(dialog->getContentComponent()))
                if (dialog->isShowing())
                    return chooser;
    return nullptr;
}

bool Listed(const SoundFileChooser& chooser, const std::string& name)
{
    for (const auto& entry : chooser.Entries())
        if (entry.name == name)
            return true;
    return false;
}

class ExportChoosersOverOddNames : public ApplicationEngineFixture
{
protected:
    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        RunMessageLoopFor(20);
        if (user.joinable())
            user.join();
        // Taken away by their bytes: JUCE's own walk of the temporary home would read the odd names.
        std::error_code ignored;
        for (const auto& n : OddNames())
            fs::remove_all(fs::path(Documents().getFullPathName().toStdString() + "/" + n.bytes), ignored);
        fs::remove_all(fs::path(Documents().getFullPathName().toStdString() + "/Voil\xE0"), ignored);
        ApplicationEngineFixture::TearDown();
    }

    /** Documents holds a folder of each odd name beside the plain folder the user exports to. */
    void MakeDocuments()
    {
        const std::string documents = Documents().getFullPathName().toStdString();
        std::error_code error;
        fs::create_directories(fs::path(documents + "/plain"), error);
        for (const auto& n : OddNames())
            fs::create_directories(fs::path(documents + "/" + n.bytes), error);
        fs::create_directories(fs::path(documents + "/Voil\xE0"), error);
        ASSERT_FALSE(error);
    }

    /** A stereo recording in the program's folder, for the recordings' export. */
    void MakeRecording()
    {
        const auto folder = AppFolder().getChildFile("2026-01-01 10.00.00");
        ASSERT_TRUE(folder.createDirectory());
        const auto mix = folder.getChildFile("StereoMix.wav");
        ASSERT_TRUE(WriteTestWav(mix, 48000.0, 2, 48000, [](int, juce::int64) { return 0.1f; }));
        ASSERT_TRUE(SaveAsRecording(mix, "Morning show", 7, 1767261600000));
    }

    /** What the user does in the next chooser: with `typed`, clicks into the path field, goes to its end,
        types the text and presses Return; without, clicks Cancel. On a thread of its own, as a person at the
        display; the message thread runs the chooser meanwhile and checks what it shows. */
    void UseNextChooser(const std::string& typed, const juce::String& shot, bool clickIntoTheField = true)
    {
        ready = false;
        juce::MessageManager::callAsync([this, shot] { WhenShown(shot); });
        user = std::thread([this, typed, clickIntoTheField] {
            if (!PollUntil([this] { return ready.load(); }, std::chrono::milliseconds(20)))
                return;
            juce::Rectangle<int> field, cancel;
            {
                std::lock_guard<std::mutex> guard(lock);
                field = fieldBounds;
                cancel = cancelBounds;
            }
            if (typed.empty())
            {
                XUser::Click(cancel.getCentre());
                return;
            }
            if (clickIntoTheField)
            {
                XUser::Click(field.getCentre());
                XUser::PressKey(0xff57); // End
            }
            else
            {
                // Right away, the pointer off the chooser: the keys go where the display's focus is.
                XUser::MoveTo({ 2, 2 });
            }
            XUser::TypeText(typed);
            XUser::PressKey(0xff0d); // Return
        });
    }

    /** On the message thread, inside the chooser's loop: what it lists and that it is the top window. */
    void WhenShown(const juce::String& shot)
    {
        auto* chooser = ShownChooser();
        const auto onTop = [](SoundFileChooser& c) {
            const auto windows = XUser::TopWindows();
            return !windows.empty() && windows.back().name == c.getTopLevelComponent()->getName();
        };
        // Until it shows, and (for a bounded time) until the display has it on top.
        if (chooser == nullptr || !chooser->pathField.isShowing()
            || (!onTop(*chooser) && std::chrono::steady_clock::now() < shownBy))
        {
            if (chooser == nullptr || !chooser->pathField.isShowing())
                shownBy = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            juce::Timer::callAfterDelay(10, [this, shot] { WhenShown(shot); });
            return;
        }
        if (chooserTitle.isNotEmpty())
        {
            EXPECT_EQ(chooser->getTopLevelComponent()->getName(), chooserTitle);
        }
        EXPECT_EQ(chooser->Folder(), Documents().getFullPathName().toStdString());
        for (const auto& n : OddNames())
            EXPECT_TRUE(Listed(*chooser, n.bytes)) << n.what;
        EXPECT_TRUE(Listed(*chooser, "plain"));
        if (chooserTitle.isEmpty())
        {
            for (const auto& entry : chooser->Entries())
                EXPECT_TRUE(entry.folder) << "a folder chooser lists folders only";
        }
        EXPECT_EQ(chooser->pathField.getText(), Documents().getFullPathName());
        if (whenShown)
            whenShown(*chooser);
        RunMessageLoopFor(100);
        SaveScreenshot(*chooser->getTopLevelComponent(), shot);
        const auto windows = XUser::TopWindows();
        const auto title = chooserTitle.isNotEmpty() ? chooserTitle : TRANS("EXPORT_DIRECTORY_CHOOSER");
        EXPECT_TRUE(!windows.empty() && windows.back().name == title) << "the chooser is not the top window";
        std::lock_guard<std::mutex> guard(lock);
        fieldBounds = chooser->pathField.getScreenBounds();
        cancelBounds = chooser->cancelButton.getScreenBounds();
        ready = true;
    }

    /** The files in the plain folder. */
    std::vector<std::string> Exported() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (fs::directory_iterator it(fs::path(Documents().getFullPathName().toStdString() + "/plain"), error), end;
             !error && it != end; it.increment(error))
            names.push_back(it->path().filename().native());
        return names;
    }

    /** No chooser is left, on the screen or modal; the only modal window is `still` (the pad editor that stays
        open after a cancel), if any. */
    void ExpectNothingModalLeft(juce::Component* still = nullptr)
    {
        if (user.joinable())
            user.join();
        RunMessageLoopFor(100);
        EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), still) << "a modal window is left";
        EXPECT_EQ(ShownChooser(), nullptr);
        for (const auto& window : XUser::TopWindows())
            EXPECT_NE(window.name, TRANS("EXPORT_DIRECTORY_CHOOSER")) << "the chooser's window is left";
    }

    std::thread user;
    std::atomic<bool> ready { false };
    std::chrono::steady_clock::time_point shownBy;
    juce::String chooserTitle;                          // the sound chooser's; empty: an export chooser's
    std::function<void(SoundFileChooser&)> whenShown;   // what the test does in the chooser before the user
    std::mutex lock;
    juce::Rectangle<int> fieldBounds, cancelBounds; // under lock
};

TEST_F(ExportChoosersOverOddNames, TypedPathAndReturnExportsThereCancelExportsNothing)
{
    ASSERT_TRUE(XUser::Available()) << "run on an X display";
    MakeDocuments();
    MakeRecording();
    auto& engine = Start();

    // The recordings' EXPORT.
    auto* panel = ExportPanelOnTheOneRecording(engine);
    ASSERT_NE(panel, nullptr);
    {
        SCOPED_TRACE("the recordings' export, Return on a typed path");
        UseNextChooser("/plain", "export-chooser/recordings");
        panel->exportButton.triggerClick();
        EXPECT_TRUE(RunMessageLoopUntil([&] { return !Exported().empty() && engine.exporter->state.load() == AudioExporter::Idle; }))
            << "nothing was exported to the plain folder";
        ExpectNothingModalLeft();
    }
    const auto afterFirst = Exported();
    {
        SCOPED_TRACE("the recordings' export, Cancel");
        UseNextChooser({}, "export-chooser/recordings-cancel");
        panel->exportButton.triggerClick();
        RunMessageLoopUntil([&] { return ready.load(); });
        ExpectNothingModalLeft();
        RunMessageLoopFor(300);
        EXPECT_EQ(Exported(), afterFirst) << "a cancelled export wrote something";
    }

    // The pad editor's Export, of pad 1's factory sound.
    auto* bank = FindIn<KadraPadsBank>(*app->GetMainWindow());
    ASSERT_NE(bank, nullptr);
    for (const bool cancel : { false, true })
    {
        SCOPED_TRACE(cancel ? "the pad editor's export, Cancel" : "the pad editor's export, Return on a typed path");
        const auto before = Exported();
        engine.kadraPads->padBeingEdited.Set(0);
        ASSERT_TRUE(RunMessageLoopUntil([&] { return bank->popover->GetBox() != nullptr; }));
        auto& page = *bank->popover->soundPage;
        ASSERT_TRUE(RunMessageLoopUntil([&] { return page.isShowing(); }));
        UseNextChooser(cancel ? std::string() : std::string("/plain"),
                       cancel ? "export-chooser/pad-cancel" : "export-chooser/pad");
        page.buttonClicked(&page.exportButton); // runs the chooser until it is answered
        if (cancel)
        {
            ExpectNothingModalLeft(bank->popover->GetBox());
            EXPECT_EQ(Exported(), before);
            engine.kadraPads->padBeingEdited.Set(-1);
        }
        else
        {
            EXPECT_TRUE(RunMessageLoopUntil([&] { return Exported().size() == before.size() + 1; }))
                << "the pad's sound was not exported to the plain folder";
            EXPECT_TRUE(RunMessageLoopUntil([&] { return !engine.soundPadAssigner->IsBusy(); }));
            EXPECT_TRUE(RunMessageLoopUntil([&] { return bank->popover->GetBox() == nullptr; }));
            ExpectNothingModalLeft();
        }
        RunMessageLoopFor(50);
    }
    EXPECT_NE(app->GetMainWindow(), nullptr) << "the program survived";
}

// The chooser's path field takes the keys as soon as the chooser shows, and shows the folder's path selected:
// what the user types right away, without a click, replaces it. An absolute path, a path from "~" and a name
// inside the folder shown, each then Return, land where typed, in each of the three choosers. A folder the
// chooser refuses says why in a note shown whole.
using TypedPathsReplaceTheShownOne = ExportChoosersOverOddNames;

/** The note shows whole: the height its text needs at its width, inside the chooser, clear of the list and
    the buttons. */
void ExpectNoteWhole(SoundFileChooser& chooser, const juce::String& text)
{
    ASSERT_TRUE(chooser.note.isVisible());
    EXPECT_EQ(chooser.note.GetText(), text);
    const auto b = chooser.note.getBounds();
    EXPECT_GE(b.getHeight(), chooser.note.HeightFor(b.getWidth())) << "the note is cut";
    EXPECT_GT(chooser.note.HeightFor(b.getWidth()), 0);
    EXPECT_TRUE(chooser.getLocalBounds().contains(b));
    for (const juce::Component* other : { static_cast<juce::Component*>(&chooser.list), static_cast<juce::Component*>(&chooser.openButton),
                                          static_cast<juce::Component*>(&chooser.cancelButton) })
        EXPECT_FALSE(other->getBounds().intersects(b)) << "the note lies under another control";
}

/** The names of the plain files in the folder. */
std::vector<std::string> FilesIn(const juce::File& folder)
{
    std::vector<std::string> names;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false))
        names.push_back(file.getFileName().toStdString());
    return names;
}

/** One way of naming a place: what the user types, and the folder or file it names. */
struct TypedPlace
{
    const char* what;
    std::string typed;
    juce::File place;
};

TEST_F(TypedPathsReplaceTheShownOne, AnAbsolutePathAHomePathAndANameLandWhereTyped)
{
    ASSERT_TRUE(XUser::Available()) << "run on an X display";
    MakeDocuments();
    MakeRecording();
    const juce::File home = Documents().getParentDirectory(); // the test's HOME
    const auto wav = [](const juce::File& f) {
        return WriteTestWav(f, 48000.0, 2, 4800, [](int, juce::int64) { return 0.1f; });
    };
    ASSERT_TRUE(home.getChildFile("elsewhere").createDirectory() && home.getChildFile("from home").createDirectory());
    ASSERT_TRUE(wav(home.getChildFile("elsewhere/absolute.wav")) && wav(home.getChildFile("from home/tilde.wav"))
                && wav(Documents().getChildFile("sound.wav")));
    // Folders for the two export choosers; files for the sound chooser.
    const std::vector<TypedPlace> folders = {
        { "an absolute path", home.getChildFile("elsewhere").getFullPathName().toStdString(), home.getChildFile("elsewhere") },
        { "a path from the home", "~/from home", home.getChildFile("from home") },
        { "a name inside the folder shown", "plain", Documents().getChildFile("plain") },
    };
    const std::vector<TypedPlace> files = {
        { "an absolute path", home.getChildFile("elsewhere/absolute.wav").getFullPathName().toStdString(),
          home.getChildFile("elsewhere/absolute.wav") },
        { "a path from the home", "~/from home/tilde.wav", home.getChildFile("from home/tilde.wav") },
        { "a name inside the folder shown", "sound.wav", Documents().getChildFile("sound.wav") },
    };
    auto& engine = Start();

    // Before the user types in the first chooser, it is asked for a folder it refuses (an odd name, opened
    // with "Open"), and for one that does not exist: each note shows whole. Shown again, the field holds the
    // folder's path, all of it selected.
    whenShown = [](SoundFileChooser& chooser) {
        EXPECT_EQ(chooser.pathField.getHighlightedRegion(), juce::Range<int>(0, chooser.pathField.getTotalNumChars()))
            << "the path shown is not selected";
        for (int row = 0; row < int(chooser.Entries().size()); ++row)
            if (chooser.Entries()[size_t(row)].name == OddNames()[2].bytes)
                chooser.list.selectRow(row);
        chooser.buttonClicked(&chooser.openButton);
        RunMessageLoopFor(50);
        ExpectNoteWhole(chooser, TRANS("This folder's name is not UTF-8 text: choose or rename another."));
        SaveScreenshot(*chooser.getTopLevelComponent(), "export-chooser/refusal-note");
        chooser.list.deselectAllRows();
        chooser.pathField.setText(chooser.pathField.getText() + "/missing", juce::dontSendNotification);
        chooser.GoToTypedPath();
        ExpectNoteWhole(chooser, TRANS("There is no such folder."));
        chooser.Show(chooser.Folder()); // the field as the chooser opened it
        EXPECT_FALSE(chooser.note.isVisible());
        EXPECT_EQ(chooser.pathField.getHighlightedRegion(), juce::Range<int>(0, chooser.pathField.getTotalNumChars()));
    };
    auto* panel = ExportPanelOnTheOneRecording(engine);
    ASSERT_NE(panel, nullptr);
    for (const auto& folder : folders)
    {
        SCOPED_TRACE(std::string("the recordings' export, ") + folder.what);
        const auto before = FilesIn(folder.place).size();
        UseNextChooser(folder.typed, "export-chooser/typed-recordings-" + juce::String(CaseName(folder.what)), false);
        panel->exportButton.triggerClick();
        EXPECT_TRUE(RunMessageLoopUntil([&] {
            return FilesIn(folder.place).size() > before && engine.exporter->state.load() == AudioExporter::Idle;
        })) << "nothing was exported to " << folder.place.getFullPathName();
        ExpectNothingModalLeft();
        whenShown = nullptr;
    }

    auto* bank = FindIn<KadraPadsBank>(*app->GetMainWindow());
    ASSERT_NE(bank, nullptr);
    for (const auto& folder : folders)
    {
        SCOPED_TRACE(std::string("the pad editor's export, ") + folder.what);
        const auto before = FilesIn(folder.place).size();
        engine.kadraPads->padBeingEdited.Set(0);
        ASSERT_TRUE(RunMessageLoopUntil([&] { return bank->popover->GetBox() != nullptr; }));
        auto& page = *bank->popover->soundPage;
        ASSERT_TRUE(RunMessageLoopUntil([&] { return page.isShowing(); }));
        UseNextChooser(folder.typed, "export-chooser/typed-pad-" + juce::String(CaseName(folder.what)), false);
        page.buttonClicked(&page.exportButton);
        EXPECT_TRUE(RunMessageLoopUntil([&] { return FilesIn(folder.place).size() == before + 1; }))
            << "the pad's sound was not exported to " << folder.place.getFullPathName();
        EXPECT_TRUE(RunMessageLoopUntil([&] { return !engine.soundPadAssigner->IsBusy(); }));
        EXPECT_TRUE(RunMessageLoopUntil([&] { return bank->popover->GetBox() == nullptr; }));
        ExpectNothingModalLeft();
    }
    for (const auto& file : files)
    {
        SCOPED_TRACE(std::string("the pad editor's sound chooser, ") + file.what);
        engine.kadraPads->padBeingEdited.Set(1);
        ASSERT_TRUE(RunMessageLoopUntil([&] { return bank->popover->GetBox() != nullptr; }));
        auto& page = *bank->popover->soundPage;
        ASSERT_TRUE(RunMessageLoopUntil([&] { return page.isShowing(); }));
        const auto soundBefore = engine.kadraPads->GetPad(1).soundPath.Get();
        chooserTitle = TRANS("SOUNDPAD_FILE_CHOOSER");
        UseNextChooser(file.typed, "export-chooser/typed-sound-" + juce::String(CaseName(file.what)), false);
        page.buttonClicked(&page.chooseFileButton);
        EXPECT_TRUE(RunMessageLoopUntil([&] {
            return !engine.soundPadAssigner->IsBusy() && engine.kadraPads->GetPad(1).soundPath.Get() != soundBefore;
        })) << "the pad's sound did not change";
        // The pad takes a copy of the file chosen, under its name.
        EXPECT_TRUE(engine.kadraPads->GetPad(1).soundPath.Get().endsWith(file.place.getFileName()))
            << engine.kadraPads->GetPad(1).soundPath.Get();
        chooserTitle = {};
        engine.kadraPads->padBeingEdited.Set(-1);
        ExpectNothingModalLeft();
    }
}

} // namespace
} // namespace plexo::test
