// The session edit wizard as a window: its steps and buttons, the firmware window's dimming layer, closing,
// "Get Started" on the first run, and "Finish" rebuilding the session from the rows.

#include "WizardRig.h"

#include "Fixtures.h"

#include "session/DeviceNames.h"

#include "MessageLoop.h"
#include "core/Utf8Text.h"
#include "devices/audio/MakerDeviceAudio.h"
#include "pads/TaloPlexoKadraPads.h"
#include "session/SessionFile.h"
#include "session/SessionLayout.h"
#include "ui/session_edit/SessionEditWindow.h"

#include <sys/stat.h>

namespace plexo::test {
namespace {

using T = BaseSessionInfo::Type;
using Step = SessionEdit::Step;
using Details = juce::DragAndDropTarget::SourceDetails;

// Drives a session edit window built on the rig's devices and session: a test opens it at a step,
// acts through buttons, drop targets or direct calls, then checks the page's rows, the live
// session and the stored file. The rows are a working copy: drops change only them, and finishing
// writes the file and applies them to the session. Answers from devices and from the audio layer
// arrive off the message thread, and button clicks and alerts need the message loop, so tests
// flush or run the loop before they look. The three suite names are aliases of this one fixture.
class WizardWindowRig : public WizardRig
{
protected:
    WizardWindowRig()
    {
        window = std::make_unique<SessionEditWindow>(rig.Devices(), *firmwareUpdater, *watcher, *session, pads,
                                                     language, firmwareShown);
        // The callback only counts, so a test can see that closing asked to quit while the test
        // program keeps running.
        window->quit = [this] { ++quits; };
    }

    ~WizardWindowRig() override
    {
        // Alerts live on the desktop, which outlasts the fixture, so one left open would be
        // counted by the next test's AlertCount(). The window goes next, while the properties and
        // devices it was given by reference still exist.
        CloseAlerts();
        window.reset();
    }

    void Open(Step first)
    {
        // The steps are set while the window is still hidden, so that they are in place when shown
        // turns true.
        window->firstStep.Set(first);
        window->lastStep.Set(Step::ChannelAssignment);
        window->shown.Set(true);
        window->setVisible(true); // as the main component does
    }

    SessionEdit& Edit() { return *window->content; }
    SessionEditChannelAssignment& Assignment() { return *Edit().channelAssignment; }

    // The last row is the empty one, and filling it puts a new empty row behind it, so repeated
    // calls append channels in call order. There is no source component, so the target has only
    // the description to work from.
    void DropOnLast(const juce::String& description)
    {
        Assignment().rows.back()->dropTarget.itemDropped(Details(description, nullptr, { 50, 50 }));
    }

    // An alert window is a top-level component on the desktop, not a child of the wizard, so the
    // desktop's own list is searched and the cast skips the other windows.
    static int AlertCount()
    {
        int n = 0;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)) != nullptr)
                ++n;
        return n;
    }

    /** The labels' texts of the first alert on the desktop (the message is one of them). */
    static juce::String AlertText()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)))
            {
                juce::String text;
                for (auto* child : alert->getChildren())
                    if (auto* label = dynamic_cast<juce::Label*>(child))
                        text << label->getText() << "\n";
                return text;
            }
        return {};
    }

    // Ending the modal state only marks the box; its callback and deletion come from the message
    // loop, which is why the loop runs briefly afterwards. Counting down keeps the indexes still
    // to visit valid if a box leaves the desktop during the walk.
    static void CloseAlerts()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* alert = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)))
                alert->exitModalState(0);
        RunMessageLoopFor(20);
    }

    juce::File SessionFile() const { return GetSessionFilePath(); }

    TaloPlexoKadraPads pads;
    // Stands for the firmware window being open; setting it is all a test needs to bring up or
    // remove the dimming layer.
    Property<bool> firmwareShown { false };
    std::unique_ptr<SessionEditWindow> window;
    int quits = 0;
};

using WizardSteps = WizardWindowRig;
using WizardGetStarted = WizardWindowRig;
using WizardFinish = WizardWindowRig;

