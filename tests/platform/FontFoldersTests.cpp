// The font folders the program names for the toolkit, which walks each whole and reads every name beneath as
// text it never measures: a folder with a name that is no UTF-8 anywhere beneath it is left out, said once,
// and its subfolders that hold none are offered in its place; names that are UTF-8 are offered as they are.
// The lines quote names with "?" for each byte that is no text, and the control bytes of names escaped.

#include "OddNames.h"
#include "core/TerminalText.h"
#include "platform/fonts/FontFolders.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace plexo::test {
namespace {

namespace fs = std::filesystem;

class FontFolders : public ::testing::Test
{
protected:
    void SetUp() override { fs::create_directories(fs::path(root)); }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(fs::path(root), ignored);
    }

    void MakeFile(const std::string& path)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "font";
    }

    static bool Holds(const std::vector<std::string>& folders, const std::string& folder)
    {
        return std::find(folders.begin(), folders.end(), folder) != folders.end();
    }

    const std::string root = juce::File::createTempFile("fonts").getFullPathName().toStdString();
};

TEST_F(FontFolders, AFolderWithAnOddNameBeneathIsLeftOutForItsPlainSubfolders)
{
    for (const auto& n : OddNames())
    {
        SCOPED_TRACE(n.what);
        const std::string fonts = root + "/fonts", plainOne = fonts + "/TALO", deep = fonts + "/old/deeper";
        MakeFile(plainOne + "/Brand.ttf");
        MakeFile(deep + "/" + n.bytes + ".ttf");
        MakeFile(fonts + "/old/Kept.ttf");
        const std::string system = root + "/system";
        MakeFile(system + "/Caf\xC3\xA9 Sans.ttf");
        const std::string oddFolder = root + "/" + n.bytes;
        MakeFile(oddFolder + "/Plain.ttf");

        const auto choice = ChooseFontFolders({ fonts, system, oddFolder, root + "/missing" });
        EXPECT_TRUE(Holds(choice.folders, plainOne));
        EXPECT_TRUE(Holds(choice.folders, system)) << "a UTF-8 name is offered";
        EXPECT_FALSE(Holds(choice.folders, fonts));
        EXPECT_FALSE(Holds(choice.folders, fonts + "/old"));
        EXPECT_FALSE(Holds(choice.folders, deep));
        EXPECT_FALSE(Holds(choice.folders, oddFolder));
        // One line for each folder left out: fonts, old, deeper and the odd folder itself; none for the missing.
        ASSERT_EQ(choice.leftOut.size(), 4u);
        for (const auto& line : choice.leftOut)
        {
            EXPECT_TRUE(BytesAreUtf8(line)) << line;
            EXPECT_NE(line.find("are not offered"), std::string::npos) << line;
        }
        std::error_code ignored;
        fs::remove_all(fs::path(root), ignored);
        fs::create_directories(fs::path(root));
    }
}

TEST_F(FontFolders, HiddenNamesAreReadButHiddenFoldersNotEnteredLinksEndAndSeparatorsAreRefused)
{
    // The toolkit reads a hidden name as any other but does not enter a hidden folder.
    MakeFile(root + "/a/.hidden/caf\xE9.ttf");
    MakeFile(root + "/b/.caf\xE9");
    // A link back up ends the walk instead of looping.
    fs::create_directories(fs::path(root + "/c/sub"));
    fs::create_directory_symlink(fs::path(root + "/c"), fs::path(root + "/c/sub/up"));
    MakeFile(root + "/semi;colon/Plain.ttf");
    const auto choice = ChooseFontFolders({ root + "/a", root + "/b", root + "/c", root + "/semi;colon" });
    EXPECT_TRUE(Holds(choice.folders, root + "/a"));
    EXPECT_FALSE(Holds(choice.folders, root + "/b"));
    EXPECT_TRUE(Holds(choice.folders, root + "/c"));
    EXPECT_FALSE(Holds(choice.folders, root + "/semi;colon")) << "the toolkit would split it in two";
    EXPECT_EQ(choice.leftOut.size(), 2u);
}

TEST(TerminalText, ControlBytesAndMalformedBytesAreEscapedTextStays)
{
    const struct
    {
        std::string in, out;
    } cases[] = {
        { "plain caf\xC3\xA9 \xE2\x82\xAC\ttab", "plain caf\xC3\xA9 \xE2\x82\xAC\ttab" },
        { "\x1B[2Jclear", "\\x1b[2Jclear" },
        { "\x1B]0;title\x07", "\\x1b]0;title\\x07" },
        { "del\x7F", "del\\x7f" },
        { "c1 \xC2\x9B" "1m", "c1 \\xc2\\x9b1m" },
        { "raw \x9B and \xE0 and \xC0\x80", "raw \\x9b and \\xe0 and \\xc0\\x80" },
        { "line\r", "line\\x0d" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalText(c.in), c.out) << c.in;
}

} // namespace
} // namespace plexo::test
