// The Brisa page of a channel's details over a real session, mixer and simulated microphones: what it
// shows per device, the macro knobs and switches, the effect buttons, the three processing panels and the
// details overlay's write-back of their knobs.

#include "MixerViewRig.h"
#include "devices/hid/KnownProducts.h"
#include "sim/SimulatedUsbMicrophone.h"
#include "support/MessageLoop.h"
#include "ui/mixer/BrisaPanel.h"
#include "ui/mixer/ShowDetailsOverlay.h"

#include <tuple>

namespace plexo::test {
namespace {

/** Every field of a record, for comparisons that must see the fields the record's own equality skips. */
auto Fields(const CompressorParams& p)
{
    // Builds a tuple by value from both generation blocks, the mode and the enabled flag, so two
    // records can be compared field by field with EXPECT_EQ. The second block is listed without a
    // smoothing time or a flag. A field added to the record has to be added here too, otherwise a
    // write to it passes these tests unnoticed.
    return std::make_tuple(p.mode, p.gen1.threshold, p.gen1.ratio, p.gen1.attack, p.gen1.release,
                           p.gen1.smoothingTime, p.gen1.gain, p.gen1.flag, p.gen2.threshold, p.gen2.ratio,
                           p.gen2.attack, p.gen2.release, p.gen2.gain, p.enabled);
}
auto Fields(const NoiseGateParams& p)
{
    return std::make_tuple(p.enabled, p.threshold, p.attack, p.hold, p.release, p.range, p.hysteresis);
}
auto Fields(const SheenexParams& p) { return std::make_tuple(p.enabled, p.harmonics, p.tune, p.extra); }
auto Fields(const BassoloParams& p) { return std::make_tuple(p.enabled, p.drive, p.tune, p.extra); }

/** What a pool record holds that the page may write. */
using RecordState = std::tuple<int, int, int, int, int, bool, bool>;

// Puts a details overlay over the base rig's session and mixer. A test places a device on a
// channel, opens that channel's page and works the controls. Macro knob turns wait for
// overlay->UpdateMeters(), which stands for the periodic tick, before they reach the record.
// Record changes come back to the controls through the properties' signals.
class BrisaRig : public MixerViewRig
{
protected:
    BrisaRig()
    {
        overlay = std::make_unique<ShowDetailsOverlay>(Session(), TheMixer());
        // The pixel values in the layout test depend on this size: it gives the Brisa page its 609
        // by 342 area inside the details.
        overlay->setSize(990, 519);
    }

    ~BrisaRig() override
    {
        // The overlay goes first and the message loop runs afterwards, so messages still queued by
        // its controls are delivered while the base rig's session and mixer exist. Leaving the
        // overlay to the member destructors would skip that loop run.
        overlay.reset();
        RunMessageLoopFor(10);
    }

    /** Plugs a simulated USB microphone; the uid of its record. */
    BaseSessionInfo::UID PlugMic(std::uint16_t product)
    {
        // The second argument is made from the number of microphones plugged so far, "B0" for the
        // first and "B1" for the next, so two microphones of one product in a test stay distinct.
        // It relies on the push_back coming after this line.
        auto mic = std::make_shared<sim::SimulatedUsbMicrophone>(product, "B" + std::to_string(mics.size()));
        const int target = PlugSimulated(mic);
        mics.push_back(mic);
        RunMessageLoopFor(20);
        const auto uid = GetSessionUID(product, target);
        // An EXPECT rather than an ASSERT, because the fatal gtest macros return without a value
        // and cannot be used in a function that returns one. After a failure the caller still gets
        // the uid, and its own checks fail later.
        EXPECT_FALSE(Session().FindDevice(uid).IsFree()) << product;
        return uid;
    }

    /** A Tolva USB on channel 1 with its macros in use: advanced off, processing on. Its record. */
    SessionInfo& PlugTolvaInSimpleMode()
    {
        // Both flags are set before the channel is placed, so the page opens on a record that is
        // already in simple mode. Product 74 arrives as type 23, one of the types whose macros
        // live in the pool record.
        const auto tolva = PlugMic(74);
        auto& record = Record(tolva);
        record.depthSparklePunch.advancedProcessing.Set(false);
        record.depthSparklePunch.bypassProcessing.Set(false);
        Place(0, tolva, 74);
        return record;
    }

    // Puts a device on the channel of this slot and sets the two values the page chooses its
    // controls by. The uid need not belong to a plugged microphone: { 40, 17 } gives a channel
    // with no pool record, which is enough for the pages that work on the channel's own effect
    // records.
    TaloPlexoSession::AudioDeviceChannel& Place(int slot, BaseSessionInfo::UID uid, unsigned short product,
                                                bool supported = true)
    {
        auto& c = PlaceDevice(slot, slot, uid.commsUID, uid.type);
        c.product.Set(product);
        c.supportsBrisaFx.Set(supported);
        return c;
    }

    BrisaPanel& Open(int slot)
    {
        // The target moves to the stream output first, so the next line is a real change of value
        // even when this slot was open already. Without the detour, setting the same target twice
        // could leave the page as it was.
        overlay->target.Set(kStreamOutput);
        overlay->target.Set(MixerChannelTypePlexo(slot));
        return *overlay->details->pages.at(MixerChannelTypePlexo(slot))->brisaPanel;
    }

    SessionInfo& Record(BaseSessionInfo::UID uid) { return Session().GetDevice(uid); }

    // Takes a snapshot of the macro values and both flags of every record in the session's pool,
    // in pool order. Comparing two snapshots shows a write to any record, including one that
    // landed on the wrong device, which a look at a single record would miss.
    std::vector<RecordState> Pool()
    {
        std::vector<RecordState> out;
        for (auto& r : Session().devices)
        {
            const auto& m = r.depthSparklePunch;
            out.emplace_back(r.uid.commsUID, r.uid.type, m.depth.Get(), m.sparkle.Get(), m.punch.Get(),
                             m.advancedProcessing.Get(), m.bypassProcessing.Get());
        }
        return out;
    }

    /** Sets a knob as a drag does: through the slider, which notifies its value. */
    static void Turn(ParameterRotary& knob, float value)
    {
        // The effect knobs' sliders run over a proportion of their travel, so the value is
        // converted first. The synchronous notification runs the listeners before setValue
        // returns, which lets a test read knob.value on the next line without running the message
        // loop.
        knob.setValue(knob.ValueToProportion(value), juce::sendNotificationSync);
    }

