/*
 * Lets the user view and change the voice effects of whichever pad is being edited, one plate at a
 * time. A click on a switch sets effectType, whose change signal swaps the plates; a hold flips
 * the pad's own flag, and that flag's signal then updates the switch, so the switches show the
 * pad's state and not their own. When another pad is chosen, the Changing handler must release the
 * old pad before the Changed handler ties the new one to the same plates. The free functions at
 * the end put the popover into a box that it outlives.
 */
#include "ui/pads/EffectsPopover.h"

#include "pads/EffectsPads.h"
#include "ui/pads/EffectIcons.h"
#include "ui/toolkit/KeyboardFocus.h"

#include <algorithm>

namespace {

using Effect = EffectsPopover::EffectType;

constexpr juce::uint32 popoverBackground = 0xff171717u;
constexpr juce::uint32 voiceChangerFrameColour = 0xff272727u;
constexpr int toggleSize = 56;

/** The gaps between the switches, left to right. */
constexpr std::array<int, EffectsPopover::numEffects - 1> toggleGaps { 37, 37, 43, 37, 37 };

} // namespace

Property<bool>& EffectsPopover::EffectOn(KadraPad& pad, EffectType k)
{
    switch (k)
    {
        case Effect::Reverb: return pad.reverbOn;
        case Effect::Echo: return pad.echoOn;
        case Effect::VoiceDisguise: return pad.voiceDisguiseOn;
        case Effect::PitchShift: return pad.pitchShiftOn;
        case Effect::Robot: return pad.robotOn;
        case Effect::MegaPhone: break;
    }
    // Reached for the megaphone and for a value outside the enum, so either way a valid reference
    // is returned.
    return pad.distortionOn;
}

void EffectsPopover::SwitchEffect(KadraPads& pads, EffectType k)
{
    const int index = pads.padBeingEdited.Get();
    if (index == -1)
        return;
    // The switches are not touched here: they follow through the handlers that
    // OnPadBeingEditedChanged connected. The flags of the other voice effects are not cleared here
    // either.
    auto& on = EffectOn(pads.GetPad(index), k);
    on.Set(!on.Get());
}

juce::Rectangle<int>
EffectsPopover::VoiceChangerFrame(const std::array<std::unique_ptr<plexo::ToggleButton>, numEffects>& switches)
{
    const auto bounds = [&switches](Effect k) { return switches[static_cast<size_t>(k)]->getBounds(); };
    // In the layout of resized() the three stand side by side from x 405 to 647 and y 25 to 81, so
    // the frame runs from 393 to 659 and from 18 to 88.
    return bounds(Effect::Robot)
        .getUnion(bounds(Effect::VoiceDisguise))
        .getUnion(bounds(Effect::PitchShift))
        .expanded(12, 7);
}

std::unique_ptr<plexo::ToggleButton> EffectsPopover::MakeEffectButton(EffectType k)
{
    // The enum's number picks the icon, so the icons have to be in the order of EffectType.
    auto button = std::make_unique<plexo::ToggleButton>(onColour, offColour, effect_icons::Make(static_cast<int>(k)));
    button->iconInset = 10;
    button->mode = 0;
    return button;
}

