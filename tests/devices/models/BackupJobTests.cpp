/*
 * Drives the backup job slice by slice on a manual clock and checks its states, its time limits
 * and what reaches the desktop. A run goes from waiting for the device through the mass-storage
 * request, the mount wait and the volume search to the copy, and ends in Done or Failed before the
 * job is idle again. The result arrives through the message loop, so a test must run that loop
 * before it reads results.
 */
#include "BackupTestSupport.h"

TEST_F(Backup, JobCopiesTheVolumeIntoADatedDesktopFolder)
{
    desktop.createDirectory();
    auto tx = PlugTransmitter();
    const int target = rig.TargetOf(*tx);

    int starts = 0;
    // The signal fires inside Start, so the count is 1 at once, whereas finished needs the message
    // loop to run.
    job.started.connect([&] { ++starts; });
    ASSERT_TRUE(job.Start(target));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(job.target.Get(), target);
    EXPECT_FALSE(job.Start(target)); // one backup at a time

    RunToEnd();
    ASSERT_EQ(results, std::vector<Wexo2BackUp::State> {Wexo2BackUp::Done});
    EXPECT_EQ(tx->MassStorageOn(), std::optional<bool>(true));
    // The handler reads the target when finished arrives, and by then the job has already set it
    // back to -1.
    EXPECT_EQ(targetAtFinish, -1);
    EXPECT_TRUE(onMessageThread);

    const auto folder = desktop.getChildFile("BackUp 12-12-26, 10-15");
    ASSERT_TRUE(folder.isDirectory());
    EXPECT_EQ(TreeOf(folder), TreeOf(volume));

    // The same minute again: a numbered folder beside the first (juce::File::getNonexistentChildFile).
    ASSERT_TRUE(job.Start(target));
    RunToEnd();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1], Wexo2BackUp::Done);
    EXPECT_EQ(TreeOf(desktop.getChildFile("BackUp 12-12-26, 10-15(2)")), TreeOf(volume));
}

TEST_F(Backup, JobWaitsForTheMountAndFollowsTheStepsInTime)
{
    auto tx = PlugTransmitter();
    ASSERT_TRUE(job.Start(rig.TargetOf(*tx)));
    // Each slice takes one step here: this one finds the device, the next sends the request.
    Slice();
    EXPECT_EQ(job.GetState(), Wexo2BackUp::RequestMassStorage);
    Slice();
    EXPECT_EQ(job.GetState(), Wexo2BackUp::WaitForMount);
    EXPECT_EQ(tx->Mounts(), 1);

    clock.Advance(2980.0); // 2,990 ms into the wait
    Slice();
    EXPECT_EQ(job.GetState(), Wexo2BackUp::WaitForMount);
    // The clock stood at 10 ms into the wait, jumped 2,980 and gained 10 from the last slice, so
    // this slice runs at exactly 3,000 ms, which ends the wait. The mount at 1,500 ms did not
    // shorten it.
    Slice();
    EXPECT_EQ(job.GetState(), Wexo2BackUp::FindVolume);
    Slice(); // the volume has been mounted since 1,500 ms
    EXPECT_EQ(job.GetState(), Wexo2BackUp::CopyVolume);
    RunToEnd();
    EXPECT_EQ(results, std::vector<Wexo2BackUp::State> {Wexo2BackUp::Done});
}

