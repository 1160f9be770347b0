// A sound whose path is no UTF-8 text, offered to the pads of the program a user runs: dragged by another
// program over a pad or over the pad editor's drop area and dropped (the X drag-and-drop protocol, spoken by a
// second X client, with the addresses a file manager writes), or met in the sound-file chooser (a file in the
// folder shown, or any file inside a folder whose name holds such a byte). Each time the user is told once, in
// the usual box, naming the file with "?" for each byte the window cannot show; the pad and its sound stay.

#include "ApplicationEngineFixture.h"

#include "ComponentSearch.h"
#include "FileTree.h"
#include "LookAndFeelTestSupport.h"
#include "MessageLoop.h"
#include "OddNames.h"
#include "Screenshot.h"
#include "TestAudioFiles.h"
#include "XUser.h"
#include "core/ShownText.h"
#include "core/Utf8Text.h"
#include "ui/pads/KadraPadsBank.h"
#include "ui/pads/SoundFileChooser.h"

#include <cctype>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace plexo::test {
namespace {

/** The address a file manager gives a dragged file: every byte outside the plain set %-escaped. */
std::string FileAddress(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (const unsigned char c : path)
    {
        if (std::isalnum(c) != 0 || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            out += char(c);
        else
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out + "\r\n";
}

struct UnusableSound
{
    const char* label;
    std::string folder; // below the home folder, "" for none
    std::string name;
};

const UnusableSound kUnusableSounds[] = {
    { "Latin-1 name", "Music", "caf\xE9.wav" },
    { "overlong forms", "Music", "x" + RepeatBytes("\xC0\x80", 40) + ".wav" },
    { "repeated legacy-encoded pair", "Music", RepeatBytes("\xC0\xB0", 16) + ".wav" },
    { "cut sequence", "Music", "SN\xE2\x82.wav" },
    { "inside a Latin-1 folder", "\xC0 la plage", "Applause.wav" },
};

class UnusableSoundPathsAreSaidOnce : public ApplicationEngineFixture
{
protected:
    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        RunMessageLoopFor(20);
        // Taken away by their bytes: the temporary home is deleted through JUCE's listing, which names every
        // entry through an unsized string and is damaged by names like these.
        for (const auto& made : madePaths)
        {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(made), ignored);
        }
        ApplicationEngineFixture::TearDown();
    }

    /** Starts the program, with the wizard of the first start closed, and finds its pads column. */
    void StartWithPads()
    {
        auto& engine = Start();
        assigner = engine.soundPadAssigner.get();
        pads = engine.kadraPads.get();
        app->GetMainWindow()->GetContent().GetSessionEditWindow().shown.Set(false);
        RunMessageLoopFor(20);
        bank = FindIn<KadraPadsBank>(*app->GetMainWindow());
        ASSERT_NE(bank, nullptr);
        failing = assigner->ImportFailed.connect(
            [this](SoundPadAssigner::ErrorType why, const juce::String&) { failures.push_back(why); });
    }

    /** The sound, written under its odd path: the path's bytes. */
    std::string MakeSound(const UnusableSound& odd)
    {
        const std::string home = root.getFile().getFullPathName().toRawUTF8();
        const std::string folder = odd.folder.empty() ? home : home + "/" + odd.folder;
        std::filesystem::create_directories(std::filesystem::path(folder));
        const auto plain = root.getFile().getChildFile("plain.wav");
        EXPECT_TRUE(WriteTestWav(plain, 48000, 1, 4800, [](int, juce::int64) { return 0.1f; }));
        const std::string path = folder + "/" + odd.name;
        std::filesystem::rename(std::filesystem::path(plain.getFullPathName().toStdString()),
                                std::filesystem::path(path));
        madePaths.push_back(odd.folder.empty() || odd.folder == "Documents" ? path : folder);
        return path;
    }

    /** The one box the program shows next (its title and message), closed; then no other box follows. */
    std::pair<juce::String, juce::String> TheOneBox()
    {
        juce::AlertWindow* alert = nullptr;
        EXPECT_TRUE(RunMessageLoopUntil([&] { return (alert = TopAlert()) != nullptr; }));
        if (alert == nullptr)
            return {};
        std::pair<juce::String, juce::String> shown { alert->getName(), AlertMessage(*alert) };
        juce::Component::SafePointer<juce::AlertWindow> gone(alert);
        alert->triggerButtonClick(TRANS("CLOSE"));
        EXPECT_TRUE(RunMessageLoopUntil([&] { return gone == nullptr; }));
        RunMessageLoopFor(300);
        EXPECT_EQ(TopAlert(), nullptr) << "a second box";
        return shown;
    }

    /** The box names the file as the window shows it, and the pad and its sound are as they were. */
    void ExpectSaidOnceAndPadKept(const std::string& path, const juce::String& soundBefore)
    {
        const auto [title, message] = TheOneBox();
        EXPECT_EQ(title, TRANS("SOUNDPAD_FILE_ERROR_TITLE"));
        EXPECT_TRUE(message.contains(ShownText(path))) << message;
        EXPECT_TRUE(message.contains("?"));
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0], SoundPadAssigner::UnusablePath);
        failures.clear();
        EXPECT_EQ(pads->GetPad(0).soundPath.Get(), soundBefore);
        EXPECT_TRUE(juce::File(soundBefore).existsAsFile());
        EXPECT_FALSE(assigner->IsBusy());
    }

    unsigned long MainWindowHandle() const
    {
        return reinterpret_cast<unsigned long>(app->GetMainWindow()->getPeer()->getNativeHandle());
    }

    SoundPadAssigner* assigner = nullptr;
    TaloPlexoKadraPads* pads = nullptr;
    KadraPadsBank* bank = nullptr;
    std::vector<SoundPadAssigner::ErrorType> failures;
    sigslot::scoped_connection failing;
    std::vector<std::string> madePaths;
};

