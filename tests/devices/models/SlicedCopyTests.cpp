// A folder copied to a device a slice at a time: what is not a regular file is skipped, never waited on.

#include "devices/models/SlicedDirectoryCopy.h"

#include "support/FifoSwap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The source holds a regular file on each side of the FIFO and one level down, so reaching Done
// with both texts in place shows that the copy went on past the entry it skipped.
TEST(OpenedOnceChecked, SlicedCopySkipsAFifoInTheSource)
{
    // The Uuid gives each run a folder of its own, so leftovers of an earlier run cannot change
    // what is found.
    const auto root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("plexo-sliced-copy-" + juce::Uuid().toString());
    const auto source = root.getChildFile("source"), destination = root.getChildFile("destination");
    // createDirectory also makes missing parents, so root and source come into being here, before
    // files are put in them.
    ASSERT_TRUE(source.getChildFile("inner").createDirectory());
    ASSERT_TRUE(destination.createDirectory());
    ASSERT_TRUE(source.getChildFile("a.txt").replaceWithText("first"));
    ASSERT_TRUE(plexo::test::MakeFifo(source.getChildFile("b.fifo")));
    ASSERT_TRUE(source.getChildFile("inner").getChildFile("c.txt").replaceWithText("third"));

    plexo::SlicedDirectoryCopy copy;
    ASSERT_TRUE(copy.Begin(source, destination));
    auto result = plexo::SlicedDirectoryCopy::Result::InProgress;
    // Opening a FIFO for reading blocks until a writer opens it, so a copy that opened b.fifo
    // would hang inside Step.
    EXPECT_TRUE(plexo::test::FinishesDespiteFifos({ source.getChildFile("b.fifo") }, [&] {
        // The bound of 100 steps turns a copy that stays InProgress into a failed check for Done
        // instead of an endless loop.
        for (int i = 0; i < 100 && result == plexo::SlicedDirectoryCopy::Result::InProgress; ++i)
            result = copy.Step(1 << 20);
    }));
    EXPECT_EQ(result, plexo::SlicedDirectoryCopy::Result::Done);
    EXPECT_EQ(destination.getChildFile("a.txt").loadFileAsString(), "first");
    EXPECT_EQ(destination.getChildFile("inner").getChildFile("c.txt").loadFileAsString(), "third");
    EXPECT_FALSE(destination.getChildFile("b.fifo").exists());
    root.deleteRecursively();
}

// A name that is no UTF-8 is passed over before any JUCE step reads it: the rest of the folder is copied, and
// the source stays as it was.
TEST(SlicedCopy, PassesOverNamesThatAreNoUtf8)
{
    namespace fs = std::filesystem;
    const auto root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("plexo-sliced-odd-" + juce::Uuid().toString());
    const auto source = root.getChildFile("source"), destination = root.getChildFile("destination");
    ASSERT_TRUE(source.getChildFile("inner").createDirectory());
    ASSERT_TRUE(destination.createDirectory());
    ASSERT_TRUE(source.getChildFile("a.txt").replaceWithText("first"));
    ASSERT_TRUE(source.getChildFile("inner").getChildFile("c.txt").replaceWithText("third"));
    // One byte and 60 pairs make 121 bytes. C0 80 is a two-byte form of NUL, which UTF-8 does not
    // allow.
    std::string overlong = "x";
    for (int i = 0; i < 60; ++i)
        overlong += "\xC0\x80";
    const std::string src = source.getFullPathName().toStdString();
    // Besides the overlong name there is a C0 with no continuation byte after it, and a three-byte
    // sequence cut off after its second byte.
    for (const std::string& odd : { overlong, std::string("\xC0 la plage"), std::string("cut \xE2\x82") })
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the copy begins.
        std::ofstream(src + "/" + odd, std::ios::binary) << "odd";
        ASSERT_TRUE(fs::create_directory(src + "/inner/" + odd));
        std::ofstream(src + "/inner/" + odd + "/d.txt", std::ios::binary) << "odd";
    }

    plexo::SlicedDirectoryCopy copy;
    ASSERT_TRUE(copy.Begin(source, destination));
    auto result = plexo::SlicedDirectoryCopy::Result::InProgress;
    for (int i = 0; i < 100 && result == plexo::SlicedDirectoryCopy::Result::InProgress; ++i)
        result = copy.Step(1 << 20);
    EXPECT_EQ(result, plexo::SlicedDirectoryCopy::Result::Done);
    std::vector<std::string> copied;
    for (const auto& entry : fs::recursive_directory_iterator(destination.getFullPathName().toStdString()))
        copied.push_back(fs::relative(entry.path(), destination.getFullPathName().toStdString()).native());
    // Directory iteration has no fixed order, so the list is sorted before it is compared.
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string> { "a.txt", "inner", "inner/c.txt" }));
    size_t sourceEntries = 0;
    for (auto it = fs::recursive_directory_iterator(src); it != fs::recursive_directory_iterator(); ++it)
        ++sourceEntries;
    // Three ordinary entries (a.txt, inner, inner/c.txt) and, for each of the three odd names, a
    // file, a folder and its d.txt: 3 + 3 * 3 = 12.
    EXPECT_EQ(sourceEntries, 12u) << "the source changed";
    fs::remove_all(root.getFullPathName().toStdString());
}
