// Critical firmware updates from the firmware window: the confirmation, the backup of a transmitter's
// recordings before the update, the factory reset after it, and how each job's failure ends the run; last,
// the whole run end to end with the real updater and its wireless engine on a simulated transmitter.

#include "FirmwareWindowRig.h"

#include "FileTree.h"
#include "Fixtures.h"
#include "devices/models/FindDeviceVolume.h"
#include "platform/timetext/FakeTimeText.h"
#include "platform/volumes/FakeVolumeService.h"
#include "sim/SimulatedStorageTransmitter.h"
#include "ui/firmware/FirmwareTexts.h"
#include "ui/toolkit/BrandFonts.h"
#include "updates/engines/GenericFirmwareUpdater.h"
#include "ManualClock.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace plexo::test {
namespace {

using Item = FirmwareUpdateComponent::Item;
using UID = BaseSessionInfo::UID;
namespace ftext = plexo::firmwaretext;

// The transmitter's volume and the search for it both use this value; they must stay equal for a
// backup to find its source.
const volumes::VolumeUuid kNamespace = *volumes::ParseVolumeNamespace("0f1e2d3c4b5a69788796a5b4c3d2e1f0");

/** The alert's button with the text; null when none. */
juce::TextButton* ButtonOf(juce::AlertWindow& alert, const juce::String& text)
{
    // The cast skips children that are not text buttons; of two buttons with the same text the
    // first in child order is returned.
    for (auto* child : alert.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(child); b != nullptr && b->getButtonText() == text)
            return b;
    return nullptr;
}

/** The window over either updater with a Wexo II offer of 2.5.0 (critical below 2.1.9), both jobs on a
    manual clock, a temporary desktop and a transmitter volume with recordings. */
template <typename Updater>
class CriticalRigWith : public FirmwareWindowRigWith<Updater>
{
protected:
    // The members below are initialised before this body runs, so the paths and the clock are
    // ready to be handed to the jobs. The jobs come from a base that depends on the template
    // parameter, hence this->.
    CriticalRigWith()
    {
        // Keeps alerts as JUCE components: the tests with the real dialog find it as the current
        // modal component, which a native box would not be.
        juce::LookAndFeel::getDefaultLookAndFeel().setUsingNativeAlertWindows(false);
        // The simulated transmitters have product code 41. Their 0x0200 reads as 2.0.0, below both
        // this offer and the critical 2.1.9; the 0x0250 they carry after an update reads as 2.5.0
        // and so matches the offer.
        for (auto& offer : FirmwareOfferList())
            if (offer.productCode == 41)
                offer.availableVersion = FirmwareVersion { 2, 5, 0 };
        this->backUp->SetClock(jobClock);
        this->backUp->SetDesktop(desktop);
        // Months count from 0 in juce::Time, so 11 is December: the end-to-end test expects the
        // folder "BackUp 12-12-26, 10-15" from this moment.
        this->backUp->SetWallClock([] { return juce::Time(2026, 11, 12, 10, 15, 30, 0, false); });
        this->resetter->SetClock(jobClock);
        // Comes before the files because creating SYSTEM also creates the volume directory above
        // it, which they are written into.
        volume.getChildFile("SYSTEM").createDirectory();
        volume.getChildFile("REC0001.WAV").replaceWithText("take one");
        volume.getChildFile("SYSTEM/config.txt").replaceWithText("config");
    }
    // Removes the volume and the backups together, as both directories lie below root.
    ~CriticalRigWith() override { root.deleteRecursively(); }

    /** The volume the transmitter publishes when asked for mass storage. */
    sim::TransmitterVolume::Volume VolumeOfTransmitter() const
    {
        // The mount path is the temporary directory the constructor filled, so a backup reads real
        // files through the simulated volume.
        return { volume.getFullPathName(), "/dev/sdb1", "sdb1", 0x1A2B, 1048576000, kNamespace, 1500.0 };
    }