TEST_F(WizardSteps, FirstRunShowsTheWelcomeStepAndTheMenuTheAssignmentStep)
{
    // These are the values before anything is opened: an untouched window is set up for the first
    // run, from the welcome step to the assignment step.
    EXPECT_EQ(window->currentStep.Get(), Step::Welcome);
    EXPECT_EQ(window->firstStep.Get(), Step::Welcome);
    EXPECT_EQ(window->lastStep.Get(), Step::ChannelAssignment);
    EXPECT_EQ(window->getName(), "");
    EXPECT_EQ(window->getTitleBarHeight(), 45);
    EXPECT_TRUE(window->isAlwaysOnTop());
    EXPECT_EQ(Edit().getWidth(), 1315);
    EXPECT_EQ(Edit().getHeight(), 552);

    Open(Step::Welcome);
    EXPECT_EQ(window->currentStep.Get(), Step::Welcome);
    EXPECT_TRUE(Edit().welcome->isVisible());
    EXPECT_FALSE(Assignment().isVisible());
    // The assignment page exists from the start but stays disabled as well as hidden until its
    // step is reached.
    EXPECT_FALSE(Assignment().enabled.Get());
    EXPECT_TRUE(Edit().getStartedButton->isVisible());
    EXPECT_FALSE(Edit().finishButton->isVisible());
    // Centred across the content: (1315 - 160) / 2 is 577.5, cut to 577.
    EXPECT_EQ(Edit().getStartedButton->getBounds(), juce::Rectangle<int>(577, 425, 160, 48));
    EXPECT_EQ(Edit().getStartedButton->getButtonText(), "Get Started");
    EXPECT_EQ(Edit().getStartedButton->getComponentID(), "SessionEditButton");
    SaveScreenshot(window->createComponentSnapshot(window->getLocalBounds()), "wizard_welcome");

    // From the menu: both ends at the assignment step.
    window->shown.Set(false);
    window->firstStep.Set(Step::ChannelAssignment);
    window->lastStep.Set(Step::ChannelAssignment);
    window->shown.Set(true);
    EXPECT_EQ(window->currentStep.Get(), Step::ChannelAssignment);
    EXPECT_FALSE(Edit().welcome->isVisible());
    EXPECT_TRUE(Assignment().isVisible());
    EXPECT_TRUE(Assignment().enabled.Get());
    EXPECT_FALSE(Edit().getStartedButton->isVisible());
    EXPECT_TRUE(Edit().finishButton->isVisible());
    // Anchored to the lower right corner: 1135 + 160 leaves 20 pixels to the right edge at 1315,
    // and 482 + 48 leaves 22 to the bottom edge at 552.
    EXPECT_EQ(Edit().finishButton->getBounds(), juce::Rectangle<int>(1135, 482, 160, 48));
    EXPECT_EQ(Edit().finishButton->getButtonText(), "Finish");

    auto* close = window->getCloseButton();
    ASSERT_NE(close, nullptr);
    const auto bar = window->getTitleBarArea();
    EXPECT_EQ(close->getWidth(), 12);
    EXPECT_EQ(close->getHeight(), 12);
    // Both distances are measured from the title bar's area rather than the window, so the button
    // keeps 8 pixels to the top and to the right whatever border the window has.
    EXPECT_EQ(close->getY() - bar.getY(), 8);
    EXPECT_EQ(bar.getRight() - close->getRight(), 8);
    SaveScreenshot(window->createComponentSnapshot(window->getLocalBounds()), "wizard_assignment");
}

