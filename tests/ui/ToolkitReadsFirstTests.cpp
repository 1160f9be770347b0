// What the toolkit would read from the outside world by itself, the application binary reads first: the font
// folders of the user's font configuration (walked by the toolkit at the first text drawn), HOME and
// XDG_DATA_HOME (which the toolkit expands for them), the command line. Each test starts the binary as a user
// does: the real box, the real font configuration, no font folders named for it.

#include "AppProcess.h"
#include "OddNames.h"
#include "Screenshot.h"
#include "support/ScreenCapture.h"
#include "support/XUser.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace plexo::test {
namespace {

namespace fs = std::filesystem;

std::optional<XUser::Window> FindWindow(const juce::String& name)
{
    for (const auto& w : XUser::TopWindows())
        if (w.name == name)
            return w;
    return std::nullopt;
}

/** Whether the window shows something drawn (one not yet painted shows black). */
bool Painted(const ScreenPixels& pixels)
{
    size_t drawn = 0;
    for (const auto p : pixels.rgb)
        drawn += p != 0 ? 1 : 0;
    return !pixels.IsEmpty() && drawn * 200 > pixels.rgb.size();
}

/** The window, once the screen shows it painted, saved under the name. */
bool SeenOnScreen(const juce::String& title, const juce::String& shotName)
{
    ScreenPixels pixels;
    const bool painted = AppProcess::WaitUntil([&] {
        const auto window = FindWindow(title);
        if (!window)
            return false;
        const auto& b = window->bounds;
        pixels = CaptureScreen(b.getX(), b.getY(), b.getWidth(), b.getHeight());
        return Painted(pixels);
    });
    if (!pixels.IsEmpty())
        SaveScreenshot(pixels, shotName);
    return painted;
}

/** No memory error reported by a sanitizer or the C library, no abort message, in the standard error. (A start
    that ends after its box leaves the display libraries' allocations to the leak checker whatever the box says:
    that is not looked at here.) */
void ExpectNoReport(const juce::String& err)
{
    for (const char* sign : { "ERROR: AddressSanitizer", "runtime error", "double free", "munmap_chunk", "corrupted",
                              "Assertion" })
        EXPECT_FALSE(err.contains(sign)) << err;
}

bool MakeFolder(const std::string& path)
{
    std::error_code error;
    fs::create_directories(fs::path(path), error);
    return !error && fs::is_directory(fs::path(path));
}

/** A real font file of the installed packages. */
std::string InstalledFont()
{
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

/** A new user of the machine, with the brand families where the installer puts them (the system's font
    folders) and a font of their own in a plain subfolder of ~/.fonts; no font folders named in the
    environment. */
std::map<std::string, std::string> NewUserWithFonts(const std::string& home)
{
    EXPECT_TRUE(MakeFolder(home + "/.fonts/Plain"));
    std::error_code error;
    fs::copy_file(fs::path(InstalledFont()), fs::path(home + "/.fonts/Plain/Plain.ttf"), error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_TRUE(MakeFolder(home + "/run"));
    ::chmod((home + "/run").c_str(), 0700);
    return { { "HOME", home },           { "XDG_CONFIG_HOME", "" }, { "XDG_DATA_HOME", "" },
             { "XDG_CACHE_HOME", "" },   { "XDG_RUNTIME_DIR", home + "/run" },
             { "JUCE_FONT_PATH", "" } };
}

/** The binary started, the window shown and painted, then an interrupt: it quits with 0. */
void ExpectStartsAndQuits(AppProcess& app, const juce::String& shot)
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
    Scratch()
    {
        EXPECT_TRUE(MakeFolder(path));
    }
    ~Scratch()
    {
        std::error_code ignored;
        fs::remove_all(fs::path(path), ignored);
    }
    const std::string path = juce::File::createTempFile("folders").getFullPathName().toStdString();
};

// ---------------------------------------------------------------------------------------------------------------

/** The names of the refusal table: the shared odd names, a Latin-1 small letter and an encoded surrogate. */
std::vector<OddName> RefusedNames()
{
    auto names = OddNames();
    names.push_back({ "Latin-1 small a grave", "l\xE0-bas" });
    names.push_back({ "encoded surrogate", "s\xED\xA0\x80" });
    return names;
}

class RealBoxOverEveryRefusedFolder : public ::testing::TestWithParam<OddName>
{
protected:
    /** The start refused with its box on the screen; Return answers it and the start ends with 1. */
    void ExpectTheBoxThenOne(const std::map<std::string, std::string>& env, const juce::String& shot)
    {
        AppProcess app(env);
        ASSERT_TRUE(app.Start());
        const bool seen = SeenOnScreen("Error", shot);
        EXPECT_TRUE(seen) << "no box on the screen\n" << app.Stderr();
        // Return answers the box; pressed again (once a second) while the box stays, as a key press may reach
        // another window of the display first.
        int polls = 0;
        if (seen)
            AppProcess::WaitUntil([&] {
                const auto box = FindWindow("Error");
                if (!box)
                    return true;
                if (polls++ % 10 == 0)
                {
                    XUser::MoveTo(box->bounds.getCentre());
                    XUser::PressKey(0xff0d);
                }
                return false;
            });
        const int status = app.SignalAndWait(0);
        ASSERT_NE(status, -1) << "the refused start did not end\n" << app.Stderr();
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
                                       << app.Stderr();
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_TRUE(app.Stderr().contains("cannot use the folder")) << app.Stderr();
        ExpectNoReport(app.Stderr());
    }
};

TEST_P(RealBoxOverEveryRefusedFolder, HomeAloneHomeWithItsXdgFoldersAndTheDataFolder)
{
    ASSERT_TRUE(juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty()) << "run under xvfb-run";
    ASSERT_TRUE(XUser::Available());
    ASSERT_TRUE(AppProcess::Binary().existsAsFile());
    const auto& name = GetParam();
    const Scratch root;
    const std::string& base = root.path;
    const std::string home = base + "/" + name.bytes;
    ASSERT_TRUE(MakeFolder(home + "/.config") && MakeFolder(home + "/.local/share/fonts") && MakeFolder(home + "/.cache")
                && MakeFolder(home + "/run") && MakeFolder(base + "/run"));
    ::chmod((home + "/run").c_str(), 0700);
    ::chmod((base + "/run").c_str(), 0700);
    const std::string shot = "refused-start/" + std::to_string(std::hash<std::string>()(name.bytes) % 1000);

    {
        SCOPED_TRACE("the home alone");
        ExpectTheBoxThenOne({ { "HOME", home }, { "XDG_CONFIG_HOME", "" }, { "XDG_DATA_HOME", "" },
                              { "XDG_CACHE_HOME", "" }, { "XDG_RUNTIME_DIR", base + "/run" }, { "JUCE_FONT_PATH", "" } },
                            shot + "-home");
    }
    {
        SCOPED_TRACE("the home with the XDG folders under it");
        ExpectTheBoxThenOne({ { "HOME", home }, { "XDG_CONFIG_HOME", home + "/.config" },
                              { "XDG_DATA_HOME", home + "/.local/share" }, { "XDG_CACHE_HOME", home + "/.cache" },
                              { "XDG_RUNTIME_DIR", home + "/run" }, { "JUCE_FONT_PATH", "" } },
                            shot + "-home-xdg");
    }
    {
        SCOPED_TRACE("the data folder");
        const std::string plainHome = base + "/home";
        const std::string data = base + "/data " + name.bytes;
        ASSERT_TRUE(MakeFolder(plainHome) && MakeFolder(data + "/fonts"));
        std::error_code error;
        fs::copy_file(fs::path(InstalledFont()), fs::path(data + "/fonts/Plain.ttf"), error);
        ExpectTheBoxThenOne({ { "HOME", plainHome }, { "XDG_CONFIG_HOME", "" }, { "XDG_DATA_HOME", data },
                              { "XDG_CACHE_HOME", "" }, { "XDG_RUNTIME_DIR", base + "/run" }, { "JUCE_FONT_PATH", "" } },
                            shot + "-data");
        EXPECT_FALSE(fs::exists(fs::path(plainHome + "/Documents"))) << "the refused start made its folders";
    }
}

INSTANTIATE_TEST_SUITE_P(Names, RealBoxOverEveryRefusedFolder, ::testing::ValuesIn(RefusedNames()),
                         [](const ::testing::TestParamInfo<OddName>& info) { return CaseName(info.param.what); });

// ---------------------------------------------------------------------------------------------------------------

// A font file named in Latin-1 (as an old archive unpacks) or with overlong forms in ~/.fonts and in
// ~/.local/share/fonts: the program starts, shows its window and quits cleanly; each such folder is said once
// as not offered, and the fonts of the other folders are: the system's, which hold the brand families (without
// them the window would not open), and a plain subfolder of ~/.fonts.
TEST(FontFoldersWithOddNames, TheProgramStartsAndTheOtherFontsAreOffered)
{
    ASSERT_TRUE(juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty()) << "run under xvfb-run";
    ASSERT_TRUE(XUser::Available());
    const Scratch root;
    const std::string home = root.path + "/home";
    auto env = NewUserWithFonts(home);
    const std::vector<std::string> names = { "Voil\xE0 la nouvelle police.ttf",
                                             RepeatBytes("\xC0\x80", 60) + ".ttf",
                                             RepeatBytes("\xC0\xAF", 40) + ".ttf" };
    for (const std::string& folder : { home + "/.fonts", home + "/.local/share/fonts" })
    {
        ASSERT_TRUE(MakeFolder(folder));
        for (const auto& name : names)
        {
            std::error_code error;
            fs::copy_file(fs::path(InstalledFont()), fs::path(folder + "/" + name), error);
            ASSERT_FALSE(error) << error.message();
        }
    }

    AppProcess app(env);
    ExpectStartsAndQuits(app, "font-folders-with-odd-names");
    const auto err = app.Stderr();
    EXPECT_TRUE(err.contains("the fonts in \"" + juce::String(home) + "/.fonts\" are not offered")) << err;
    EXPECT_TRUE(err.contains("the fonts in \"" + juce::String(home) + "/.local/share/fonts\" are not offered")) << err;
    EXPECT_FALSE(err.contains("/usr/share/fonts")) << "the system's fonts were left out: " << err;
    EXPECT_FALSE(err.contains(juce::String(home) + "/.fonts/Plain")) << err;
    for (const auto& name : names)
        EXPECT_TRUE(fs::exists(fs::path(home + "/.fonts/" + name))) << "a font file was touched";
}

// ---------------------------------------------------------------------------------------------------------------

/** Whether the text holds a byte a terminal acts on (a control byte other than the line end and the tab). */
bool HoldsRawControlByte(const juce::String& text)
{
    for (const char* c = text.toRawUTF8(); *c != 0; ++c)
    {
        const auto b = static_cast<unsigned char>(*c);
        if ((b < 0x20 && b != '\n' && b != '\t') || b == 0x7F)
            return true;
    }
    return false;
}

// An argument with overlong forms is passed over, said once; names that hold escape sequences (an argument, a
// font file) show them escaped in the standard error, never as the bytes that clear or retitle a terminal.
TEST(OddArgumentsAndControlBytes, AnOverlongArgumentIsPassedOverAndNoControlByteReachesTheTerminal)
{
    ASSERT_TRUE(juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty()) << "run under xvfb-run";
    ASSERT_TRUE(XUser::Available());
    const Scratch root;
    const std::string home = root.path + "/home";
    auto env = NewUserWithFonts(home);
    ASSERT_TRUE(MakeFolder(home + "/.fonts/old"));
    std::error_code error;
    fs::copy_file(fs::path(InstalledFont()), fs::path(home + "/.fonts/old/\x1B[2J\x1B]0;owned\x07 \xE0.ttf"), error);
    ASSERT_FALSE(error);

    AppProcess app(env);
    app.arguments = { "x" + RepeatBytes("\xC0\x80", 60), "--plain", "\x1B[2J\x1B]0;title\x07\xC0\xAF" };
    ExpectStartsAndQuits(app, "odd-arguments");
    const auto err = app.Stderr();
    EXPECT_TRUE(err.contains(juce::String("the argument \"x" + RepeatBytes("??", 60) + "\" is passed over"))) << err;
    EXPECT_TRUE(err.contains("the argument \"\\x1b[2J\\x1b]0;title\\x07??\" is passed over")) << err;
    EXPECT_TRUE(err.contains("\\x1b[2J\\x1b]0;owned\\x07 ?.ttf")) << err;
    EXPECT_FALSE(HoldsRawControlByte(err)) << err;
}

} // namespace
} // namespace plexo::test