    // The fresh Uuid gives each test its own tree. Declared first, because desktop and volume are
    // built from it during initialisation.
    juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("plexo-critical-test-" + juce::Uuid().toString());
    juce::File desktop = root.getChildFile("Desktop");
    juce::File volume = root.getChildFile("media/Wireless");
    // Has to precede volumes, whose constructor takes it. The backup, the reset and the volume
    // service then share one time, which moves when a test advances it.
    ManualClock jobClock { 1000.0 };
    timetext::FakeTimeText times;
    timetext::ScopedTimeTextPlatform useTimes { times };
    // The member shares its name with the namespace; lookup before :: ignores variables, so
    // volumes::X still names the namespace in these classes.
    volumes::FakeVolumeService volumes { jobClock };
};

// Drives the window with a scripted updater: the test itself plays the updater by firing its
// signals, runs the slices of the backup and reset jobs by hand, and answers the confirmation
// through a stored reply instead of a dialog.
class FirmwareCritical : public CriticalRigWith<ScriptedFirmwareUpdater>
{
protected:
    FirmwareCritical()
    {
        // Searches the fixture's own volume service directly, so these tests need no volume
        // service installed for the program.
        backUp->SetVolumeFinder([this](const juce::String& serial) { return FindDeviceVolumeOn(serial, volumes, kNamespace); });
        // Saved before it is replaced, so that a test can put the real dialog back.
        defaultAsk = Component().AskConfirmation;
        // Asking returns at once and the reply stays pending until the test calls Answer, which
        // lets a test look at the state in between.
        Component().AskConfirmation = [this](const juce::String& message, std::function<void(int)> reply) {
            questions.push_back(message);
            answer = std::move(reply);
        };
        // Logs the title at each change of Busy. Consecutive equal titles are stored once, so the
        // log shows the order of the jobs and not the number of signals.
        titles = window->Busy.Changed.connect([this](const bool&) {
            if (titleLog.empty() || titleLog.back() != Component().title.getText())
                titleLog.push_back(Component().title.getText());
        });
    }

    /** A Wexo II transmitter below the critical 2.1.9, its recordings on a volume it mounts on request; its
        row is shown with the battery checked. */
    std::shared_ptr<sim::SimulatedStorageTransmitter> PlugTransmitter(bool withVolume = true)
    {
        // Built with product code, serial and version. A device plugged again with the same code
        // and serial gets the same target id, which the reset tests depend on.
        auto tx = std::make_shared<sim::SimulatedStorageTransmitter>(41, "1A2B", 0x0200);
        tx->SetValue(0, { 80 }); // battery 80 %
        // Without a volume the backup's request to mount leads to nothing, which is how the tests
        // make a backup fail.
        if (withVolume)
            tx->SetVolume(volumes, VolumeOfTransmitter());
        rig.Plug(tx);
        // Tests that loop hide the window at the end of a round, so the next round opens it again
        // here; a window already showing is left as it is.
        if (!window->Shown.Get())
            window->Shown.Set(true);
        CheckBatteries();
        return tx;
    }

    /** Runs the backup's slices until it ends, then lets its posted finish arrive. */
    void RunBackUp()
    {
        // The bound keeps a job that never becomes idle from hanging the test; the checks after
        // the call then report it.
        for (int i = 0; i < 3000 && backUp->GetState() != Wexo2BackUp::Idle; ++i)
        {
            // While the job waits for the mount, the clock jumps by the whole wait as well. A
            // missing volume therefore times out after a few rounds and without real waiting.
            backUp->useTimeSlice();
            jobClock.Advance(Wexo2BackUp::kSliceIntervalMs);
            if (backUp->GetState() == Wexo2BackUp::WaitForMount)
                jobClock.Advance(Wexo2BackUp::kMountWaitMs);
        }
        // Idle is the job's own state; the window learns of the end later, through the message
        // loop. Both the flag and the target must have been cleared before the results can be
        // checked.
        RunMessageLoopUntil([this] { return !Component().Jobs().BackUpFirst && backUp->target.Get() == -1; });
        RunMessageLoopFor(5);
    }

    /** Runs the reset's slices until it ends, then lets its posted finish arrive. */
    void RunReset()
    {
        // Unlike the backup's loop this one pumps messages in every round, so what the job posts
        // along the way reaches the window while the reset still runs.
        for (int i = 0; i < 60 && resetter->GetState() != Wexo2FactoryResetter::Idle; ++i)
        {
            resetter->useTimeSlice();
            jobClock.Advance(Wexo2FactoryResetter::kSliceIntervalMs);
            RunMessageLoopFor(1);
        }
        RunMessageLoopUntil([this] { return resetter->target.Get() == -1 && !window->Busy.Get(); });
    }

    /** The updater's whole run of its current target, as it reports it. */
    void RunUpdate(FirmwareUpdater::State end = FirmwareUpdater::Done)
    {
        // The target is cleared before Finished because the window reacts inside that signal:
        // after a failure it sets the target again for a retry, and a later Set(-1) would wipe
        // that out.
        updater->StateChanged(FirmwareUpdater::Updating);
        updater->Target.Set(-1);
        updater->Mode.Set(FirmwareUpdater::Current);
        updater->Finished(end);
    }

    // Empties the stored reply before calling it, so a later wait for "answer != nullptr" sees the
    // next question and not this one. A question must be pending: calling an empty std::function
    // throws.
    void Answer(int value) { std::exchange(answer, {})(value); }