TEST_F(WizardSteps, FirmwareWindowDimsTheWizardAndSwallowsClicks)
{
    Open(Step::ChannelAssignment);
    EXPECT_FALSE(Edit().firmwareOverlay->isVisible());
    firmwareShown.Set(true);
    ASSERT_TRUE(Edit().firmwareOverlay->isVisible());
    // Black with alpha 0x99, 153 of 255, so the wizard shows through at 40 percent.
    EXPECT_EQ(Edit().firmwareOverlay->colour.Get(), juce::Colour(0x99000000u));
    EXPECT_EQ(Edit().firmwareOverlay->getBounds(), Edit().getLocalBounds());
    const auto finishCentre = Edit().finishButton->getBounds().getCentre();
    // getComponentAt returns the topmost component that would receive a click there, so getting
    // the overlay shows that the button beneath cannot be pressed.
    EXPECT_EQ(Edit().getComponentAt(finishCentre), Edit().firmwareOverlay.get());
    EXPECT_EQ(Edit().getComponentAt(Assignment().rows[0]->getBounds().getCentre()), Edit().firmwareOverlay.get());
    SaveScreenshot(window->createComponentSnapshot(window->getLocalBounds()), "wizard_firmware_overlay");

    firmwareShown.Set(false);
    EXPECT_FALSE(Edit().firmwareOverlay->isVisible());
    // An invisible component is passed over in the hit test, so hiding the overlay is enough to
    // give the button its clicks back.
    EXPECT_EQ(Edit().getComponentAt(finishCentre), Edit().finishButton.get());
}

TEST_F(WizardSteps, ClosingDiscardsFromTheMenuAndQuitsOnTheFirstRun)
{
    const int mic = PlugDevice(28, "U1");
    session->AddChannel(CUID(mic, T::ViskoLite2, 1));
    session->SaveSession();
    // Kept as the reference for the check after closing: discarding must leave the stored text
    // exactly as it was.
    const auto before = SessionFile().loadFileAsString();
    ASSERT_TRUE(before.isNotEmpty());

    Open(Step::ChannelAssignment);
    window->firstStep.Set(Step::ChannelAssignment);
    // One row for the microphone and the empty row that takes drops.
    ASSERT_EQ(Assignment().rows.size(), 2u);
    DropOnLast("availableVirtualUID#5#Virtual");
    window->closeButtonPressed();
    EXPECT_FALSE(window->shown.Get());
    // The same close button has two meanings, told apart by the first step: starting at the
    // assignment step it only hides the window, starting at the welcome step it calls quit.
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(SessionFile().loadFileAsString(), before);
    // Channel 5 would go to the second virtual slot, as the system channel, 4, has the first. The
    // slot is still empty because the drop reached only the page.
    EXPECT_TRUE(session->virtualChannels[1].uid.Get() == ChannelUID {});
    EXPECT_EQ(Assignment().rows.size(), 1u) << "the rows went with the snapshot";

    // Opened again, it shows the live session's channels.
    window->shown.Set(true);
    ASSERT_EQ(Assignment().rows.size(), 2u);
    EXPECT_EQ(Assignment().rows[0]->uid.Get(), CUID(mic, T::ViskoLite2, 1));

    window->shown.Set(false);
    // The window was hidden first, so this is a fresh opening with the first-run steps.
    Open(Step::Welcome);
    window->closeButtonPressed();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(window->shown.Get()) << "quitting takes the window down";
}

