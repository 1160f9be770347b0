// A second start of the application binary on the same user's files, with another runtime folder than the
// first and a cache folder that cannot hold the lock: it is refused with the box, and the first runs on.

#include "AppProcess.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using plexo::test::AppProcess;

TEST(SecondStart, SecondStartRefusedWhateverTheRuntimeFolder)
{
    AppProcess::ExpectRunnable();
    struct Case
    {
        const char* what;
        std::function<bool(const juce::File& home)> breakCache;
    };
    const Case cases[] = {
        { "a FIFO at the lock's name", [](const juce::File& home) {
              const auto folder = home.getChildFile(".cache/TALO");
              return folder.createDirectory().wasOk()
                     && ::mkfifo(folder.getChildFile("TALO Plexo.lock").getFullPathName().toRawUTF8(), 0600) == 0;
          } },
        { "~/.cache/TALO a link", [](const juce::File& home) {
              const auto elsewhere = home.getChildFile("elsewhere");
              return elsewhere.createDirectory().wasOk() && home.getChildFile(".cache").createDirectory().wasOk()
                     && ::symlink(elsewhere.getFullPathName().toRawUTF8(),
                                  home.getChildFile(".cache/TALO").getFullPathName().toRawUTF8()) == 0;
          } },
        { "~/.cache no folder (as unusable as one of another owner's)",
          [](const juce::File& home) { return home.getChildFile(".cache").replaceWithText("not a folder"); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::TemporaryFile home;
        ASSERT_TRUE(home.getFile().createDirectory());
        ASSERT_TRUE(c.breakCache(home.getFile()));
        const auto started = [&](const char* runtime) {
            auto env = AppProcess::NewUser(home.getFile(), AppProcess::BrandFonts());
            env["XDG_RUNTIME_DIR"] = home.getFile().getChildFile(runtime).getFullPathName().toStdString();
            return env;
        };

        AppProcess first(started("run-first"));
        ASSERT_TRUE(first.Start());
        // The first start is under way once its engine has put the pads' folder in place (its lock came
        // before).
        const auto sounds = home.getFile().getChildFile("Documents/TALO Plexo/Sounds");
        ASSERT_TRUE(AppProcess::WaitUntil([&] { return sounds.isDirectory(); })) << first.Stderr();

        AppProcess second(started("run-second"));
        ASSERT_TRUE(second.Start());
        const juce::String running = "TALO Plexo is running, please close it before running TALO Plexo.";
        EXPECT_TRUE(AppProcess::WaitUntil([&] { return second.Stderr().contains(running); })) << second.Stderr();
        EXPECT_TRUE(AppProcess::WaitUntil([] { return AppProcess::WindowShown("Error"); }));
        EXPECT_FALSE(first.Stderr().contains("is running")) << first.Stderr();
    }
}

} // namespace
