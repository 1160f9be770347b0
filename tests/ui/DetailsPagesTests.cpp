// The details pages of a device channel and the device setting pages over a real session.

#include "MixerViewRig.h"
#include "support/MessageLoop.h"
#include "ui/mixer/DeviceSettingPages.h"
#include "ui/mixer/ShowDetailsOverlay.h"

namespace plexo::test {
namespace {

// Checks which setting panels a device's page shows and that panel and channel property follow
// each other. The first group of tests opens the whole overlay and inspects the sub panel of a
// page, while the second builds single panels directly on a channel, so its bounds are in the
// panel's own coordinates. A click writes the property, and the property's change then sets the
// toggles. Panels with an active flag are activated before their toggles are checked, and the
// high-pass and HF boost panels stop following the property once the flag is cleared.
class DetailsPagesRig : public MixerViewRig
{
protected:
    TaloPlexoSession::AudioDeviceChannel& PlaceTalo(int slot, int position, int type, unsigned short product)
    {
        auto& c = PlaceDevice(slot, position, slot + 1, type);
        c.product.Set(product);
        return c;
    }

    static void Click(juce::Button& b)
    {
        // triggerClick posts the click, so the message loop has to run before the caller can see
        // its effect.
        b.triggerClick();
        RunMessageLoopFor(10);
    }
};

class DetailsPages : public DetailsPagesRig
{
};

TEST_F(DetailsPages, DeviceKindChoosesThePages)
{
    struct Case
    {
        int type;
        unsigned short product;
        bool hpf, trimwise;
        // The x position doubles as a presence flag: a negative value means the panel must be
        // absent or hidden, and its bounds are then not checked.
        int hfBoostX, padX; // -1 absent
        const char* screenshot;
    };
    const Case cases[] = {
        { 16, 51, true, false, 143, 37, "details_pages_visko_lite_2" },
        { 19, 62, true, false, 88, -1, "details_pages_orla_tenor" },
        { 21, 58, true, false, 143, 37, nullptr },
        { 22, 50, false, false, -1, -1, nullptr },
        { 23, 74, true, false, -1, -1, "details_pages_tolva_usb" },
        { 13, 68, false, true, -1, -1, nullptr },
        { 13, 70, false, true, -1, -1, nullptr },
        { 13, 86, false, true, -1, -1, "details_pages_prova_tx" },
        { 13, 99, false, true, -1, -1, nullptr },
        { 0, 0, false, false, -1, -1, "details_pages_no_device" },
    };
    for (const auto& k : cases)
    {
        // Each round puts a new device in slot 0. The overlay is local to the round, so it is
        // built after the device and gone before the next one is placed.
        auto& c = PlaceTalo(0, 0, k.type, k.product);
        // Makes room for the Brisa panel, which narrows the sub panel to the width of 248 that the
        // x positions in the table rely on.
        c.supportsBrisaFx.Set(true);
        ShowDetailsOverlay overlay(Session(), TheMixer());
        overlay.setSize(990, 519);
        overlay.target.Set(kDeviceChannel1);
        auto& sub = *overlay.details->pages.at(kDeviceChannel1)->subPanel;
        ASSERT_EQ(sub.getBounds(), juce::Rectangle<int>(0, 76, 248, 342));
        const auto label = juce::String(k.type) + "/" + juce::String(k.product);

        // The high-pass and HF boost panels exist in every case and are only hidden, whereas the
        // trimwise and pad panels are created on demand. That is why one pair is checked by
        // visibility and the other by pointer.
        EXPECT_EQ(sub.hpfPanel->isVisible(), k.hpf) << label;
        EXPECT_EQ(sub.trimwisePanel != nullptr, k.trimwise) << label;
        EXPECT_EQ(sub.hfBoostPanel->isVisible(), k.hfBoostX >= 0) << label;
        EXPECT_EQ(sub.padPanel != nullptr, k.padX >= 0) << label;
        if (k.hfBoostX >= 0)
        {
            // Beside a pad at 37 the HF boost sits at 143, and without a pad it moves to 88, as
            // for type 19.
            EXPECT_EQ(sub.hfBoostPanel->getBounds(), juce::Rectangle<int>(k.hfBoostX, 176, 80, 28)) << label;
        }
        if (k.padX >= 0)
        {
            EXPECT_EQ(sub.padPanel->getBounds(), juce::Rectangle<int>(k.padX, 176, 80, 28)) << label;
        }
        if (k.hpf)
        {
            // High-pass and trimwise share the strip from 246 to the bottom at 342, as no device
            // in the table has both. Each is centred in 248: 19 + 210 + 19 here and 24 + 200 + 24
            // for trimwise.
            EXPECT_EQ(sub.hpfPanel->getBounds(), juce::Rectangle<int>(19, 246, 210, 96)) << label;
        }
        if (k.trimwise)
        {
            EXPECT_EQ(sub.trimwisePanel->getBounds(), juce::Rectangle<int>(24, 246, 200, 96)) << label;
        }
        EXPECT_EQ(sub.meterPanel->getBounds(), juce::Rectangle<int>(36, 143, 175, 13)) << label;
        // Scaled by 1.5 the gain covers (36, 43, 175, 95).
        EXPECT_TRUE(sub.levelPanel->getBoundsInParent().contains(juce::Rectangle<int>(36, 43, 175, 95))) << label;
        // The gain is enabled in every row, even the one with type and product 0.
        EXPECT_TRUE(sub.levelPanel->enabled.Get());
        if (k.screenshot != nullptr)
            SaveScreenshot(overlay, k.screenshot);
    }
}

TEST_F(DetailsPages, AnotherTargetDestroysPadAndTrimwiseAndRenamesFollow)
{
    auto& visko = PlaceTalo(0, 0, 16, 51);
    auto& prova = PlaceTalo(1, 1, 13, 86);
    auto& quiet = PlaceTalo(2, 2, 18, 85);
    ShowDetailsOverlay overlay(Session(), TheMixer());
    overlay.setSize(990, 519);
    auto& pages = overlay.details->pages;

    overlay.target.Set(kDeviceChannel1);
    // The panel is looked up through the page at every check, since a pointer kept from here would
    // dangle after the next change of target.
    EXPECT_NE(pages.at(kDeviceChannel1)->subPanel->padPanel, nullptr);
    overlay.target.Set(kDeviceChannel2);
    EXPECT_EQ(pages.at(kDeviceChannel1)->subPanel->padPanel, nullptr);
    // The high-pass panel survives the switch and is only hidden, and the gain is only disabled.
    // The pad is the part that is destroyed.
    EXPECT_FALSE(pages.at(kDeviceChannel1)->subPanel->hpfPanel->isVisible());
    EXPECT_FALSE(pages.at(kDeviceChannel1)->subPanel->levelPanel->enabled.Get());
    EXPECT_NE(pages.at(kDeviceChannel2)->subPanel->trimwisePanel, nullptr);
    overlay.target.Set(kStreamOutput);
    EXPECT_EQ(pages.at(kDeviceChannel2)->subPanel->trimwisePanel, nullptr);

    // The overlay is closed by now, so this shows that the title follows a rename even on an
    // inactive page.
    prova.name.Set("Studio");
    EXPECT_EQ(pages.at(kDeviceChannel2)->subPanel->title.getText(), "Studio");
    EXPECT_EQ(pages.at(kDeviceChannel3)->channelButton.iconSize, 28);
    EXPECT_EQ(pages.at(kDeviceChannel1)->channelButton.iconSize, 33);
    // Product 85 takes the small icon size of 28 and 51 the size of 33. Changing the product must
    // update the size without reopening the page.
    visko.product.Set(85);
    EXPECT_EQ(pages.at(kDeviceChannel1)->channelButton.iconSize, 28);
    juce::ignoreUnused(quiet);
}

class DeviceSettingPages : public DetailsPagesRig
{
};

TEST_F(DeviceSettingPages, HighPassOptionsFollowTheProductAndWriteTheSetting)
{
    auto& c = PlaceTalo(0, 0, 23, 74);
    HpfPanel page(c);
    page.setSize(210, 96);
    page.active.Set(true);
    EXPECT_EQ(page.optionLabels[0].getText(), "OFF");
    EXPECT_EQ(page.optionLabels[1].getText(), "60Hz");
    // Product 74 offers two options, so each gets half of 210, which is 105, and the third is
    // hidden rather than removed.
    EXPECT_FALSE(page.optionLabels[2].isVisible());
    EXPECT_FALSE(page.toggles[2]->isVisible());
    EXPECT_EQ(page.optionLabels[0].getBounds(), juce::Rectangle<int>(0, 69, 105, 16));
    EXPECT_EQ(page.optionLabels[1].getBounds(), juce::Rectangle<int>(105, 69, 105, 16));
    SaveScreenshot(page, "hpf_page_tolva_usb");

    c.product.Set(51);
    EXPECT_EQ(page.optionLabels[1].getText(), "75Hz");
    EXPECT_EQ(page.optionLabels[2].getText(), "150Hz");
    EXPECT_TRUE(page.toggles[2]->isVisible());
    // With three options a column is 70 wide, so the middle toggle of 28 starts at 70 + (70 - 28)
    // / 2 = 91.
    EXPECT_EQ(page.toggles[1]->getBounds(), juce::Rectangle<int>(91, 31, 28, 28));
    c.product.Set(74);
    EXPECT_EQ(page.optionLabels[1].getText(), "60Hz");
    c.product.Set(51);

    // For high-pass the option index is the stored value itself. Each click must also clear the
    // toggle lit before it, which the inner loop checks.
    for (uint32_t i : { 2u, 1u, 0u, 2u })
    {
        Click(*page.toggles[i]);
        EXPECT_EQ(c.hpf.Get().value, i);
        for (uint32_t j = 0; j < 3; ++j)
            EXPECT_EQ(page.toggles[j]->getToggleState(), i == j) << i << " " << j;
    }
    SaveScreenshot(page, "hpf_page");
    // A value beyond the three options lights no toggle. It also leaves all of them off for the
    // inactive check that follows.
    c.hpf.Set(HighPassFiltrable { 7 });
    for (auto& t : page.toggles)
        EXPECT_FALSE(t->getToggleState());

    page.active.Set(false);
    // All toggles are off at this point, so toggle 1 would light up here if the inactive page
    // still followed the property.
    c.hpf.Set(HighPassFiltrable { 1 });
    EXPECT_FALSE(page.toggles[1]->getToggleState());
}

TEST_F(DeviceSettingPages, TrimwiseWritesTheDeviceValuesAndKeepsAnOffLevel)
{
    auto& c = PlaceTalo(0, 0, 13, 86);
    using Mode = WirelessDevice::TrimwiseMode;
    // Set before the page is built, so the first check shows that the constructor reads the
    // current value.
    c.trimwise.Set(Mode(0));
    TrimwisePanel page(c.trimwise);
    page.setSize(200, 96);
    EXPECT_TRUE(page.toggles[1]->getToggleState());
    EXPECT_EQ(page.optionLabels[2].getBounds(), juce::Rectangle<int>(122, 59, 86, 36));

    // Option index and stored value differ here: options 0, 1 and 2 write 2, 0 and 1.
    const std::pair<size_t, int> clicks[] = { { 0, 2 }, { 1, 0 }, { 2, 1 } };
    for (const auto& [option, written] : clicks)
    {
        Click(*page.toggles[option]);
        EXPECT_EQ(int(c.trimwise.Get()), written);
        EXPECT_TRUE(page.toggles[option]->getToggleState());
    }

    // The value 22 also counts as option 0. Clicking that option while it is lit must keep 22 and
    // not replace it with the 2 that a click from another option writes.
    c.trimwise.Set(Mode(22));
    EXPECT_TRUE(page.toggles[0]->getToggleState());
    Click(*page.toggles[0]);
    EXPECT_EQ(int(c.trimwise.Get()), 22);
    SaveScreenshot(page, "trimwise_page");

    for (int outside : { 33, -1, 200 })
    {
        c.trimwise.Set(Mode(outside));
        for (auto& t : page.toggles)
            EXPECT_FALSE(t->getToggleState()) << outside;
    }
}

TEST_F(DeviceSettingPages, PadAndHfBoostSwitchesFollowTheirPropertyNotTheClick)
{
    auto& c = PlaceTalo(0, 0, 16, 51);
    TogglePropertyPanel pad(c.pad, "Pad");
    pad.setSize(80, 28);
    pad.active.Set(true);
    EXPECT_EQ(pad.toggle->getBounds(), juce::Rectangle<int>(0, 0, 28, 28));

    // With the signal blocked the click still writes the property, but the toggle hears nothing.
    // Its staying off proves that the click does not flip it directly.
    c.pad.Changed.block();
    Click(*pad.toggle);
    EXPECT_TRUE(c.pad.Get());
    EXPECT_FALSE(pad.toggle->getToggleState());
    c.pad.Changed.unblock();
    // Brings property and toggle back into step, so that the next click goes from false to true
    // again.
    c.pad.Set(false);
    Click(*pad.toggle);
    EXPECT_TRUE(c.pad.Get());
    EXPECT_TRUE(pad.toggle->getToggleState());
    SaveScreenshot(pad, "pad_page");

    pad.enabled.Set(false);
    EXPECT_FALSE(pad.toggle->isEnabled());
    EXPECT_NEAR(pad.toggle->getAlpha(), 0.5f, 0.005f);
    // The property is true here, so a click that got through would turn it false.
    Click(*pad.toggle);
    EXPECT_TRUE(c.pad.Get());
    SaveScreenshot(pad, "pad_page_disabled");
    const auto image = pad.createComponentSnapshot(pad.getLocalBounds());
    bool dimText = false;
    // Looks to the right of the 28-pixel toggle for one pixel whose red lies between 0x60 and
    // 0x90, the dimmed label text. Both loops end at the first match.
    for (int y = 0; y < 28 && !dimText; ++y)
        for (int x = 37; x < 80 && !dimText; ++x)
        {
            const auto p = image.getPixelAt(x, y);
            dimText = p.getRed() > 0x60 && p.getRed() < 0x90;
        }
    EXPECT_TRUE(dimText);

    HfBoostPanel boost(c);
    boost.setSize(80, 28);
    boost.active.Set(true);
    Click(*boost.toggle);
    EXPECT_TRUE(c.hfBoost.Get());
    EXPECT_TRUE(boost.toggle->getToggleState());
    SaveScreenshot(boost, "hf_boost_page");
    boost.active.Set(false);
    // The inactive panel must ignore this change, so its toggle stays on while the property is
    // false.
    c.hfBoost.Set(false);
    EXPECT_TRUE(boost.toggle->getToggleState());
}

} // namespace
} // namespace plexo::test
