// The tests' way of running an outside tool: it reports a tool done only once the tool itself has ended well.

#include "support/ToolRun.h"

#include <gtest/gtest.h>

namespace {

using plexo::test::RunTool;
using plexo::test::ToolRun;

struct Ending
{
    const char* script;
    bool succeeded;
    const char* ending;
    const char* output;
};

TEST(ToolRunEnds, EachWayAToolCanEndIsReadAsItHappened)
{
    const Ending cases[] = {
        { "echo said; exit 0", true, "exit 0", "said\n" },
        { "echo said >&2; exit 3", false, "exit 3", "said\n" },
        // JUCE's ChildProcess reads both of these as an exit code of 0.
        { "kill -9 $$", false, "signal 9", "" },
        { "exec >&- 2>&-; sleep 0.3; exit 4", false, "exit 4", "" },
    };
    for (const auto& c : cases)
    {
        const auto run = RunTool({ "sh", "-c", c.script });
        EXPECT_TRUE(run.started) << c.script;
        EXPECT_EQ(run.succeeded, c.succeeded) << c.script;
        EXPECT_EQ(run.ending, c.ending) << c.script;
        EXPECT_EQ(run.output, c.output) << c.script;
    }
}

TEST(ToolRunEnds, WhatAToolWritesAfterClosingItsOutputIsThereWhenItReturns)
{
    const auto file = juce::File::createTempFile(".txt");
    const auto run = RunTool({ "sh", "-c", "exec >&- 2>&-; sleep 0.3; echo whole > '" + file.getFullPathName() + "'" });
    EXPECT_TRUE(run.succeeded) << run.ending;
    EXPECT_EQ(file.loadFileAsString(), "whole\n");
    file.deleteFile();
}

TEST(ToolRunEnds, AToolBeyondItsBoundIsKilledAndNotDone)
{
    EXPECT_EQ(RunTool({ "sleep", "30" }, ToolRun::Capture::Output, 0.2).ending, "timed out");
    EXPECT_EQ(RunTool({ "sh", "-c", "exec >&-; sleep 30" }, ToolRun::Capture::Output, 0.2).ending, "timed out");
    EXPECT_FALSE(RunTool({ "no-such-tool-anywhere" }).started);
}

} // namespace
