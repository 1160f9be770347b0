#pragma once
// What the tests that start the application binary as a user does look for: its window on the screen,
// painted; a standard error free of memory-error reports; a new user's home with only the machine's fonts (the
// brand families where the installer puts them) and a plain font of their own; a scratch folder taken away by
// its bytes.

#include "AppProcess.h"
#include "Screenshot.h"
#include "support/ScreenCapture.h"
#include "support/WithoutRights.h"
#include "support/XUser.h"

#include "audio/formats/RecordingMarkers.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace plexo::test {

inline std::optional<XUser::Window> WindowNamed(const juce::String& name)
{
    for (const auto& w : XUser::TopWindows())
        if (w.name == name)
            return w;
    return std::nullopt;
}

/** The program's main window: its one titled so that is wide enough to hold the mixer. */
inline std::optional<XUser::Window> MainWindowOnScreen()
{
    for (const auto& w : XUser::TopWindows())
        if (w.name == "TALO Plexo" && w.bounds.getWidth() >= 990)
            return w;
    return std::nullopt;
}

/** Whether the window shows something drawn (one not yet painted shows black). */
inline bool ShowsDrawing(const ScreenPixels& pixels)
{
    size_t drawn = 0;
    for (const auto p : pixels.rgb)
        drawn += p != 0 ? 1 : 0;
    return !pixels.IsEmpty() && drawn * 200 > pixels.rgb.size();
}

/** The window `find` finds, once the screen shows it painted (and `alsoShows` holds for it, when given), saved
    under the name. */
inline bool SeenOnScreen(const std::function<std::optional<XUser::Window>()>& find, const juce::String& shotName,
                         const std::function<bool(const XUser::Window&)>& alsoShows = nullptr)
{
    ScreenPixels pixels;
    const bool painted = AppProcess::WaitUntil([&] {
        const auto window = find();
        if (!window)
            return false;
        const auto& b = window->bounds;
        pixels = CaptureScreen(b.getX(), b.getY(), b.getWidth(), b.getHeight());
        return ShowsDrawing(pixels) && (alsoShows == nullptr || alsoShows(*window));
    });
    if (!pixels.IsEmpty())
        SaveScreenshot(pixels, shotName);
    return painted;
}

/** The window of that title, once the screen shows it painted, saved under the name. */
inline bool SeenOnScreen(const juce::String& title, const juce::String& shotName)
{
    return SeenOnScreen([&] { return WindowNamed(title); }, shotName);
}

/** No memory error reported by a sanitizer or the C library, no abort message, in the standard error. (A start
    that ends after its box leaves the display libraries' allocations to the leak checker whatever the box says:
    that is not looked at here.) */
inline void ExpectNoReport(const juce::String& err)
{
    for (const char* sign : { "ERROR: AddressSanitizer", "runtime error", "double free", "munmap_chunk", "corrupted",
                              "Assertion" })
        EXPECT_FALSE(err.contains(sign)) << err;
}

inline bool MakeFolder(const std::string& path)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path), error);
    return !error && std::filesystem::is_directory(std::filesystem::path(path));
}

