/*
 * Lays out and runs the effects page: the trigger mode, a row of input cells and a row of effect
 * buttons. Two input rows share one place, and the device UID decides which is visible: cells for
 * the session's connected channels, or sync cells that stand for bits of a mask. Clicks on the
 * cells write to the edited pad's properties, whose change signals bring back the toggle states,
 * so the cells must not toggle by themselves. Clicking an effect button opens the popover on that
 * effect, while a long press goes straight to switching it. The channels must be filled in before
 * the selection is shown, because the selection is matched against them.
 */
#include "ui/pads/EffectsPadPanel.h"

#include "session/TaloPlexoSession.h"
#include "ui/toolkit/StripImages.h"
#include "ui/toolkit/DeviceIcons.h"

#include <algorithm>
#include <map>

namespace {

using Effect = EffectsPopover::EffectType;

constexpr juce::uint32 effectsPageBackground = 0xff171717u;
constexpr juce::uint32 voiceChangerBackground = 0xff272727u;
/** The gaps between the effect buttons, left to right. */
constexpr std::array<int, EffectsPopover::numEffects - 1> effectGaps { 6, 6, 18, 6, 6 };

/** The device channel a mixer channel type names: device slot 0 to 3, else the fallback channel. */
TaloPlexoSession::AudioDeviceChannel& ChannelOf(TaloPlexoSession& session, int type)
{
    const int slot = type >= 0 && type < TaloPlexoSession::kNumDeviceSlots ? type : TaloPlexoSession::kFallbackSlot;
    return session.audioDeviceChannels[static_cast<size_t>(slot)];
}

// The inset of 2 is half of the 4-pixel line PaintCell draws, so the line just reaches the cell's
// edge. In a cell 60 wide the frame runs from 2 to 58, its strokes cover 0 to 4 and 56 to 60, and
// PlaceIcon's tile fills 4 to 56.
juce::Rectangle<float> CellFrame(const juce::Component& c)
{
    return juce::Rectangle<int>(2, 2, std::max(c.getWidth() - 4, 0), std::max(c.getHeight() - 4, 0)).toFloat();
}

/** A white frame around a cell with a tile; a dashed half-white outline around an empty one. */
void PaintCell(juce::Graphics& g, const juce::Component& c, bool hasIcon)
{
    const auto frame = CellFrame(c);
    if (hasIcon)
    {
        g.setColour(juce::Colours::white);
        g.drawRoundedRectangle(frame, 4.0f, 4.0f);
        return;
    }
    juce::Path outline, dashed;
    outline.addRoundedRectangle(frame, 4.0f);
    const float dashes[] = { 2.0f, 2.0f };
    // createDashedStroke returns the outline of the finished dashes, 2 pixels on and 2 off, so the
    // result is filled rather than stroked again.
    juce::PathStrokeType(0.5f).createDashedStroke(dashed, outline, dashes, 2);
    g.setColour(juce::Colour(0x80ffffffu));
    g.fillPath(dashed);
}

/** Dims a cell that is off, tile and all. */
void DimWhenOff(juce::Graphics& g, const juce::Button& b)
{
    if (b.getToggleState())
        return;
    g.setColour(juce::Colour(0x80000000u));
    g.fillRoundedRectangle(b.getLocalBounds().toFloat(), 4.0f);
}

// Accepts a missing icon, since a cell can be resized while it has no channel.
void PlaceIcon(juce::Component* icon, const juce::Component& cell)
{
    if (icon != nullptr)
        icon->setBounds(4, 4, std::max(cell.getWidth() - 8, 0), std::max(cell.getHeight() - 8, 0));
}

} // namespace

// InputCell -------------------------------------------------------------------------------------------------------

EffectsPadPanel::InputCell::InputCell() : plexo::Keyless<juce::Button>(juce::String()) {}

// The dimming has to happen here: the icon is a child component, and children are drawn over
// whatever paintButton paints.
void EffectsPadPanel::InputCell::paintOverChildren(juce::Graphics& g)
{
    DimWhenOff(g, *this);
}

void EffectsPadPanel::InputCell::resized()
{
    PlaceIcon(icon.get(), *this);
}

void EffectsPadPanel::InputCell::paintButton(juce::Graphics& g, bool, bool)
{
    PaintCell(g, *this, icon != nullptr);
}

// FxInputButton ---------------------------------------------------------------------------------------------------

EffectsPadPanel::FxInputButton::FxInputButton(TaloPlexoSession& s) : session(s)
{
    // The cell is driven through its channelType property alone: setting it builds or removes the
    // icon and swaps the connections.
    typeConnection = channelType.Changed.connect(&FxInputButton::OnChannelTypeChanged, this);
}