TEST_F(Backup, JobCopiesALargeTreeInSlicesOfAtMostFourMiB)
{
    // 40 MiB: a large file, one exactly at the slice size, small ones and nested folders.
    WriteFile(volume.getChildFile("BIG.WAV"), 21 * 1024 * 1024 + 17, 10);
    WriteFile(volume.getChildFile("FOUR.WAV"), 4 * 1024 * 1024, 11);
    for (int i = 0; i < 40; ++i)
        WriteFile(volume.getChildFile("A/B/C/take" + juce::String(i) + ".wav"), 100 * 1024 + i, 20 + i);
    WriteFile(volume.getChildFile("Z/last.wav"), 11 * 1024 * 1024 - 40 * 100 * 1024 - 820, 99);

    auto tx = PlugTransmitter();
    ASSERT_TRUE(job.Start(rig.TargetOf(*tx)));
    int copySlices = 0;
    for (int i = 0; i < 2000 && job.GetState() != Wexo2BackUp::Idle; ++i)
    {
        // Read before the slice, because a slice that completes the copy may leave CopyVolume and
        // would then go uncounted.
        const bool copying = job.GetState() == Wexo2BackUp::CopyVolume;
        Slice();
        if (copying)
        {
            ++copySlices;
            EXPECT_LE(job.BytesInLastCopyStep(), Wexo2BackUp::kMaxBytesPerSlice);
        }
        if (job.GetState() == Wexo2BackUp::WaitForMount)
            clock.Advance(3000.0);
    }
    plexo::test::RunMessageLoopUntil([this] { return !results.empty(); });
    ASSERT_EQ(results, std::vector<Wexo2BackUp::State> {Wexo2BackUp::Done});
    // With the fixture's own 3,010 bytes the volume holds 36 MiB and 2,987 bytes. Nine slices of 4
    // MiB carry exactly 36 MiB, so a tenth is needed.
    EXPECT_GE(copySlices, 10);
    EXPECT_EQ(TreeOf(desktop.getChildFile("BackUp 12-12-26, 10-15")), TreeOf(volume));
}

TEST_F(Backup, JobFailsAfterTwoSecondsWithoutABackupCapableTransmitter)
{
    struct Case
    {
        const char* what;
        std::uint16_t product;
        bool unplug;
    };
    const Case cases[] = {{"vanished target", 30, true}, {"product 68", 68, false}, {"a receiver", 31, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        results.clear();
        auto tx = PlugTransmitter(c.product);
        const int target = rig.TargetOf(*tx);
        if (c.unplug)
            rig.Unplug(tx);
        // Start accepts even a target that cannot be backed up; the failure shows only when the
        // wait for the device runs out.
        ASSERT_TRUE(job.Start(target));
        // The first slice runs at 1,990 ms and still waits; the second, 10 ms later, reaches the
        // limit of 2,000.
        clock.Advance(1990.0);
        Slice();
        EXPECT_EQ(job.GetState(), Wexo2BackUp::WaitForDevice);
        Slice();
        EXPECT_EQ(job.GetState(), Wexo2BackUp::Failed);
        RunToEnd();
        EXPECT_EQ(results, std::vector<Wexo2BackUp::State> {Wexo2BackUp::Failed});
        EXPECT_FALSE(tx->MassStorageOn().has_value());
        if (!c.unplug)
            rig.Unplug(tx);
    }
}

TEST_F(Backup, JobFailsWhenNoVolumeAppearsWithinFiveSeconds)
{
    // Built by hand, since PlugTransmitter would attach volume 0x1A2B, which matches this serial.
    // The mount delay of 0.0 rules out a late mount as the cause of the failure.
    auto tx = std::make_shared<SimulatedStorageTransmitter>(30, "1A2B");
    // The transmitter's volume carries another identifier.
    tx->SetVolume(volumes, {volume.getFullPathName(), "/dev/sdb1", "sdb1", 0x1A2C, kVolumeSize, kTestNamespace, 0.0});
    rig.Plug(tx);
    ASSERT_TRUE(job.Start(rig.TargetOf(*tx)));
    Slice();
    Slice();
    clock.Advance(3000.0);
    Slice();
    ASSERT_EQ(job.GetState(), Wexo2BackUp::FindVolume);
    clock.Advance(4980.0); // the next slice runs 4,990 ms into the search
    Slice();
    EXPECT_EQ(job.GetState(), Wexo2BackUp::FindVolume);
    // This slice runs 5,000 ms into the search, which already counts as the limit.
    Slice();
    EXPECT_EQ(job.GetState(), Wexo2BackUp::Failed);
    RunToEnd();
    EXPECT_EQ(results, std::vector<Wexo2BackUp::State> {Wexo2BackUp::Failed});
    EXPECT_FALSE(desktop.exists()); // no folder made
}

TEST_F(Backup, JobFailsAtOnceWhenTheMassStorageRequestCannotBeWritten)
{
    auto tx = PlugTransmitter();
    tx->SetWriteFails(true);
    ASSERT_TRUE(job.Start(rig.TargetOf(*tx)));
    // The first slice finds the device and the second tries the write, whose failure ends the job
    // without waiting for a time limit.
    Slice();
    Slice();
    EXPECT_EQ(job.GetState(), Wexo2BackUp::Failed);
    RunToEnd();
    EXPECT_EQ(results, std::vector<Wexo2BackUp::State> {Wexo2BackUp::Failed});
}

TEST_F(Backup, JobFailureKeepsTheFilesAlreadyCopied)
{
    auto tx = PlugTransmitter();
    ASSERT_TRUE(job.Start(rig.TargetOf(*tx)));
    // Stops on entering CopyVolume, because the fixture's 3,010 bytes fit into one slice and the
    // copy could be over after the next. The test for Idle ends the loop if the job fails early.
    while (job.GetState() != Wexo2BackUp::CopyVolume && job.GetState() != Wexo2BackUp::Idle)
    {
        Slice();
        if (job.GetState() == Wexo2BackUp::WaitForMount)
            clock.Advance(3000.0);
    }
    ASSERT_EQ(job.GetState(), Wexo2BackUp::CopyVolume);
    // Something on the desktop takes the place of the sub-folder the copy will make.
    const auto folder = desktop.getChildFile("BackUp 12-12-26, 10-15");
    folder.getChildFile("SYSTEM").replaceWithText("in the way");
    RunToEnd();
    EXPECT_EQ(results, std::vector<Wexo2BackUp::State> {Wexo2BackUp::Failed});
    // A failure does not remove finished copies. The check relies on REC0001.WAV being copied
    // before the job reaches SYSTEM.
    EXPECT_EQ(folder.getChildFile("REC0001.WAV").getSize(), 3000);
    // No half-written file is left behind.
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, true, "*temp*").size(), 0);
}

