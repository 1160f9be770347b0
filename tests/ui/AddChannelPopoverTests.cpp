// The add-channel button's list over simulated devices whose audio inputs are (or are not yet) found.

#include "MixerViewRig.h"
#include "devices/audio/AudioQueries.h"
#include "devices/hid/KnownProducts.h"
#include "devices/models/DevicePollTimer.h"
#include "pads/TaloPlexoKadraPads.h"
#include "sim/SimulatedHidDevice.h"
#include "sim/SimulatedWirelessDevice.h"
#include "support/MakerAudioDevice.h"
#include "support/MessageLoop.h"
#include "ui/mixer/NewStripButton.h"

namespace plexo::test {
namespace {

class AddChannelPopoverTest : public MixerViewRig
{
protected:
    AddChannelPopoverTest()
    {
        window.setSize(400, 425);
        window.setTopLeftPosition(100, 100);
        button = std::make_unique<NewStripButton>(*rig.engine->hidDevices, Session(), *rig.engine->kadraPads);
        window.addAndMakeVisible(*button);
        button->setBounds(300, 0, 35, 425);
        window.addToDesktop(0);
        window.setVisible(true);
    }

    ~AddChannelPopoverTest() override
    {
        button->popover.Close();
        RunMessageLoopFor(20);
        button.reset();
        window.removeFromDesktop();
    }

    /** Plugs a device and returns its HID target; every update question is answered "up to date". */
    int Plug(std::shared_ptr<sim::SimulatedHidDevice> device)
    {
        for (const std::uint8_t command : { 56, 54, 119 })
            device->Script().On(1, { command }).Reply(1, { command, 'A', std::uint8_t(command == 56 ? 1 : 0) });
        const int target = PlugSimulated(device);
        devices.push_back(device);
        StopPolling();
        return target;
    }

    /** Stops the device objects' polls, so no exchange is pending when the list asks the devices and
        every report a device gets is the list's. Returns how many objects poll. */
    int StopPolling()
    {
        int polling = 0;
        for (auto& record : Session().devices)
            if (auto* timer = dynamic_cast<plexo::DevicePollTimer*>(record.device.get()))
            {
                timer->stopTimer();
                ++polling;
            }
        return polling;
    }

    int PlugProduct(std::uint16_t product, const std::string& serial)
    {
        return Plug(std::make_shared<sim::SimulatedHidDevice>(sim::MakeSimulatedProperties(product, serial)));
    }

    /** Gives the device its audio device and lets the record's inputs find it. */
    void MakeReady(std::uint16_t product, const std::string& serial, BaseSessionInfo::UID uid)
    {
        rig.hal.AddDevice(MakerAudioDevice(product, serial));
        auto& record = *const_cast<Session::Device*>(&Session().FindDevice(uid));
        ASSERT_FALSE(record.IsFree()) << uid.commsUID << "/" << uid.type;
        plexo::AudioQueries::Shared().Flush(); // a poll still out would make the ticks below ask nothing
        for (auto* input : { record.inputDevice.get(), record.inputDevice2.get() })
            if (input != nullptr)
                input->timerCallback();
        plexo::AudioQueries::Shared().Flush(); // the lookups run on the query thread
    }

    NewStripPopover& Popover() { return button->popover; }

    juce::CallOutBox* Box() { return Popover().findParentComponentOfClass<juce::CallOutBox>(); }

    /** Opens the list and lets every device answer whether it needs new firmware (the list is rebuilt with
        the answers). */
    void Open()
    {
        button->onClick();
        Session().updateNeedAnswers->Flush();
        ASSERT_NE(Box(), nullptr);
    }

    std::vector<juce::String> Texts()
    {
        std::vector<juce::String> out;
        for (const auto& item : Popover().items)
            out.push_back(item->text);
        return out;
    }

    std::vector<bool> Enabled()
    {
        std::vector<bool> out;
        for (const auto& item : Popover().items)
            out.push_back(item->isEnabled());
        return out;
    }

