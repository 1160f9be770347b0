// What the toolkit would read from the outside world by itself, the application binary reads first: the font
// folders of the user's font configuration (walked by the toolkit at the first text drawn), HOME and
// XDG_DATA_HOME (which the toolkit expands for them), the command line. Each test starts the binary as a user
// does: the real box, the real font configuration, no font folders named for it.

#include "AppStarts.h"
#include "OddNames.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace plexo::test {
namespace {

namespace fs = std::filesystem;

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
        if (seen)
            AnswerWithReturn([] { return WindowNamed("Error"); });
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

// The program uses no argument: every one is passed over, said once, and none reaches the toolkit (one with
// overlong forms or escape sequences among them); names that hold escape sequences (a font file) show them
// escaped in the standard error, never as the bytes that clear or retitle a terminal.
TEST(OddArgumentsAndControlBytes, ArgumentsArePassedOverAndNoControlByteReachesTheTerminal)
{
    ASSERT_TRUE(juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty()) << "run under xvfb-run";
    ASSERT_TRUE(XUser::Available());
    const Scratch root;
    const std::string home = root.path + "/home";
    auto env = NewUserWithFonts(home);
    ASSERT_TRUE(PutFont(home + "/.fonts/old/\x1B[2J\x1B]0;owned\x07 \xE0.ttf"));

    AppProcess app(env);
    app.arguments = { "x" + RepeatBytes("\xC0\x80", 60), "--plain", "\x1B[2J\x1B]0;title\x07\xC0\xAF" };
    ExpectStartsAndQuits(app, "odd-arguments");
    const auto err = app.Stderr();
    EXPECT_EQ(TimesSaid(err, "TALO Plexo takes no command-line arguments; the 3 given are passed over."), 1) << err;
    EXPECT_FALSE(err.contains("title")) << err;
    EXPECT_TRUE(err.contains("\\x1b[2J\\x1b]0;owned\\x07 ?.ttf")) << err;
    EXPECT_FALSE(HoldsRawControlByte(err)) << err;
}

// A hundred thousand arguments (the toolkit would join them into one text by repeated appends, at a cost that
// grows with the square of their number): the window shows within twice the time of a plain start.
TEST(ManyArguments, AHundredThousandArgumentsDelayTheWindowNoMoreThanTwice)
{
    ASSERT_NO_FATAL_FAILURE(AppProcess::ExpectRunnable());
    const auto timeToWindow = [](int arguments) {
        juce::TemporaryFile home;
        EXPECT_TRUE(home.getFile().createDirectory());
        AppProcess app(AppProcess::NewUser(home.getFile(), AppProcess::BrandFonts()));
        for (int i = 0; i < arguments; ++i)
            app.arguments.push_back(i % 2 == 0 ? "a" : "--b");
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(app.Start());
        EXPECT_TRUE(AppProcess::WaitUntil([] { return AppProcess::WindowShown("TALO Plexo"); })) << app.Stderr();
        const auto took = std::chrono::steady_clock::now() - started;
        const int status = app.SignalAndWait(SIGINT);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << app.Stderr();
        if (arguments > 0)
        {
            EXPECT_EQ(TimesSaid(app.Stderr(), "the " + juce::String(arguments) + " given are passed over"), 1)
                << app.Stderr();
        }
        return std::chrono::duration<double>(took).count();
    };
    // Two of each, in turn, so a busy moment of the machine does not decide: the better of the two starts
    // with the arguments against the slower of the two plain ones.
    double plain = 0.0, many = 1e9;
    for (int round = 0; round < 2; ++round)
    {
        plain = std::max(plain, timeToWindow(0));
        many = std::min(many, timeToWindow(100000));
    }
    std::cout << "window after " << plain << " s plain, " << many << " s with 100,000 arguments" << std::endl;
    EXPECT_LT(many, 2.0 * plain);
}

} // namespace
} // namespace plexo::test
