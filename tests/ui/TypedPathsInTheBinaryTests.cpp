// The three choosers of the application binary, started as a user starts it (its own process, a fresh home,
// the machine's fonts), each opened by a click as a user opens it: the recordings' Export, the pad editor's
// Export and its Choose File. In each, right away and with no click into it, the user types an absolute path,
// a path from "~" and a plain name, and presses Return: the export lands in the folder typed and the pad
// takes the sound typed. Every click and key is the X server's own (XTEST). Run by root and by a plain user
// (uid 65534, the home its own).

#include "AppProcess.h"
#include "AppStarts.h"
#include "Screenshot.h"
#include "support/ScreenCapture.h"
#include "support/WithoutRights.h"
#include "support/XUser.h"

#include "TestAudioFiles.h"

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plexo::test {
namespace {

// Where a user clicks, from the main window's top left corner, as the program lays out its window of this
// height: the top bar's two mode buttons; on the recordings page, the first recording listed and the export
// panel's Export; the first pad (the top one of the pads' left column) and, in the pad editor it opens, the
// sound page's Choose File and Export.
constexpr int windowHeight = 553;
const juce::Point<int> recordingsMode { 813, 68 }, mixerMode { 871, 68 }, firstRecording { 150, 170 },
    recordingExport { 912, 511 }, firstPad { 836, 165 }, padChooseFile { 463, 329 }, padExport { 694, 329 };
// The pad editor's box of file buttons.
const juce::Rectangle<int> padFileButtons { 410, 290, 340, 85 };
// The record button and the time beside it: drawn alike whatever page shows, and darkened by the shade an
// export lays over the main window.
const juce::Rectangle<int> recordAndTime { 20, 40, 230, 55 };

const juce::String folderChooser = "Please select the directory to export to";
const juce::String soundChooser = "Please select the sound file to use";

/** The files of the folder a user sees: not its hidden ones (an export writes there first, then renames). */
std::vector<juce::File> ShownFiles(const juce::File& folder)
{
    std::vector<juce::File> shown;
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false))
        if (!f.getFileName().startsWith("."))
            shown.push_back(f);
    return shown;
}

bool HiddenFilesIn(const juce::File& folder)
{
    return folder.findChildFiles(juce::File::findFiles, false, ".*").size() > 0;
}

/** One way of naming a place: what the user types, and the folder or file it names. */
struct TypedPath
{
    const char* what;
    std::string typed;
    juce::File place;
};

class TypedPathsReplaceTheShownOneInTheBinary : public ::testing::TestWithParam<bool>
{
protected:
    juce::Rectangle<int> Screen(juce::Point<int> inWindow) const
    {
        return { window.getX() + inWindow.x, window.getY() + inWindow.y, 1, 1 };
    }
    bool ClickAt(juce::Point<int> inWindow) { return XUser::Click(Screen(inWindow).getPosition()); }

    ScreenPixels Capture(const juce::Rectangle<int>& inWindow) const
    {
        return CaptureScreen(window.getX() + inWindow.getX(), window.getY() + inWindow.getY(), inWindow.getWidth(),
                             inWindow.getHeight());
    }

    /** Waits until the screen shows the chooser of that title painted, saves it, then types into it as a user
        who has just seen it open: the pointer off it, no click, the text, a look at the field (saved), Return.
        True once the chooser has gone. */
    bool TypeInto(const juce::String& title, const std::string& typed, const juce::String& shot)
    {
        std::optional<XUser::Window> chooser;
        if (!SeenOnScreen([&] { return chooser = WindowNamed(title); }, shot + "-opened"))
        {
            ADD_FAILURE() << "the chooser \"" << title << "\" never showed";
            return false;
        }
        const auto& b = chooser->bounds;
        const auto field = juce::Rectangle<int>(b.getX(), b.getY(), b.getWidth(), 70);
        const auto before = CaptureScreen(field.getX(), field.getY(), field.getWidth(), field.getHeight());
        XUser::MoveTo({ 2, 2 });
        XUser::TypeText(typed);
        // The field shows the typed text (the path it held is gone: see the picture).
        ScreenPixels typedShown;
        EXPECT_TRUE(AppProcess::WaitUntil([&] {
            typedShown = CaptureScreen(field.getX(), field.getY(), field.getWidth(), field.getHeight());
            return typedShown != before;
        })) << "the typed text never showed";
        SaveScreenshot(CaptureScreen(b.getX(), b.getY(), b.getWidth(), b.getHeight()), shot + "-typed");
        XUser::PressKey(0xff0d); // Return
        if (AppProcess::WaitUntil([&] { return !WindowNamed(title).has_value(); }))
            return true;
        SaveScreenshot(CaptureScreen(b.getX(), b.getY(), b.getWidth(), b.getHeight()), shot + "-stayed");
        ADD_FAILURE() << "the chooser stayed after Return";
        return false;
    }

