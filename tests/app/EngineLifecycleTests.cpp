// The engine's build and teardown: threads in order, the Documents folder, the formats, the default
// devices, the aggregate device and the saved files.

#include "EngineTestSupport.h"

#include "MessageLoop.h"
#include "platform/audio/LinuxAudioHal.h"
#include "session/PadsFile.h"
#include "session/SessionFile.h"
#include "sim/SimulatedHidDevice.h"

#include <algorithm>
#include <fstream>
#include <sys/syscall.h>
#include <unistd.h>
#include <map>
#include <thread>

using namespace plexo::test;

namespace {

/** The system thread id of a time-slice thread, read on that thread. */
int ThreadIdOf(juce::TimeSliceThread& thread)
{
    struct Probe : juce::TimeSliceClient
    {
        int useTimeSlice() override
        {
            tid.store(static_cast<int>(::syscall(SYS_gettid)));
            return 1000;
        }
        std::atomic<int> tid { 0 };
    } probe;
    thread.addTimeSliceClient(&probe);
    plexo::test::RunMessageLoopUntil([&] { return probe.tid.load() != 0; });
    thread.removeTimeSliceClient(&probe);
    return probe.tid.load();
}

/** The id of the thread the system lists under a name, 0 when none. */
int ThreadIdNamed(const juce::String& name)
{
    for (const auto& entry : juce::RangedDirectoryIterator(juce::File("/proc/self/task"), false, "*",
                                                           juce::File::findDirectories))
        if (entry.getFile().getChildFile("comm").loadFileAsString().trim() == name)
            return entry.getFile().getFileName().getIntValue();
    return 0;
}

/** The id the system gives a thread made now. */
int NewThreadId()
{
    int tid = 0;
    std::thread([&] { tid = static_cast<int>(::syscall(SYS_gettid)); }).join();
    return tid;
}

/** The largest id the system hands a thread before it starts again from the bottom. */
long LargestId()
{
    static const long most = juce::File("/proc/sys/kernel/pid_max").loadFileAsString().getLargeIntValue();
    return most;
}

/** A thread's place in the order threads were made since a mark (the id of a thread made earlier). The system
 *  hands out ids counting up from the last one given and starts again from the bottom past its largest, so a later
 *  thread can hold a smaller id: the place is how far past the mark the thread's id lies, counting round. */
long CreationPlace(int tid, int mark)
{
    const long most = LargestId();
    return ((long(tid) - mark) % most + most) % most;
}

/** The engine's named threads that run, in the order they were created after the mark. */
std::vector<juce::String> EngineThreads(TaloPlexoEngine& engine, int mark)
{
    std::vector<std::pair<long, juce::String>> threads;
    if (const int hid = ThreadIdNamed("IOHIDManager"))
        threads.emplace_back(CreationPlace(hid, mark), "IOHIDManager");
    for (juce::TimeSliceThread* t : { &engine.firmwareUpdater->Thread(), &engine.soundPads->thread,
                                      &engine.mixerPads->thread, &engine.soundPadAssigner->GetThread(),
                                      engine.playerThread.get(), engine.backgroundThread.get() })
        if (t->isThreadRunning())
            threads.emplace_back(CreationPlace(ThreadIdOf(*t), mark), t->getThreadName());
    std::sort(threads.begin(), threads.end());
    std::vector<juce::String> names;
    for (const auto& [id, name] : threads)
        names.push_back(name);
    return names;
}

} // namespace

/** Moves the system's next thread id to just below its largest, so the threads made next run past the top and
 *  take small ids again. False without the rights to. */
bool BringIdsToTheirTop()
{
    std::ofstream next("/proc/sys/kernel/ns_last_pid");
    next << LargestId() - 5;
    next.flush();
    return next.good();
}

class EngineThreadIds : public ::testing::TestWithParam<bool>
{
};

INSTANTIATE_TEST_SUITE_P(EngineLifecycle, EngineThreadIds, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "IdsRunPastTheTop" : "IdsAsTheyCome"; });

TEST_P(EngineThreadIds, StartsItsSevenThreadsInOrder)
{
    EngineRig rig;
    if (GetParam() && !BringIdsToTheirTop())
        GTEST_SKIP() << "this account may not move the system's next thread id";
    const int mark = NewThreadId();
    rig.Build();
    const std::vector<juce::String> expected { "IOHIDManager", "Firmware Updater", "SoundPads", "MixerPads",
                                               "SoundPadAssigner", "Recordings player", "TALO Plexo background" };
    EXPECT_EQ(EngineThreads(*rig.engine, mark), expected);
    EXPECT_TRUE(rig.engine->backgroundThread->isThreadRunning());
    EXPECT_TRUE(rig.engine->enabled.Get());
    EXPECT_TRUE(rig.engine->soundPads->enabled.Get());
    EXPECT_TRUE(rig.engine->effectsPads->enabled.Get());
}