    // Asks for one state of the whole group: with shown false, a single visible component fails
    // it, which is stricter than "not all are visible". It reads each component's own visibility
    // flag, so it works while the overlay is not on the desktop.
    static bool ShownAll(std::initializer_list<const juce::Component*> cs, bool shown)
    {
        for (auto* c : cs)
            if (c->isVisible() != shown)
                return false;
        return true;
    }

    std::unique_ptr<ShowDetailsOverlay> overlay;
    // Keeps the simulated microphones reachable after plugging, so a test can unplug one later or
    // look at its settings. The size also numbers the next microphone.
    std::vector<std::shared_ptr<sim::SimulatedUsbMicrophone>> mics;
};

// ----------------------------------------------------------------------------------------------------------

class BrisaPage : public BrisaRig
{
};

// Goes through device type, support and advanced mode and checks which groups of controls are
// visible, then checks the positions and the inactive state. A real record is needed for type 23
// alone, since its advanced flag is kept there; the other rows use uids without a record.
TEST_F(BrisaPage, VisibilityTableAndLayout)
{
    const auto tolva = PlugMic(74);
    ASSERT_EQ(tolva.type, 23);
    ASSERT_FALSE(Session().FindDevice(tolva).IsFree());

    struct Row
    {
        const char* name;
        int type;
        unsigned short product;
        bool supported;
        bool advanced;
        bool knobs, processing, buttons, advancedSwitch, panel;
    };
    // Three families show here. Type 23 has macro knobs in simple mode and the processing switch
    // in both modes. Types 17, 19 and 20 have the four effect buttons in simple mode and a panel
    // in advanced. Type 22 has the buttons and no advanced switch, and its rows ask for advanced
    // mode to prove that the request changes nothing.
    const Row rows[] = {
        { "macro_simple", 23, 74, true, false, true, true, false, true, false },
        { "macro_advanced", 23, 74, true, true, false, true, false, true, true },
        { "series51_simple", 17, 51, true, false, false, false, true, true, false },
        { "series51_advanced", 17, 51, true, true, false, false, false, true, true },
        { "series58_simple", 19, 58, true, false, false, false, true, true, false },
        { "series58_advanced", 19, 58, true, true, false, false, false, true, true },
        { "series62_simple", 20, 62, true, false, false, false, true, true, false },
        { "series62_advanced", 20, 62, true, true, false, false, false, true, true },
        { "other_supported", 22, 21, true, true, false, false, true, false, false },
        { "other_unsupported", 22, 21, false, true, false, false, false, false, false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const BaseSessionInfo::UID uid = row.type == 23 ? tolva : BaseSessionInfo::UID { 40, row.type };
        auto& c = Place(0, uid, row.product, row.supported);
        // The panel is fetched before the page is opened, because the mode has to be in place when
        // Open shows it. The same reference is read after Open, so the page object must survive
        // the change of target.
        auto& b = *overlay->details->pages.at(kDeviceChannel1)->brisaPanel;
        if (row.type == 23)
            Record(tolva).depthSparklePunch.advancedProcessing.Set(row.advanced);
        else
            b.advanced.Set(row.advanced); // kept by the series microphones, dropped by the others
        Open(0);
        EXPECT_EQ(b.isVisible(), row.supported);
        EXPECT_EQ(b.getBounds().getWidth(), 609);
        EXPECT_EQ(b.getHeight(), 342);
        EXPECT_TRUE(ShownAll({ b.depthKnob.get(), b.sparkleKnob.get(), b.punchKnob.get() }, row.knobs));
        EXPECT_TRUE(ShownAll({ b.processingSwitch.get(), &b.processingLabel }, row.processing));
        EXPECT_TRUE(ShownAll({ &b.gateButton, &b.gateLabel, &b.compressorButton, &b.compressorLabel, &b.exciterButton,
                               &b.exciterLabel, &b.bassoloButton, &b.bassoloLabel },
                             row.buttons));
        EXPECT_TRUE(ShownAll({ b.advancedSwitch.get(), &b.advancedLabel }, row.advancedSwitch));
        // At most one of the three panels is visible, the one whose index equals the current page.
        // The shown property is checked beside the visibility because it is what makes a panel
        // build or drop its knobs.
        for (int k = 0; k < 3; ++k)
        {
            const bool shown = row.panel && b.page.Get() == k;
            EXPECT_EQ(b.panels[size_t(k)]->isVisible(), shown) << k;
            EXPECT_EQ(b.panels[size_t(k)]->shown.Get(), shown) << k;
        }
        if (row.supported)
            SaveScreenshot(*overlay->details, juce::String("brisa_page_") + row.name);
        // Undoes what the row changed on the shared channel and leaves the page, so the next row
        // does not start from an unsupported channel or an open page.
        c.supportsBrisaFx.Set(true);
        overlay->target.Set(kStreamOutput);
    }

    // The layout at the page's size in the details.
    auto& c = Place(0, { 40, 17 }, 51);
    auto& b = Open(0);
    // The panel takes the upper 309 of the page's 342 pixels, and the remaining 33 hold the strip
    // with the two switches, whose top edge is therefore at 309.
    EXPECT_EQ(b.panels[0]->getBounds(), juce::Rectangle<int>(0, 0, 609, 309));
    EXPECT_EQ(b.advancedSwitch->getBounds(), juce::Rectangle<int>(571, 309, 23, 23));
    EXPECT_EQ(b.processingSwitch->getBounds(), juce::Rectangle<int>(428, 309, 23, 23));
    EXPECT_EQ(b.advancedLabel.getBounds(), juce::Rectangle<int>(0, 307, 566, 23));
    const juce::Component* buttons[] = { &b.gateButton, &b.compressorButton, &b.exciterButton, &b.bassoloButton };
    // The buttons are 130 pixels apart, from 80 to 80 + 3 * 130 = 470.
    const int xs[] = { 80, 210, 340, 470 };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(buttons[i]->getBounds(), juce::Rectangle<int>(xs[i], 112, 57, 57)) << i;
    // The label is as wide as the page and centred on its button: the button's centre is 80 + 28 =
    // 108, and 108 less half of 609, rounded down to 304, puts the left edge at -196. A long name
    // can then spread evenly to both sides.
    EXPECT_EQ(b.gateLabel.getBounds(), juce::Rectangle<int>(80 + 28 - 304, 179, 609, 20));
    EXPECT_EQ(b.depthKnob->getBounds(), juce::Rectangle<int>(146, 111, 68, 92));
    EXPECT_EQ(b.sparkleKnob->getBounds(), juce::Rectangle<int>(276, 111, 68, 92));
    EXPECT_EQ(b.punchKnob->getBounds(), juce::Rectangle<int>(406, 111, 68, 92));
    EXPECT_EQ(b.gateButton.getComponentID(), "gateButton");
    EXPECT_EQ(b.exciterLabel.getText(), "Sheenex");

    // Inactive: only the advanced switch and the panels go.
    b.advanced.Set(true);
    b.advanced.Set(false);
    b.active.Set(false);
    EXPECT_FALSE(b.advancedSwitch->isVisible());
    EXPECT_FALSE(b.advancedLabel.isVisible());
    EXPECT_TRUE(b.gateButton.isVisible());
    b.active.Set(true);
    b.advanced.Set(true);
    b.active.Set(false);
    for (auto& panel : b.panels)
    {
        EXPECT_FALSE(panel->isVisible());
        EXPECT_FALSE(panel->shown.Get());
    }
    // Going inactive hides the panels but does not clear the mode, so the page still knows it was
    // in advanced mode when it becomes active again.
    EXPECT_TRUE(b.advanced.Get());
    (void) c;
}

// ----------------------------------------------------------------------------------------------------------

class BrisaMacros : public BrisaRig
{
};

// Follows a macro value in both directions. A turn stays in the knob until the tick writes it,
// while a change of the record moves the knob at once. A device type without macros must leave the
// whole pool untouched.
TEST_F(BrisaMacros, KnobsReachTheRecordOnTheTickOnlyForMacroDevices)
{
    auto& record = PlugTolvaInSimpleMode();
    auto& b = Open(0);
    ASSERT_TRUE(b.depthKnob->isVisible());

    b.depthKnob->setValue(40.0, juce::sendNotificationSync);
    EXPECT_NE(record.depthSparklePunch.depth.Get(), 40) << "a turn changes only the knob";
    overlay->UpdateMeters();
    EXPECT_EQ(record.depthSparklePunch.depth.Get(), 40);
    // Gives late messages time to arrive, to show that nothing sends an older value back into the
    // knob once the tick has written 40.
    RunMessageLoopFor(30);
    EXPECT_EQ(b.depthKnob->getValue(), 40.0);

    // A record change moves the knob.
    record.depthSparklePunch.punch.Set(12);
    EXPECT_EQ(b.punchKnob->getValue(), 12.0);

    // The processing flag: off disables the knobs at half opacity and deactivates the panels.
    b.processingSwitch->triggerClick();
    // JUCE's triggerClick posts a message instead of clicking at once, so the loop has to run
    // before the effect can be checked. The same holds for the other short loop runs after a
    // click.
    RunMessageLoopFor(10);
    EXPECT_TRUE(record.depthSparklePunch.bypassProcessing.Get());
    EXPECT_FALSE(b.processingEnabled.Get());
    EXPECT_FALSE(b.processingSwitch->getToggleState());
    EXPECT_FALSE(b.depthKnob->isEnabled());
    EXPECT_NEAR(b.sparkleKnob->getAlpha(), 0.5f, 0.01f);
    SaveScreenshot(b, "brisa_macros_processing_off");
    record.depthSparklePunch.bypassProcessing.Set(false);
    EXPECT_TRUE(b.punchKnob->isEnabled());
    EXPECT_NEAR(b.punchKnob->getAlpha(), 1.0f, 0.01f);

    // Type 22 writes nothing anywhere.
    Place(1, { 41, 22 }, 21);
    auto& other = Open(1);
    // Taken after the channel is placed and opened, so a difference afterwards can come only from
    // the turn or the tick.
    const auto before = Pool();
    other.depthKnob->setValue(77.0, juce::sendNotificationSync);
    overlay->UpdateMeters();
    EXPECT_EQ(Pool(), before);
}

// The device's command 13 is a bypass: the switch shows on exactly while the microphone processes, and the
// knobs are enabled exactly then.
TEST_F(BrisaMacros, ProcessingSwitchFollowsTheDevicesBypass)
{
    for (const unsigned short product : { 74, 76 })
    {
        SCOPED_TRACE(product);
        auto mic = std::make_shared<sim::SimulatedUsbMicrophone>(product, "P" + std::to_string(product));
        // Set before the microphone is plugged, so the bypass has to travel from the device into
        // the record, as it does for a microphone that was bypassed earlier. The wait further down
        // ends when it has arrived.
        mic->SetSetting(13, 1); // processing bypassed on the device
        const int target = PlugSimulated(mic);
        mics.push_back(mic);
        const auto uid = GetSessionUID(product, target);
        ASSERT_EQ(uid.type, product == 74 ? 23 : 24);
        auto& record = Record(uid);
        ASSERT_TRUE(RunMessageLoopUntil([&] { return record.depthSparklePunch.bypassProcessing.Get(); }));
        record.depthSparklePunch.advancedProcessing.Set(false);
        Place(0, uid, product);
        auto& b = Open(0);

        // Compares the whole chain at one moment: the device's setting, the switch, the page's
        // flag and the three knobs. The device stores a bypass, so the expected setting is the
        // inverse of the switch: 0 while processing and 1 while bypassed.
        const auto agree = [&](bool processes) {
            EXPECT_EQ(mic->Setting(13), processes ? 0 : 1);
            EXPECT_EQ(b.processingSwitch->getToggleState(), processes);
            EXPECT_EQ(b.processingEnabled.Get(), processes);
            for (auto* knob : { b.depthKnob.get(), b.sparkleKnob.get(), b.punchKnob.get() })
            {
                EXPECT_EQ(knob->isEnabled(), processes);
                EXPECT_NEAR(knob->getAlpha(), processes ? 1.0f : 0.5f, 0.01f);
            }
        };
        agree(false);
        if (product == 74)
            SaveScreenshot(b, "brisa_page_processing_bypassed");

        b.processingSwitch->triggerClick();
        // Waits for the microphone itself rather than for the record, so the click must have gone
        // through the record and the device's controller before the page is checked.
        ASSERT_TRUE(RunMessageLoopUntil([&] { return mic->Setting(13) == 0; }));
        agree(true);
        if (product == 74)
            SaveScreenshot(b, "brisa_page_processing_on");

        b.processingSwitch->triggerClick();
        ASSERT_TRUE(RunMessageLoopUntil([&] { return mic->Setting(13) == 1; }));
        agree(false);
    }
}

// Entering advanced mode happens at once. Leaving it writes nothing until the user answers, and by
// then the device may be gone. The test answers with cancel, then continue, then continue after an
// unplug, and finally works the controls of a channel whose uid matches no record.
TEST_F(BrisaMacros, LeavingAdvancedAsksFirstAndGoneDevicesTakeNoWrite)
{
    const auto tolva = PlugMic(74);
    auto& flag = Record(tolva).depthSparklePunch.advancedProcessing;
    flag.Set(false);
    auto& c = Place(0, tolva, 74);
    auto& b = Open(0);
    std::vector<std::function<void(int)>> asked;
    // Replaces the alert window with a list of stored answers, so the test chooses when each
    // question is answered and with what: 0 cancels and 1 continues. The size of the list tells
    // how many questions were asked.
    b.confirm = [&](juce::Component*, std::function<void(int)> answer) { asked.push_back(std::move(answer)); };

    b.advancedSwitch->triggerClick();
    RunMessageLoopFor(10);
    EXPECT_TRUE(flag.Get());
    EXPECT_TRUE(asked.empty()) << "entering advanced mode asks nothing";
    EXPECT_TRUE(b.advanced.Get());
    EXPECT_FALSE(b.depthKnob->isVisible());

    b.advancedSwitch->triggerClick();
    RunMessageLoopFor(10);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(overlay->modalShown.Get());
    EXPECT_TRUE(flag.Get()) << "the page waits for the answer";
    asked.back()(0);
    EXPECT_FALSE(overlay->modalShown.Get());
    EXPECT_TRUE(flag.Get());
    EXPECT_TRUE(b.panels[size_t(b.page.Get())]->isVisible());

    b.advancedSwitch->triggerClick();
    RunMessageLoopFor(10);
    ASSERT_EQ(asked.size(), 2u);
    asked.back()(1);
    EXPECT_FALSE(flag.Get());
    EXPECT_FALSE(overlay->modalShown.Get());
    EXPECT_TRUE(b.depthKnob->isVisible());
    for (auto& panel : b.panels)
        EXPECT_FALSE(panel->isVisible());
    // The controller puts the product's presets back; they reach the knobs.
    EXPECT_TRUE(RunMessageLoopUntil([&] { return b.depthKnob->getValue() == 75.0; }));

    // A device that leaves before the answer: nothing is written anywhere.
    flag.Set(true);
    b.advancedSwitch->triggerClick();
    RunMessageLoopFor(10);
    ASSERT_EQ(asked.size(), 3u);
    rig.hid.Unplug(mics.front());
    // Calls the device list's timer callback directly, so the unplugging is noticed now and not at
    // the next timer period. The loop run after it lets the session free the record.
    rig.engine->hidDevices->timerCallback();
    RunMessageLoopFor(20);
    ASSERT_TRUE(Session().FindDevice(tolva).IsFree());
    // The snapshot is taken after the record was freed, because freeing may itself change it. What
    // follows then measures the late answer alone.
    const auto before = Pool();
    asked.back()(1);
    EXPECT_EQ(Pool(), before);
    EXPECT_FALSE(overlay->modalShown.Get());

    // No record at all: the switches and the tick write nothing.
    c.uid.Set(ChannelUID { { 77, 23 }, 1 });
    auto& again = Open(0);
    again.advancedSwitch->triggerClick();
    again.processingSwitch->triggerClick();
    again.depthKnob->setValue(33.0, juce::sendNotificationSync);
    overlay->UpdateMeters();
    RunMessageLoopFor(10);
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(Pool(), before);
}

// A page that goes while its question is open gives the modal flag back; the late answer reaches nothing.
// A page that was answered leaves the flag to whoever holds it next.
TEST_F(BrisaMacros, APageGoneWithItsQuestionOpenLowersTheModalFlag)
{
    const auto tolva = PlugMic(74);
    auto& flag = Record(tolva).depthSparklePunch.advancedProcessing;
    flag.Set(true);
    auto& c = Place(0, tolva, 74);
    // Owned by the test and not by an overlay, so it outlives the page and can be read after the
    // page is destroyed.
    Property<bool> modalShown { false };
    std::vector<std::function<void(int)>> asked;
    auto page = std::make_unique<BrisaPanel>(Session(), c, MetersOf(kDeviceChannel1), modalShown);
    page->confirm = [&](juce::Component*, std::function<void(int)> answer) { asked.push_back(std::move(answer)); };
    page->advancedSwitch->triggerClick();
    ASSERT_TRUE(RunMessageLoopUntil([&] { return asked.size() == 1u; }));
    EXPECT_TRUE(modalShown.Get());
    page.reset();
    EXPECT_FALSE(modalShown.Get());
    // The stored answer is called after its page was destroyed. The callback has to notice that
    // and do nothing, since touching the page here would use freed memory.
    asked.back()(1);
    EXPECT_TRUE(flag.Get()) << "the answer came after its page";
    EXPECT_FALSE(modalShown.Get());

    page = std::make_unique<BrisaPanel>(Session(), c, MetersOf(kDeviceChannel1), modalShown);
    page->confirm = [&](juce::Component*, std::function<void(int)> answer) { asked.push_back(std::move(answer)); };
    page->advancedSwitch->triggerClick();
    ASSERT_TRUE(RunMessageLoopUntil([&] { return asked.size() == 2u; }));
    asked.back()(0);
    // The question was answered, so the page no longer holds the flag. Raising it here plays
    // another panel's question, and destroying the page must leave it raised. A destructor that
    // always lowered the flag would pass the first half of this test and fail here.
    modalShown.Set(true); // another panel's
    page.reset();
    EXPECT_TRUE(modalShown.Get());
}

TEST_F(BrisaMacros, TheRealConfirmationUnderTheApplicationsLook)
{
    const auto tolva = PlugMic(76);
    ASSERT_EQ(tolva.type, 24);
    auto& flag = Record(tolva).depthSparklePunch.advancedProcessing;
    flag.Set(true);
    Place(0, tolva, 76);
    overlay->setVisible(true);
    overlay->addToDesktop(0);
    auto& b = Open(0);
    b.advancedSwitch->triggerClick();
    RunMessageLoopFor(20);
    auto* alert = TopAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getName(), "Disabling Advanced");
    EXPECT_TRUE(alert->getDescription().contains("All parameters will be reset."));
    juce::StringArray texts;
    // Collects the button texts in child order, so the comparison also fixes that Cancel comes
    // before Continue.
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child))
            texts.add(button->getButtonText());
    EXPECT_EQ(texts, juce::StringArray({ "Cancel", "Continue" }));
    EXPECT_TRUE(overlay->modalShown.Get());
    SaveScreenshot(*alert, "brisa_disabling_advanced");