    std::vector<juce::String> questions;
    std::function<void(int)> answer;
    // The window's own way of asking, which opens the alert.
    std::function<void(const juce::String&, std::function<void(int)>)> defaultAsk;
    std::vector<juce::String> titleLog;
    sigslot::scoped_connection titles;
};

// Adds nothing to its base; the derived name gives these tests a suite of their own.
class FirmwareCriticalFlow : public FirmwareCritical
{
};

// Walks through the three jobs one by one and checks the hand-over between them: each end starts
// the next job, while the window stays busy and the session suspended until the reset is done.
TEST_F(FirmwareCriticalFlow, BackupThenUpdateThenFactoryResetThenRescan)
{
    auto tx = PlugTransmitter();
    auto& c = Component();
    ASSERT_EQ(c.Rows().size(), 1u);
    auto& row = Row(0);
    ASSERT_TRUE(row.Critical.Get());
    ASSERT_TRUE(row.OffersBackUp.Get());
    EXPECT_TRUE(row.backUpButton.isVisible());
    EXPECT_TRUE(row.eraseButton.isVisible());
    EXPECT_FALSE(row.updateButton.isVisible());
    SaveScreenshot(c, "firmware/critical-row");

    // triggerClick posts the click instead of running it, so the question exists only after the
    // message loop has turned.
    row.backUpButton.triggerClick();
    RunMessageLoopUntil([this] { return answer != nullptr; });
    ASSERT_EQ(questions, std::vector<juce::String> { ftext::kBackUpQuestion });
    Answer(1);
    EXPECT_FALSE(c.warning.isVisible()) << "a confirmed request skips the wireless warning";
    EXPECT_TRUE(c.Jobs().BackUpFirst);
    EXPECT_EQ(backUp->target.Get(), rig.TargetOf(*tx));
    EXPECT_EQ(updater->Target.Get(), -1);
    EXPECT_TRUE(window->Busy.Get());
    EXPECT_TRUE(session->Suspended.Get());
    EXPECT_EQ(c.title.getText(), "Backup in Progress");
    // The backup gives no fraction: the row holds -1, outside the range from 0 to 1 that the reset
    // moves through below.
    EXPECT_FLOAT_EQ(row.Progress.Get(), -1.0f);
    EXPECT_TRUE(row.progressBar.isVisible());
    SaveScreenshot(c, "firmware/title-backup");

    RunBackUp();
    EXPECT_FALSE(c.Jobs().BackUpFirst);
    ASSERT_EQ(updater->Target.Get(), rig.TargetOf(*tx)) << "the update follows the backup";
    // The first run starts by setting Target, and the counter sees explicit starts only. It
    // therefore stays 0 here and reaches 3 when a failing update is tried four times.
    EXPECT_EQ(updater->starts, 0) << "setting the target is the one start";
    // The search does not go into subfolders, so exactly one backup folder may lie on the desktop;
    // its content has to match the volume's tree.
    const auto folders = desktop.findChildFiles(juce::File::findDirectories, false);
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(TreeOf(folders[0]), TreeOf(volume));

    updater->StateChanged(FirmwareUpdater::Updating);
    EXPECT_EQ(c.title.getText(), "Update in Progress");
    SaveScreenshot(c, "firmware/title-update");
    updater->Target.Set(-1);
    updater->Finished(FirmwareUpdater::Done);
    EXPECT_EQ(resetter->target.Get(), rig.TargetOf(*tx)) << "the factory reset follows a critical update";
    EXPECT_TRUE(window->Busy.Get());
    EXPECT_TRUE(session->Suspended.Get());
    EXPECT_EQ(c.title.getText(), "Factory Reset in Progress");
    SaveScreenshot(c, "firmware/title-factory-reset");

    std::vector<float> bar;
    // Connected before the first slice of the reset, so no step is missed. The check takes the
    // maximum, because the value may be set back once the job ends.
    sigslot::scoped_connection barWatch = Row(0).Progress.Changed.connect([&](const float& p) { bar.push_back(p); });
    RunReset();
    ASSERT_FALSE(bar.empty());
    EXPECT_FLOAT_EQ(*std::max_element(bar.begin(), bar.end()), 1.0f) << "the reset's progress moves the row's bar";
    EXPECT_FALSE(window->Busy.Get());
    EXPECT_FALSE(session->Suspended.Get());
    EXPECT_FALSE(Row(0).Failed.Get());
    EXPECT_FALSE(Row(0).Updating.Get());
    // Each job's title appears once and in this order, and the idle title comes back at the end.
    EXPECT_EQ(titleLog, (std::vector<juce::String> { "Backup in Progress", "Update in Progress", "Factory Reset in Progress",
                                                     ftext::kIdleTitle }));
}

class FirmwareCriticalAnswers : public FirmwareCritical
{
protected:
    /** Confirms the row's red button ("Backup & Update" or "Update") with the answer. */
    void Request(bool withBackUp, int reply)
    {
        (withBackUp ? Row(0).backUpButton : Row(0).eraseButton).triggerClick();
        // Waits for the posted click to bring up the question. This works repeatedly in one test
        // because Answer leaves the stored reply empty.
        RunMessageLoopUntil([this] { return answer != nullptr; });
        Answer(reply);
    }
};

// The dialog reports both "No" and Escape as 0, so one value covers the two. The loop takes the
// button with the backup and the one without.
TEST_F(FirmwareCriticalAnswers, NoOrEscapeChangesNothing)
{
    PlugTransmitter();
    for (const bool withBackUp : { true, false })
    {
        Request(withBackUp, 0);
        EXPECT_FALSE(Component().Jobs().BackUpFirst);
        EXPECT_EQ(backUp->target.Get(), -1);
        EXPECT_EQ(updater->Target.Get(), -1);
        EXPECT_FALSE(window->Busy.Get());
    }
}

TEST_F(FirmwareCriticalAnswers, FailedBackupShowsBackupErrorAndRunsNothingElse)
{
    auto tx = PlugTransmitter(false); // its volume never mounts
    Request(true, 1);
    ASSERT_EQ(backUp->target.Get(), rig.TargetOf(*tx));
    // The job asks for the mount, finds no volume and gives up once the wait has passed on the job
    // clock.
    RunBackUp();
    auto& c = Component();
    // The row has a flag of its own for a failed backup, apart from the one for a failed update;
    // neither the update nor the reset may follow.
    EXPECT_TRUE(Row(0).BackUpFailed.Get());
    EXPECT_FALSE(Row(0).Updating.Get());
    EXPECT_EQ(updater->Target.Get(), -1) << "no update after a failed backup";
    EXPECT_FALSE(window->Busy.Get());
    EXPECT_FALSE(c.Jobs().BackUpFirst);
    EXPECT_TRUE(c.Jobs().Queue.empty());
    SaveScreenshot(c, "firmware/backup-error");
}

TEST_F(FirmwareCriticalAnswers, RefusedBackupStartIsTheBackupsFailure)
{
    auto tx = PlugTransmitter(false);
    auto& c = Component();
    // Occupies the job, so that the window's own start below is turned down.
    ASSERT_TRUE(backUp->Start(rig.TargetOf(*tx))); // a backup is already under way
    // Sets up the queue by hand as a confirmed request would leave it, then calls StartNext
    // directly to reach the refusal without a dialog.
    c.Jobs().BackUpFirst = true;
    c.Jobs().Queue = { Row(0).uid };
    c.Jobs().StartNext();
    EXPECT_TRUE(Row(0).BackUpFailed.Get());
    EXPECT_FALSE(c.Jobs().BackUpFirst);
    EXPECT_EQ(updater->Target.Get(), -1);
    EXPECT_FALSE(window->Busy.Get());
    // Lets the backup started by the test itself end, so that no job is still under way when the
    // fixture is torn down.
    RunBackUp();
}

TEST_F(FirmwareCriticalAnswers, FailedUpdateRunsNoReset)
{
    auto tx = PlugTransmitter();
    const int target = rig.TargetOf(*tx);
    Request(false, 1);
    // One first run and three retries. After attempts 0, 1 and 2 the window sets the target again,
    // which the next round asserts; after attempt 3 it gives up and starts no reset.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        ASSERT_EQ(updater->Target.Get(), target) << attempt;
        RunUpdate(FirmwareUpdater::Failed);
    }
    EXPECT_EQ(updater->starts, 3);
    EXPECT_EQ(resetter->target.Get(), -1) << "no reset after a failed update";
    EXPECT_TRUE(Row(0).Failed.Get());
    EXPECT_FALSE(window->Busy.Get());
}