TEST(EngineLifecycle, WithoutHidStartsSixThreads)
{
    EngineRig rig;
    rig.hid.SetStartFails(true);
    const int mark = NewThreadId();
    rig.Build();
    const std::vector<juce::String> expected { "Firmware Updater", "SoundPads", "MixerPads", "SoundPadAssigner",
                                               "Recordings player", "TALO Plexo background" };
    EXPECT_EQ(EngineThreads(*rig.engine, mark), expected);
}

TEST(EngineLifecycle, ADeviceThatDoesNotAnswerNeverHoldsTheMessageThread)
{
    EngineRig rig;
    auto receiver = std::make_shared<plexo::sim::SimulatedHidDevice>(plexo::sim::MakeSimulatedProperties(42, "RX1"));
    rig.hid.Plug(receiver); // accepts every request and answers none
    rig.Build();
    auto& hid = *rig.engine->hidDevices;
    ASSERT_EQ(hid.GetTargets().size(), 1u);
    const int target = hid.GetTargets().front();
    ASSERT_TRUE(rig.engine->session->IsArrivalPending(target)) << "the engine was built without waiting on it";

    int handled = 0;
    for (int i = 0; i < 3; ++i)
        juce::MessageManager::callAsync([&handled] { ++handled; });
    ASSERT_TRUE(RunMessageLoopUntil([&] { return handled == 3; }));
    EXPECT_TRUE(rig.engine->session->IsArrivalPending(target)) << "messages are handled while the device is asked";

    // Unplugged before it answered: the arrival ends at once and leaves nothing behind.
    rig.hid.Unplug(receiver);
    hid.Scan();
    rig.engine->session->FlushArrivals();
    EXPECT_FALSE(rig.engine->session->IsArrivalPending(target));
    EXPECT_EQ(rig.engine->session->FindRecordIndex(target), -1);
}

TEST(EngineLifecycle, CreatesTheDocumentsFolderButNotSounds)
{
    EngineRig rig;
    rig.factorySounds = [](const char*) { return plexo::EmbeddedSound {}; }; // no factory sound to copy
    ASSERT_FALSE(rig.home.AppFolder().exists());
    rig.Build();
    EXPECT_EQ(rig.engine->documentsFolder, rig.home.AppFolder());
    EXPECT_TRUE(rig.home.AppFolder().isDirectory());
    EXPECT_FALSE(rig.home.AppFolder().getChildFile("Sounds").exists());
}

TEST(EngineLifecycle, DefaultFormatIsMp3AndWavIsFoundByExtension)
{
    EngineRig rig;
    auto& formats = *rig.Build().formatManager;
    ASSERT_EQ(formats.getNumKnownFormats(), 2);
    EXPECT_EQ(formats.getDefaultFormat(), formats.getKnownFormat(1));
    EXPECT_EQ(formats.getKnownFormat(1)->getFormatName(), "MP3 file");
    EXPECT_EQ(formats.getKnownFormat(0)->getFormatName(), "WAV file");
    EXPECT_EQ(formats.findFormatForFileExtension(".wav"), formats.getKnownFormat(0));
    EXPECT_EQ(formats.findFormatForFileExtension(".bwf"), formats.getKnownFormat(0));
}

TEST(EngineLifecycle, OpensTheAggregateAndRestoresDefaultsAtTeardown)
{
    EngineRig rig;
    const auto speakers = rig.AddDevice("alsa:PCH", "Speakers", 2, 2);
    rig.hal.SetDefaults(speakers, speakers);
    rig.Build();

    // The aggregate of the virtual devices runs at 48 kHz, and the base virtual device is the default.
    ASSERT_NE(rig.engine->aggregateConfig.deviceId, plexo::kNoAudioObject);
    auto* device = rig.engine->deviceManager.getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ(rig.engine->audioSettings->sampleRate.Get(), 48000.0);
    const auto base = rig.hal.TranslateUIDToDevice(plexo::kVirtualDriverBaseUID);
    EXPECT_EQ(rig.hal.GetDefaultDevice(plexo::AudioScope::input), base);
    EXPECT_EQ(rig.hal.GetDefaultDevice(plexo::AudioScope::output), base);
    EXPECT_EQ(rig.engine->savedDefaultInputDevice, speakers);

    const auto aggregate = rig.engine->aggregateConfig.deviceId;
    rig.engine.reset();
    EXPECT_EQ(rig.hal.GetDefaultDevice(plexo::AudioScope::input), speakers);
    EXPECT_EQ(rig.hal.GetDefaultDevice(plexo::AudioScope::output), speakers);
    EXPECT_EQ(rig.hal.DestroyedAggregates(), std::vector<AudioObjectID> { aggregate });
}

