// No key presses a console control again. In the program a user runs, with real clicks and real keys made by
// the X server: a click on REC starts a recording, a click on the marker, mute, listen or link sets what it
// sets, and the pair button of a receiver's absent transmitter pairs or unpairs; then Return, Space, Delete
// and Backspace, each sent to the window, change none of it: every key goes on, past every control, to the
// window, whose key listener holds the program's shortcuts. Every button, toggle and combo box of every
// window and popover the program builds takes no keys; what does take them is a field the user types into, a
// scrolling view, a window, or the channel-details overlay.

#include "WindowInput.h"

#include "Screenshot.h"
#include "devices/hid/DeviceKey.h"
#include "devices/hid/KnownProducts.h"
#include "recording/MultiTrackRecorder.h"
#include "sim/SimulatedWirelessDevice.h"
#include "ui/firmware/FirmwareUpdateWindow.h"
#include "ui/main/MainComponent.h"
#include "ui/main/RecordPanel.h"
#include "ui/main/Top.h"
#include "ui/mixer/MicrophoneStrip.h"
#include "ui/mixer/MirvexTxPairing.h"
#include "ui/mixer/MixerPanel.h"
#include "ui/mixer/ShowDetailsOverlay.h"
#include "ui/pads/KadraPadsBank.h"
#include "ui/session_edit/SessionEditWindow.h"

#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace plexo::test {
namespace {

std::string ComponentTypeName(const juce::Component& c)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name != nullptr ? name.get() : typeid(c).name();
}

/** What may hold the keyboard focus: a field the user types into, a scrolling view (its keys only scroll), a
    window (its key listeners hold the shortcuts) and the channel-details overlay, which takes the focus when
    it opens. */
bool MayHoldKeys(juce::Component& c)
{
    if (auto* label = dynamic_cast<juce::Label*>(&c))
        return label->isEditable();
    return dynamic_cast<juce::TextEditor*>(&c) != nullptr || dynamic_cast<juce::Viewport*>(&c) != nullptr
           || dynamic_cast<juce::TopLevelWindow*>(&c) != nullptr || dynamic_cast<ShowDetailsOverlay*>(&c) != nullptr;
}

/** Fails for each component under `root` (shown or not) that takes keys and may not; returns how many
    buttons and combo boxes it met. */
int ExpectOnlyFieldsTakeKeys(juce::Component& root, const std::string& where)
{
    int controls = 0;
    std::function<void(juce::Component&)> walk = [&](juce::Component& c) {
        if (dynamic_cast<juce::Button*>(&c) != nullptr || dynamic_cast<juce::ComboBox*>(&c) != nullptr)
            ++controls;
        if (c.getWantsKeyboardFocus() && !MayHoldKeys(c))
            ADD_FAILURE() << where << ": a " << ComponentTypeName(c) << " named \"" << c.getName() << "\" ("
                          << c.getComponentID() << ") takes keys";
        for (auto* child : c.getChildren())
            walk(*child);
    };
    walk(root);
    return controls;
}

/** The call-out boxes on the desktop. */
std::vector<juce::CallOutBox*> ShownCallOuts()
{
    std::vector<juce::CallOutBox*> boxes;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* b = dynamic_cast<juce::CallOutBox*>(desktop.getComponent(i)))
            boxes.push_back(b);
    return boxes;
}

void DismissShownCallOuts()
{
    for (auto* b : ShownCallOuts())
        b->dismiss();
    RunMessageLoopUntil([] { return ShownCallOuts().empty(); }, 5000);
}

class NoStrayKeyStopsARecording : public WindowInputFixture
{
protected:
    /** The started program's window, in front with the keyboard focus, watched, the welcome closed, with the
        system and sounds channels in the session. */
    MainComponent& OpenWindow()
    {
        auto& engine = Start();
        auto* window = app->GetMainWindow();
        EXPECT_NE(window, nullptr);
        auto& content = window->GetContent();
        content.GetSessionEditWindow().shown.Set(false);
        engine.session->AddChannel(ChannelUID { { 4, 0 }, 1 }); // system
        engine.session->AddChannel(ChannelUID { { 8, 0 }, 1 }); // sounds
        EXPECT_TRUE(RunMessageLoopUntil([&] { return SystemStrip(content) != nullptr; }));
        EXPECT_TRUE(Focus(*window));
        Watch(*window);
        return content;
    }