void EffectsPadPanel::FxInputButton::OnChannelTypeChanged(const int& type)
{
    // The handlers below use icon directly, so they must be disconnected before it is destroyed.
    colourConnection.disconnect();
    productConnection.disconnect();
    nonTaloConnection.disconnect();
    icon.reset();
    if (type == -1)
    {
        repaint();
        return;
    }
    // A new tile is built for every change of type, so nothing of the previous channel's look can
    // remain.
    icon = std::make_unique<ChannelButton>(45);
    icon->backgroundColour = juce::Colours::white;
    icon->setOpaque(true);
    // Lets clicks fall through to the cell, which is the button the panel listens to.
    icon->setInterceptsMouseClicks(false, false);
    addAndMakeVisible(*icon);

    auto& channel = ChannelOf(session, type);
    colourConnection = channel.colour.Changed.connect([this](const juce::Colour& colour) {
        icon->fillColour = colour;
        icon->repaint();
    });
    // Either property can change which picture applies, so both lead to the same full choice in
    // ShowImage.
    productConnection = channel.product.Changed.connect([this](const unsigned short&) { ShowImage(); });
    nonTaloConnection = channel.isNonTaloDevice.Changed.connect([this](const bool&) { ShowImage(); });
    icon->fillColour = channel.colour.Get();
    ShowImage();
    // The new child has no bounds yet, and the cell's own size has not changed, so the layout is
    // run by hand.
    resized();
}

// Needs an existing icon; OnChannelTypeChanged guarantees that by cutting the connections before
// it removes one. The symbol is drawn at 33 and the device picture at 45, so the size must be set
// together with the image.
void EffectsPadPanel::FxInputButton::ShowImage()
{
    auto& channel = ChannelOf(session, channelType.Get());
    if (channel.isNonTaloDevice.Get())
    {
        icon->icon = strip_images::InputSymbol();
        icon->iconSize = 33;
    }
    else
    {
        icon->icon = GetDeviceIcon(channel.product.Get(), false);
        icon->iconSize = 45;
    }
    icon->repaint();
}

// FxInputSyncButton -----------------------------------------------------------------------------------------------

EffectsPadPanel::FxInputSyncButton::FxInputSyncButton(int theId) : id(theId)
{
    // The tile shows nothing itself, but its presence makes PaintCell draw the solid white frame
    // instead of the dashed one.
    icon = std::make_unique<ChannelButton>(33);
    icon->setOpaque(false); // all its colours are transparent: only the cell's frame shows
    icon->setInterceptsMouseClicks(false, false);
    addAndMakeVisible(*icon);
}

// EffectsPadPanel -------------------------------------------------------------------------------------------------

EffectsPadPanel::EffectsPadPanel(TaloPlexoSession& s, TaloPlexoKadraPads& p) : session(s), pads(p)
{
    triggerModePanel = std::make_unique<TriggerModePanel>(pads);
    addAndMakeVisible(*triggerModePanel);

    // Both rows are added hidden; OnDeviceChanged at the end of the constructor shows one of them.
    for (auto& b : inputButtons)
    {
        b = std::make_unique<FxInputButton>(session);
        b->addListener(this);
        addChildComponent(*b);
    }
    // The index becomes the button's id, which is its bit number in the pad's fxInputMask.
    for (int i = 0; i < int(syncButtons.size()); ++i)
    {
        auto& b = syncButtons[size_t(i)];
        b = std::make_unique<FxInputSyncButton>(i);
        b->addListener(this);
        addChildComponent(*b);
    }

    for (int k = 0; k < EffectsPopover::numEffects; ++k)
    {
        effectButtons[size_t(k)] = EffectsPopover::MakeEffectButton(static_cast<Effect>(k));
        addAndMakeVisible(*effectButtons[size_t(k)]);
    }
    effectsPopover = std::make_unique<EffectsPopover>(pads);

    for (int k = 0; k < EffectsPopover::numEffects; ++k)
    {
        const auto effect = static_cast<Effect>(k);
        // The effect is set before the popover is shown, so that it opens on the right one. The
        // lambda takes effect by value because the loop variable is gone by the time of a click.
        clickConnections[size_t(k)] = effectButtons[size_t(k)]->clicked.connect([this, effect] {
            effectsPopover->effectType.Set(effect);
            ShowEffectsPopover(*effectsPopover);
        });
        holdConnections[size_t(k)] = effectButtons[size_t(k)]->longPressed.connect(
            [this, effect] { EffectsPopover::SwitchEffect(pads, effect); });
    }

    // Must come after all the children are made, because it ends in resized, which uses every one
    // of them.
    OnDeviceChanged(pads.deviceUID.Get());
    setOpaque(true);
}

EffectsPadPanel::~EffectsPadPanel()
{
    for (auto& b : inputButtons)
        b->removeListener(this);
    for (auto& b : syncButtons)
        b->removeListener(this);
}

