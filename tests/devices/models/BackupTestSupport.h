#pragma once
// Shared set-up of the transmitter backup tests: a simulated transmitter whose volume appears in a fake
// volume service, a temporary desktop and volume tree, fake time texts and a manual clock.

#include "FileTree.h"
#include "Fixtures.h"
#include "MessageLoop.h"
#include "devices/models/FindDeviceVolume.h"
#include "devices/models/Wexo2BackUp.h"
#include "platform/timetext/FakeTimeText.h"
#include "platform/volumes/FakeVolumeService.h"
#include "sim/HidTestRig.h"
#include "sim/SimulatedStorageTransmitter.h"
#include "ManualClock.h"

#include <gtest/gtest.h>

#include <map>

using plexo::sim::SimulatedStorageTransmitter;
using namespace plexo::volumes;

namespace backup_test {

inline const VolumeUuid kTestNamespace = *ParseVolumeNamespace("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
inline constexpr std::int64_t kVolumeSize = 1048576000;

/** Writes `size` bytes of a pattern seeded by `seed`. */
inline void WriteFile(const juce::File& file, std::int64_t size, int seed)
{
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out(file);
    out.truncate();
    juce::HeapBlock<char> block(65536);
    juce::Random random(seed);
    for (std::int64_t written = 0; written < size;)
    {
        const auto n = int(std::min<std::int64_t>(65536, size - written));
        for (int i = 0; i < n; ++i)
            block[i] = char(random.nextInt(256));
        out.write(block, std::size_t(n));
        written += n;
    }
}

using plexo::test::TreeOf;

} // namespace backup_test

using namespace backup_test;

class Backup : public ::testing::Test
{
protected:
    Backup()
    {
        job.SetClock(clock);
        job.SetDesktop(desktop);
        job.SetVolumeFinder([this](const juce::String& serial) { return plexo::FindDeviceVolumeOn(serial, volumes, kTestNamespace); });
        // 12 December 2026, 10:15 UTC, which the fake time texts show as "12/12/26, 10:15".
        job.SetWallClock([] { return juce::Time(2026, 11, 12, 10, 15, 30, 0, false); });
        job.finished.connect([this](Wexo2BackUp::State s) {
            results.push_back(s);
            targetAtFinish = job.target.Get();
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        });

        root.createDirectory();
        volume.createDirectory();
        WriteFile(volume.getChildFile("REC0001.WAV"), 3000, 1);
        WriteFile(volume.getChildFile("SYSTEM/config.txt"), 10, 2);
        WriteFile(volume.getChildFile("SYSTEM/LOGS/log1.txt"), 0, 3);
    }

    std::shared_ptr<SimulatedStorageTransmitter> PlugTransmitter(std::uint16_t product = 30, const std::string& serial = "1A2B")
    {
        auto tx = std::make_shared<SimulatedStorageTransmitter>(product, serial);
        tx->SetVolume(volumes, {volume.getFullPathName(), "/dev/sdb1", "sdb1", 0x1A2B, kVolumeSize, kTestNamespace, 1500.0});
        rig.Plug(tx);
        return tx;
    }

    /** One slice, then the clock moves on by the slice interval. */
    void Slice()
    {
        job.useTimeSlice();
        clock.Advance(Wexo2BackUp::kSliceIntervalMs);
    }

    /** Slices until the job is idle again (bounded), then lets the posted finish arrive. */
    void RunToEnd(int maxSlices = 2000)
    {
        const auto before = results.size();
        for (int i = 0; i < maxSlices && (job.GetState() != Wexo2BackUp::Idle || i == 0); ++i)
        {
            Slice();
            if (job.GetState() == Wexo2BackUp::WaitForMount)
                clock.Advance(Wexo2BackUp::kMountWaitMs);
        }
        plexo::test::RunMessageLoopUntil([this, before] { return results.size() > before; });
    }

    // A name of its own: tests of other processes run beside this one.
    juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("plexo-backup-test-" + juce::Uuid().toString());
    juce::File desktop = root.getChildFile("Desktop");
    juce::File volume = root.getChildFile("media/Wireless");

    plexo::ManualClock clock {1000.0};
    plexo::timetext::FakeTimeText times;
    plexo::timetext::ScopedTimeTextPlatform useTimes {times};
    FakeVolumeService volumes {clock};
    plexo::sim::HidTestRig rig;
    juce::TimeSliceThread thread {"test background"}; // never started: the test calls the slices
    Wexo2BackUp job {rig.Devices(), thread};

    std::vector<Wexo2BackUp::State> results;
    int targetAtFinish = 0;
    bool onMessageThread = false;

public:
    ~Backup() override { root.deleteRecursively(); }
};