// The update succeeds in all three rounds, so the row's result depends on the reset alone: carried
// out, without a device to work on, or not accepted because the job is busy.
TEST_F(FirmwareCriticalAnswers, ResetEndDecidesTheRow)
{
    enum class End { Done, Failed, Refused };
    for (const auto end : { End::Done, End::Failed, End::Refused })
    {
        SCOPED_TRACE(int(end));
        auto tx = PlugTransmitter();
        const int target = rig.TargetOf(*tx);
        Request(false, 1);
        updater->StateChanged(FirmwareUpdater::Updating);
        // The other target differs from the transmitter's, which is enough to keep the job busy
        // when the window asks for its own reset.
        if (end == End::Refused)
            ASSERT_TRUE(resetter->Start(target + 1)); // a reset is already under way
        else
        {
            // The device comes back from its update with the new firmware (same target id).
            rig.Unplug(tx);
            tx = std::make_shared<sim::SimulatedStorageTransmitter>(41, "1A2B", 0x0250);
            tx->SetValue(0, { 80 });
            // In the Failed round the device stays away, so the reset still starts for its target
            // but finds nothing there.
            if (end == End::Done)
                rig.Plug(tx);
        }
        updater->Target.Set(-1);
        updater->Finished(FirmwareUpdater::Done);
        // A refused reset never takes over the window's target; the job keeps target + 1, so these
        // checks would not hold.
        if (end != End::Refused)
        {
            EXPECT_EQ(resetter->target.Get(), target);
            EXPECT_EQ(Component().title.getText(), "Factory Reset in Progress");
        }
        // In the Refused round this runs the test's own reset to its end.
        RunReset();
        ASSERT_EQ(Component().Rows().size(), 1u);
        EXPECT_EQ(Row(0).Failed.Get(), end != End::Done);
        // With 0x0250 the device is at the offered 2.5.0, and the reset succeeded; the other two
        // endings show a failure instead.
        EXPECT_EQ(Row(0).tick.isVisible(), end == End::Done) << "ticked after the rescan";
        EXPECT_FALSE(window->Busy.Get());
        // Closing the window makes PlugTransmitter open it again in the next round. In the Failed
        // round there is nothing to unplug, as the device never came back.
        window->Shown.Set(false);
        if (end != End::Failed)
            rig.Unplug(tx);
    }
}