// Looks the pad up afresh on each call, so a click or refresh always concerns the pad being edited
// at that moment.
KadraPad& EffectsPadPanel::EditedPad()
{
    return pads.GetPad(pads.padBeingEdited.Get());
}

void EffectsPadPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(effectsPageBackground));
    g.setColour(juce::Colour(voiceChangerBackground));
    g.fillRoundedRectangle(EffectsPopover::VoiceChangerFrame(effectButtons).toFloat(), 13.0f);
}

// Cuts the height from the top: 16 free, 35 for the trigger mode, 18 free, then the cell row; the
// effect buttons get the rest. Each cut is limited to the height still left, so a short panel
// gives flat children instead of negative sizes.
void EffectsPadPanel::resized()
{
    const int W = getWidth();
    auto area = getLocalBounds();
    area.removeFromTop(std::min(area.getHeight(), 16));
    triggerModePanel->setBounds(area.removeFromTop(std::min(area.getHeight(), 35)).reduced(16, 0));
    area.removeFromTop(std::min(area.getHeight(), 18));

    const auto inputRow = area.removeFromTop(std::min(area.getHeight(), cellSize));
    // Four cells between margins of 16 leave three gaps. If cellSize were 60 and W 320, the gap
    // would be (320 - 32 - 240) / 3 = 16.
    const int gap = (W - 32 - 4 * cellSize) / 3;
    {
        auto row = inputRow.withTrimmedLeft(std::min(inputRow.getWidth(), 16))
                       .withWidth(std::max(W - 32, 0));
        for (auto& b : inputButtons)
        {
            b->setBounds(row.removeFromLeft(std::min(row.getWidth(), cellSize)));
            row.removeFromLeft(std::min(row.getWidth(), std::max(gap, 0)));
        }
    }
    // Centres three cells with the same gap as above. With the same numbers the row starts at 16 +
    // (320 - 32 - 32 - 180) / 2 = 54 and ends at 266, leaving 54 on the right too.
    const int firstSync = 16 + (W - 32 - 2 * gap - 3 * cellSize) / 2;
    for (int i = 0; i < int(syncButtons.size()); ++i)
        syncButtons[size_t(i)]->setBounds(firstSync + i * (cellSize + gap), inputRow.getY(), cellSize,
                                          inputRow.getHeight());

    // A 75-pixel band centred in what is left; the buttons centred in the band.
    const int remaining = area.getHeight();
    // With 135 pixels remaining the band starts 30 below the cell row.
    const int bandTop = area.getY() + (remaining - 75) / 2;
    const int y = bandTop + (75 - effectButtonSize) / 2;
    int x = 0;
    // screenOrder maps places on screen to effects, because the button array is indexed by effect
    // and not by position. The gap of 18 after the third button sets the two groups of three
    // apart.
    for (size_t i = 0; i < EffectsPopover::screenOrder.size(); ++i)
    {
        if (i > 0)
            x += effectGaps[i - 1];
        EffectButton(EffectsPopover::screenOrder[i]).setBounds(x, y, effectButtonSize, effectButtonSize);
        x += effectButtonSize;
    }
}

void EffectsPadPanel::buttonClicked(juce::Button* button)
{
    auto& pad = EditedPad();
    if (auto* input = dynamic_cast<FxInputButton*>(button))
    {
        const int t = input->channelType.Get();
        // An empty cell shows no channel: it is drawn off and a click on it chooses nothing.
        if (t == -1)
            return;
        const std::array<Property<std::int32_t>*, 4> inputs { &pad.fxInput1, &pad.fxInput2, &pad.fxInput3,
                                                               &pad.fxInput4 };
        // One search serves both directions. Switching a channel on looks for a free slot, -1, and
        // writes the channel; switching it off looks for the channel and writes -1. From 2, -1,
        // -1, -1 a click on unlit channel 0 gives 2, 0, -1, -1, and a click on lit channel 2 then
        // gives -1, 0, -1, -1.
        const std::int32_t from = input->getToggleState() ? t : -1;
        const std::int32_t to = input->getToggleState() ? -1 : t;
        // Stops at the first match; without the break a newly chosen channel would fill every free
        // slot. If no slot is free, nothing changes.
        for (auto* in : inputs)
            if (in->Get() == from)
            {
                in->Set(to);
                break;
            }
    }
    // Rebuilds the mask from the states on show, inverting only the clicked cell. With ids 0 and 2
    // lit the mask is 5, and a click on id 1 makes it 7. After a click on a channel cell no sync
    // cell matches, so the shown states are written as they are.
    int mask = 0;
    for (auto& sync : syncButtons)
    {
        const bool on = sync.get() == button ? !sync->getToggleState() : sync->getToggleState();
        if (on)
            mask |= 1 << sync->id;
    }
    pad.fxInputMask.Set(mask);
}

