// Files from outside are opened once, checked, and read from what was opened.

#include "platform/files/RegularFile.h"

#include "support/FifoSwap.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace plexo::files;

namespace {

struct Scratch
{
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("plexo-regular-" + juce::Uuid().toString());
    Scratch() { folder.createDirectory(); }
    ~Scratch() { folder.deleteRecursively(); }
};

} // namespace

TEST(OpenedOnceChecked, OnlyARegularFileOpensAndItsBytesComeFromTheOpen)
{
    Scratch s;
    const auto file = s.folder.getChildFile("a.txt");
    ASSERT_TRUE(file.replaceWithText("first"));
    const auto fifo = s.folder.getChildFile("fifo");
    ASSERT_TRUE(plexo::test::MakeFifo(fifo));
    const auto link = s.folder.getChildFile("link to fifo");
    ASSERT_EQ(::symlink(fifo.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    struct Case
    {
        juce::File path;
        OpenRefusal why;
    };
    const Case refused[] = {
        { fifo, OpenRefusal::notRegular },
        { link, OpenRefusal::notRegular },
        { s.folder, OpenRefusal::notRegular },
        { juce::File("/dev/zero"), OpenRefusal::notRegular },
        { s.folder.getChildFile("absent"), OpenRefusal::unopenable },
        { juce::File(), OpenRefusal::unopenable },
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.path.getFullPathName());
        OpenRefusal why = OpenRefusal::none;
        bool opened = true;
        std::string bytes = "x";
        EXPECT_TRUE(plexo::test::FinishesDespiteFifos({ fifo }, [&] {
            opened = RegularFileStream::Open(c.path, &why) != nullptr;
            ReadRegularFile(c.path, 100, bytes);
        }));
        EXPECT_FALSE(opened);
        EXPECT_EQ(why, c.why);
        EXPECT_TRUE(bytes.empty());
    }

    // Another file renamed over the path after the open is not what is read.
    const auto stream = RegularFileStream::Open(file);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetFile(), file);
    const auto identity = stream->Identity();
    ASSERT_TRUE(s.folder.getChildFile("b.txt").replaceWithText("second, longer"));
    ASSERT_TRUE(s.folder.getChildFile("b.txt").moveFileTo(file));
    EXPECT_EQ(stream->getTotalLength(), 5);
    EXPECT_EQ(stream->readEntireStreamAsString(), "first");
    EXPECT_EQ(stream->BytesRead(), 5);
    EXPECT_TRUE(stream->isExhausted());
    EXPECT_FALSE(stream->Failed());
    EXPECT_EQ(stream->Identity(), identity);
    EXPECT_NE(RegularFileStream::Open(file)->Identity(), identity);
    EXPECT_EQ(FileBehind(*stream), file);

    {
        // The one open never looks at the path by name, so a FIFO swapped in at such a look never meets it;
        // a check by name followed by an open by name would.
        plexo::test::FifoSwapOnLook swap(file);
        EXPECT_NE(RegularFileStream::Open(file), nullptr);
        EXPECT_FALSE(swap.Swapped());
        EXPECT_TRUE(file.existsAsFile());
        EXPECT_TRUE(swap.Swapped());
        OpenRefusal why = OpenRefusal::none;
        EXPECT_TRUE(plexo::test::FinishesDespiteFifos({ file }, [&] { RegularFileStream::Open(file, &why); }));
        EXPECT_EQ(why, OpenRefusal::notRegular);
        ASSERT_TRUE(file.deleteFile());
        ASSERT_TRUE(file.replaceWithText("second, longer"));
    }

    // Whole reads are bounded; a prefix read takes what a kernel file holds whatever size it states.
    std::string bytes;
    EXPECT_EQ(ReadRegularFile(file, 14, bytes), WholeReadResult::ok);
    EXPECT_EQ(bytes, "second, longer");
    EXPECT_EQ(ReadRegularFile(file, 13, bytes), WholeReadResult::tooLarge);
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(ReadRegularFilePrefix(file, 6, bytes));
    EXPECT_EQ(bytes, "second");
    EXPECT_TRUE(ReadRegularFilePrefix(juce::File("/proc/self/status"), 4, bytes));
    EXPECT_EQ(bytes, "Name");
    EXPECT_FALSE(ReadRegularFilePrefix(fifo, 4, bytes));
}