class FirmwareCriticalErase : public FirmwareCritical
{
};

TEST_F(FirmwareCriticalErase, RedUpdateAsksThenUpdatesAndResetsWithoutTheWarning)
{
    auto tx = PlugTransmitter();
    auto& c = Component();
    Row(0).eraseButton.triggerClick();
    RunMessageLoopUntil([this] { return answer != nullptr; });
    ASSERT_EQ(questions, std::vector<juce::String> { ftext::kEraseQuestion });
    Answer(1);
    EXPECT_FALSE(c.warning.isVisible());
    // The warning is skipped for the confirmed request alone; a flag left set would also silence
    // it for later wireless updates.
    EXPECT_FALSE(c.SkipWirelessWarning) << "restored after the confirmed request";
    EXPECT_EQ(backUp->target.Get(), -1);
    ASSERT_EQ(updater->Target.Get(), rig.TargetOf(*tx));
    RunUpdate();
    EXPECT_EQ(resetter->target.Get(), rig.TargetOf(*tx));
    RunReset();
    EXPECT_FALSE(window->Busy.Get());
}

// A receiver has no recordings to lose, so a critical update offers neither backup nor erase
// question. It passes the ordinary wireless warning and is still followed by a factory reset.
TEST_F(FirmwareCriticalErase, CriticalReceiverKeepsTheBlueUpdateAndNeedsNoConfirmation)
{
    // The offer is in the list before the window opens; 0x0200 is 2.0.0 and thus below its
    // critical 2.1.9.
    FirmwareOfferList().push_back({ 42, FirmwareVersion { 2, 5, 0 }, "Wexo II", FirmwareVersion { 2, 1, 9 }, true });
    auto rx = std::make_shared<sim::SimulatedWirelessReceiver>(42, "RX1", 0x0200);
    rx->SetValue(0, { 80 });
    rig.Plug(rx);
    window->Shown.Set(true);
    CheckBatteries();
    auto& c = Component();
    auto& row = Row(0);
    ASSERT_TRUE(row.Critical.Get());
    EXPECT_FALSE(row.OffersBackUp.Get());
    EXPECT_TRUE(row.updateButton.isVisible());
    EXPECT_FALSE(row.eraseButton.isVisible());
    EXPECT_FALSE(row.backUpButton.isVisible());

    row.updateButton.triggerClick();
    RunMessageLoopUntil([&] { return c.warning.isVisible(); });
    // Calls the warning's click handler directly, so the update is requested at once and no
    // message loop has to run before the check.
    c.warning.buttonClicked(&c.warning.readyButton);
    EXPECT_TRUE(questions.empty());
    ASSERT_EQ(updater->Target.Get(), rig.TargetOf(*rx));
    RunUpdate();
    EXPECT_EQ(resetter->target.Get(), rig.TargetOf(*rx));
    RunReset();
    EXPECT_FALSE(window->Busy.Get());
}

class FirmwareCriticalDialog : public FirmwareCritical
{
};