/** A real font file of the installed packages. */
inline std::string InstalledFont()
{
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

/** A copy of the real font under the path (its folders made); false when it could not be made. */
inline bool PutFont(const std::string& path)
{
    if (!MakeFolder(std::filesystem::path(path).parent_path().native()))
        return false;
    std::error_code error;
    std::filesystem::copy_file(std::filesystem::path(InstalledFont()), std::filesystem::path(path), error);
    return !error;
}

/** Clicks the close button of the window's title bar, once the screen shows it there; false when it never
    does. */
inline bool ClickCloseButtonOf(unsigned long windowId)
{
    std::optional<juce::Point<int>> button;
    AppProcess::WaitUntil([&] {
        for (const auto& w : XUser::TopWindows())
            if (w.id == windowId)
                return (button = FindCloseButton(w.bounds, 40)).has_value();
        return false;
    });
    return button.has_value() && XUser::Click(*button);
}

/** A new user of the machine, with the brand families where the installer puts them (the system's font
    folders) and a font of their own in a plain subfolder of ~/.fonts; no font folders named in the
    environment. */
inline std::map<std::string, std::string> NewUserWithFonts(const std::string& home)
{
    EXPECT_TRUE(PutFont(home + "/.fonts/Plain/Plain.ttf"));
    EXPECT_TRUE(MakeFolder(home + "/run"));
    ::chmod((home + "/run").c_str(), 0700);
    return { { "HOME", home },           { "XDG_CONFIG_HOME", "" }, { "XDG_DATA_HOME", "" },
             { "XDG_CACHE_HOME", "" },   { "XDG_RUNTIME_DIR", home + "/run" },
             { "JUCE_FONT_PATH", "" } };
}

/** A new user's home set up as the binary tests start from: the session has its devices and its sounds channel
    (so no first-use window covers the main window), the sounds folder is there, and the settings hold no
    tooltips and the given values. Returns the program's documents folder, or an invalid file when it could not
    be written. */
inline juce::File PrepareProgramHome(const juce::File& home, const std::map<juce::String, juce::String>& values = {})
{
    const auto documents = home.getChildFile("Documents/TALO Plexo");
    const auto settings = home.getChildFile(".config/TALO/TALO Plexo.settings");
    juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"Tooltips\" val=\"0\"/>\n";
    for (const auto& [name, value] : values)
        xml << "  <VALUE name=\"" << name << "\" val=\"" << value << "\"/>\n";
    xml << "</PROPERTIES>\n";
    const bool made = documents.getChildFile("Sounds").createDirectory()
                   && Fixture("session/four_devices.rus").copyFileTo(documents.getChildFile("TALO Plexo.rus"))
                   && settings.getParentDirectory().createDirectory() && settings.replaceWithText(xml);
    return made ? documents : juce::File();
}

/** Makes the home (and all it holds) the plain user's (uid 65534) that WithoutRightsPrefix() runs as, with its
    own copy of the display's cookie, as its login would give it; false when that fails. */
inline bool GiveHomeToPlainUser(const juce::File& home, std::map<std::string, std::string>& environment)
{
    const auto cookie = juce::File(juce::SystemStats::getEnvironmentVariable("XAUTHORITY", {}));
    if (cookie.existsAsFile())
    {
        const auto own = home.getChildFile(".Xauthority");
        if (!cookie.copyFileTo(own))
            return false;
        environment["XAUTHORITY"] = own.getFullPathName().toStdString();
    }
    return GiveToUnprivilegedUser(home);
}

/** The binary started, the window shown and painted, then an interrupt: it quits with 0. */
inline void ExpectStartsAndQuits(AppProcess& app, const juce::String& shot)
{
    ASSERT_TRUE(app.Start());
    EXPECT_TRUE(SeenOnScreen("TALO Plexo", shot)) << app.Stderr();
    const int status = app.SignalAndWait(SIGINT);
    ASSERT_NE(status, -1) << "it did not quit";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
                                   << app.Stderr();
    EXPECT_EQ(WEXITSTATUS(status), 0) << app.Stderr();
    EXPECT_FALSE(app.Stderr().contains("Missing fonts")) << app.Stderr();
    ExpectNoReport(app.Stderr());
}

/** A folder of the test's own, taken away by its bytes at the end (JUCE's walk would read its odd names). */
struct Scratch
{
    Scratch() { EXPECT_TRUE(MakeFolder(path)); }
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(path), ignored);
    }
    const std::string path = juce::File::createTempFile("folders").getFullPathName().toStdString();
};

/** How many times the text holds `what`. */
inline int TimesSaid(const juce::String& text, const juce::String& what)
{
    int n = 0;
    for (int at = text.indexOf(what); at >= 0; at = text.indexOf(at + 1, what))
        ++n;
    return n;
}

/** Answers the box `find` finds with Return, pressed again (once a second) while the box stays, as a key press
    may reach another window of the display first; returns once the box has gone (or the hang bound passed),
    with the time of the last press, the one that answered it. */
inline std::chrono::steady_clock::time_point AnswerWithReturn(const std::function<std::optional<XUser::Window>()>& find)
{
    int polls = 0;
    auto pressed = std::chrono::steady_clock::now();
    AppProcess::WaitUntil([&] {
        const auto box = find();
        if (!box)
            return true;
        if (polls++ % 10 == 0)
        {
            XUser::MoveTo(box->bounds.getCentre());
            pressed = std::chrono::steady_clock::now();
            XUser::PressKey(0xff0d); // Return
        }
        return false;
    });
    return pressed;
}

/** How many pixels of the window are drawn in light text (each channel at least 0xc0): a box drawn without
    a font shows none. */
inline int LightPixels(const XUser::Window& window)
{
    const auto& b = window.bounds;
    const auto pixels = CaptureScreen(b.getX(), b.getY(), b.getWidth(), b.getHeight());
    int light = 0;
    for (const auto p : pixels.rgb)
        light += ((p >> 16) & 0xff) >= 0xc0 && ((p >> 8) & 0xff) >= 0xc0 && (p & 0xff) >= 0xc0 ? 1 : 0;
    return light;
}

/** A mono 16-bit track as a killed recorder leaves it: a header that declares no audio, then the audio. */
inline void WriteCutTrack(const juce::File& file, int rate, int frames)
{
    juce::MemoryOutputStream out;
    out.write("RIFF", 4);
    out.writeInt(0);
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    out.writeShort(1);
    out.writeShort(1);
    out.writeInt(rate);
    out.writeInt(rate * 2);
    out.writeShort(2);
    out.writeShort(16);
    out.write("data", 4);
    out.writeInt(0);
    for (int i = 0; i < frames; ++i)
        out.writeShort(static_cast<short>((i % 100) * 50));
    ASSERT_TRUE(file.replaceWithData(out.getData(), out.getDataSize()));
}

/** The markers file of a recording still running: `count` markers, ten samples apart. */
inline void WriteMarkersFile(const juce::File& folder, int rate, int count)
{
    juce::String text;
    text << "rate " << juce::String(static_cast<double>(rate), 3) << "\n";
    for (int i = 0; i < count; ++i)
        text << juce::String(i * 10.0 + 5.0, 1) << "\n";
    ASSERT_TRUE(folder.getChildFile(plexo::markersFileName).replaceWithText(text, false, false, "\n"));
}

} // namespace plexo::test