// A default UID means no device and shows the channel cells; any other UID shows the sync cells.
void EffectsPadPanel::OnDeviceChanged(const BaseSessionInfo::UID& uid)
{
    const bool noDevice = uid == BaseSessionInfo::UID {};
    for (auto& b : inputButtons)
        b->setVisible(noDevice);
    for (auto& b : syncButtons)
        b->setVisible(!noDevice);
    resized();
}

void EffectsPadPanel::OnPadBeingEditedChanged(const std::int32_t& index)
{
    // Everything tied to the previous pad is cut first, so its later changes cannot light cells or
    // buttons here. With index -1 the panel stays disconnected.
    layoutConnection.disconnect();
    for (auto& c : inputConnections)
        c.disconnect();
    for (auto& c : effectConnections)
        c.disconnect();
    if (index == -1)
        return;
    auto& pad = pads.GetPad(index);
    layoutConnection = session.LayoutChanged.connect(&EffectsPadPanel::RefreshChannels, this);
    const std::array<Property<std::int32_t>*, 5> fields { &pad.fxInput1, &pad.fxInput2, &pad.fxInput3, &pad.fxInput4,
                                                           &pad.fxInputMask };
    // The four slots and the mask share one handler, which recomputes all the cells; a single slot
    // does not tell which cell it belongs to.
    for (size_t i = 0; i < fields.size(); ++i)
        inputConnections[i] = fields[i]->Changed.connect([this](const std::int32_t&) { RefreshSelection(); });
    for (int k = 0; k < EffectsPopover::numEffects; ++k)
    {
        auto* button = effectButtons[size_t(k)].get();
        // The states are set without notification, so showing a pad's value is not taken for a
        // user's action.
        effectConnections[size_t(k)] = EffectsPopover::EffectOn(pad, static_cast<Effect>(k))
                                           .Changed.connect([button](const bool& on) {
                                               button->setToggleState(on, juce::dontSendNotification);
                                           });
    }
    // Fills the cells with channels before RefreshSelection below compares those channels with the
    // pad's inputs.
    RefreshChannels();
    for (int k = 0; k < EffectsPopover::numEffects; ++k)
        effectButtons[size_t(k)]->setToggleState(EffectsPopover::EffectOn(pad, static_cast<Effect>(k)).Get(),
                                                 juce::dontSendNotification);
    RefreshSelection();
}

void EffectsPadPanel::RefreshChannels()
{
    // All cells are emptied first, so those beyond the last connected channel end up blank.
    for (auto& b : inputButtons)
        b->channelType.Set(-1);
    // The map sorts by position, so the cells follow the mixer's order and not the slot order:
    // type 0 at position 3 and type 1 at position 1 give cells 1, 0. Should two slots report the
    // same position, the later one replaces the earlier.
    std::map<int, int> byPosition;
    for (int slot = 0; slot < TaloPlexoSession::kNumDeviceSlots; ++slot)
    {
        auto& c = session.audioDeviceChannels[size_t(slot)];
        const int type = static_cast<int>(c.mixerChannelType);
        // Takes only slots with a device that is connected and a type that is a valid slot number;
        // this also keeps -1, the mark of an empty cell, out of the map.
        if (!plexo::IsEmpty(c.uid.Get()) && c.connected.Get() && type >= 0 && type < TaloPlexoSession::kNumDeviceSlots)
            byPosition[c.position.Get()] = type;
    }
    size_t i = 0;
    for (const auto& [position, type] : byPosition)
    {
        // More channels than cells are possible; those furthest along are left out.
        if (i >= inputButtons.size())
            break;
        inputButtons[i++]->channelType.Set(type);
    }
}

void EffectsPadPanel::RefreshSelection()
{
    auto& pad = EditedPad();
    const std::array<std::int32_t, 4> inputs { pad.fxInput1.Get(), pad.fxInput2.Get(), pad.fxInput3.Get(),
                                               pad.fxInput4.Get() };
    for (auto& b : inputButtons)
    {
        const int t = b->channelType.Get();
        // The test for -1 is needed because free slots hold -1 as well; without it an empty cell
        // would match one and light up.
        const bool on = t != -1 && std::find(inputs.begin(), inputs.end(), t) != inputs.end();
        b->setToggleState(on, juce::dontSendNotification);
    }
    // Each cell reads the bit given by its id; the shift binds tighter than the &. A mask of 5
    // lights ids 0 and 2.
    const int mask = pad.fxInputMask.Get();
    for (auto& b : syncButtons)
        b->setToggleState((mask >> b->id & 1) != 0, juce::dontSendNotification);
}