    Strip* SystemStrip(MainComponent& content)
    {
        auto& session = *app->GetEngine()->session;
        for (const auto& s : content.body->recordPanel->mixerPanel->GetStrips())
            if (s->GetChannelType() == session.virtualChannels[0].mixerChannelType && s->isShowing())
                return s.get();
        return nullptr;
    }

    /** Each stray key goes to the window and on to its listeners; `unchanged` still holds after each. */
    void ExpectStrayKeysChangeNothing(const std::function<bool()>& unchanged)
    {
        for (const auto& key : kStrayKeys)
        {
            SCOPED_TRACE(key.name);
            EXPECT_TRUE(SendKey(key.keysym)) << "the key reached the window, past every control";
            EXPECT_TRUE(unchanged());
            EXPECT_EQ(dynamic_cast<juce::Button*>(juce::Component::getCurrentlyFocusedComponent()), nullptr)
                << "no button holds the focus";
        }
    }
};

TEST_F(NoStrayKeyStopsARecording, RecordMarkerMuteListenAndLinkKeepWhatTheClickSet)
{
    auto& content = OpenWindow();
    auto& engine = *app->GetEngine();
    auto& recorder = *engine.recorder;
    auto& top = *content.top;

    // REC: a click starts a recording, and no stray key stops it.
    ASSERT_EQ(recorder.state.Get(), MultiTrackRecorder::Stopped);
    ASSERT_TRUE(ClickOn(*top.recordButton));
    ASSERT_TRUE(RunMessageLoopUntil([&] { return recorder.state.Get() == MultiTrackRecorder::Recording; }))
        << "a click on REC starts a recording";
    ExpectStrayKeysChangeNothing([&] { return recorder.state.Get() == MultiTrackRecorder::Recording; });
    SaveScreenshot(*app->GetMainWindow(), "keyless/recording-after-stray-keys");

    // The marker: a click adds one; the keys add none.
    ASSERT_TRUE(top.markerButton->isShowing());
    const auto markers = recorder.markers.markers.size();
    ASSERT_TRUE(ClickOn(*top.markerButton));
    ASSERT_EQ(recorder.markers.markers.size(), markers + 1) << "a click adds a marker";
    ExpectStrayKeysChangeNothing([&] {
        return recorder.markers.markers.size() == markers + 1
               && recorder.state.Get() == MultiTrackRecorder::Recording;
    });

    // The strip's buttons, each in a mix that shows it (link shows outside the stream mix): a click toggles
    // each; the keys toggle none back.
    auto& session = *engine.session;
    auto& channel = session.virtualChannels[0];
    struct Control
    {
        const char* name;
        MixTypePlexo mix;
        juce::Button& (*button)(Strip&);
        Property<bool>& value;
    };
    const Control controls[] = {
        { "mute", kStreamMix, [](Strip& s) -> juce::Button& { return s.muteButton; }, channel.currentMix.mute },
        { "listen", kStreamMix, [](Strip& s) -> juce::Button& { return s.listenButton; }, channel.solo },
        { "link", kMix1, [](Strip& s) -> juce::Button& { return s.linkButton; }, channel.currentMix.link },
    };
    for (const auto& control : controls)
    {
        SCOPED_TRACE(control.name);
        session.selectedMix.Set(control.mix);
        RunMessageLoopFor(30);
        auto* strip = SystemStrip(content);
        ASSERT_NE(strip, nullptr);
        auto& button = control.button(*strip);
        ASSERT_TRUE(button.isShowing());
        const bool before = control.value.Get();
        ASSERT_TRUE(ClickOn(button));
        ASSERT_EQ(control.value.Get(), !before) << "a click toggles it";
        ExpectStrayKeysChangeNothing([&] { return control.value.Get() == !before; });
    }
    SaveScreenshot(*app->GetMainWindow(), "keyless/strip-buttons-after-stray-keys");
    session.selectedMix.Set(kStreamMix);

    // And a click on REC still stops the recording.
    ASSERT_TRUE(ClickOn(*top.recordButton));
    EXPECT_TRUE(RunMessageLoopUntil([&] { return recorder.state.Get() == MultiTrackRecorder::Stopped; }));
}

