// What quitting saves and cannot write is said before the program ends: in a box and on stderr, and the
// quit waits for the box. A quit that saves everything quits at once.

#include "ApplicationEngineFixture.h"

namespace plexo::test {
namespace {

struct QuitCase
{
    const char* name;
    /** The folder (relative to the test's root) that becomes a plain file while the program runs; "" none. */
    const char* broken;
    /** The file or folder each report names (relative to the root); "" when nothing is reported. */
    std::vector<const char*> reported;
};

void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

class QuitSaveFailures : public ApplicationEngineFixture, public ::testing::WithParamInterface<QuitCase>
{
};

TEST_P(QuitSaveFailures, AreToldInABoxAndOnStderrBeforeTheProgramEnds)
{
    const auto& c = GetParam();
    Start();
    app->GetSettings()->tooltips.Set(false); // a change the delayed save has not written yet
    if (*c.broken != 0)
    {
        // A plain file where the folder was: nothing can be written there, even for root.
        const auto folder = root.getFile().getChildFile(c.broken);
        ASSERT_TRUE(folder.deleteRecursively());
        ASSERT_TRUE(folder.replaceWithText("not a folder"));
    }

    ::testing::internal::CaptureStderr();
    app->systemRequestedQuit();
    const std::string stderrText = ::testing::internal::GetCapturedStderr();

    if (c.reported.empty())
    {
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(stderrText, "");
        return;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(quits, 0) << "the quit waits for the box";
    for (const char* reported : c.reported)
    {
        const auto path = root.getFile().getChildFile(reported).getFullPathName();
        EXPECT_TRUE(boxes[0].message.contains(path)) << boxes[0].message;
        EXPECT_NE(stderrText.find(path.toStdString()), std::string::npos) << stderrText;
    }
    boxes[0].closed();
    EXPECT_EQ(quits, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, QuitSaveFailures,
    ::testing::Values(QuitCase { "AllWritable", "", {} },
                      QuitCase { "Settings", "config/TALO", { "config/TALO" } },
                      QuitCase { "Session",
                                 "Documents/TALO Plexo",
                                 { "Documents/TALO Plexo/TALO Plexo.rus", "Documents/TALO Plexo/Sounds/TALO Plexo.pads" } },
                      QuitCase { "Pads", "Documents/TALO Plexo/Sounds", { "Documents/TALO Plexo/Sounds/TALO Plexo.pads" } }),
    [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace plexo::test
