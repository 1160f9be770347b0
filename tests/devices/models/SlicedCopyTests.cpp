// A folder copied to a device a slice at a time: what is not a regular file is skipped, never waited on.

#include "devices/models/SlicedDirectoryCopy.h"

#include "support/FifoSwap.h"

#include <gtest/gtest.h>

TEST(OpenedOnceChecked, SlicedCopySkipsAFifoInTheSource)
{
    const auto root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("plexo-sliced-copy-" + juce::Uuid().toString());
    const auto source = root.getChildFile("source"), destination = root.getChildFile("destination");
    ASSERT_TRUE(source.getChildFile("inner").createDirectory());
    ASSERT_TRUE(destination.createDirectory());
    ASSERT_TRUE(source.getChildFile("a.txt").replaceWithText("first"));
    ASSERT_TRUE(plexo::test::MakeFifo(source.getChildFile("b.fifo")));
    ASSERT_TRUE(source.getChildFile("inner").getChildFile("c.txt").replaceWithText("third"));

    plexo::SlicedDirectoryCopy copy;
    ASSERT_TRUE(copy.Begin(source, destination));
    auto result = plexo::SlicedDirectoryCopy::Result::InProgress;
    EXPECT_TRUE(plexo::test::FinishesDespiteFifos({ source.getChildFile("b.fifo") }, [&] {
        for (int i = 0; i < 100 && result == plexo::SlicedDirectoryCopy::Result::InProgress; ++i)
            result = copy.Step(1 << 20);
    }));
    EXPECT_EQ(result, plexo::SlicedDirectoryCopy::Result::Done);
    EXPECT_EQ(destination.getChildFile("a.txt").loadFileAsString(), "first");
    EXPECT_EQ(destination.getChildFile("inner").getChildFile("c.txt").loadFileAsString(), "third");
    EXPECT_FALSE(destination.getChildFile("b.fifo").exists());
    root.deleteRecursively();
}
