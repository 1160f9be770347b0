/*
 * Runs a backup as a state machine that handles one state per time slice. Start sets everything up
 * on the message thread and then adds the client; from there the background thread advances
 * `state`, measuring its waits from the last Restart. Failures along the way only set Failed, and
 * the next slice ends the job through Finish. Finish posts the last part back to the message
 * thread, which removes the client, resets `target` and emits `finished`.
 */
#include "devices/models/Wexo2BackUp.h"

#include "audio/formats/TimeTexts.h"
#include "core/UserFolders.h"
#include "devices/hid/KnownProducts.h"
#include "devices/models/DeviceExchange.h"
#include "devices/models/FindDeviceVolume.h"
#include "devices/models/WirelessTxDevice.h"

Wexo2BackUp::Wexo2BackUp(HidDevices& hid, juce::TimeSliceThread& backgroundThread)
    : hidDevices(hid),
      thread(backgroundThread),
      findVolume(FindDeviceVolume),
      wallClock([] { return juce::Time::getCurrentTime(); }),
      desktop(plexo::UserDesktopFolder())
{
    Restart();
}

Wexo2BackUp::~Wexo2BackUp()
{
    // Removal waits for a running slice, so the copy can be dropped afterwards without the
    // background thread using it.
    thread.removeTimeSliceClient(this);
    copy.Abandon();
    masterReference.clear();
}

void Wexo2BackUp::SetVolumeFinder(std::function<juce::String(const juce::String&)> finder)
{
    // Called later on the background thread without a lock, so it must not be replaced during a
    // backup.
    findVolume = std::move(finder);
}

void Wexo2BackUp::SetWallClock(std::function<juce::Time()> now) { wallClock = std::move(now); }

juce::String Wexo2BackUp::FolderNameFor(const juce::String& dateText)
{
    // Neither character can be used freely in file names: "1/2 10:30" gives "BackUp 1-2 10-30".
    return "BackUp " + dateText.replaceCharacter('/', '-').replaceCharacter(':', '-');
}

bool Wexo2BackUp::Start(int newTarget)
{
    // Both tests are needed: Finish sets Idle on the background thread while `target` is still
    // set. A start in between would have its client removed by the end message still on its way.
    if (target.Get() != -1 || state.load() != Idle)
        return false;
    target.Set(newTarget);
    state.store(WaitForDevice);
    activeTarget.store(target.Get());
    Restart();
    started();
    // Added last, so the first slice finds the state, target and start time in place.
    thread.addTimeSliceClient(this);
    return true;
}

int Wexo2BackUp::useTimeSlice()
{
    // The backup owns its transmitter: it alone reaches it while it runs.
    const plexo::ExchangeOwnerScope owner(activeTarget.load());
    switch (state.load())
    {
        case WaitForDevice: WaitForTransmitter(); break;
        case RequestMassStorage: SwitchToMassStorage(); break;
        case WaitForMount:
            // The volume is not looked for during this wait. Restart then gives the search its own
            // 5 seconds.
            if (Elapsed() >= kMountWaitMs)
            {
                Restart();
                state.store(FindVolume);
            }
            break;
        case FindVolume: FindAndPrepare(); break;
        case CopyVolume: CopySlice(); break;
        case Done:
        case Failed: Finish(); break;
        // Idle slices land here between Finish and the posted removal of the client.
        default: break;
    }
    return kSliceIntervalMs;
}

void Wexo2BackUp::WaitForTransmitter()
{
    // The unsigned difference survives a wrap of the millisecond counter: from 4294967000 to 704
    // it is 1000.
    if (Elapsed() >= kDeviceWaitMs)
    {
        state.store(Failed);
        return;
    }
    const auto info = hidDevices.GetDeviceInfo(activeTarget.load());
    if (!info || !IsWirelessTransmitterProduct(info->productId) || info->productId == kRefusedProduct)
        return; // the time limit ends the wait
    // Kept for FindAndPrepare, which finds the volume by this serial number after the switch.
    serial = info->serialNumber;
    state.store(RequestMassStorage);
}

void Wexo2BackUp::SwitchToMassStorage()
{
    bool switched = false;
    {
        // Lives only in this block, so it is destroyed before the state moves on.
        WirelessTxDevice transmitter(hidDevices);
        transmitter.SetClock(*clock);
        transmitter.polling.Set(false);
        transmitter.target.Set(activeTarget.load());
        switched = transmitter.SetMassStorage(true);
    }
    if (!switched)
    {
        state.store(Failed);
        return;
    }
    Restart();
    state.store(WaitForMount);
}

void Wexo2BackUp::FindAndPrepare()
{
    if (Elapsed() >= kVolumeWaitMs)
    {
        state.store(Failed);
        return;
    }
    // An empty path means not mounted yet; the search repeats in the next slice until the time
    // limit.
    volumePath = findVolume != nullptr ? findVolume(serial) : juce::String();
    if (volumePath.isEmpty())
        return;

    const auto name = FolderNameFor(FormatDateTime(wallClock(), 1));
    // An existing folder of the same name gets a numbered sibling, so two backups are not mixed.
    const auto folder = desktop.getNonexistentChildFile(name, {}, true);
    destination = folder.getFullPathName();
    // The folder must be created first, because Begin refuses a destination that does not exist.
    if (!folder.createDirectory().wasOk() || !copy.Begin(juce::File(volumePath), folder))
    {
        state.store(Failed);
        return;
    }
    state.store(CopyVolume);
}

void Wexo2BackUp::CopySlice()
{
    switch (copy.Step(kMaxBytesPerSlice))
    {
        case plexo::SlicedDirectoryCopy::Result::InProgress: break;
        case plexo::SlicedDirectoryCopy::Result::Done: state.store(Done); break;
        case plexo::SlicedDirectoryCopy::Result::Failed: state.store(Failed); break;
    }
}

void Wexo2BackUp::Finish()
{
    // Read before Idle overwrites it, as the posted message reports this value.
    const auto result = State(state.load());
    copy.Abandon();
    state.store(Idle);
    activeTarget.store(-1);
    volumePath.clear();
    destination.clear();
    // In the message `finished` comes last, when the client is removed and `target` is -1, so a
    // handler can call Start again.
    plexo::PostToJob(self, [result](Wexo2BackUp& job) {
        job.thread.removeTimeSliceClient(&job);
        job.target.Set(-1);
        job.finished(result);
    });
}
