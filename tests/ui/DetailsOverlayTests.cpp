// The channel details overlay over a real session and mixer: opening, closing, header and layout, meters.

#include "MixerViewRig.h"
#include "support/MessageLoop.h"
#include "ui/mixer/ShowDetailsOverlay.h"

#include <array>

namespace plexo::test {
namespace {

// Drives ShowDetailsOverlay over the rig's session and mixer, almost entirely through its target
// property. Setting target to a device channel opens that channel's page, and kStreamOutput stands
// for the closed state that the tests return to between steps. Devices can be placed before or
// after the overlay is built, and the overlay reacts to later changes of their properties. The
// shared fixture builds the overlay at a fixed size, because the expected bounds depend on it, and
// reads the mixer's four meter sources in one go. The fixtures derived from it only group the
// tests.
class DetailsRig : public MixerViewRig
{
protected:
    // At 990 by 519 the panel of 859 by 418 has margins of 65 and 66 at the sides and 50 and 51
    // above and below, which is where the panel bounds and click positions in the tests come from.
    std::unique_ptr<ShowDetailsOverlay> MakeOverlay()
    {
        auto o = std::make_unique<ShowDetailsOverlay>(Session(), TheMixer());
        o->setSize(990, 519);
        return o;
    }

    std::array<int, 4> MeterPoints()
    {
        std::array<int, 4> points {};
        for (size_t k = 0; k < 4; ++k)
            points[k] = TheMixer().meterSources[k].load();
        return points;
    }