TEST_F(WizardGetStarted, WithoutDevicesOnlyTheSystemChannelIsAdded)
{
    int layoutChanges = 0;
    // Counts the signal for the whole operation: adding the channels must announce the layout
    // once, not once per channel.
    sigslot::scoped_connection c = session->LayoutChanged.connect([&] { ++layoutChanges; });
    Open(Step::Welcome);
    // triggerClick posts the click instead of running it, so the step changes only once the
    // message loop has run.
    Edit().getStartedButton->triggerClick();
    RunMessageLoopUntil([&] { return window->currentStep.Get() == Step::ChannelAssignment; });
    EXPECT_EQ(window->currentStep.Get(), Step::ChannelAssignment);
    EXPECT_EQ(layoutChanges, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(session->audioDeviceChannels[std::size_t(i)].uid.Get() == ChannelUID {});
    EXPECT_TRUE(session->virtualChannels[0].uid.Get() == CUID(4, T::None, 1));
    // The flag must be down again after the channels are added, or the session would still count
    // as being in the middle of applying data.
    EXPECT_FALSE(session->applyingSessionData);
    // The system channel and the empty row.
    ASSERT_EQ(Assignment().rows.size(), 2u);
    EXPECT_EQ(Assignment().rows[0]->uid.Get(), CUID(4, T::None, 1));
    EXPECT_TRUE(Edit().finishButton->isVisible());
    EXPECT_FALSE(Edit().getStartedButton->isVisible());
}

TEST_F(WizardGetStarted, TheFirstThreeListedChannelsAreAdded)
{
    PlugReceiver(42, "RX2");
    PlugDevice(28, "U1");
    PlugDevice(28, "U2");
    const auto listed = ListAssignableChannels(rig.Devices(), false);
    // The receiver lists two channels and each microphone one, 2 + 1 + 1 = 4, which is one more
    // than the button adds.
    ASSERT_EQ(listed.size(), 4u);
    int layoutChanges = 0;
    sigslot::scoped_connection c = session->LayoutChanged.connect([&] { ++layoutChanges; });

    Open(Step::Welcome);
    session->updateNeedAnswers->Flush(); // opening asks the receiver, off the message thread
    // Called directly rather than clicked, so its result can be checked without running the
    // message loop.
    Edit().GetStarted();
    EXPECT_EQ(layoutChanges, 1);
    EXPECT_EQ(window->currentStep.Get(), Step::ChannelAssignment);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(session->audioDeviceChannels[i].uid.Get(), listed[i]) << i;
    // The fourth listed channel is left out even though this slot is free.
    EXPECT_TRUE(session->audioDeviceChannels[3].uid.Get() == ChannelUID {});
    EXPECT_TRUE(session->virtualChannels[0].uid.Get() == CUID(4, T::None, 1));
    // Three device channels, the system channel and the empty row.
    ASSERT_EQ(Assignment().rows.size(), 5u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Assignment().rows[i]->uid.Get(), listed[i]);
    EXPECT_EQ(Assignment().rows[3]->uid.Get(), CUID(4, T::None, 1));
}

TEST_F(WizardGetStarted, ADeviceStillBeingAskedJoinsThePageWhenItAnswers)
{
    PlugReceiver(42, "RX2");
    const int mic = PlugDevice(28, "U1");
    Open(Step::Welcome);
    Edit().GetStarted(); // the receiver's answer (does it need new firmware?) is still out
    EXPECT_EQ(window->currentStep.Get(), Step::ChannelAssignment);
    // Only the microphone, the system channel and the empty row: a receiver without an answer is
    // not waited for.
    ASSERT_EQ(Assignment().rows.size(), 3u);
    EXPECT_EQ(Assignment().rows[0]->uid.Get().sessionUID.commsUID, mic);
    EXPECT_EQ(Assignment().rows[1]->uid.Get(), CUID(4, T::None, 1));

    session->updateNeedAnswers->Flush();
    const auto listed = ListAssignableChannels(rig.Devices(), false);
    ASSERT_EQ(listed.size(), 3u);
    // The receiver's two channels have joined, 3 + 2 = 5. They take their places in listing order
    // ahead of the system channel, not at the end where late arrivals might be expected.
    ASSERT_EQ(Assignment().rows.size(), 5u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Assignment().rows[i]->uid.Get(), listed[i]) << i;
    EXPECT_EQ(Assignment().rows[3]->uid.Get(), CUID(4, T::None, 1));
    Shoot(Assignment(), "wizard_get_started_late_answer");
}

TEST_F(WizardFinish, ScriptedRunWritesTheExpectedSessionFile)
{
    // Target ids follow from vendor, product and serial (tests/fixtures/hid/device-keys.tsv): the receiver
    // is 1224226136, the microphone 446529599; the expected file names them.
    const int rx = PlugReceiver(31, "ABC123");
    const int mic = PlugDevice(35, "00000001");
    ASSERT_EQ(rx, 1224226136);
    ASSERT_EQ(mic, 446529599);
    // The audio device has the same product and serial as the plugged microphone, which is how its
    // channel counts can be found.
    hal.AddDevice(MakerAudioDevice(35, "00000001"));

    // The live session: the microphone's first channel with its own name and settings, and another maker's
    // interface.
    session->AddChannel(CUID(mic, T::Embrelo, 1));
    session->AddChannel(CUID(0, T::None, 1));
    AudioQueries::Shared().Flush(); // the microphone's channel counts are read off the message thread
    auto& hostMic = session->audioDeviceChannels[0];
    // Name, level and pad exist only on the live channel, so they reach the file and survive the
    // move between rows only if the page took them over when it opened.
    hostMic.name.Set("Host Mic");
    hostMic.inputLevelDB.Set(-3.0f);
    hostMic.pad.Set(true);

    Open(Step::ChannelAssignment);
    window->firstStep.Set(Step::ChannelAssignment);
    ASSERT_EQ(Assignment().rows.size(), 3u);
    // After the tag and the device id come type, channel, product, name, version and serial,
    // parted by '#'. Type 13 with channel 1 is the Transmitter1 channel checked at the end.
    DropOnLast("availableAudioUID#" + juce::String(rx) + "#13#1#31#Receiver TX1#Version 3.0.0#ABC123");
    DropOnLast("availableVirtualUID#5#Virtual");
    // The microphone moves from the first row to the end of the filled rows.
    Assignment().rows.back()->dropTarget.itemDropped(
        Details(Assignment().rows[0]->dropTarget.audioDevice->GetDragDescription(), nullptr, {}));
    // The order is now the other maker's interface, the receiver, the virtual channel, the
    // microphone and the empty row. Moving a row closes the gap it leaves, so the count does not
    // grow.
    ASSERT_EQ(Assignment().rows.size(), 5u);
    SaveScreenshot(window->createComponentSnapshot(window->getLocalBounds()), "wizard_finish_rows");

    // The file as "Finish" writes it, read when the session starts applying the record (the layout change
    // that follows saves the live session again).
    juce::MemoryBlock written;
    sigslot::scoped_connection capture = session->audioDeviceChannels[0].uid.Changed.connect([&](const ChannelUID&) {
        // The first slot is sure to change, since the microphone leaves it for the other maker's
        // interface. Only the first read is kept, so a later change cannot replace it with the
        // file as saved again.
        if (written.isEmpty())
            SessionFile().loadFileAsData(written);
    });
    Edit().finishButton->triggerClick();
    RunMessageLoopUntil([&] { return !window->shown.Get(); });
    ASSERT_FALSE(window->shown.Get());
    EXPECT_EQ(AlertCount(), 0);

    juce::MemoryBlock expected;
    ASSERT_TRUE(Fixture("wizard/finish.rus").loadFileAsData(expected));
    // Compared as text first, because a mismatch then prints readably; the comparison of the raw
    // bytes that follows is the strict one.
    EXPECT_EQ(written.toString(), expected.toString());
    EXPECT_TRUE(written == expected) << "byte for byte";

    // Applied to the live session.
    EXPECT_EQ(session->audioDeviceChannels[0].uid.Get(), CUID(0, T::None, 1));
    EXPECT_EQ(session->audioDeviceChannels[1].uid.Get(), CUID(rx, T::Transmitter1, 1));
    EXPECT_EQ(session->audioDeviceChannels[2].uid.Get(), CUID(mic, T::Embrelo, 1));
    // Slots and positions differ: the microphone is the third audio channel, but the virtual
    // channel sits before it in the rows, so its position, counted from 0, is 3.
    EXPECT_EQ(session->audioDeviceChannels[2].position.Get(), 3);
    EXPECT_FLOAT_EQ(session->audioDeviceChannels[2].inputLevelDB.Get(), -3.0f);
    EXPECT_EQ(session->virtualChannels[1].uid.Get(), CUID(5, T::None, 1));
    // A channel that was not in the live session starts at -12 dB, while the microphone above kept
    // its own -3 dB.
    EXPECT_FLOAT_EQ(session->virtualChannels[1].inputLevelDB.Get(), -12.0f);
    EXPECT_EQ(Assignment().rows.size(), 1u);
}

// A card whose name and serial number hold bytes that are no UTF-8 (and a separator), dragged in and then
// from row to row: "Finish" stores the bytes the card had.
TEST_F(WizardFinish, DragDescriptionsKeepBytesInTheStoredSession)
{
    hal.AddDevice(MakerAudioDevice(35, "00000001"));
    const int mic = PlugDevice(35, "00000001");
    AudioQueries::Shared().Flush();
    Open(Step::ChannelAssignment);
    window->firstStep.Set(Step::ChannelAssignment);

    // E9 before a space, E2 82 without its third byte and the overlong C0 AF are all invalid
    // UTF-8. The '#' would split the description if it were not escaped, and the literal %23 would
    // turn into '#' if it were unescaped without having been escaped.
    const std::string name = "Caf\xE9 Mic", serial = "SN\xE2\x82#\xC0\xAF%23";
    auto card = Card(CUID(mic, T::Embrelo, 1), 35, StringFromBytes(name), "Version 1.2.3", StringFromBytes(serial));
    card->setComponentID("availableAudioUID#");
    DropOnLast(card->GetDragDescription());
    const auto rows = Assignment().rows.size();
    ASSERT_GE(rows, 2u);
    // The last row is the empty one, so the row just filled is the one before it.
    auto* first = Assignment().rows[rows - 2]->dropTarget.audioDevice.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first->serialNumber.toRawUTF8()), serial);
    // From its row to the empty row after it.
    DropOnLast(first->GetDragDescription());

    Edit().finishButton->triggerClick();
    RunMessageLoopUntil([&] { return !window->shown.Get(); });
    ASSERT_FALSE(window->shown.Get());
    juce::MemoryBlock written;
    ASSERT_TRUE(SessionFile().loadFileAsData(written));
    // Built with an explicit length, so a zero byte in the file would not cut the search short.
    const std::string bytes(static_cast<const char*>(written.getData()), written.getSize());
    EXPECT_NE(bytes.find(serial), std::string::npos) << "the serial number as the card had it";
    EXPECT_NE(bytes.find(name), std::string::npos) << "the name as the card had it";
}