    juce::Component::SafePointer<juce::AlertWindow> gone(alert);
    // Called through Component, where keyPressed is public, to hand the key straight to the alert
    // without needing keyboard focus from the window system.
    static_cast<juce::Component*>(alert)->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    // Waits for two things, since the alert's deletion and the answer's effect on the modal flag
    // need not happen in the same message. The safe pointer turns null when the alert is deleted.
    ASSERT_TRUE(RunMessageLoopUntil([&] { return gone == nullptr && !overlay->modalShown.Get(); }));
    EXPECT_TRUE(flag.Get()) << "Escape is CANCEL";

    b.advancedSwitch->triggerClick();
    RunMessageLoopFor(20);
    alert = TopAlert();
    ASSERT_NE(alert, nullptr);
    gone = alert;
    static_cast<juce::Component*>(alert)->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(RunMessageLoopUntil([&] { return gone == nullptr && !overlay->modalShown.Get(); }));
    EXPECT_FALSE(flag.Get()) << "Return is Continue";
    overlay->removeFromDesktop();
}

// ----------------------------------------------------------------------------------------------------------

class BrisaButtons : public BrisaRig
{
};

TEST_F(BrisaButtons, EachButtonInvertsOnlyItsRecordAndChoosesThePage)
{
    auto& c = Place(0, { 40, 17 }, 51);
    // The fields get values that differ from one another, so a click that rebuilt a record from
    // defaults, or copied one block over the other, shows up in the comparison.
    CompressorParams comp;
    comp.mode = 1;
    comp.gen1.ratio = 3.0f;
    comp.gen1.smoothingTime = 0.2f;
    comp.gen1.flag = 1;
    comp.gen2.ratio = 2.0f;
    c.compressor.Set(comp);
    c.noiseGate.Set(NoiseGateParams { 1, -40.0f, 5.0f, 0.1f, 0.2f, -30.0f, 0.5f });
    c.sheenex.Set(SheenexParams { 0, 50.0f, 1000.0f, 7.0f });
    c.bassolo.Set(BassoloParams { 1, 20.0f, 100.0f, 9.0f });
    auto& b = Open(0);
    EXPECT_TRUE(b.gateButton.getToggleState());
    EXPECT_FALSE(b.compressorButton.getToggleState());

    // Takes the earlier record by value, flips its enabled field and expects the result to match
    // the current one in the listed fields. The gate, for example, goes from 1 to 0 with its
    // threshold still -40. The switch is tested against zero, so another non-zero value would
    // count as on.
    const auto expectSame = [&](auto before, const auto& after) {
        before.enabled = before.enabled != 0 ? 0 : 1;
        EXPECT_EQ(Fields(before), Fields(after));
    };
    auto comp0 = c.compressor.Get();
    b.compressorButton.triggerClick();
    RunMessageLoopFor(10);
    expectSame(comp0, c.compressor.Get());
    EXPECT_EQ(b.page.Get(), kCompressorPage);
    EXPECT_TRUE(b.compressorButton.getToggleState());

    const auto gate0 = c.noiseGate.Get();
    b.gateButton.triggerClick();
    RunMessageLoopFor(10);
    expectSame(gate0, c.noiseGate.Get());
    EXPECT_EQ(b.page.Get(), kNoiseGatePage);

    const auto sheenex0 = c.sheenex.Get();
    b.exciterButton.triggerClick();
    RunMessageLoopFor(10);
    expectSame(sheenex0, c.sheenex.Get());
    EXPECT_EQ(b.page.Get(), kExciterPage);

    // The previous click left the page on the exciter, which is also the page the Bassolo button
    // chooses. Moving away first makes the choice visible.
    b.page.Set(kCompressorPage);
    const auto bassolo0 = c.bassolo.Get();
    b.bassoloButton.triggerClick();
    RunMessageLoopFor(10);
    expectSame(bassolo0, c.bassolo.Get());
    EXPECT_EQ(b.page.Get(), kExciterPage);
    EXPECT_FALSE(b.bassoloButton.getToggleState());
    SaveScreenshot(b, "brisa_buttons");

    // Advanced on a series microphone shows the panel of `page` at once, with no question.
    b.gateButton.triggerClick();
    RunMessageLoopFor(10);
    b.advancedSwitch->triggerClick();
    RunMessageLoopFor(10);
    EXPECT_TRUE(b.advanced.Get());
    EXPECT_TRUE(b.panels[1]->isVisible());
    EXPECT_FALSE(overlay->modalShown.Get());

    // The arrows: right 1 -> 0 -> 2 -> 1, left back again.
    const BrisaProcessingPage rights[] = { kCompressorPage, kExciterPage, kNoiseGatePage };
    for (auto expected : rights)
    {
        // The arrows belong to the panel that is shown, so the panel is looked up again in each
        // round from the page the last click chose.
        b.Panel(b.page.Get())->navigation->rightArrow.triggerClick();
        RunMessageLoopFor(5);
        EXPECT_EQ(b.page.Get(), expected);
        EXPECT_TRUE(b.Panel(expected)->isVisible());
    }
    const BrisaProcessingPage lefts[] = { kExciterPage, kCompressorPage, kNoiseGatePage };
    for (auto expected : lefts)
    {
        b.Panel(b.page.Get())->navigation->leftArrow.triggerClick();
        RunMessageLoopFor(5);
        EXPECT_EQ(b.page.Get(), expected);
    }
    b.advancedSwitch->triggerClick();
    RunMessageLoopFor(10);
    EXPECT_FALSE(b.advanced.Get());
    EXPECT_TRUE(b.gateButton.isVisible());
}