    /** Opens the first pad's editor with a right click, as the pads page offers it, and clicks the button once
        the editor's file buttons show and rest. */
    bool ClickInPadEditor(juce::Point<int> button)
    {
        const auto closed = Capture(padFileButtons);
        if (!XUser::Click(Screen(firstPad).getPosition(), std::chrono::milliseconds(120), 3)) // the right button
            return false;
        ScreenPixels last;
        int same = 0;
        const bool rests = AppProcess::WaitUntil([&] {
            const auto now = Capture(padFileButtons);
            same = now != closed && now == last ? same + 1 : 0;
            last = now;
            return same >= 3;
        });
        return rests && ClickAt(button);
    }

    /** Whether the main window shows undimmed: the record button's green and the time's white are bright in
        every page, and the shade over the window dims every pixel of them. */
    bool Unshaded() const
    {
        for (const auto p : Capture(recordAndTime).rgb)
            if (((p >> 16) & 0xFF) > 100 || ((p >> 8) & 0xFF) > 100 || (p & 0xFF) > 100)
                return true;
        return false;
    }

    juce::Rectangle<int> window;
};

TEST_P(TypedPathsReplaceTheShownOneInTheBinary, EachChooserTakesAnAbsolutePathAHomePathAndAName)
{
    const bool plainUser = GetParam();
    ASSERT_NO_FATAL_FAILURE(AppProcess::ExpectRunnable());
    ASSERT_TRUE(XUser::Available()) << "the display has no XTEST extension";

    // A home whose session has its devices and sounds channel set up (no first-use window over the main
    // window), one recording in the program's folder, no tooltips; places to type, and sounds to take.
    juce::TemporaryFile homeFile;
    const auto home = homeFile.getFile();
    const auto program = PrepareProgramHome(home);
    ASSERT_TRUE(program.isDirectory());
    const auto documents = program.getParentDirectory();
    const auto recording = program.getChildFile("2026-01-01 10.00.00");
    ASSERT_TRUE(recording.createDirectory());
    const auto wav = [](const juce::File& f, int frames) {
        return WriteTestWav(f, 48000.0, 2, frames, [](int, juce::int64 i) { return 0.2f * float(std::sin(0.05 * double(i))); });
    };
    ASSERT_TRUE(wav(recording.getChildFile("StereoMix.wav"), 48000));
    ASSERT_TRUE(recording.getChildFile("Meta.xml").replaceWithText(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<cereal>\n\t<value0>\n\t\t<version>0</version>\n\t\t<uid>7</uid>\n"
        "\t\t<name xml:space=\"preserve\">Morning show</name>\n\t\t<path>"
        + recording.getChildFile("StereoMix.wav").getFullPathName()
        + "</path>\n\t\t<colour>-65536</colour>\n\t\t<duration>1</duration>\n\t\t<multichannel>false</multichannel>\n"
          "\t\t<creation>1767261600000</creation>\n\t</value0>\n</cereal>\n"));
    for (const char* folder : { "elsewhere", "from home", "Documents/plain" })
        ASSERT_TRUE(home.getChildFile(folder).createDirectory());
    ASSERT_TRUE(wav(home.getChildFile("elsewhere/absolute.wav"), 4800) && wav(home.getChildFile("from home/tilde.wav"), 4800)
                && wav(documents.getChildFile("sound.wav"), 4800));
    const std::vector<TypedPath> folders = {
        { "absolute", home.getChildFile("elsewhere").getFullPathName().toStdString(), home.getChildFile("elsewhere") },
        { "home", "~/from home", home.getChildFile("from home") },
        { "name", "plain", documents.getChildFile("plain") },
    };
    const std::vector<TypedPath> sounds = {
        { "absolute", home.getChildFile("elsewhere/absolute.wav").getFullPathName().toStdString(),
          home.getChildFile("elsewhere/absolute.wav") },
        { "home", "~/from home/tilde.wav", home.getChildFile("from home/tilde.wav") },
        { "name", "sound.wav", documents.getChildFile("sound.wav") },
    };

    auto environment = AppProcess::NewUser(home, AppProcess::BrandFonts());
    environment["JUCE_FONT_PATH"] = "";
    if (plainUser)
    {
        ASSERT_TRUE(GiveHomeToPlainUser(home, environment));
    }
    AppProcess app(environment);
    ASSERT_TRUE(plainUser ? app.Start(WithoutRightsPrefix()) : app.Start());
    std::optional<XUser::Window> main;
    ASSERT_TRUE(SeenOnScreen([&] { return main = MainWindowOnScreen(); }, "typed-paths/binary-main")) << app.Stderr();
    ASSERT_EQ(main->bounds.getHeight(), windowHeight) << "the layout the clicks are placed by";
    window = main->bounds;
    const juce::String user = plainUser ? "plain-user-" : "root-";

    // The recordings' Export (on the recordings page, the recording picked) and the pad editor's Export (of
    // the first pad's factory sound), each into each folder typed.
    const std::vector<std::pair<const char*, std::function<bool()>>> exports = {
        { "recordings", [&] { return ClickAt(recordingExport); } },
        { "pad-export", [&] { return ClickInPadEditor(padExport); } },
    };
    for (const auto& [where, open] : exports)
    {
        const bool recordings = std::string(where) == "recordings";
        ASSERT_TRUE(ClickAt(recordings ? recordingsMode : mixerMode));
        if (recordings)
        {
            ASSERT_TRUE(ClickAt(firstRecording));
        }
        for (const auto& folder : folders)
        {
            SCOPED_TRACE(std::string(where) + ", " + folder.what);
            const auto before = ShownFiles(folder.place).size();
            ASSERT_TRUE(open());
            ASSERT_TRUE(TypeInto(folderChooser, folder.typed, "typed-paths/binary-" + user + where + "-" + folder.what))
                << app.Stderr();
            EXPECT_TRUE(AppProcess::WaitUntil([&] {
                return ShownFiles(folder.place).size() == before + 1 && !HiddenFilesIn(folder.place);
            })) << "nothing was exported to " << folder.place.getFullPathName() << "\n" << app.Stderr();
            // The export's box stays a moment over the shaded window to show its bar full; a click meanwhile
            // lands on the shade. A user clicks on once the window shows again.
            ASSERT_TRUE(AppProcess::WaitUntil([&] { return Unshaded(); })) << "the export's box never went";
        }
    }

    // The pad editor's Choose File: the pad takes a copy of the sound typed, under its name, in the
    // program's sounds folder, and shows its name.
    for (const auto& sound : sounds)
    {
        SCOPED_TRACE(std::string("the pad editor's sound chooser, ") + sound.what);
        ASSERT_TRUE(ClickInPadEditor(padChooseFile));
        ASSERT_TRUE(TypeInto(soundChooser, sound.typed, "typed-paths/binary-" + user + "sound-" + sound.what))
            << app.Stderr();
        EXPECT_TRUE(AppProcess::WaitUntil([&] {
            const auto copies = program.getChildFile("Sounds").findChildFiles(juce::File::findFiles, true,
                                                                              sound.place.getFileName());
            return copies.size() == 1 && copies[0].getSize() == sound.place.getSize();
        })) << "the pad did not take " << sound.place.getFullPathName() << "\n" << app.Stderr();
        SaveScreenshot(CaptureScreen(window.getX(), window.getY(), window.getWidth(), window.getHeight()),
                       "typed-paths/binary-" + user + "sound-" + sound.what + "-taken");
    }

    ASSERT_TRUE(ClickCloseButtonOf(main->id));
    const int status = app.SignalAndWait(0);
    ASSERT_NE(status, -1) << "the program did not quit";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << app.Stderr();
    ExpectNoReport(app.Stderr());
}

INSTANTIATE_TEST_SUITE_P(Users, TypedPathsReplaceTheShownOneInTheBinary, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PlainUser" : "Root"; });

} // namespace
} // namespace plexo::test