    // The third argument of PlaceDevice is slot + 1, so it differs between slots. The product is
    // set only after the device is in place, and the returned channel is the one in the session,
    // so tests can change its properties later.
    TaloPlexoSession::AudioDeviceChannel& PlaceTalo(int slot, int position, int type, unsigned short product)
    {
        auto& c = PlaceDevice(slot, position, slot + 1, type);
        c.product.Set(product);
        return c;
    }
};

class DetailsOverlay : public DetailsRig
{
};

TEST_F(DetailsOverlay, TargetChoosesMeterPointsAndVisibility)
{
    PlaceTalo(2, 0, 16, 51);
    auto overlay = MakeOverlay();
    // Zeroes the sources after the overlay is built, so that the 1s expected below must have been
    // written by the change of target and not by the constructor.
    for (size_t k = 0; k < 4; ++k)
        TheMixer().meterSources[k].store(0);

    overlay->target.Set(kDeviceChannel3);
    // Entry 2 belongs to slot 2, the slot behind kDeviceChannel3. It ends at 0 while the other
    // three become 1, and closing puts a 1 there as well.
    EXPECT_EQ(MeterPoints(), (std::array<int, 4> { 1, 1, 0, 1 }));
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(overlay->details->pages.at(kDeviceChannel3)->active.Get());
    SaveScreenshot(*overlay, "details_overlay_visko_lite_2");

    overlay->target.Set(kStreamOutput);
    EXPECT_EQ(MeterPoints(), (std::array<int, 4> { 1, 1, 1, 1 }));
    EXPECT_FALSE(overlay->isVisible());
    for (auto& [type, p] : overlay->details->pages)
        EXPECT_FALSE(p->active.Get()) << type;

    // This test places a device only in slot 2, yet targets 1 and 4 are expected to show the
    // overlay: visibility follows the kind of target and not the presence of a device.
    const std::pair<MixerChannelTypePlexo, bool> cases[] = {
        { kDeviceChannel1, true }, { kDeviceChannel4, true }, { kVirtualChannel1, false },
        { kSoundsChannel, false }, { kStreamOutput, false },
    };
    for (const auto& [t, visible] : cases)
    {
        overlay->target.Set(t);
        EXPECT_EQ(overlay->isVisible(), visible) << t;
    }
}

TEST_F(DetailsOverlay, ClosesOnDeviceLeavingCloseButtonAndClickOutsideButNotInside)
{
    auto& c = PlaceTalo(1, 0, 16, 51);
    auto overlay = MakeOverlay();
    auto& details = *overlay->details;

    // Three independent ways to close. triggerClick only posts the click, so that closer also runs
    // the message loop. The press at (20, 20) misses the panel, whose corner is at (65, 50).
    const std::function<void()> closers[] = {
        [&] { c.connected.Set(false); },
        [&] { details.closeButton->triggerClick(); RunMessageLoopFor(20); },
        [&] { overlay->mouseDown(Press(*overlay, { 20.0f, 20.0f })); },
    };
    for (size_t i = 0; i < std::size(closers); ++i)
    {
        // The first closer leaves the device disconnected, so each round connects it again before
        // opening.
        c.connected.Set(true);
        overlay->target.Set(kDeviceChannel2);
        // JUCE reports 0 for a menu dismissed without a choice. Starting at -1 keeps "not called
        // back yet" apart from "dismissed".
        int menuResult = -1;
        juce::PopupMenu menu;
        menu.addItem(1, "One");
        menu.showMenuAsync(juce::PopupMenu::Options(), [&](int r) { menuResult = r; });

        // A click on the panel, in overlay coordinates, leaves it open.
        overlay->mouseDown(Press(*overlay, { 65.0f + 400.0f, 50.0f + 200.0f }));
        // Stops the test here if the click inside has already closed the overlay, since the checks
        // after the closer would then pass without proving anything.
        ASSERT_EQ(overlay->target.Get(), kDeviceChannel2) << i;

        closers[i]();
        EXPECT_EQ(overlay->target.Get(), kStreamOutput) << i;
        EXPECT_FALSE(overlay->isVisible()) << i;
        // The menu's callback arrives through the message loop, so its result is awaited and not
        // read at once.
        EXPECT_TRUE(RunMessageLoopUntil([&] { return menuResult == 0; })) << i;
    }

    // The device leaving another channel does not close the overlay.
    auto& other = PlaceTalo(0, 1, 19, 62);
    // The last closer did not disconnect the device in slot 1, so its channel can simply be opened
    // again.
    overlay->target.Set(kDeviceChannel2);
    other.connected.Set(false);
    EXPECT_EQ(overlay->target.Get(), kDeviceChannel2);
}

class DetailsLayout : public DetailsRig
{
};

TEST_F(DetailsLayout, PanelHeaderAndRestoreLink)
{
    auto overlay = MakeOverlay();
    auto& d = *overlay->details;
    EXPECT_EQ(d.getBounds(), juce::Rectangle<int>(65, 50, 859, 418));
    EXPECT_EQ(d.closeButton->getBounds(), juce::Rectangle<int>(5, 5, 15, 15));
    // The label ends at 654 + 200 = 854, 5 short of the panel's 859, mirroring the close button's
    // inset of 5. Both are in panel coordinates.
    EXPECT_EQ(d.restoreLabel.getBounds(), juce::Rectangle<int>(654, 5, 200, 20));

    auto& c = PlaceTalo(0, 0, 19, 0);
    int restores = 0;
    // The scoped connection is declared after the counter it captures, so it is dropped first and
    // the lambda cannot outlive the counter.
    sigslot::scoped_connection counted = c.restoreDefaults.connect([&] { ++restores; });
    for (unsigned short product : { 51, 58, 62, 50, 74, 0 })
    {
        const bool offered = product == 51 || product == 58 || product == 62;
        c.product.Set(product);
        // Closes and reopens so that the page is opened afresh for the product just set. The type
        // stays 19 throughout, so the link depends on the product alone.
        overlay->target.Set(kStreamOutput);
        overlay->target.Set(kDeviceChannel1);
        EXPECT_EQ(d.restoreLabel.isVisible(), offered) << product;
        if (offered)
        {
            const int before = restores;
            d.mouseDown(Press(d.restoreLabel, { 150.0f, 10.0f }));
            EXPECT_EQ(restores, before + 1) << product;
        }
    }
    // A click elsewhere on the panel restores nothing.
    d.mouseDown(Press(d, { 400.0f, 200.0f }));
    EXPECT_EQ(restores, 3);
}

TEST_F(DetailsLayout, ChannelButtonsInPositionOrderAndPagesBesideTheBrisaPage)
{
    // Slot order and position order are opposed on purpose: slot 0 has position 1 and slot 1 has
    // position 0, so buttons laid out by slot would fail the bounds below.
    auto& first = PlaceTalo(0, 1, 16, 51);
    auto& second = PlaceTalo(1, 0, 19, 62);
    auto& other = PlaceDevice(2, 2, 0, 0);
    // A device marked as non-Talo gets no channel button, although it is placed like the others.
    other.isNonTaloDevice.Set(true);
    auto overlay = MakeOverlay();
    auto& d = *overlay->details;
    overlay->target.Set(kDeviceChannel1);

    auto& p0 = *d.pages.at(kDeviceChannel1);
    auto& p1 = *d.pages.at(kDeviceChannel2);
    EXPECT_TRUE(p0.channelButton.isVisible());
    EXPECT_TRUE(p1.channelButton.isVisible());
    EXPECT_FALSE(d.pages.at(kDeviceChannel3)->channelButton.isVisible());
    EXPECT_FALSE(d.pages.at(kDeviceChannel4)->channelButton.isVisible());
    // Two buttons of 42 with a gap of 20 take 104, and (859 - 104) / 2 = 377.5 gives the left edge
    // of 377. The second starts at 377 + 42 + 20 = 439.
    EXPECT_EQ(p1.channelButton.getBounds(), juce::Rectangle<int>(377, 17, 42, 42));
    EXPECT_EQ(p0.channelButton.getBounds(), juce::Rectangle<int>(439, 17, 42, 42));
    EXPECT_EQ(p0.channelButton.getAlpha(), 1.0f);
    // JUCE keeps alpha in 8 bits, so 0.3 comes back as 76/255 or 77/255, hence the tolerance.
    EXPECT_NEAR(p1.channelButton.getAlpha(), 0.3f, 0.005);
    EXPECT_EQ(p0.channelButton.fillColour, first.colour.Get());

    EXPECT_TRUE(p0.subPanel->isVisible());
    EXPECT_FALSE(p1.subPanel->isVisible());
    EXPECT_FALSE(p0.brisaPanel->isVisible());
    EXPECT_EQ(p0.subPanel->getBounds(), juce::Rectangle<int>(0, 76, 859, 342));

    // Changed while the page is open, so the layout has to follow at once: 248 for the sub panel,
    // a gap of 2 and 609 for the Brisa panel make up the 859.
    first.supportsBrisaFx.Set(true);
    EXPECT_TRUE(p0.brisaPanel->isVisible());
    EXPECT_EQ(p0.brisaPanel->getBounds(), juce::Rectangle<int>(250, 76, 609, 342));
    EXPECT_EQ(p0.subPanel->getBounds(), juce::Rectangle<int>(0, 76, 248, 342));
    first.supportsBrisaFx.Set(false);
    EXPECT_EQ(p0.subPanel->getBounds(), juce::Rectangle<int>(0, 76, 859, 342));

    // The other channel's button switches the pages without closing.
    p1.channelButton.triggerClick();
    RunMessageLoopFor(20);
    EXPECT_EQ(overlay->target.Get(), kDeviceChannel2);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(p1.subPanel->isVisible());
    EXPECT_FALSE(p0.subPanel->isVisible());
    EXPECT_EQ(p1.channelButton.getAlpha(), 1.0f);
    EXPECT_NEAR(p0.channelButton.getAlpha(), 0.3f, 0.005);
    EXPECT_FALSE(p0.active.Get());
    EXPECT_TRUE(p1.active.Get());
    juce::ignoreUnused(second);
    SaveScreenshot(*overlay, "details_overlay_orla_tenor");
}

class DetailsMeter : public DetailsRig
{
};

TEST_F(DetailsMeter, FeedsStereoPairsMonoLeftOnlyAndLeavesOddCounts)
{
    struct Case
    {
        bool stereo;
        size_t cells;
        // A pair of 0.5 marks a case where nothing may be fed. Fed values reach at most 0.2 here,
        // so they cannot be mistaken for that seed.
        std::pair<float, float> levels, peaks;
    };
    // Cells hold (peak, level) = (0.1 (i + 1), 0.05 (i + 1)).
    const Case cases[] = {
        { true, 2, { 0.05f, 0.1f }, { 0.1f, 0.2f } },
        { true, 1, { 0.5f, 0.5f }, { 0.5f, 0.5f } },
        { true, 3, { 0.5f, 0.5f }, { 0.5f, 0.5f } },
        { false, 2, { 0.05f, 0.0f }, { 0.1f, 0.0f } },
        { false, 0, { 0.5f, 0.5f }, { 0.5f, 0.5f } },
    };
    for (const auto& k : cases)
    {
        auto& c = PlaceTalo(1, 0, 16, 51);
        c.stereo.Set(k.stereo);
        // Sized once and then filled in place, as the cells hold atomics. Declared before the
        // overlay, the vector also outlives the page that is given it.
        std::vector<Meter> cells(k.cells);
        for (size_t i = 0; i < cells.size(); ++i)
        {
            cells[i].peak.store(0.1f * float(i + 1));
            cells[i].level.store(0.05f * float(i + 1));
        }
        auto overlay = MakeOverlay();
        // Replaces the page under this key with one that reads the test's own cells. This comes
        // before the target is set, so the page that opens is the new one.
        overlay->details->pages.erase(kDeviceChannel2);
        overlay->details->AddPanelPages(c, cells, kDeviceChannel2);
        overlay->target.Set(kDeviceChannel2);
        auto& meter = *overlay->details->pages.at(kDeviceChannel2)->subPanel->meterPanel->meter;
        meter.SetLevels({ 0.5f, 0.5f });
        meter.SetPeakLevels({ 0.5f, 0.5f });

        // Taken from the meter after seeding, so the comparison uses the form in which the meter
        // stores 0.5.
        const auto untouched = std::make_pair(meter.GetStoredLevels(), meter.GetStoredPeakLevels());

        overlay->UpdateMeters();
        const auto fed = std::make_pair(meter.GetStoredLevels(), meter.GetStoredPeakLevels());
        // What the meter keeps for the expected readings, set directly.
        meter.SetLevels({ 0.5f, 0.5f });
        meter.SetPeakLevels({ 0.5f, 0.5f });
        // The expected values go in on top of the same seed that UpdateMeters started from, so a
        // stored value that depends on the previous one still compares alike.
        meter.SetLevels(k.levels);
        meter.SetPeakLevels(k.peaks);
        EXPECT_EQ(fed, std::make_pair(meter.GetStoredLevels(), meter.GetStoredPeakLevels()))
            << k.stereo << " " << k.cells;
        if (k.levels.first == 0.5f)
        {
            EXPECT_EQ(fed, untouched);
        }

        // Nothing is fed while the overlay is closed.
        overlay->target.Set(kStreamOutput);
        meter.SetLevels({ 0.5f, 0.5f });
        meter.SetPeakLevels({ 0.5f, 0.5f });
        overlay->UpdateMeters();
        EXPECT_EQ(std::make_pair(meter.GetStoredLevels(), meter.GetStoredPeakLevels()), untouched);
    }
}

} // namespace
} // namespace plexo::test