// ----------------------------------------------------------------------------------------------------------

/** One processing panel alone over a session channel. */
class PanelRig : public MixerViewRig
{
protected:
    TaloPlexoSession::AudioDeviceChannel& channel = Session().audioDeviceChannels[0];
    std::vector<Meter> meters = std::vector<Meter>(2);
    // These two properties normally belong to the page. Here the fixture owns them, so a test can
    // switch processing off without building a page. Panels are locals of the tests and go before
    // the fixture's members do.
    Property<BrisaProcessingPage> page { kNoiseGatePage };
    Property<bool> processingEnabled { true };

    template <typename Panel>
    std::unique_ptr<Panel> Make(BrisaProcessingPage next, BrisaProcessingPage previous, int offset)
    {
        auto p = std::make_unique<Panel>(page, processingEnabled, "Title", next, previous, offset, channel, meters);
        p->setSize(609, 309);
        return p;
    }

    // Dereferences the knob without a check. A panel has no knobs until its shown property is
    // true, and a compressor in mode 0 has none at all, so a test must bring the panel into a
    // state with knobs first.
    static ParameterRotary& K(BrisaEffectPanel& p, size_t i) { return *p.Knob(i); }
};

class CompressorPanel : public PanelRig
{
};

// The compressor record holds a block for each of two modes, and the five knobs stand for one
// block at a time. The test checks that the ranges follow the mode and that a write-back touches
// the shown block alone, also after a mode change, after hiding and showing again, and in mode 0
// without knobs.
TEST_F(CompressorPanel, RangesPerModeAndWritesOnlyTheShownBlock)
{
    CompressorParams r;
    r.mode = 1;
    r.gen1 = { -20.0f, 4.0f, 5.0f, 0.5f, 0.3f, 6.0f, 1 };
    r.gen2 = { -10.0f, 2.0f, 3.0f, 50.0f, 4.0f };
    r.enabled = 1;
    channel.compressor.Set(r);
    auto panel = Make<BrisaCompressorProcessing>(kExciterPage, kNoiseGatePage, 0);
    EXPECT_TRUE(panel->rotaries.empty());
    panel->shown.Set(true);

    struct Range
    {
        float min, max;
        const char* unit;
    };
    // The same knob can have another scale in the other mode. Release runs from 0.05 to 2 seconds
    // in mode 1 and from 5 to 200 milliseconds in mode 2, so a mode 1 value of 0.5 lies outside
    // the mode 2 range.
    const Range mode1[] = { { -60, 0, "dB" }, { 1, 10, ":1" }, { 0.1f, 10, "ms" }, { 0.05f, 2, "s" }, { 0, 25, "dB" } };
    const Range mode2[] = { { -60, 0, "dB" }, { 1.5f, 4.5f, ":1" }, { 0.1f, 10, "ms" }, { 5, 200, "ms" }, { 0, 9, "dB" } };
    // Taking the array by reference keeps its length of five in the type. The ASSERT inside leaves
    // only this lambda, so the test itself goes on after a wrong knob count.
    const auto expectRanges = [&](const Range(&ranges)[5]) {
        ASSERT_EQ(panel->rotaries.size(), 5u);
        for (size_t i = 0; i < 5; ++i)
        {
            EXPECT_FLOAT_EQ(K(*panel, i).minimum, ranges[i].min) << i;
            EXPECT_FLOAT_EQ(K(*panel, i).maximum, ranges[i].max) << i;
            EXPECT_EQ(K(*panel, i).unit, ranges[i].unit) << i;
        }
    };
    expectRanges(mode1);
    EXPECT_FLOAT_EQ(K(*panel, 1).value.Get(), 4.0f);
    EXPECT_EQ(K(*panel, 0).getBounds().getX(), 241);
    EXPECT_EQ(K(*panel, 4).getY(), 13 + 29 + 36 + 2 * (43 + 26));
    SaveScreenshot(*panel, "brisa_compressor_active");

    // Turning RATIO writes only the mode-1 ratio.
    K(*panel, 1).value.Set(6.0f);
    panel->WriteBack();
    auto expected = r;
    expected.gen1.ratio = 6.0f;
    EXPECT_EQ(Fields(channel.compressor.Get()), Fields(expected));

    // The record changes mode while shown: the knobs take the new mode's ranges before any write.
    auto two = channel.compressor.Get();
    two.mode = 2;
    channel.compressor.Set(two);
    expectRanges(mode2);
    EXPECT_FLOAT_EQ(K(*panel, 3).value.Get(), 50.0f);
    // If the knobs had kept the old block's values, this write-back would store them in the second
    // block. Comparing the listed fields shows that nothing leaked across.
    panel->WriteBack();
    EXPECT_EQ(Fields(channel.compressor.Get()), Fields(two)) << "an unchanged knob writes nothing";
    K(*panel, 1).value.Set(4.5f);
    panel->WriteBack();
    EXPECT_FLOAT_EQ(channel.compressor.Get().gen2.ratio, 4.5f);
    EXPECT_FLOAT_EQ(channel.compressor.Get().gen1.ratio, 6.0f);

    // Hiding and showing again builds the knobs from the record.
    panel->shown.Set(false);
    EXPECT_TRUE(panel->rotaries.empty());
    panel->shown.Set(true);
    expectRanges(mode2);

    // Mode 0: no knobs, no writes; the switch still works.
    auto none = channel.compressor.Get();
    none.mode = 0;
    channel.compressor.Set(none);
    EXPECT_TRUE(panel->rotaries.empty());
    int writes = 0;
    // Counts the record's change signals, which also reveals a write that stores equal values if
    // it notifies; comparing records could not show that.
    sigslot::scoped_connection counted = channel.compressor.Changed.connect([&] { ++writes; });
    panel->WriteBack();
    EXPECT_EQ(writes, 0);
    panel->shown.Set(false);
    panel->shown.Set(true);
    EXPECT_TRUE(panel->rotaries.empty());
    panel->activeSwitch->triggerClick();
    RunMessageLoopFor(5);
    EXPECT_EQ(channel.compressor.Get().enabled, 0);
    counted.disconnect();
}

