// The application binary over font folders the toolkit would walk into an odd name: beneath hidden folders,
// beside a subfolder whose name holds the toolkit's separators "," and ";", in folders the user names in
// JUCE_FONT_PATH (one of them beside a pipe named as a font, which an open would wait on for good) and in a
// fonts.conf "dir" of the user's own. Started as a user starts it (the real box, the
// machine's fonts): the window shows, it quits with 0, and each folder left out is said once. Brand fonts that
// lie beside an odd name are refused with a box that names that name, not with a reinstall.

#include "AppStarts.h"
#include "OddNames.h"

#include <fstream>
#include <string>
#include <vector>

namespace plexo::test {
namespace {

struct FontSetUp
{
    const char* what;
    /** Makes the folders under the home; the environment's changes and the folders left out, relative to
        the home (or absolute). */
    std::function<void(const std::string& home, std::map<std::string, std::string>& env)> make;
    std::vector<std::string> leftOut;
};

void PrintTo(const FontSetUp& s, std::ostream* os) { *os << s.what; }

const std::string latin1Font = "Voil\xE0 la nouvelle police de caract\xE8res.ttf";

std::vector<FontSetUp> SetUps()
{
    return {
        { "hidden folders",
          [](const std::string& home, auto&) {
              EXPECT_TRUE(PutFont(home + "/.fonts/.old/" + latin1Font));
              EXPECT_TRUE(PutFont(home + "/.local/share/fonts/.trash/" + RepeatBytes("\xC0\x80", 60) + ".ttf"));
              EXPECT_TRUE(PutFont(home + "/.fonts/.git/objects/\xC0 lire.ttf"));
          },
          { "/.fonts", "/.fonts/.old", "/.fonts/.git", "/.fonts/.git/objects", "/.local/share/fonts",
            "/.local/share/fonts/.trash" } },
        { "separators in subfolders",
          [](const std::string& home, auto&) {
              EXPECT_TRUE(PutFont(home + "/.fonts/" + latin1Font));
              EXPECT_TRUE(PutFont(home + "/.fonts/Polices,Documents/Plain.ttf"));
              EXPECT_TRUE(PutFont(home + "/.fonts/Anciennes;Documents/Plain.ttf"));
              // What the toolkit would walk for "Documents", relative to the working folder (the home).
              EXPECT_TRUE(PutFont(home + "/Documents/\xC0 lire.ttf"));
          },
          { "/.fonts", "/.fonts/Polices,Documents", "/.fonts/Anciennes;Documents" } },
        { "folders the user names",
          [](const std::string& home, auto& env) {
              EXPECT_TRUE(PutFont(home + "/mine/.hidden/" + latin1Font));
              EXPECT_TRUE(PutFont(home + "/mine/Plain/Plain.ttf"));
              env["JUCE_FONT_PATH"] = AppProcess::BrandFonts().getFullPathName().toStdString() + ";" + home + "/mine";
          },
          { "/mine", "/mine/.hidden" } },
        { "a pipe among the fonts the user names",
          [](const std::string& home, auto& env) {
              EXPECT_TRUE(PutFont(home + "/mine/Plain/Plain.ttf"));
              EXPECT_TRUE(MakeFolder(home + "/mine/Sub"));
              EXPECT_EQ(::mkfifo((home + "/mine/Sub/pipe.ttf").c_str(), 0600), 0);
              env["JUCE_FONT_PATH"] = AppProcess::BrandFonts().getFullPathName().toStdString() + ";" + home + "/mine";
          },
          { "/mine", "/mine/Sub" } },
        { "a folder of the user's fonts.conf",
          [](const std::string& home, auto&) {
              EXPECT_TRUE(PutFont(home + "/conf fonts/.cache/x" + RepeatBytes("\xC0\x80", 30) + ".ttf"));
              EXPECT_TRUE(MakeFolder(home + "/.config/fontconfig"));
              std::ofstream(home + "/.config/fontconfig/fonts.conf")
                  << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n  <dir>"
                  << home << "/conf fonts</dir>\n</fontconfig>\n";
          },
          { "/conf fonts", "/conf fonts/.cache" } },
    };
}

class FontFoldersAsTheToolkitWalksThem : public ::testing::TestWithParam<FontSetUp>
{
};

TEST_P(FontFoldersAsTheToolkitWalksThem, TheWindowShowsAndEachFolderLeftOutIsSaidOnce)
{
    ASSERT_NO_FATAL_FAILURE(AppProcess::ExpectRunnable());
    ASSERT_TRUE(XUser::Available());
    const auto& setUp = GetParam();
    const Scratch root;
    const std::string home = root.path + "/home";
    auto env = NewUserWithFonts(home);
    setUp.make(home, env);

    AppProcess app(env);
    app.workingFolder = home;
    ExpectStartsAndQuits(app, "font-folders/" + juce::String(CaseName(setUp.what)));
    const auto err = app.Stderr();
    EXPECT_EQ(TimesSaid(err, "are not offered"), int(setUp.leftOut.size())) << err;
    for (const auto& folder : setUp.leftOut)
        EXPECT_EQ(TimesSaid(err, "the fonts in \"" + juce::String(home + folder) + "\" are not offered"), 1)
            << folder << "\n" << err;
    EXPECT_FALSE(err.contains(juce::String(home) + "/.fonts/Plain\"")) << "a plain folder was left out: " << err;
}

INSTANTIATE_TEST_SUITE_P(SetUps, FontFoldersAsTheToolkitWalksThem, ::testing::ValuesIn(SetUps()),
                         [](const ::testing::TestParamInfo<FontSetUp>& info) { return CaseName(info.param.what); });

// The brand fonts in the one folder the user names for fonts, beside a font file named in Latin-1: the start
// is refused with a box that names that file; a reinstall is not asked for.
TEST(BrandFontsBesideAnOddName, TheBoxNamesTheOddFile)
{
    ASSERT_NO_FATAL_FAILURE(AppProcess::ExpectRunnable());
    ASSERT_TRUE(XUser::Available());
    const Scratch root;
    const std::string home = root.path + "/home";
    auto env = NewUserWithFonts(home);
    const std::string fonts = home + "/brand";
    ASSERT_TRUE(MakeFolder(fonts));
    for (const auto& font : AppProcess::BrandFonts().findChildFiles(juce::File::findFiles, false, "TALO*"))
        ASSERT_TRUE(font.copyFileTo(juce::File(fonts).getChildFile(font.getFileName())));
    ASSERT_TRUE(PutFont(fonts + "/" + latin1Font));
    env["JUCE_FONT_PATH"] = fonts;

    AppProcess app(env);
    ASSERT_TRUE(app.Start());
    EXPECT_TRUE(SeenOnScreen("Error", "boxes/brand-fonts-beside-an-odd-name")) << app.Stderr();
    // Readable: its text is drawn in a face the machine has, the brand ones being what is missing.
    if (const auto box = WindowNamed("Error"))
    {
        EXPECT_GT(LightPixels(*box), 500) << "the box shows no text";
    }
    AnswerWithReturn([] { return WindowNamed("Error"); });
    const int status = app.SignalAndWait(0);
    ASSERT_NE(status, -1) << "the refused start did not end\n" << app.Stderr();
    ASSERT_TRUE(WIFEXITED(status)) << app.Stderr();
    const auto err = app.Stderr();
    // What the box says is said on stderr too, as one line.
    EXPECT_TRUE(err.contains("TALO Plexo: The fonts TALO Plexo needs are in \"" + juce::String(fonts)
                             + "\", which it cannot use: the name \"" + juce::String(fonts)
                             + "/Voil? la nouvelle police de caract?res.ttf\" beneath it is not UTF-8 text. Rename "
                               "that file or folder, or move it out of there, then start TALO Plexo again."))
        << err;
    EXPECT_FALSE(err.contains("reinstall")) << err;
    ExpectNoReport(err);
}

} // namespace
} // namespace plexo::test