TEST_F(UnusableSoundPathsAreSaidOnce, DroppedOnAPadAndOnTheEditorsDropArea)
{
    ASSERT_TRUE(XUser::Available()) << "run on an X display";
    StartWithPads();
    const auto soundBefore = pads->GetPad(0).soundPath.Get();
    ASSERT_TRUE(juce::File(soundBefore).existsAsFile()) << "the first start's factory sound";
    bool shotTaken = false;

    for (const auto& odd : kUnusableSounds)
    {
        SCOPED_TRACE(odd.label);
        const auto path = MakeSound(odd);
        const auto stem = std::filesystem::path(path).stem().native();

        // Over pad 1: the pad takes the drag and shows the file's name; dropped, it is refused by name.
        {
            auto& button = *bank->buttons[0];
            XDragSource drag(MainWindowHandle(), button.getScreenBounds().getCentre(), FileAddress(path));
            ASSERT_TRUE(RunMessageLoopUntil([&] { return button.dragName.isNotEmpty(); })) << "no hover look";
            EXPECT_EQ(std::string(button.dragName.toRawUTF8()), stem);
            if (!shotTaken)
            {
                SaveScreenshot(*bank, "unusable_sound_path_over_pad");
                shotTaken = true;
            }
            drag.Drop();
            ExpectSaidOnceAndPadKept(path, soundBefore);
            EXPECT_TRUE(RunMessageLoopUntil([&] { return drag.Finished(); })) << "the drop was ended";
            EXPECT_TRUE(button.dragName.isEmpty());
        }

        // Over the editor's "Drag & Drop" area of the same pad, which has a sound: no question, the same box.
        {
            pads->padBeingEdited.Set(0);
            ASSERT_TRUE(RunMessageLoopUntil([&] { return bank->popover->GetBox() != nullptr; }));
            auto& page = *bank->popover->soundPage;
            ASSERT_TRUE(RunMessageLoopUntil([&] { return page.isShowing(); }));
            XDragSource drag(MainWindowHandle(), page.dropArea.getScreenBounds().getCentre(), FileAddress(path));
            ASSERT_TRUE(RunMessageLoopUntil([&] { return page.dropArea.getButtonText() == ShownText(stem); }))
                << "no hover look";
            drag.Drop();
            ExpectSaidOnceAndPadKept(path, soundBefore);
            EXPECT_TRUE(RunMessageLoopUntil([&] { return drag.Finished(); }));
            pads->padBeingEdited.Set(-1);
            RunMessageLoopFor(20);
        }
    }
}