TEST_F(NoStrayKeyStopsARecording, OnlyFieldsTakeKeysInEveryWindowAndPopover)
{
    auto& content = OpenWindow();
    auto* window = app->GetMainWindow();

    // The main window, both views built: top bar, strips, pads, the recordings view with its export panel.
    EXPECT_GT(ExpectOnlyFieldsTakeKeys(*window, "main window"), 0);

    // The popovers the window opens: the about box, the main menu and the add-channel list.
    content.OnMainMenuOption(ABOUT);
    ASSERT_TRUE(RunMessageLoopUntil([] { return !ShownCallOuts().empty(); }));
    for (auto* box : ShownCallOuts())
        EXPECT_GT(ExpectOnlyFieldsTakeKeys(*box, "about box"), 0);
    DismissShownCallOuts();
    for (auto* opener : std::initializer_list<juce::Component*> { content.top->menuButton.get(),
                                                                   content.body->recordPanel->mixerPanel->addButton.get() })
    {
        ASSERT_TRUE(ClickOn(*opener));
        ASSERT_TRUE(RunMessageLoopUntil([] { return !ShownCallOuts().empty(); }));
        RunMessageLoopFor(50);
        for (auto* box : ShownCallOuts())
            EXPECT_GT(ExpectOnlyFieldsTakeKeys(*box, ComponentTypeName(*opener) + "'s popover"), 0);
        SaveScreenshot(*ShownCallOuts().front(), "keyless/popover-of-" + juce::String(ComponentTypeName(*opener)));
        DismissShownCallOuts();
    }

    // The windows it holds, shown, and those it keeps for later.
    auto& edit = content.GetSessionEditWindow();
    edit.shown.Set(true);
    edit.currentStep.Set(SessionEdit::Step::ChannelAssignment);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return edit.isShowing(); }));
    RunMessageLoopFor(50);
    EXPECT_GT(ExpectOnlyFieldsTakeKeys(edit, "session editor"), 0);
    edit.shown.Set(false);

    content.OnMainMenuOption(PREFERENCES);
    RunMessageLoopFor(50);
    EXPECT_GT(ExpectOnlyFieldsTakeKeys(*content.settingsWindow, "settings window"), 0);
    content.settingsWindow->shown.Set(false);

    content.OnMainMenuOption(AVAILABLE_FIRMWARE);
    RunMessageLoopFor(50);
    EXPECT_GT(ExpectOnlyFieldsTakeKeys(*content.firmwareUpdateWindow, "firmware window"), 0);

    EXPECT_GT(ExpectOnlyFieldsTakeKeys(*content.exportProgressWindow, "export progress window"), 0);
    EXPECT_GT(ExpectOnlyFieldsTakeKeys(content.GetUpdatePromptWindow(), "update prompt"), 0);
    ExpectOnlyFieldsTakeKeys(*content.showDetailsOverlay, "channel details");

    std::vector<KadraPadsBank*> banks;
    FindAllIn<KadraPadsBank>(*window, banks);
    ASSERT_FALSE(banks.empty());
    for (auto* bank : banks)
    {
        ASSERT_NE(bank->popover, nullptr);
        EXPECT_GT(ExpectOnlyFieldsTakeKeys(*bank->popover, "pad editor"), 0);
    }
}

// A phone-family receiver (product 70) whose first transmitter is absent: its channel's strip shows the pair
// button over the disconnected panel.
class PairingButtonTakesNoKeys : public WindowInputFixture
{
protected:
    PairingButtonTakesNoKeys()
    {
        // It answers the firmware questions as a receiver that needs nothing does.
        receiver->Script().On(1, { 54 }).Reply(1, { 54, 'A', 0 });
        receiver->Script().On(1, { 119 }).Reply(1, { 119, 'A', 0 });
    }

    TaloPlexoEngine::Services EngineServices() override
    {
        TaloPlexoEngine::Services s;
        s.hidBackend = &bus;
        return s;
    }

