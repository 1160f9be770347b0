#include "RecordingTestSupport.h"

#include "recording/PodcastsContent.h"
#include "support/FifoSwap.h"

#include <memory>



/** A recording's Meta.xml, a FIFO from the start or swapped in at the first look at its name: reading it
    never waits, and a swap after a check by name never reaches the reader (the one open reads the file). */
TEST(OpenedOnceChecked, MetaXmlIsReadFromTheOneOpen)
{
    plexo::test::TempFolder folder;
    const auto meta = folder["Meta.xml"];
    PodcastsContent::Item item;
    item.uid = 7;
    item.name = "Show";
    item.path = folder[plexo::test::stereoMixName + ".wav"].getFullPathName();
    item.duration = 1.5f;
    item.creation = 1000;

    for (const bool fromStart : { true, false })
    {
        SCOPED_TRACE(fromStart ? "FIFO from the start" : "FIFO swapped in at the first look");
        (void) meta.deleteFile();
        ASSERT_TRUE(item.Save(meta.getFullPathName()));
        std::unique_ptr<plexo::test::FifoSwapOnLook> swap;
        if (fromStart)
        {
            ASSERT_TRUE(plexo::test::MakeFifo(meta));
        }
        else
        {
            swap = std::make_unique<plexo::test::FifoSwapOnLook>(meta);
        }

        PodcastsContent::Item read;
        bool loaded = fromStart;
        EXPECT_TRUE(plexo::test::FinishesDespiteFifos({ meta }, [&] { loaded = read.Load(meta); }));
        if (fromStart)
        {
            EXPECT_FALSE(loaded);
        }
        else if (!swap->Swapped())
        {
            EXPECT_TRUE(loaded);
            EXPECT_EQ(read.uid, 7);
        }
    }
}