EffectsPopover::EffectsPopover(KadraPads& p) : pads(p), doneButton(TRANS("DONE"))
{
    // Switches and plates must exist before setSize(), because that call leads to resized(), which
    // dereferences all of them.
    for (int k = 0; k < numEffects; ++k)
        toggles[size_t(k)] = MakeEffectButton(static_cast<Effect>(k));
    reverbPlate = std::make_unique<ReverbPlate>();
    echoPlate = std::make_unique<EchoPlate>();
    voiceDisguisePlate = std::make_unique<VoiceDisguisePlate>();
    pitchShiftPlate = std::make_unique<PitchShiftPlate>();
    robotPlate = std::make_unique<RobotPlate>();
    megaPhonePlate = std::make_unique<MegaPhonePlate>();
    doneButton.setName(TRANS("DONE"));

    setSize(popoverWidth, popoverHeight);

    for (auto& t : toggles)
        addAndMakeVisible(*t);
    for (int k = 0; k < numEffects; ++k)
        addAndMakeVisible(Plate(static_cast<Effect>(k)));
    doneButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    doneButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff2d2d2du));
    doneButton.addListener(this);
    addAndMakeVisible(doneButton);

    changingConnection = pads.padBeingEdited.Changing.connect(&EffectsPopover::OnPadBeingEditedChanging, this);
    changedConnection = pads.padBeingEdited.Changed.connect(&EffectsPopover::OnPadBeingEditedChanged, this);
    typeConnection = effectType.Changed.connect(&EffectsPopover::OnEffectTypeChanged, this);

    for (int k = 0; k < numEffects; ++k)
    {
        const auto effect = static_cast<Effect>(k);
        clickConnections[size_t(k)] = toggles[size_t(k)]->clicked.connect([this, effect] { effectType.Set(effect); });
        holdConnections[size_t(k)] = toggles[size_t(k)]->longPressed.connect([this, effect] { SwitchEffect(pads, effect); });
    }
    // addAndMakeVisible left all six plates showing; this first call, which no change signal would
    // make, hides all but the current one.
    OnEffectTypeChanged(effectType.Get());
}

EffectsPopover::~EffectsPopover()
{
    for (auto& c : toggleConnections)
        c.disconnect();
    // Leave the edited pad with no binding into the plates that go now.
    const int index = pads.padBeingEdited.Get();
    if (index != -1)
        Unlink(pads.GetPad(index));
    doneButton.removeListener(this);
}

juce::Component& EffectsPopover::Plate(EffectType k)
{
    switch (k)
    {
        case Effect::Reverb: return *reverbPlate;
        case Effect::Echo: return *echoPlate;
        case Effect::VoiceDisguise: return *voiceDisguisePlate;
        case Effect::PitchShift: return *pitchShiftPlate;
        case Effect::Robot: return *robotPlate;
        case Effect::MegaPhone: break;
    }
    return *megaPhonePlate;
}

void EffectsPopover::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(popoverBackground));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 6.0f);
    g.setColour(juce::Colour(voiceChangerFrameColour));
    g.drawRoundedRectangle(VoiceChangerFrame(toggles).toFloat(), 13.0f, 3.0f);
}

void EffectsPopover::resized()
{
    auto area = getLocalBounds();
    // Each slice is capped at the space left, so a small component gets empty parts. At full size
    // the switches take y 25 to 81 and the plates y 98 to 343; the plates share that area because
    // one shows at a time.
    area.removeFromTop(std::min(area.getHeight(), 25));
    auto row = area.removeFromTop(std::min(area.getHeight(), toggleSize));
    row.removeFromLeft(std::min(row.getWidth(), 120));
    for (size_t i = 0; i < screenOrder.size(); ++i)
    {
        // The wider gap of 43 comes before the robot, the first switch inside the frame: the
        // megaphone ends at x 362, so the frame's edge at 393 stays clear of it.
        if (i > 0)
            row.removeFromLeft(std::min(row.getWidth(), toggleGaps[i - 1]));
        Toggle(screenOrder[i]).setBounds(row.removeFromLeft(std::min(row.getWidth(), toggleSize)));
    }
    area.removeFromTop(std::min(area.getHeight(), 17));
    const auto plates = area.removeFromTop(std::min(area.getHeight(), 245));
    for (int k = 0; k < numEffects; ++k)
        Plate(static_cast<Effect>(k)).setBounds(plates);
    const int w = getWidth(), h = getHeight();
    doneButton.setBounds((w - 118) / 2, h - 31 - 39, 118, 39);
}

void EffectsPopover::buttonClicked(juce::Button* button)
{
    if (button != &doneButton)
        return;
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->exitModalState(0);
}