    juce::Component window;
    std::unique_ptr<NewStripButton> button;
    std::vector<std::shared_ptr<sim::SimulatedHidDevice>> devices;
};

TEST_F(AddChannelPopoverTest, AnEmptySessionOffersSystemVirtualAndSoundsBesideTheButton)
{
    Session().RemoveChannel(ChannelUID { { 8, 0 }, 1 });
    for (auto& v : Session().virtualChannels)
        ASSERT_TRUE(IsEmpty(v.uid.Get()));
    Open();
    EXPECT_EQ(Texts(), (std::vector<juce::String> { "System", "Virtual", "Sounds" }));
    EXPECT_EQ(Enabled(), (std::vector<bool> { true, true, true }));
    EXPECT_EQ(Popover().getBounds(), juce::Rectangle<int>(0, 0, 180, 120));
    EXPECT_EQ(Popover().items[0]->getConnectedEdgeFlags(), juce::Button::ConnectedOnTop);
    EXPECT_EQ(Popover().items[1]->getConnectedEdgeFlags(), 0);
    EXPECT_EQ(Popover().items[2]->getConnectedEdgeFlags(), juce::Button::ConnectedOnBottom);
    EXPECT_EQ(Popover().items[1]->getBounds(), juce::Rectangle<int>(0, 40, 180, 40));
    const auto b = button->getScreenBounds();
    EXPECT_EQ(Popover().targetArea,
              juce::Rectangle<int>(b.getX() + (b.getWidth() - 1) / 2 + 90 + 30, b.getY() + (b.getHeight() - 1) / 2 - 60 - 20, 1, 1));
    EXPECT_EQ(Box()->getComponentID(), "NoOutlinePopover");
    EXPECT_TRUE(Box()->isAlwaysOnTop());
    SaveScreenshot(Popover(), "add_channel_popover_3_rows");

    // Choosing the sounds row adds the channel and announces it; the next opening has the row disabled.
    int added = 0;
    sigslot::scoped_connection seen = button->added.connect([&] { ++added; });
    Popover().items[2]->onClick();
    EXPECT_EQ(added, 1);
    EXPECT_EQ(Session().soundsChannel.uid.Get(), (ChannelUID { { 8, 0 }, 1 }));
    Open();
    EXPECT_EQ(Enabled(), (std::vector<bool> { true, true, false }));
}

TEST_F(AddChannelPopoverTest, ReadyDevicesAreListedAssignedOnesByChannelNameAndDisabled)
{
    const int embrelo = PlugProduct(35, "E1");
    const int farovin = PlugProduct(76, "F1"); // its audio input is never found
    auto rx = std::make_shared<sim::SimulatedWirelessReceiver>(70, "RX1");
    rx->Script().On(1, { 54 }).Reply(1, { 54, 'A', 0 });
    rx->Script().On(1, { 119 }).Reply(1, { 119, 'A', 0 });
    const int receiver = Plug(rx);
    MakeReady(35, "E1", { embrelo, BaseSessionInfo::Embrelo });
    MakeReady(70, "RX1", { receiver, BaseSessionInfo::MirvexRx });
    ASSERT_TRUE(Session().FindDevice({ receiver, BaseSessionInfo::Transmitter1 }).IsFree());

    Open();
    // The receiver's transmitters have no ready record of their own: the receiver's counts.
    const auto texts = Texts();
    EXPECT_EQ(texts.size(), 7u);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Embrelo 1"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Embrelo 2"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Mirvex TX1"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Mirvex TX2"), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Farovin"), texts.end());
    EXPECT_TRUE(Session().FindDevice({ farovin, BaseSessionInfo::Farovin }).IsFree()
                || !Session().IsDeviceReady(ChannelUID { { farovin, BaseSessionInfo::Farovin }, 1 }));
    // Seven rows (more than 160 px) point at the button itself.
    EXPECT_EQ(Popover().getHeight(), 280);
    EXPECT_EQ(Popover().targetArea, button->getScreenBounds());
    EXPECT_NE(Popover().items[0]->icon, nullptr);
    SaveScreenshot(Popover(), "add_channel_popover_7_rows");

    // An assigned channel shows its channel's name and cannot be added again.
    auto& c = Session().audioDeviceChannels[0];
    c.uid.Set(ChannelUID { { embrelo, BaseSessionInfo::Embrelo }, 2 });
    c.name.Set("Host");
    Open();
    bool found = false;
    for (const auto& item : Popover().items)
    {
        if (item->text == "Host")
        {
            found = true;
            EXPECT_FALSE(item->isEnabled());
        }
        else if (item->text == "Embrelo 1")
        {
            EXPECT_TRUE(item->isEnabled());
        }
    }
    EXPECT_TRUE(found);