TEST_F(WizardFinish, AnAudioLayerThatDoesNotAnswerHoldsNeitherFinishNorTheWindow)
{
    hal.AddDevice(MakerAudioDevice(35, "F1"));
    // Must come before the microphone is plugged in, because plugging it in already asks for its
    // channel counts.
    sessionHal.Hold();
    const int mic = PlugDevice(35, "F1"); // its channel counts are asked, and held

    Open(Step::ChannelAssignment);
    ASSERT_FALSE(Assignment().availableAudioDevices.empty());
    DropOnLast(Assignment().availableAudioDevices[0]->card->GetDragDescription());
    // Runs on this thread, which is also the one that releases the audio layer further down, so
    // waiting here for the counts would never end.
    Edit().Finish();
    EXPECT_FALSE(window->shown.Get());
    auto& c = session->audioDeviceChannels[0];
    EXPECT_EQ(c.uid.Get(), CUID(mic, T::Embrelo, 1));
    EXPECT_EQ(c.numDeviceChannels.Get(), 0) << "Finish waited for the audio layer";
    // Shows that a call really was made and is stuck, so the zero above does not merely mean that
    // nobody asked.
    EXPECT_TRUE(sessionHal.WaitForHeldCall());

    // The row's counts arrive late, at the channel.
    sessionHal.Release();
    AudioQueries::Shared().Flush();
    EXPECT_EQ(c.numDeviceChannels.Get(), 2);
    EXPECT_EQ(c.numDeviceOutputChannels.Get(), 2);
}

