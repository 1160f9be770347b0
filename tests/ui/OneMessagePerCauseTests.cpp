// The application binary started where something is in the way of its files: each cause is said once, in
// the start-up's message, naming what is really wrong, and nothing that follows from it is said again.

#include "AppProcess.h"

#include <unistd.h>

namespace {

using plexo::test::AppProcess;

// Each value picks both the obstacle put in place before the start and the folder and cause the
// message must then name.
enum class InTheWay
{
    readOnlyDocuments,
    settingsLinkLoop,
    settingsDanglingLink
};

struct InTheWayCase
{
    // Becomes the last part of the test's name, where GoogleTest takes only letters, digits and
    // underscores, with no duplicates.
    const char* name;
    InTheWay what;
};

class ReadOnlyDocumentsOneMessage : public ::testing::TestWithParam<InTheWayCase>
{
};

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int CountOccurrences(const juce::String& text, const juce::String& part)
{
    int n = 0;
    for (int at = text.indexOf(part); at >= 0; at = text.indexOf(at + 1, part))
        ++n;
    return n;
}

TEST_P(ReadOnlyDocumentsOneMessage, OnAFirstStartTheCauseIsSaidOnceAndNamed)
{
    ASSERT_TRUE(juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty()) << "run under xvfb-run";
    const auto fonts = AppProcess::BrandFonts();
    ASSERT_TRUE(AppProcess::Binary().existsAsFile());

    juce::TemporaryFile home;
    const auto documents = home.getFile().getChildFile("Documents");
    const auto appFolder = documents.getChildFile("TALO Plexo");
    const auto settings = home.getFile().getChildFile(".config/TALO");
    // Only the parent of the settings folder is made, because the link cases need the name "TALO"
    // still free for their symlink.
    ASSERT_TRUE(documents.createDirectory() && settings.getParentDirectory().createDirectory());
    AppProcess app(AppProcess::NewUser(home.getFile(), fonts));

    std::vector<std::string> prefix;
    juce::String cause; // what the start-up's message says is wrong
    juce::String folder; // the folder it names
    switch (GetParam().what)
    {
        case InTheWay::readOnlyDocuments:
        {
            // Read-only as the user sees it; root needs a read-only mount, seen by the application alone.
            const std::string path = documents.getFullPathName().toStdString();
            // Permission bits do not stop root, hence the mount in a private namespace, which the
            // rest of the system never sees. The path is bound onto itself first because only a
            // mount point can be remounted read-only. The shell gets the path as $0, and exec puts
            // the command that follows in the shell's place.
            if (::geteuid() == 0)
                prefix = { "unshare", "--mount", "--propagation", "private", "sh", "-c",
                           "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$@\"", path };
            else
            {
                // Mode 0500 still lets the owner list and enter the folder, but creating "TALO
                // Plexo" in it fails.
                ASSERT_EQ(::chmod(path.c_str(), 0500), 0);
            }
            folder = appFolder.getFullPathName();
            cause = "(Read-only file system)";
            break;
        }
        case InTheWay::settingsLinkLoop:
            // A relative target is resolved from the link's own folder, so .config/TALO leads to
            // .config/TALO again.
            ASSERT_EQ(::symlink("TALO", settings.getFullPathName().toRawUTF8()), 0);
            folder = settings.getFullPathName();
            cause = "(it is a link that leads round in a loop)";
            break;
        case InTheWay::settingsDanglingLink:
        {
            // Nothing creates this target; symlink succeeds all the same, as it does not check
            // that the target exists.
            const auto nowhere = home.getFile().getChildFile("nowhere");
            ASSERT_EQ(::symlink(nowhere.getFullPathName().toRawUTF8(), settings.getFullPathName().toRawUTF8()), 0);
            folder = settings.getFullPathName();
            cause = "(it is a link to \"" + nowhere.getFullPathName() + "\", which does not exist)";
            break;
        }
    }
    // Without root the mode bits refuse the write, which gives another system error than a
    // read-only mount does.
    if (::geteuid() != 0 && GetParam().what == InTheWay::readOnlyDocuments)
        cause = "(Permission denied)";
    ASSERT_TRUE(app.Start(prefix));

    const juce::String told = "TALO Plexo cannot write to \"" + folder + "\" " + cause;
    EXPECT_TRUE(AppProcess::WaitUntil([&] { return app.Stderr().contains(told); })) << app.Stderr();
    EXPECT_TRUE(AppProcess::WaitUntil([] { return AppProcess::WindowShown("TALO Plexo"); }));
    // Waiting for the line about the sounds first gives the check for no box its meaning: before
    // that line, the copy might simply not have failed yet.
    if (GetParam().what == InTheWay::readOnlyDocuments)
    {
        // The factory sounds cannot be copied there either: the same cause, not said again in a box of its own.
        EXPECT_TRUE(AppProcess::WaitUntil([&] { return app.Stderr().contains("factory sounds were not put"); }))
            << app.Stderr();
        EXPECT_FALSE(AppProcess::WindowShown("Sound File Error"));
    }

    // The counts are taken after the exit, so that a repeat written while quitting is caught as
    // well.
    const int status = app.SignalAndWait(SIGINT);
    ASSERT_NE(status, -1) << "the application did not quit";
    const juce::String said = app.Stderr();
    EXPECT_EQ(CountOccurrences(said, "cannot write to"), 1) << said;
    EXPECT_EQ(CountOccurrences(said, "could not save"), 0) << said;
    // This is the system's text for making a folder where a link already stands, which would hide
    // the real cause.
    EXPECT_FALSE(said.contains("File exists")) << said;
    // Entries in a folder can be removed only while it is writable, so the mode goes back before
    // the deletion.
    if (::geteuid() != 0 && GetParam().what == InTheWay::readOnlyDocuments)
        ::chmod(documents.getFullPathName().toRawUTF8(), 0700);
    home.getFile().deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P(Causes, ReadOnlyDocumentsOneMessage,
                         ::testing::Values(InTheWayCase { "ReadOnlyDocuments", InTheWay::readOnlyDocuments },
                                           InTheWayCase { "SettingsFolderIsALinkLoop", InTheWay::settingsLinkLoop },
                                           InTheWayCase { "SettingsFolderIsADanglingLink",
                                                       InTheWay::settingsDanglingLink }),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