void EffectsPopover::OnPadBeingEditedChanging(const std::int32_t&)
{
    for (auto& c : toggleConnections)
        c.disconnect();
    const int old = pads.padBeingEdited.Get(); // not stored yet: still the pad being left
    if (old == -1)
        return;
    Unlink(pads.GetPad(old));
}

void EffectsPopover::OnPadBeingEditedChanged(const std::int32_t& index)
{
    if (index == -1)
        return;
    auto& pad = pads.GetPad(index);
    for (int k = 0; k < numEffects; ++k)
    {
        auto* toggle = toggles[size_t(k)].get();
        toggleConnections[size_t(k)] = EffectOn(pad, static_cast<Effect>(k)).Changed.connect(
            [toggle](const bool& on) { toggle->setToggleState(on, juce::dontSendNotification); });
    }
    Link(pad);
    // The connections report later changes only, so the current flags are copied once by hand.
    for (int k = 0; k < numEffects; ++k)
        toggles[size_t(k)]->setToggleState(EffectOn(pad, static_cast<Effect>(k)).Get(), juce::dontSendNotification);
}

void EffectsPopover::OnEffectTypeChanged(const EffectType& type)
{
    for (int k = 0; k < numEffects; ++k)
        Plate(static_cast<Effect>(k)).setVisible(static_cast<Effect>(k) == type);
}

void EffectsPopover::Unlink(KadraPad& pad)
{
    const auto unbind = [](auto& a, auto& b) { std::decay_t<decltype(a)>::Unbind(a, b); };
    // Whatever Link() tied has to be released here, or the old pad and the new one would both
    // drive the same plates.
    EffectsPads<8>::UnlinkReverb(pad.Reverb(), reverbPlate->reverb);
    EffectsPads<8>::UnlinkEcho(pad.Echo(), echoPlate->echo);
    plexo::ForEachFieldPair(pad.VoiceDisguise(), voiceDisguisePlate->voiceDisguise, unbind);
    plexo::ForEachFieldPair(pad.PitchShift(), pitchShiftPlate->pitchShift, unbind);
    plexo::ForEachFieldPair(pad.Robot(), robotPlate->robot, unbind);
    plexo::ForEachFieldPair(pad.Distortion(), megaPhonePlate->distortion, unbind);
}

void EffectsPopover::Link(KadraPad& pad)
{
    // The argument order matters: with the plate first, values left over from the previous pad
    // would overwrite the stored ones.
    ForEachPlatePair(pad, [](auto& a, auto& b) { std::decay_t<decltype(a)>::Bind(a, b); });
}

juce::Rectangle<int> EffectsPopoverTarget(juce::Rectangle<int> window)
{
    // A 1280 x 800 window at the origin gives x 1110, y 99, width 170 and height 628, ending at
    // 727. A window narrower than 170 is covered in its full width, and one less than 172 high
    // gives height 0.
    const int width = std::max(std::min(window.getWidth(), 170), 0);
    return { window.getRight() - std::min(window.getWidth(), 170), window.getY() + 99, width,
             std::max(window.getHeight() - 172, 0) };
}

juce::CallOutBox* ShowEffectsPopover(EffectsPopover& popover)
{
    auto holder = std::make_unique<plexo::PopoverHolder>();
    holder->setSize(popover.getWidth(), popover.getHeight());
    popover.setTopLeftPosition(0, 0);
    holder->addAndMakeVisible(popover);

    auto* window = juce::TopLevelWindow::getTopLevelWindow(0);
    if (window == nullptr)
    {
        holder->removeChildComponent(&popover);
        return nullptr;
    }
    // The box takes over the holder and deletes it on closing, while the popover is merely the
    // holder's child. With no parent component given, the target is read in screen coordinates,
    // hence getScreenBounds().
    auto& box = juce::CallOutBox::launchAsynchronously(std::move(holder),
                                                        EffectsPopoverTarget(window->getScreenBounds()), nullptr);
    box.setAlwaysOnTop(false);
    box.setComponentID("SoundPadsPopover");
    box.setArrowSize(0.0f);
    box.setDismissalMouseClicksAreAlwaysConsumed(false);
    return &box;
}