TEST_F(WizardFinish, ChannelCountsFollowTheSessionsRule)
{
    PlugReceiver(42, "RX2");
    hal.AddDevice(MakerAudioDevice(35, "E1"));
    const struct
    {
        std::uint16_t product;
        const char* serial;
        int inputs, outputs;
        // Whether the audio layer is consulted: product 42 gets 2 inputs and 0 outputs without a
        // call, while 28 is looked up, not found and gets zeros.
        bool asksHal;
    } cases[] = { { 35, "E1", 2, 2, true }, { 28, "none", 0, 0, true }, { 42, "RX2", 2, 0, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.product);
        const int calls = hal.Calls();
        // Starting at -1 tells a count that was set to 0 from one that was never written.
        int inputs = -1, outputs = -1;
        session->ReadDeviceChannelCounts(c.product, c.serial, inputs, outputs);
        EXPECT_EQ(inputs, c.inputs);
        EXPECT_EQ(outputs, c.outputs);
        EXPECT_EQ(hal.Calls() > calls, c.asksHal);
    }
}

TEST_F(WizardFinish, EveryRecordLoadsInPositionOrderEvenWithGaps)
{
    SessionData data;
    data.audioDevices.resize(4);
    // The used records have positions 0, 1 and 3, stored out of order and spread over both lists,
    // with 2 missing. The records without a uid must be passed over rather than loaded as rows.
    data.virtualDevices.resize(2);
    data.audioDevices[0].uid = CUID(11, T::Embrelo, 1);
    data.audioDevices[0].position = 3;
    data.audioDevices[0].name = "third";
    data.audioDevices[2].uid = CUID(12, T::Embrelo, 1);
    data.audioDevices[2].position = 0;
    data.audioDevices[2].name = "first";
    data.virtualDevices[1].uid = CUID(5, T::None, 1);
    data.virtualDevices[1].position = 1;
    data.virtualDevices[1].colour = 0xff00ffa3u;

    auto& page = Assignment();
    page.LoadSessionData(data);
    ASSERT_EQ(page.rows.size(), 4u) << "three rows and the empty one";
    EXPECT_EQ(page.rows[0]->uid.Get(), CUID(12, T::Embrelo, 1));
    EXPECT_EQ(page.rows[1]->uid.Get(), CUID(5, T::None, 1));
    EXPECT_EQ(page.rows[1]->colour.Get(), juce::Colour(0xff00ffa3u));
    EXPECT_EQ(page.rows[2]->uid.Get(), CUID(11, T::Embrelo, 1));
    EXPECT_EQ(page.rows[2]->deviceRecord.name, "third");
    EXPECT_FALSE(page.rows[3]->HasChannel());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(page.rows[std::size_t(i)]->position.Get(), i);
}