TEST_F(FirmwareCriticalDialog, AlertOfTheWindowsLookAndFeel)
{
    // The cast to a reference throws if the window uses another look and feel, so the test cannot
    // go on with the wrong one.
    auto& lf = dynamic_cast<FirmwareUpdateComponent::LookAndFeel&>(Component().getLookAndFeel());
    // createAlertWindow hands over a window the caller owns; it is never shown modally here, so
    // the unique_ptr deletes it.
    std::unique_ptr<juce::AlertWindow> alert(lf.createAlertWindow(ftext::kAreYouSure, ftext::kEraseQuestion, ftext::kNo,
                                                                  ftext::kYes, {}, juce::MessageBoxIconType::NoIcon, 2,
                                                                  &Component()));
    ASSERT_EQ(alert->getNumButtons(), 2);
    auto* no = ButtonOf(*alert, ftext::kNo);
    auto* yes = ButtonOf(*alert, ftext::kYes);
    ASSERT_NE(no, nullptr);
    ASSERT_NE(yes, nullptr);
    EXPECT_EQ(no->getButtonText(), ftext::kNo);
    EXPECT_EQ(yes->getButtonText(), ftext::kYes);
    // Red marks the answer that erases the device, grey the one that changes nothing.
    EXPECT_EQ(yes->findColour(juce::TextButton::buttonColourId), juce::Colour(0xFFC20000u));
    EXPECT_EQ(no->findColour(juce::TextButton::buttonColourId), juce::Colour(0xFF7A7A7Au));
    for (juce::TextButton* b : { no, yes })
    {
        EXPECT_EQ(b->getWidth(), 112);
        EXPECT_EQ(b->getHeight(), 33);
    }
    EXPECT_EQ(&alert->getLookAndFeel(), &lf);
    EXPECT_EQ(lf.getAlertWindowTitleFont(), GetFont(1, 18.0f)) << "bold 18";
    EXPECT_EQ(lf.getAlertWindowMessageFont(), GetFont(0, 18.0f)) << "regular 18";
    EXPECT_EQ(lf.getAlertWindowFont(), GetFont(0, 18.0f));
    SaveScreenshot(*alert, "firmware/confirmation");
}

TEST_F(FirmwareCriticalDialog, EscapeAnswersNoAndReturnYes)
{
    struct Case
    {
        int key;
        int expected;
    };
    for (const auto k : { Case { juce::KeyPress::escapeKey, 0 }, Case { juce::KeyPress::returnKey, 1 } })
    {
        auto& lf = dynamic_cast<FirmwareUpdateComponent::LookAndFeel&>(Component().getLookAndFeel());
        // -1 is neither answer, so it tells "not answered yet" from "No", which is 0.
        int result = -1;
        auto* alert = lf.createAlertWindow(ftext::kAreYouSure, ftext::kEraseQuestion, ftext::kNo, ftext::kYes, {},
                                           juce::MessageBoxIconType::NoIcon, 2, nullptr);
        // The last argument makes JUCE delete the alert when it is dismissed, which is why the
        // pointer has no owner here. The callback writes to a local, so the wait below must see
        // the result before the round ends.
        alert->enterModalState(false, juce::ModalCallbackFunction::create([&](int r) { result = r; }), true);
        // AlertWindow narrows the access to keyPressed; through the Component base it can be
        // called.
        static_cast<juce::Component*>(alert)->keyPressed(juce::KeyPress(k.key));
        RunMessageLoopUntil([&] { return result != -1; });
        EXPECT_EQ(result, k.expected) << k.key;
    }
}

TEST_F(FirmwareCriticalDialog, AnswerAfterTheWindowClosedOrTheRowWentStartsNothing)
{
    // The real dialog: answered only after "Close", then only after the row went away.
    for (const bool closeFirst : { true, false })
    {
        auto tx = PlugTransmitter();
        auto& c = Component();
        // Puts the real dialog back in place of the fixture's recorder, because the test is about
        // an alert that is still open.
        c.AskConfirmation = defaultAsk;
        juce::Component anchor;
        anchor.setBounds(0, 0, 800, 600);
        window->Show(anchor);
        Row(0).backUpButton.triggerClick();
        juce::AlertWindow* alert = nullptr;
        RunMessageLoopUntil([&] {
            alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
            return alert != nullptr;
        });
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->getName(), ftext::kAreYouSure);
        if (closeFirst)
            c.closeButton.triggerClick();
        else
            rig.Unplug(tx);
        // Gives the posted click on "Close", or the removal of the device, time to take effect
        // before the answer comes.
        RunMessageLoopFor(20);
        // Uses the pointer found earlier, so the test relies on the alert staying open through the
        // close or the unplugging.
        alert->exitModalState(1); // "Yes"
        // Nothing signals that a job did not start, so the loop runs for a fixed time and the
        // checks follow.
        RunMessageLoopFor(50);
        EXPECT_FALSE(c.Jobs().BackUpFirst);
        EXPECT_EQ(backUp->target.Get(), -1);
        EXPECT_EQ(updater->Target.Get(), -1);
        window->Shown.Set(false);
        if (closeFirst)
            rig.Unplug(tx);
    }
}