    // With four device channels in use no device row can be chosen.
    for (int s = 1; s < 4; ++s)
        Session().audioDeviceChannels[size_t(s)].uid.Set(ChannelUID { { 90 + s, 15 }, 1 });
    Open();
    for (size_t i = 0; i + 3 < Popover().items.size(); ++i)
        EXPECT_FALSE(Popover().items[i]->isEnabled()) << Popover().items[i]->text;
}

TEST_F(AddChannelPopoverTest, OpeningNeverWaitsOnADeviceAskedAboutItsFirmware)
{
    const int embrelo = PlugProduct(35, "E1");
    MakeReady(35, "E1", { embrelo, BaseSessionInfo::Embrelo });
    auto rx = std::make_shared<sim::SimulatedWirelessReceiver>(70, "RX1");
    const int receiver = Plug(rx); // answers "up to date", on the thread that asks
    MakeReady(70, "RX1", { receiver, BaseSessionInfo::MirvexRx });
    // Its polls are stopped (a poll's reports would be counted as questions below).
    ASSERT_EQ(StopPolling(), 2);
    rx->ClearOutputReports();

    auto has = [this](const char* text) {
        const auto texts = Texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    // The opening shows what needs no asking; the receiver is asked on another thread meanwhile.
    button->onClick();
    ASSERT_NE(Box(), nullptr);
    EXPECT_TRUE(has("Embrelo 1") && has("Embrelo 2"));
    EXPECT_FALSE(has("Mirvex TX1")) << "the opening waited for the receiver's answer";

    // The answer rebuilds the open list with the receiver's rows.
    Session().updateNeedAnswers->Flush();
    ASSERT_NE(Box(), nullptr);
    EXPECT_TRUE(has("Mirvex TX1") && has("Mirvex TX2") && has("Embrelo 1"));
    EXPECT_FALSE(rx->OutputReports().empty());
    SaveScreenshot(Popover(), "add_channel_popover_answered_late");

    // Answers are kept: the next opening lists the receiver at once, without asking again.
    const auto asked = rx->OutputReports().size();
    button->popover.Close();
    button->onClick();
    EXPECT_TRUE(has("Mirvex TX1"));
    Session().updateNeedAnswers->Flush();
    EXPECT_EQ(rx->OutputReports().size(), asked);
}

TEST_F(AddChannelPopoverTest, TheStreamingMixerIsNamedWithoutAnIcon)
{
    const int quillon = PlugProduct(85, "Q1");
    const auto uid = GetSessionUID(85, quillon);
    if (Session().FindDevice(uid).IsFree())
        GTEST_SKIP() << "no session record for this product";
    MakeReady(85, "Q1", uid);
    Open();
    ASSERT_FALSE(Popover().items.empty());
    EXPECT_EQ(Popover().items[0]->text, " Quillon");
    EXPECT_EQ(Popover().items[0]->icon, nullptr);
}

TEST_F(AddChannelPopoverTest, DevicesChannelsAndPadsChangesCloseTheList)
{
    auto& pads = *rig.engine->kadraPads;
    std::shared_ptr<sim::SimulatedHidDevice> plugged;
    const std::pair<const char*, std::function<void()>> events[] = {
        { "TargetAdded",
          [&] {
              plugged = std::make_shared<sim::SimulatedHidDevice>(sim::MakeSimulatedProperties(76, "F9"));
              Plug(plugged);
          } },
        { "TargetRemoved",
          [&] {
              rig.hid.Unplug(plugged);
              rig.engine->hidDevices->timerCallback();
          } },
        { "LayoutChanged", [this] { Session().LayoutChanged(); } },
        { "deviceUID", [&pads] { pads.deviceUID.Set(BaseSessionInfo::UID { 5, 15 }); } },
        { "state", [&pads] { pads.state.Set(KadraPads::StateType::Syncing); } },
    };
    for (const auto& [name, emit] : events)
    {
        SCOPED_TRACE(name);
        Open();
        juce::Component::SafePointer<juce::CallOutBox> box(Box());
        emit();
        EXPECT_TRUE(RunMessageLoopUntil([&] { return box == nullptr; }));
        EXPECT_EQ(Popover().getParentComponent(), nullptr);
        EXPECT_EQ(Popover().items.size(), 3u); // the rows stay until the next opening
    }
}

} // namespace
} // namespace plexo::test