TEST(EngineLifecycle, AnUnreadableDefaultIsNotRestoredAsNone)
{
    EngineRig rig;
    rig.hal.SetDefaults(plexo::kNoAudioObject, plexo::kNoAudioObject);
    rig.Build();
    EXPECT_EQ(rig.engine->savedDefaultInputDevice, plexo::kNoAudioObject);
    const auto base = rig.hal.TranslateUIDToDevice(plexo::kVirtualDriverBaseUID);
    rig.engine.reset();
    // The console leaves the system on the device it chose rather than on none.
    EXPECT_EQ(rig.hal.GetDefaultDevice(plexo::AudioScope::input), base);
}

TEST(EngineLifecycle, WithoutAnyDeviceNoAggregateIsCreatedOrDestroyed)
{
    EngineRig rig;
    rig.RemoveVirtualDevices();
    rig.Build();
    EXPECT_EQ(rig.engine->aggregateConfig.deviceId, plexo::kNoAudioObject);
    EXPECT_TRUE(rig.hal.CreatedAggregates().empty());
    EXPECT_EQ(rig.engine->deviceManager.getCurrentAudioDevice(), nullptr);
    rig.engine.reset();
    EXPECT_TRUE(rig.hal.DestroyedAggregates().empty());
}

TEST(EngineLifecycle, SavesTheSessionAndThePadsOfNoDevice)
{
    EngineRig rig;
    rig.Build();
    rig.engine->session->numTotalRecordings.Set(7);
    rig.engine->kadraPads->GetPad(3).name.Set("Applause");
    rig.engine.reset();

    SessionData session;
    ASSERT_TRUE(plexo::ReadSessionFile(GetSessionFilePath(), session));
    EXPECT_EQ(session.numTotalRecordings, 7u);
    plexo::KadraPadsData pads;
    ASSERT_TRUE(plexo::ReadPadsFile(GetPadsFilePath(), pads));
    EXPECT_EQ(pads[3].name, "Applause");

    // Loaded again at the next start.
    rig.Build();
    EXPECT_EQ(rig.engine->session->numTotalRecordings.Get(), 7u);
    EXPECT_EQ(rig.engine->kadraPads->GetPad(3).name.Get(), "Applause");
}

TEST(EngineLifecycle, PadsOfADeviceAreNotSaved)
{
    EngineRig rig;
    rig.Build();
    rig.engine->kadraPads->deviceUID.Set({ 3, BaseSessionInfo::Wexo2Rx });
    rig.engine.reset();
    EXPECT_TRUE(GetSessionFilePath().existsAsFile());
    EXPECT_FALSE(GetPadsFilePath().exists());
}

TEST(EngineLifecycle, BlocksRunThroughTheMixerUntilTeardown)
{
    EngineRig rig;
    rig.Build();
    auto* device = rig.Device();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->isPlaying());
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(device->DriveBlock());
    rig.engine.reset();
}

TEST(EngineLifecycle, RunsOnTheLinuxAggregateWithoutASoundCard)
{
    TemporaryHome home;
    TempFolder noCards; // a system root without sound cards
    plexo::LinuxAudioHal::Options options;
    options.root = noCards.Get();
    options.useAlsaMixer = false;
    plexo::LinuxAudioHal hal(options);
    plexo::FakeHidBackend hid;
    TempFolder settingsFolder;
    ApplicationSettings settings(settingsFolder.Get());
    Property<bool> suspended { false };
    PlexoAppUpdater updater { {}, {}, plexo::Clock::System() };
    FirmwareDataOTA data { {}, {}, {}, false, {}, plexo::Clock::System() };
    TaloPlexoEngine::Services services;
    services.audioHal = &hal;
    services.hidBackend = &hid;
    {
        TaloPlexoEngine engine(settings, suspended, updater, data, services);
        auto* device = engine.deviceManager.getCurrentAudioDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_TRUE(device->isPlaying());
        EXPECT_EQ(device->getCurrentSampleRate(), 48000.0);
        EXPECT_EQ(engine.audioSettings->sampleRate.Get(), 48000.0);
        // The software clock drives the blocks.
        struct Probe : juce::AudioIODeviceCallback
        {
            void audioDeviceIOCallbackWithContext(const float* const*, int, float* const*, int, int,
                                                  const juce::AudioIODeviceCallbackContext&) override
            {
                ++blocks;
            }
            void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
            void audioDeviceStopped() override {}
            std::atomic<int> blocks { 0 };
        } probe;
        engine.deviceManager.addAudioCallback(&probe);
        EXPECT_TRUE(plexo::test::RunMessageLoopUntil([&] { return probe.blocks.load() > 10; }));
        engine.deviceManager.removeAudioCallback(&probe);
    }
    EXPECT_TRUE(home.AppFolder().isDirectory());
}