TEST_F(CompressorPanel, ActiveOffHidesTheGraphAndDisablesTheKnobs)
{
    CompressorParams r;
    r.mode = 2;
    r.gen2 = { -10.0f, 2.0f, 3.0f, 50.0f, 4.0f };
    r.enabled = 1;
    channel.compressor.Set(r);
    auto panel = Make<BrisaCompressorProcessing>(kExciterPage, kNoiseGatePage, 0);
    panel->shown.Set(true);
    EXPECT_TRUE(panel->graph.isVisible());
    EXPECT_FLOAT_EQ(panel->graph.ratio.Get(), 2.0f);
    EXPECT_TRUE(panel->activeSwitch->getToggleState());

    panel->activeSwitch->triggerClick();
    RunMessageLoopFor(5);
    EXPECT_EQ(channel.compressor.Get().enabled, 0);
    EXPECT_FALSE(panel->activeSwitch->getToggleState());
    EXPECT_FALSE(panel->graph.isVisible());
    for (auto& k : panel->rotaries)
        EXPECT_FALSE(k->isEnabled());
    const auto shot = SaveScreenshot(*panel, "brisa_compressor_deactivated");
    EXPECT_TRUE(shot.existsAsFile());

    // The page's processing flag overrides the record's switch.
    panel->activeSwitch->triggerClick();
    RunMessageLoopFor(5);
    EXPECT_TRUE(panel->graph.isVisible());
    // The record's switch is on again at this point, so the graph disappears because of the page's
    // flag alone. The panel is active only when both are on.
    processingEnabled.Set(false);
    EXPECT_FALSE(panel->graph.isVisible());
    EXPECT_FALSE(panel->rotaries[0]->isEnabled());
}