TEST_F(FirmwareCriticalDialog, WindowDestroyedBeforeTheAnswerIsClean)
{
    PlugTransmitter();
    std::function<void(int)> pending;
    Component().AskConfirmation = [&](const juce::String&, std::function<void(int)> reply) { pending = std::move(reply); };
    Row(0).backUpButton.triggerClick();
    RunMessageLoopUntil([&] { return pending != nullptr; });
    // The reply outlives the window it was made for. Calling it afterwards must neither touch the
    // window nor start a job; the backup and the updater live on in the fixture and show that.
    window.reset();
    pending(1);
    EXPECT_EQ(backUp->target.Get(), -1);
    EXPECT_EQ(updater->Target.Get(), -1);
}

// The whole "Backup & Update" run end to end: the real dialog, the backup to a temporary desktop through the
// installed volume service, the update by the real wireless engine on a simulated Wexo II transmitter, and the
// factory reset whose records are the device type's golden ones.
class FirmwareCriticalE2E : public CriticalRigWith<GenericFirmwareUpdater>
{
protected:
    FirmwareCriticalE2E()
    {
        // The backup looks for the transmitter's volume the program's own way: in the installed volume
        // service, under the configured namespace.
        previousNamespace = volumes::SetVolumeNamespace(kNamespace);
        volume.getChildFile("SYSTEM/LOGS").createDirectory();
        volume.getChildFile("REC0002.WAV").replaceWithText("take two, longer");
    }
    // The namespace is a setting of the whole program, so the earlier value goes back for the
    // tests that follow.
    ~FirmwareCriticalE2E() override { volumes::SetVolumeNamespace(previousNamespace); }

    /** Saves the component once per title, named after the job the title names. */
    void ShootTitle()
    {
        const auto title = Component().title.getText();
        // Called in every turn of a waiting loop, so a title already shot is skipped, and so is
        // the idle title, which names no job. "Backup in Progress" becomes
        // "firmware/e2e-backup-in-progress".
        if (shotTitles.count(title) != 0 || !title.endsWith(" in Progress"))
            return;
        shotTitles.insert(title);
        shots.push_back(SaveScreenshot(Component(), "firmware/e2e-" + title.toLowerCase().replaceCharacter(' ', '-')));
    }

    // Installs the fake as the program's volume service. As a member of the derived class it is
    // destroyed before the fake it refers to.
    volumes::ScopedVolumeService useVolumes { volumes };
    std::optional<volumes::VolumeUuid> previousNamespace;
    std::set<juce::String> shotTitles;
    std::vector<juce::File> shots;
};

