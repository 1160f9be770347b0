// The toolkit lists its fonts from a snapshot the program made and checked: a folder of its own with one link
// per font file, under plain names. The application binary, started as a user starts it (the real display,
// the machine's fonts, a home of its own): a font file with a name that is no UTF-8 created in a font folder
// while it starts never reaches the toolkit, whenever it comes; folder links that form a lattice (each level
// two links to the next) cost the start no more than the font files they lead to.

#include "AppStarts.h"
#include "OddNames.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace plexo::test {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

/** A font folder of one kind, made under the home with a plain font in it (the environment naming it when
    the user names it); its path. */
struct FolderKind
{
    const char* what;
    std::function<std::string(const std::string& home, std::map<std::string, std::string>& env)> make;
};

const FolderKind kinds[] = {
    { "fonts", [](const std::string& home, auto&) { return home + "/.fonts"; } },
    { "local share fonts",
      [](const std::string& home, auto&) {
          EXPECT_TRUE(PutFont(home + "/.local/share/fonts/Plain.ttf"));
          return home + "/.local/share/fonts";
      } },
    { "named in JUCE_FONT_PATH",
      [](const std::string& home, auto& env) {
          EXPECT_TRUE(PutFont(home + "/mine/Plain.ttf"));
          env["JUCE_FONT_PATH"] = AppProcess::BrandFonts().getFullPathName().toStdString() + ";" + home + "/mine";
          return home + "/mine";
      } },
};

struct ArrivingName
{
    const char* what;
    std::string bytes;
};

const ArrivingName arrivingNames[] = {
    { "overlong", RepeatBytes("\xC0\x80", 60) + ".ttf" },
    { "Latin-1", "Voil\xE0 la nouvelle police.ttf" },
};

struct Arrival
{
    FolderKind kind;
    ArrivingName name;
};

void PrintTo(const Arrival& a, std::ostream* os) { *os << a.name.what << " in " << a.kind.what; }

std::vector<Arrival> Arrivals()
{
    std::vector<Arrival> all;
    for (const auto& kind : kinds)
        for (const auto& name : arrivingNames)
            all.push_back({ kind, name });
    return all;
}

/** Whether the runtime folder holds a snapshot of fonts. */
bool SnapshotMade(const std::string& runtime)
{
    std::error_code error;
    for (fs::directory_iterator it(fs::path(runtime), error), end; !error && it != end; it.increment(error))
        if (it->path().filename().native().rfind("TALO-fonts.", 0) == 0)
            return true;
    return false;
}

/** The started binary shows its window, drawn; its close button, clicked, ends it with 0, without a word of
    missing fonts or a memory-error report. */
void ExpectWindowThenZeroOnClose(AppProcess& app, const juce::String& shot)
{
    std::optional<XUser::Window> window;
    EXPECT_TRUE(SeenOnScreen([&] { return window = WindowNamed("TALO Plexo"); }, shot)) << app.Stderr();
    if (window)
    {
        EXPECT_TRUE(ClickCloseButtonOf(window->id)) << "no close button shows";
    }
    const int status = app.SignalAndWait(0);
    ASSERT_NE(status, -1) << "it did not end\n" << app.Stderr();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
                                   << app.Stderr();
    EXPECT_EQ(WEXITSTATUS(status), 0) << app.Stderr();
    EXPECT_FALSE(app.Stderr().contains("Missing fonts")) << app.Stderr();
    ExpectNoReport(app.Stderr());
}

class FontsChangingWhileItStarts : public ::testing::TestWithParam<Arrival>
{
};

// Twenty starts, the file created at a time spread over the first 300 ms of each (a sync tool, a font manager,
// an archive being unpacked), or as soon as the program has checked the folders, if that comes earlier: every
// start shows its window, and the close button ends it with 0.
TEST_P(FontsChangingWhileItStarts, EveryStartShowsItsWindowAndTheCloseButtonEndsItWithZero)
{
    ASSERT_NO_FATAL_FAILURE(AppProcess::ExpectRunnable());
    ASSERT_TRUE(XUser::Available());
    const auto& arrival = GetParam();
    const Scratch root;
    const std::string home = root.path + "/home";
    auto env = NewUserWithFonts(home);
    const std::string folder = arrival.kind.make(home, env);
    const std::string file = folder + "/" + arrival.name.bytes;
    // The session has its devices set up, so no first-use window covers the main window's close button.
    const juce::File own(home + "/Documents/TALO Plexo");
    ASSERT_TRUE(own.getChildFile("Sounds").createDirectory());
    ASSERT_TRUE(Fixture("session/four_devices.rus").copyFileTo(own.getChildFile("TALO Plexo.rus")));
    const juce::String shot = "fonts-changing/" + juce::String(CaseName(arrival.kind.what)) + "-"
                              + juce::String(CaseName(arrival.name.what));
    constexpr int starts = 20;
    for (int start = 0; start < starts && !HasFailure(); ++start)
    {
        const auto after = std::chrono::milliseconds(start * 300 / (starts - 1));
        SCOPED_TRACE("start " + std::to_string(start) + ", the file after " + std::to_string(after.count()) + " ms");
        AppProcess app(env);
        const auto started = SteadyClock::now();
        ASSERT_TRUE(app.Start());
        // At its time, or as soon as the program has made its snapshot (its check done, the toolkit's list
        // not yet made), whichever comes first: a slow start still meets the file between the two.
        const std::string runtime = env["XDG_RUNTIME_DIR"] + "/TALO";
        while (SteadyClock::now() < started + after && !SnapshotMade(runtime))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::error_code error;
        fs::copy_file(fs::path(InstalledFont()), fs::path(file), error);
        ASSERT_FALSE(error) << error.message();

        ExpectWindowThenZeroOnClose(app, shot);
        fs::remove(fs::path(file), error);
    }
}