// ----------------------------------------------------------------------------------------------------------

class BrisaWriteBack : public BrisaRig
{
};

// Plays two seconds of dragging in steps of 10 ms with a tick every 50 ms. The record must be
// written at most once per tick, and a write must not return to the knob as a change, which would
// pull it back while the user is still dragging.
TEST_F(BrisaWriteBack, ADragWritesAtMostOncePerTickAndNeverComesBack)
{
    auto& c = Place(0, { 40, 17 }, 51);
    c.noiseGate.Set(NoiseGateParams { 1, -40.0f, 5.0f, 0.1f, 0.2f, -30.0f, 0.5f });
    auto& b = Open(0);
    b.page.Set(kNoiseGatePage);
    b.advancedSwitch->triggerClick();
    RunMessageLoopFor(10);
    auto& gate = *b.Panel(kNoiseGatePage);
    ASSERT_TRUE(gate.isVisible());
    auto& knob = *gate.Knob(0);

    int writes = 0;
    sigslot::scoped_connection counted = c.noiseGate.Changed.connect([&] { ++writes; });
    int knobChanges = 0;
    sigslot::scoped_connection knobCounted = knob.value.Changed.connect([&] { ++knobChanges; });
    int moves = 0;
    for (int ms = 10; ms <= 2000; ms += 10)
    {
        const float before = knob.value.Get();
        // The value sweeps from -58 at 10 ms up to -1 at 580 ms and falls back to -59 at 590 ms,
        // so it stays inside the -60 to 0 range. Consecutive ticks see different values, which
        // gives each tick something to write.
        Turn(knob, -59.0f + float(ms % 590) / 10.0f);
        moves += knob.value.Get() != before ? 1 : 0;
        if (ms % 50 == 0)
        {
            const float dragged = knob.value.Get();
            overlay->UpdateMeters();
            EXPECT_EQ(knob.value.Get(), dragged);
            EXPECT_EQ(c.noiseGate.Get().threshold, dragged);
        }
    }
    // 2000 ms with a tick every 50 ms makes 40 ticks for 200 turns. Writing on each turn would
    // exceed the upper bound, and losing many ticks would miss the lower one.
    EXPECT_GT(writes, 30);
    EXPECT_LE(writes, 41);
    // A write that came back into the knob with a different value would raise its signal more
    // often than the turns changed it, so equal counts rule out an echo.
    EXPECT_EQ(knobChanges, moves) << "no write came back into the knob";

    // A change from the device moves the knobs.
    auto fromDevice = c.noiseGate.Get();
    fromDevice.threshold = -12.0f;
    fromDevice.hysteresis = 0.25f;
    c.noiseGate.Set(fromDevice);
    EXPECT_FLOAT_EQ(knob.value.Get(), -12.0f);
    EXPECT_FLOAT_EQ(gate.Knob(5)->value.Get(), 0.25f);
    // And the tick leaves an unmoved knob alone.
    const int settled = writes;
    overlay->UpdateMeters();
    EXPECT_EQ(writes, settled);
}