    MirvexTxPairing* ShownPairing()
    {
        std::vector<MirvexTxPairing*> found;
        FindAllIn<MirvexTxPairing>(*app->GetMainWindow(), found);
        for (auto* p : found)
            if (p->isShowing())
                return p;
        return nullptr;
    }

    FakeHidBackend bus; // on the system's clock
    std::shared_ptr<sim::SimulatedWirelessReceiver> receiver =
        std::make_shared<sim::SimulatedWirelessReceiver>(70, "RX70");
};

TEST_F(PairingButtonTakesNoKeys, PairAndUnpairOnlyByAClick)
{
    bus.Plug(receiver);
    const auto p = receiver->Properties();
    const int target = MakeDeviceKey(p.vendorId, p.productId, HidDevice::SerialText(p));
    auto& engine = Start();
    auto& session = *engine.session;
    const auto rx = GetSessionUID(70, target);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return !session.FindDevice(rx).IsFree(); }));

    auto* window = app->GetMainWindow();
    auto& content = window->GetContent();
    content.GetSessionEditWindow().shown.Set(false);
    session.AddChannel(ChannelUID { { target, BaseSessionInfo::Transmitter1 }, 1 });
    ASSERT_TRUE(RunMessageLoopUntil([&] { return ShownPairing() != nullptr; }))
        << "the absent transmitter's strip shows the pair button";
    ASSERT_TRUE(Focus(*window));
    Watch(*window);

    auto& channel = session.audioDeviceChannels[0];
    ASSERT_EQ(channel.uid.Get().sessionUID.commsUID, target);
    auto& state = session.GetModelInfo(rx).pairingState;
    const auto named = channel.name.Get();
    const auto product = channel.product.Get();

    // "Pair": a click starts pairing; no key stops it.
    auto* pairing = ShownPairing();
    ASSERT_NE(pairing, nullptr);
    ASSERT_EQ(pairing->label.getText(), "Pair");
    ASSERT_TRUE(ClickOn(*pairing));
    ASSERT_EQ(int(state.Get()), 1) << "a click starts pairing";
    EXPECT_EQ(pairing->label.getText(), "Pairing...");
    for (const auto& key : kStrayKeys)
    {
        SCOPED_TRACE(key.name);
        EXPECT_TRUE(SendKey(key.keysym)) << "the key reached the window, past the button";
        EXPECT_EQ(int(state.Get()), 1);
    }
    SaveScreenshot(*window, "keyless/pairing-after-stray-keys");

    // The transmitter paired: the receiver itself reports it (its polled state would set back any other), and
    // the strip shows "Unpair". The click that paired it (on "Pair") left no key able to unpair it or to write
    // over the channel's name and product.
    receiver->SetValue(24, { 2 });
    ASSERT_TRUE(RunMessageLoopUntil([&] { return int(state.Get()) == 2; })) << "the receiver's report";
    ASSERT_TRUE(RunMessageLoopUntil([&] { return pairing->label.getText() == "Unpair"; }));
    for (const auto& key : kStrayKeys)
    {
        SCOPED_TRACE(key.name);
        EXPECT_TRUE(SendKey(key.keysym)) << "the key reached the window, past the button";
        EXPECT_EQ(int(state.Get()), 2);
        EXPECT_EQ(channel.name.Get(), named);
        EXPECT_EQ(channel.product.Get(), product);
    }
    EXPECT_FALSE(pairing->hasKeyboardFocus(false));
    SaveScreenshot(*pairing->getParentComponent(), "keyless/unpair-after-stray-keys");

    // A click still unpairs.
    ASSERT_TRUE(ClickOn(*pairing));
    EXPECT_EQ(int(state.Get()), 0);

    // The firmware window lists the receiver; its rows' buttons take no keys either.
    content.OnMainMenuOption(AVAILABLE_FIRMWARE);
    RunMessageLoopFor(100);
    EXPECT_GT(ExpectOnlyFieldsTakeKeys(*content.firmwareUpdateWindow, "firmware window with a receiver"), 0);
}

} // namespace
} // namespace plexo::test