/** The chooser the pad editor has open, once it shows. */
SoundFileChooser* ShownChooser()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*>(desktop.getComponent(i)))
            if (auto* chooser = dynamic_cast<SoundFileChooser*>(dialog->getContentComponent()))
                return chooser;
    return nullptr;
}

int RowNamed(const SoundFileChooser& chooser, const std::string& name)
{
    const auto& entries = chooser.Entries();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name)
            return int(i);
    return -1;
}

TEST_F(UnusableSoundPathsAreSaidOnce, ChosenInTheSoundFileChooser)
{
    StartWithPads();
    const auto soundBefore = pads->GetPad(0).soundPath.Get();
    // The files the chooser lists beside them: a sound whose name is no UTF-8 in the Documents folder where the
    // chooser opens, one with overlong forms, and a plain one in a folder whose name holds a Latin-1 byte.
    const UnusableSound inDocuments { "Latin-1 name", "Documents", "caf\xE9.wav" };
    const UnusableSound overlong { "overlong forms", "Documents", "x" + RepeatBytes("\xC0\x80", 60) + ".wav" };
    const UnusableSound inFolder { "inside a Latin-1 folder", "Documents/\xC0 la plage", "Applause.wav" };
    const std::string home = root.getFile().getFullPathName().toRawUTF8();
    const auto overlongPath = MakeSound(overlong);

    struct Case
    {
        const UnusableSound& sound;
        std::vector<std::string> steps; // rows opened one after another, from the folder the chooser opens in
    };
    const Case cases[] = {
        { inDocuments, { inDocuments.name } },
        { inFolder, { "\xC0 la plage", inFolder.name } },
    };
    bool shotTaken = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sound.label);
        const auto path = MakeSound(c.sound);
        pads->padBeingEdited.Set(0);
        ASSERT_TRUE(RunMessageLoopUntil([&] { return bank->popover->GetBox() != nullptr; }));
        auto& page = *bank->popover->soundPage;

        // The user's steps in the chooser, taken while it runs: each row selected and opened with "Open".
        bool walked = false;
        std::function<void()> walk = [&] {
            auto* chooser = ShownChooser();
            if (chooser == nullptr)
            {
                juce::MessageManager::callAsync(walk);
                return;
            }
            EXPECT_EQ(chooser->Folder(), home + "/Documents");
            EXPECT_GE(RowNamed(*chooser, overlong.name), 0) << "listed, with its bytes";
            if (!shotTaken)
            {
                SaveScreenshot(*chooser->getTopLevelComponent(), "unusable_sound_path_chooser");
                shotTaken = true;
            }
            for (const auto& step : c.steps)
            {
                const int row = RowNamed(*chooser, step);
                if (row < 0)
                {
                    ADD_FAILURE() << "not listed: " << ShownText(step);
                    chooser->buttonClicked(&chooser->cancelButton);
                    return;
                }
                chooser->list.selectRow(row);
                chooser->buttonClicked(&chooser->openButton);
            }
            walked = true;
        };
        juce::MessageManager::callAsync(walk);
        page.buttonClicked(&page.chooseFileButton); // runs the chooser until it is answered
        ASSERT_TRUE(walked);
        ExpectSaidOnceAndPadKept(path, soundBefore);
        pads->padBeingEdited.Set(-1);
        RunMessageLoopFor(20);
    }
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(overlongPath))) << "listing touched nothing";
}

} // namespace
} // namespace plexo::test