TEST_F(FirmwareCriticalE2E, BackupAndUpdateCopiesTheRecordingsUpdatesAndResetsTheTransmitter)
{
    auto tx = std::make_shared<sim::SimulatedUpdatableStorageTransmitter>(41, "1A2B", 0x0200);
    tx->SetValue(0, { 80 }); // battery 80 %
    // The version the transmitter reports once it has been updated: 0x0250, the offered 2.5.0.
    tx->SetVersionsAfterUpdate({ 0x0250 });
    tx->SetVolume(volumes, VolumeOfTransmitter());
    rig.Plug(tx);

    juce::Component anchor;
    anchor.setBounds(0, 0, 800, 600);
    window->Show(anchor);
    auto& c = Component();
    CheckBatteries();
    ASSERT_EQ(c.Rows().size(), 1u);
    ASSERT_TRUE(Row(0).Critical.Get());
    ASSERT_TRUE(Row(0).backUpButton.isVisible());

    // "Backup & Update", answered "Yes" in the window's own dialog.
    Row(0).backUpButton.triggerClick();
    juce::AlertWindow* alert = nullptr;
    ASSERT_TRUE(RunMessageLoopUntil([&] {
        alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
        return alert != nullptr;
    }));
    EXPECT_EQ(alert->getName(), ftext::kAreYouSure);
    juce::TextButton* yes = nullptr;
    for (auto* child : alert->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(child); b != nullptr && b->getButtonText() == ftext::kYes)
            yes = b;
    ASSERT_NE(yes, nullptr);
    yes->triggerClick();
    // The click is posted and the dialog's answer follows it, so the backup gets its target some
    // turns of the loop later.
    ASSERT_TRUE(RunMessageLoopUntil([&] { return backUp->target.Get() != -1; }));
    ShootTitle();

    // The backup: the transmitter mounts its volume on request, the job copies it to the desktop.
    for (int i = 0; i < 3000 && backUp->GetState() != Wexo2BackUp::Idle; ++i)
    {
        // No messages are pumped in this loop, so the window has not yet heard of the backup's
        // end. The watches below are connected in time, before the update starts.
        backUp->useTimeSlice();
        jobClock.Advance(Wexo2BackUp::kSliceIntervalMs);
        if (backUp->GetState() == Wexo2BackUp::WaitForMount)
            jobClock.Advance(Wexo2BackUp::kMountWaitMs);
    }
    // One mount request serves the whole backup.
    EXPECT_EQ(tx->Mounts(), 1);
    const auto folder = desktop.getChildFile("BackUp 12-12-26, 10-15");
    ASSERT_TRUE(folder.isDirectory());
    EXPECT_EQ(TreeOf(folder), TreeOf(volume));

    // The update, by the wireless engine on the updater's own thread; the reset follows it.
    std::vector<FirmwareUpdater::State> ends;
    sigslot::scoped_connection endWatch = updater->Finished.connect([&](FirmwareUpdater::State s) { ends.push_back(s); });
    sigslot::scoped_connection resetWatch = resetter->started.connect([&](Wexo2FactoryResetter::State) {
        tx->ClearOutputReports(); // from here on the wire carries the reset's records only
    });
    ASSERT_TRUE(RunMessageLoopUntil(
        [&] {
            ShootTitle();
            tx->ApplyRestart(rig);
            // Brings the engine's next slice forward, so the updater's thread does not sit out the
            // pauses between slices. The cast gives null while there is no engine, and the round
            // then does nothing for it.
            if (auto* client = dynamic_cast<juce::TimeSliceClient*>(updater->Engine()))
                updater->Thread().moveToFrontOfQueue(client);
            return !ends.empty();
        }));
    // Exactly one entry, so the update succeeded at the first attempt.
    EXPECT_EQ(ends, std::vector<FirmwareUpdater::State> { FirmwareUpdater::Done });
    EXPECT_GT(tx->OtaBlocks(), 0u) << "the OTA image went to the transmitter";
    // 0x0250 expands to one byte per part: 02, 05, 00.
    EXPECT_EQ(rig.Devices().GetDeviceInfo(rig.TargetOf(*tx))->firmwareVersion.Number(), 0x020500u);
    ASSERT_EQ(resetter->target.Get(), rig.TargetOf(*tx)) << "the factory reset follows the critical update";
    ShootTitle();

    std::vector<float> bar;
    sigslot::scoped_connection barWatch = Row(0).Progress.Changed.connect([&](const float& p) { bar.push_back(p); });
    // The reset's wire, taken as the job lets go of its target (before the window rescans and asks batteries).
    std::vector<FakeHidReport> resetWire;
    // Copies the reports inside the signal, because anything sent later would be added to the same
    // list and break the comparison.
    sigslot::scoped_connection resetEnd = resetter->target.Changed.connect([&](const int& t) {
        if (t == -1)
            resetWire = tx->OutputReports();
    });
    for (int i = 0; i < 60 && resetter->GetState() != Wexo2FactoryResetter::Idle; ++i)
    {
        resetter->useTimeSlice();
        jobClock.Advance(Wexo2FactoryResetter::kSliceIntervalMs);
        RunMessageLoopFor(1);
    }
    ASSERT_TRUE(RunMessageLoopUntil([&] { return resetter->target.Get() == -1 && !window->Busy.Get(); }));

    const auto expected = sim::ParseHexLines(
        Fixture("reset/type" + juce::String(BaseSessionInfo::Wexo2Tx) + ".hex").loadFileAsString().toStdString());
    std::vector<sim::Bytes> wire;
    for (const auto& report : resetWire)
        wire.push_back(report.bytes);
    // Compares the complete sequence, so a missing, additional or reordered record fails the test
    // too.
    EXPECT_EQ(wire, expected);
    ASSERT_FALSE(bar.empty());
    EXPECT_FLOAT_EQ(bar.back(), 1.0f);

    // After the rescan the row shows the new version as current.
    ASSERT_EQ(c.Rows().size(), 1u);
    CheckBatteries();
    EXPECT_FALSE(Row(0).Failed.Get());
    EXPECT_FALSE(Row(0).Critical.Get());
    EXPECT_TRUE(Row(0).tick.isVisible());
    EXPECT_FALSE(session->Suspended.Get());
    SaveScreenshot(c, "firmware/e2e-critical-done");

    EXPECT_EQ(shotTitles, (std::set<juce::String> { "Backup in Progress", "Update in Progress", "Factory Reset in Progress" }));
    for (const auto& shot : shots)
        EXPECT_TRUE(shot.existsAsFile()) << shot.getFullPathName();
}

} // namespace
} // namespace plexo::test