TEST_F(Backup, JobCopiesNothingFromOutsideTheVolume)
{
    const auto outside = root.getChildFile("secret");
    WriteFile(outside.getChildFile("private.txt"), 10, 5);
    // JUCE calls this on the link's target and takes the link to create as the argument. It is
    // asserted because, without the links, the checks for their absence would pass and prove
    // nothing.
    ASSERT_TRUE(outside.createSymbolicLink(volume.getChildFile("link"), true));
    ASSERT_TRUE(outside.getChildFile("private.txt").createSymbolicLink(volume.getChildFile("file-link"), true));

    auto tx = PlugTransmitter();
    ASSERT_TRUE(job.Start(rig.TargetOf(*tx)));
    RunToEnd();
    EXPECT_EQ(results, std::vector<Wexo2BackUp::State> {Wexo2BackUp::Done});
    const auto folder = desktop.getChildFile("BackUp 12-12-26, 10-15");
    EXPECT_FALSE(folder.getChildFile("link").exists());
    EXPECT_FALSE(folder.getChildFile("file-link").exists());
    EXPECT_TRUE(folder.getChildFile("REC0001.WAV").existsAsFile());
}

TEST_F(Backup, JobFolderNameReplacesSeparators)
{
    // Slashes and colons become hyphens, while dots, commas and spaces stay as they are.
    EXPECT_EQ(Wexo2BackUp::FolderNameFor("12/12/26, 10:15"), "BackUp 12-12-26, 10-15");
    EXPECT_EQ(Wexo2BackUp::FolderNameFor("12.12.26 10:15:00"), "BackUp 12.12.26 10-15-00");
}
