/*
 * Builds the menu's rows once, and shows the same popover in a new call-out box at each opening. A
 * click on a row travels through its onClick: the Dismiss signal closes the box around the
 * popover, the held pads are released, and the option goes out on the main-menu signal, which the
 * caller owns. The popover belongs to the button, not to the box, so it outlives each box it is
 * shown in.
 */
#include "ui/main/MainMenu.h"

#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/KeyboardFocus.h"
#include "ui/toolkit/TopBarPictures.h"

namespace {

juce::String RowText(MainMenuOption option)
{
    switch (option)
    {
        case CHANNEL_ASSIGNMENT: return TRANS("CHANNEL_ASSIGNMENT");
        case OPEN_SYSTEM_MIXER: return TRANS("OPEN_SYSTEM_MIXER");
        case PREFERENCES: return TRANS("PREFERENCES");
        case AVAILABLE_FIRMWARE: return "Available Firmware"; // the same in every language
        case ABOUT: return TRANS("ABOUT");
    }
    return {};
}

const char* RowPicture(MainMenuOption option)
{
    switch (option)
    {
        case CHANNEL_ASSIGNMENT: return plexo::pictures::mixerView;
        case OPEN_SYSTEM_MIXER: return plexo::pictures::systemMixer;
        case PREFERENCES: return plexo::pictures::preferences;
        case AVAILABLE_FIRMWARE: return plexo::pictures::firmware;
        case ABOUT: return plexo::pictures::about;
    }
    return nullptr;
}

} // namespace

void FollowEnablementAlpha(juce::Component& c)
{
    const float alpha = c.isEnabled() ? 1.0f : 0.5f;
    if (c.getAlpha() != alpha)
    {
        c.setAlpha(alpha);
        c.repaint();
    }
}

// MainMenuPopover::Item

MainMenuPopover::Item::Item(MainMenuOption o) : plexo::Keyless<juce::Button>(juce::String()), option(o), text(RowText(o))
{
    // An option without a picture leaves both icons null, and paintButton then draws the text
    // alone. The black copy is for the highlighted row, whose light background would swallow a
    // white icon.
    if (const char* svg = RowPicture(o))
    {
        icon = plexo::pictures::Make(svg);
        highlightedIcon = icon->createCopy();
        highlightedIcon->replaceColour(juce::Colours::white, juce::Colours::black);
    }
}

void MainMenuPopover::Item::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // JUCE's connected-edge flags serve here as marks for round corners: 4 is the top edge and 8
    // the bottom. A row with neither flag has square corners and joins its neighbours without a
    // gap.
    const int edges = getConnectedEdgeFlags();
    const bool top = (edges & 4) != 0, bottom = (edges & 8) != 0;
    juce::Path background;
    background.addRoundedRectangle(0.0f, 0.0f, w, h, 4.0f, 4.0f, top, top, bottom, bottom);
    g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(highlighted ? 0xffb7b7b7u : 0xff424242u), 0.0f,
                                                     juce::Colour(highlighted ? 0xffe3e3e3u : 0xff2d2d2du), h));
    g.fillPath(background);

    // The columns are 9 of margin, 21 of icon and 19 of gap, so the text starts at x = 49.
    auto area = getLocalBounds();
    area.removeFromLeft(9);
    const auto iconColumn = area.removeFromLeft(21);
    if (auto* picture = highlighted ? highlightedIcon.get() : icon.get())
        picture->drawWithin(g, juce::Rectangle<int>(21, 21).withCentre(iconColumn.getCentre()).toFloat(),
                            juce::RectanglePlacement::centred, 1.0f);
    area.removeFromLeft(19);
    g.setColour(highlighted ? juce::Colours::black : juce::Colours::white);
    g.setFont(GetFont(0, 14.0f));
    g.drawText(text, area, juce::Justification::centredLeft, true);
}

// MainMenuPopover

MainMenuPopover::MainMenuPopover(TaloPlexoKeyListener& keyListener, sigslot::signal_st<MainMenuOption>& mainMenu)
{
    for (auto option : { CHANNEL_ASSIGNMENT, PREFERENCES, AVAILABLE_FIRMWARE, ABOUT })
    {
        auto& item = *items.emplace_back(std::make_unique<Item>(option));
        // The box is dismissed before the option goes out, so the menu is already closing when the
        // action opens a window. The listener and the signal are held by reference and must
        // outlive the popover.
        item.onClick = [this, option, &keyListener, &mainMenu] {
            Dismiss();
            keyListener.ReleaseHeldPads();
            mainMenu(option);
        };
        addAndMakeVisible(item);
    }
    // Only the outer rows get round corners, the first at the top and the last at the bottom,
    // which needs a list that is not empty.
    items.front()->setConnectedEdges(4);
    items.back()->setConnectedEdges(8);
    // Four rows of 40 give a popover of 298 by 160; OpenMenu hands this size on to the holder.
    setSize(width, rowHeight * (int) items.size());
    dismissConnection = Dismiss.connect(&MainMenuPopover::OnDismiss, this);
}

void MainMenuPopover::resized()
{
    auto area = getLocalBounds();
    for (auto& item : items)
        item->setBounds(area.removeFromTop(rowHeight));
}

void MainMenuPopover::OnDismiss()
{
    // Outside a call-out box there is nothing to close, so a Dismiss before the first opening does
    // nothing.
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->exitModalState(0);
}

// MainMenuButton

MainMenuButton::MainMenuButton(TaloPlexoKeyListener& keyListener, sigslot::signal_st<MainMenuOption>& mainMenu)
    : plexo::Keyless<juce::Button>(juce::String()), popover(keyListener, mainMenu)
{
    onClick = [this] { OpenMenu(); };
}

void MainMenuButton::OpenMenu()
{
    // Has to come before the popover moves to the new holder: OnDismiss finds the open box by
    // going up through the popover's parents.
    popover.Dismiss();
    auto holder = std::make_unique<plexo::PopoverHolder>();
    holder->setSize(popover.getWidth(), popover.getHeight());
    popover.setVisible(true);
    holder->addAndMakeVisible(popover);
    auto& box = juce::CallOutBox::launchAsynchronously(std::move(holder), getScreenBounds(), nullptr);
    box.setComponentID("NoOutlinePopover");
    box.setAlwaysOnTop(true);
    box.setArrowSize(0.0f);
}

void MainMenuButton::enablementChanged()
{
    // JUCE also calls this when a parent is enabled or disabled, so the button dims along with the
    // bar it sits in.
    FollowEnablementAlpha(*this);
}

void MainMenuButton::paintButton(juce::Graphics& g, bool, bool down)
{
    g.setColour(juce::Colour(down ? 0xffa3a3a3u : 0xffc4c4c4u));
    const float w = (float) getWidth(), h = (float) getHeight();
    // Bars of 3.3 with gaps of 3.3 need a height of 16.5. In a lower button the last bar is cut to
    // fit: at a height of 15 it gets 15 - 13.2 = 1.8, and a bar starting below the edge is left
    // out.
    for (float y : { 0.0f, 6.6f, 13.2f })
        if (y < h)
            g.fillRoundedRectangle(0.0f, y, w, std::min(3.3f, h - y), 2.0f);
}