INSTANTIATE_TEST_SUITE_P(Arrivals, FontsChangingWhileItStarts, ::testing::ValuesIn(Arrivals()),
                         [](const ::testing::TestParamInfo<Arrival>& info) {
                             return CaseName(info.param.name.what) + "_in_" + CaseName(info.param.kind.what);
                         });

/** How many links the program's font snapshot (in its runtime folder) holds. */
int SnapshotLinks(const std::string& runtime)
{
    int links = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(fs::path(runtime), error), end; !error && it != end; it.increment(error))
        links += it->is_symlink(error) ? 1 : 0;
    return links;
}

class FontsVanishingWhileItStarts : public ::testing::TestWithParam<bool>
{
};

// Twenty starts; the font files the window draws with (the brand families and the default face, in the one
// folder JUCE_FONT_PATH names) are removed once the program has made its snapshot of them, or at a time spread
// over the first 300 ms if that comes later (a font package removed or upgraded, a font manager's clean-up):
// every start shows its window, and the close button ends it with 0. By root and by a plain user.
TEST_P(FontsVanishingWhileItStarts, EveryStartShowsItsWindowAndTheCloseButtonEndsItWithZero)
{
    ASSERT_NO_FATAL_FAILURE(AppProcess::ExpectRunnable());
    ASSERT_TRUE(XUser::Available());
    const bool plainUser = GetParam();
    const Scratch root;
    const std::string home = root.path + "/home";
    auto env = NewUserWithFonts(home);
    const std::string fonts = home + "/fonts";
    env["JUCE_FONT_PATH"] = fonts;
    ASSERT_TRUE(MakeFolder(fonts));
    const juce::File own(home + "/Documents/TALO Plexo");
    ASSERT_TRUE(own.getChildFile("Sounds").createDirectory());
    ASSERT_TRUE(Fixture("session/four_devices.rus").copyFileTo(own.getChildFile("TALO Plexo.rus")));
    if (plainUser)
    {
        ASSERT_TRUE(GiveHomeToPlainUser(juce::File(home), env));
    }
    std::vector<std::string> originals = { InstalledFont(), "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" };
    for (const auto& f : AppProcess::BrandFonts().findChildFiles(juce::File::findFiles, false))
        originals.push_back(f.getFullPathName().toStdString());
    const std::string runtime = env["XDG_RUNTIME_DIR"] + "/TALO";
    const juce::String shot = juce::String("fonts-vanishing/") + (plainUser ? "plain-user" : "root");

    constexpr int starts = 20;
    for (int start = 0; start < starts && !HasFailure(); ++start)
    {
        const auto after = std::chrono::milliseconds(start * 300 / (starts - 1));
        SCOPED_TRACE("start " + std::to_string(start) + ", the files removed after " + std::to_string(after.count()) + " ms");
        // Linked, not copied: the brand families are large.
        for (const auto& original : originals)
        {
            const auto to = fs::path(fonts) / fs::path(original).filename();
            std::error_code error;
            fs::create_hard_link(fs::path(original), to, error);
            if (error)
                fs::copy_file(fs::path(original), to, error);
            ASSERT_FALSE(error) << error.message();
        }
        AppProcess app(env);
        const auto started = SteadyClock::now();
        ASSERT_TRUE(plainUser ? app.Start(WithoutRightsPrefix()) : app.Start());
        EXPECT_TRUE(AppProcess::WaitUntil([&] { return SnapshotLinks(runtime) >= int(originals.size()); }))
            << "no snapshot of the fonts\n" << app.Stderr();
        std::this_thread::sleep_until(started + after);
        for (const auto& original : originals)
            fs::remove(fs::path(fonts) / fs::path(original).filename());

        ExpectWindowThenZeroOnClose(app, shot);
        EXPECT_EQ(SnapshotLinks(runtime), 0) << "the snapshot was left behind";
    }
}