TEST_F(WizardFinish, AnUnwritableFolderStillAppliesAndTellsTheUser)
{
    const int mic = PlugDevice(28, "U1");
    // Documents read-only, and (for a user whose rights ignore that) a file where the folder would go.
    const auto folder = SessionFile().getParentDirectory();
    const auto documents = folder.getParentDirectory();
    folder.deleteRecursively();
    documents.createDirectory();
    // Has to happen before the rights are taken away, since creating this file needs write access
    // to the parent folder.
    ASSERT_TRUE(folder.replaceWithText("not a folder"));
    ASSERT_EQ(::chmod(documents.getFullPathName().toRawUTF8(), 0555), 0);

    Open(Step::ChannelAssignment);
    window->firstStep.Set(Step::ChannelAssignment);
    DropOnLast("availableAudioUID#" + juce::String(mic) + "#16#1#28#Mic#Version 1.2.3#U1");
    // The failed write must not stop the rest: the window closes and the channels are applied, and
    // the alert follows from the message loop.
    Edit().Finish();
    EXPECT_FALSE(window->shown.Get());
    EXPECT_EQ(session->audioDeviceChannels[0].uid.Get(), CUID(mic, T::ViskoLite2, 1)) << "applied anyway";
    RunMessageLoopUntil([&] { return AlertCount() > 0; });
    EXPECT_EQ(AlertCount(), 1);
    EXPECT_TRUE(AlertText().contains(SessionFile().getFullPathName()));
    ::chmod(documents.getFullPathName().toRawUTF8(), 0755);
    // Possible only after the rights are restored, because removing an entry needs write access to
    // the folder that holds it.
    folder.deleteFile();
}

} // namespace
} // namespace plexo::test