// ----------------------------------------------------------------------------------------------------------

class GateExciterPanels : public PanelRig
{
};

TEST_F(GateExciterPanels, GateKnobLawsAndTheGraph)
{
    channel.noiseGate.Set(NoiseGateParams { 1, -40.0f, 5.0f, 0.1f, 0.2f, -30.0f, 0.5f });
    auto panel = Make<BrisaNoiseGateProcessing>(kCompressorPage, kExciterPage, 0);
    panel->shown.Set(true);
    ASSERT_EQ(panel->rotaries.size(), 6u);
    EXPECT_EQ(K(*panel, 5).nameLabel.getText(), "Hysteresis");

    // The slider takes a proportion, so 0.5 is the middle of the knob's travel and not a value.
    // For this knob the middle is -75, and for the attack knob below it is 10, compared with a
    // tolerance because of the float conversion.
    K(*panel, 4).setValue(0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(K(*panel, 4).value.Get(), -75.0f);
    K(*panel, 5).value.Set(0.999f);
    // The label cuts the percentage off instead of rounding it: 0.999 reads 99%, not 100%. The
    // record still receives the full 0.999 in the write-back below.
    EXPECT_EQ(K(*panel, 5).valueLabel.getText(), "99%");
    K(*panel, 1).setValue(0.5, juce::sendNotificationSync);
    EXPECT_NEAR(K(*panel, 1).value.Get(), 10.0f, 1e-3);
    EXPECT_TRUE(panel->graph.shown.Get());
    SaveScreenshot(*panel, "brisa_gate_active");

    panel->WriteBack();
    EXPECT_FLOAT_EQ(channel.noiseGate.Get().range, -75.0f);
    EXPECT_FLOAT_EQ(channel.noiseGate.Get().hysteresis, 0.999f);

    panel->activeSwitch->triggerClick();
    RunMessageLoopFor(5);
    EXPECT_EQ(channel.noiseGate.Get().enabled, 0);
    EXPECT_FALSE(panel->graph.shown.Get());
    EXPECT_FALSE(panel->graph.isVisible());
    EXPECT_FALSE(panel->rotaries[3]->isEnabled());
    EXPECT_FLOAT_EQ(channel.noiseGate.Get().range, -75.0f) << "the values stay in the record";
    SaveScreenshot(*panel, "brisa_gate_deactivated");
}

// One panel serves two records. Knobs 0 and 2 hold Bassolo's tune and drive on the left, and knobs
// 1 and 3 hold Sheenex's tune and harmonics on the right. Each section has its own switch, and the
// master switch counts as on while either section is on.
TEST_F(GateExciterPanels, ExciterSwitchesKnobsAndGraph)
{
    channel.bassolo.Set(BassoloParams { 1, 40.0f, 312.0f, 3.0f });
    channel.sheenex.Set(SheenexParams { 0, 60.0f, 600.0f, 4.0f });
    auto panel = Make<BrisaExciterProcessing>(kNoiseGatePage, kCompressorPage, 80);
    EXPECT_FALSE(panel->bassoloSwitch->isVisible());
    panel->shown.Set(true);
    ASSERT_EQ(panel->rotaries.size(), 4u);
    EXPECT_EQ(panel->bassoloSwitch->getBounds(), juce::Rectangle<int>(248, 101, 28, 28));
    EXPECT_EQ(panel->sheenexSwitch->getBounds(), juce::Rectangle<int>(459, 101, 28, 28));
    EXPECT_EQ(panel->bassoloLabel.getBounds(), juce::Rectangle<int>(286, 101, 88, 28));
    EXPECT_TRUE(panel->bassoloSwitch->isVisible());
    EXPECT_EQ(K(*panel, 0).getY(), 158);
    EXPECT_EQ(K(*panel, 2).getY(), 158 + 43 + 26);
    EXPECT_FLOAT_EQ(K(*panel, 0).minimum, 60.0f);
    EXPECT_FLOAT_EQ(K(*panel, 1).maximum, 5000.0f);

    // Bassolo on, Sheenex off: master on, graph shown, left knobs only.
    EXPECT_TRUE(panel->activeSwitch->getToggleState());
    EXPECT_TRUE(panel->graph.isVisible());
    EXPECT_TRUE(panel->rotaries[0]->isEnabled());
    EXPECT_TRUE(panel->rotaries[2]->isEnabled());
    EXPECT_FALSE(panel->rotaries[1]->isEnabled());
    EXPECT_FALSE(panel->rotaries[3]->isEnabled());
    // The graph takes positions from 0 to 1 rather than the record's units: Bassolo's tune of 312
    // is the top of its range, Sheenex's 600 is the bottom of its range, and a drive of 40 becomes
    // 0.4.
    EXPECT_FLOAT_EQ(panel->graph.bassoloTune.Get(), 1.0f);
    EXPECT_FLOAT_EQ(panel->graph.sheenexTune.Get(), 0.0f);
    EXPECT_FLOAT_EQ(panel->graph.bassoloAmount.Get(), 0.4f);
    auto s = channel.sheenex.Get();
    s.tune = 5000.0f;
    channel.sheenex.Set(s);
    EXPECT_FLOAT_EQ(panel->graph.sheenexTune.Get(), 1.0f);
    EXPECT_FLOAT_EQ(K(*panel, 1).value.Get(), 5000.0f);
    SaveScreenshot(*panel, "brisa_exciter_active");

    // One on: the master switch turns both off; both off: it turns both on.
    panel->activeSwitch->triggerClick();
    RunMessageLoopFor(5);
    EXPECT_EQ(channel.bassolo.Get().enabled, 0);
    EXPECT_EQ(channel.sheenex.Get().enabled, 0);
    EXPECT_FALSE(panel->graph.isVisible());
    EXPECT_FALSE(panel->activeSwitch->getToggleState());
    for (auto& k : panel->rotaries)
        EXPECT_FALSE(k->isEnabled());
    SaveScreenshot(*panel, "brisa_exciter_deactivated");
    panel->activeSwitch->triggerClick();
    RunMessageLoopFor(5);
    EXPECT_EQ(channel.bassolo.Get().enabled, 1);
    EXPECT_EQ(channel.sheenex.Get().enabled, 1);

    // A section switch flips only its record; the tick writes the knobs, extra untouched.
    panel->sheenexSwitch->triggerClick();
    RunMessageLoopFor(5);
    EXPECT_EQ(channel.sheenex.Get().enabled, 0);
    EXPECT_EQ(channel.bassolo.Get().enabled, 1);
    K(*panel, 2).value.Set(55.0f);
    K(*panel, 3).value.Set(25.0f);
    // Sheenex is switched off here and its harmonics are written all the same, so a section's
    // switch does not hold back its values. The extra fields have no knob and must keep what the
    // records held before.
    panel->WriteBack();
    EXPECT_FLOAT_EQ(channel.bassolo.Get().drive, 55.0f);
    EXPECT_FLOAT_EQ(channel.bassolo.Get().extra, 3.0f);
    EXPECT_FLOAT_EQ(channel.sheenex.Get().harmonics, 25.0f);
    EXPECT_FLOAT_EQ(channel.sheenex.Get().extra, 4.0f);
}

// ----------------------------------------------------------------------------------------------------------

class BrisaThreads : public BrisaRig
{
};

TEST_F(BrisaThreads, MacroThreadTickAndPageTogether)
{
    // The counter is static and keeps its count from earlier pages in the same process, so it
    // starts from zero here.
    BrisaPanel::offThreadSlotCalls.store(0);
    auto& record = PlugTolvaInSimpleMode();
    auto& b = Open(0);
    for (int i = 0; i < 40; ++i)
    {
        // The three knobs get a new value in every round, with depth and punch rising and sparkle
        // falling, so each tick has three changes to write while the device's side is at work.
        b.depthKnob->setValue(double(i * 2), juce::sendNotificationSync);
        b.sparkleKnob->setValue(double(100 - i), juce::sendNotificationSync);
        b.punchKnob->setValue(double(i), juce::sendNotificationSync);
        overlay->UpdateMeters();
        RunMessageLoopFor(2);
    }
    // Two quick mode changes leave the record in simple mode. The page must follow both and end
    // with its knobs visible, and the loop run gives work started by the changes time to finish
    // before the counter is read.
    record.depthSparklePunch.advancedProcessing.Set(true);
    record.depthSparklePunch.advancedProcessing.Set(false);
    RunMessageLoopFor(100);
    EXPECT_EQ(BrisaPanel::offThreadSlotCalls.load(), 0);
    EXPECT_TRUE(b.depthKnob->isVisible());
}

} // namespace
} // namespace plexo::test