INSTANTIATE_TEST_SUITE_P(Users, FontsVanishingWhileItStarts, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PlainUser" : "Root"; });

/** Ten font files at the foot of a lattice of `levels` folders, each holding two links to the next: 2^levels
    paths lead to each file. Its top folder. */
std::string MakeLattice(const std::string& at, int levels)
{
    for (int level = 0; level <= levels; ++level)
        EXPECT_TRUE(MakeFolder(at + "/L" + std::to_string(level)));
    for (int level = 0; level < levels; ++level)
        for (const char* link : { "/a", "/b" })
        {
            std::error_code error;
            fs::create_directory_symlink(fs::path("../L" + std::to_string(level + 1)),
                                         fs::path(at + "/L" + std::to_string(level) + link), error);
            EXPECT_FALSE(error) << error.message();
        }
    for (int font = 0; font < 10; ++font)
        EXPECT_TRUE(PutFont(at + "/L" + std::to_string(levels) + "/Font" + std::to_string(font) + ".ttf"));
    return at + "/L0";
}

/** The links of the program's font snapshot (in its runtime folder) that lead into the folder: to a file there,
    or to the program's descriptor of one. */
int SnapshotLinksInto(const std::string& runtime, const std::string& folder, pid_t program)
{
    int links = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(fs::path(runtime + "/TALO"), error), end; !error && it != end;
         it.increment(error))
    {
        if (!it->is_symlink(error))
            continue;
        auto target = fs::read_symlink(it->path(), error).native();
        if (target.rfind("/proc/self/", 0) == 0)
            target = fs::read_symlink(fs::path("/proc/" + std::to_string(program) + target.substr(10)), error).native();
        if (fs::weakly_canonical(fs::path(target), error).native().rfind(folder, 0) == 0)
            ++links;
    }
    return links;
}

// 2^20 paths to ten font files (the lattice linked from ~/.fonts and ~/.local/share/fonts, or named in
// JUCE_FONT_PATH): the window shows within twice the time of a plain start, and the snapshot holds each file
// once. The snapshot goes with the program.
TEST(LinkLatticesCostNothing, TheWindowShowsWithinTwiceAPlainStart)
{
    ASSERT_NO_FATAL_FAILURE(AppProcess::ExpectRunnable());
    const Scratch root;
    const std::string lattice = MakeLattice(root.path + "/lattice", 20);
    const std::string latticeFolder = fs::canonical(fs::path(root.path + "/lattice")).native();
    enum class Set { Plain, FontFolders, Named };
    const auto timeToWindow = [&](Set set, int round) {
        const std::string home = root.path + "/home" + std::to_string(int(set)) + "-" + std::to_string(round);
        auto env = NewUserWithFonts(home);
        if (set == Set::FontFolders)
        {
            EXPECT_TRUE(MakeFolder(home + "/.local/share/fonts"));
            std::error_code error;
            fs::create_directory_symlink(fs::path(lattice), fs::path(home + "/.fonts/lattice"), error);
            fs::create_directory_symlink(fs::path(lattice), fs::path(home + "/.local/share/fonts/lattice"), error);
            EXPECT_FALSE(error) << error.message();
        }
        if (set == Set::Named)
            env["JUCE_FONT_PATH"] = AppProcess::BrandFonts().getFullPathName().toStdString() + ";/usr/share/fonts;" + lattice;
        AppProcess app(env);
        const auto started = SteadyClock::now();
        EXPECT_TRUE(app.Start());
        EXPECT_TRUE(AppProcess::WaitUntil([] { return WindowNamed("TALO Plexo").has_value(); })) << app.Stderr();
        const auto took = std::chrono::duration<double>(SteadyClock::now() - started).count();
        if (set != Set::Plain)
        {
            EXPECT_EQ(SnapshotLinksInto(home + "/run", latticeFolder, app.Pid()), 10) << "each font file once";
        }
        const int status = app.SignalAndWait(SIGINT);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << app.Stderr();
        EXPECT_FALSE(app.Stderr().contains("are not offered")) << app.Stderr();
        EXPECT_EQ(SnapshotLinksInto(home + "/run", latticeFolder, 0), 0) << "the snapshot was left behind";
        return took;
    };
    // Two of each, in turn, so a busy moment of the machine does not decide: the better of the two starts
    // over the lattice against the slower of the two plain ones.
    double plain = 0.0, folders = 1e9, named = 1e9;
    for (int round = 0; round < 2; ++round)
    {
        plain = std::max(plain, timeToWindow(Set::Plain, round));
        folders = std::min(folders, timeToWindow(Set::FontFolders, round));
        named = std::min(named, timeToWindow(Set::Named, round));
    }
    std::cout << "window after " << plain << " s plain, " << folders << " s over the lattice in the font folders, "
              << named << " s over the lattice named in JUCE_FONT_PATH" << std::endl;
    EXPECT_LT(folders, 2.0 * plain);
    EXPECT_LT(named, 2.0 * plain);
}

} // namespace
} // namespace plexo::test
