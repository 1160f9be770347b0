#pragma once
// The six voice effects of the effects pad being edited: a row of round switches, one effect plate at a time
// and DONE. The plates edit the pad's own effect settings, bound both ways while the pad is edited.

#include "core/Property.h"
#include "core/Signals.h"
#include "pads/EffectFields.h"
#include "pads/KadraPads.h"
#include "ui/plates/EchoPlate.h"
#include "ui/plates/MegaPhonePlate.h"
#include "ui/plates/PitchShiftPlate.h"
#include "ui/plates/ReverbPlate.h"
#include "ui/plates/RobotPlate.h"
#include "ui/plates/VoiceDisguisePlate.h"
#include "ui/toolkit/KeyboardFocus.h"
#include "ui/toolkit/ToggleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>

/**
    Built once by the effects pad page and shown again at each opening in a fresh call-out box that does not
    own it. Follows `padBeingEdited`: before it changes, the old pad's 18 effect settings are unbound from the
    plates; after it, the new pad's are bound (pad first, so the plates show the pad). With -1 nothing is bound
    and the plates keep their last values. Message thread.
*/
class EffectsPopover : public juce::Component, public juce::Button::Listener
{
public:
    /** Which plate is shown; also the index of the switches and of the page's effect buttons. */
    enum class EffectType : std::int32_t { Reverb = 0, Echo = 1, VoiceDisguise = 2, PitchShift = 3, Robot = 4, MegaPhone = 5 };
    static constexpr int numEffects = 6;
    static constexpr int popoverWidth = 821, popoverHeight = 442;
    static constexpr juce::uint32 onColour = 0xff24ff00u, offColour = 0xff000000u;
    /** The effects as their switches stand on screen, here and on the effects page. */
    static constexpr std::array<EffectType, numEffects> screenOrder { EffectType::Reverb,     EffectType::Echo,
                                                                      EffectType::MegaPhone,  EffectType::Robot,
                                                                      EffectType::VoiceDisguise, EffectType::PitchShift };

    explicit EffectsPopover(KadraPads& pads);
    ~EffectsPopover() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    void OnPadBeingEditedChanging(const std::int32_t& index);
    void OnPadBeingEditedChanged(const std::int32_t& index);
    void OnEffectTypeChanged(const EffectType& type);

    /** The on flag of effect k of a pad (megaphone: the distortion's). */
    static Property<bool>& EffectOn(KadraPad& pad, EffectType k);
    /** Switches effect k of the edited pad (the default pad for an index at or above the pad count); nothing
        while no pad is edited. */
    static void SwitchEffect(KadraPads& pads, EffectType k);
    /** The round switch of an effect: its icon, the on and off colours, icon inset 10, long press on. */
    static std::unique_ptr<plexo::ToggleButton> MakeEffectButton(EffectType k);
    /** Switches in effect order: the bounds of robot, voice disguise and pitch shift, of which a pad keeps at
        most one on, widened by 12 left and right and 7 above and below for the frame drawn around them. */
    static juce::Rectangle<int>
    VoiceChangerFrame(const std::array<std::unique_ptr<plexo::ToggleButton>, numEffects>& switches);

    /** Calls f(padField, plateField) for the 18 effect settings of a pad and their plate fields, in the order
        reverb, echo, voice disguise, pitch shift, robot, distortion. */
    template <typename F>
    void ForEachPlatePair(KadraPad& pad, F&& f)
    {
        plexo::ForEachFieldPair(pad.Reverb(), reverbPlate->reverb, f);
        plexo::ForEachFieldPair(pad.Echo(), echoPlate->echo, f);
        plexo::ForEachFieldPair(pad.VoiceDisguise(), voiceDisguisePlate->voiceDisguise, f);
        plexo::ForEachFieldPair(pad.PitchShift(), pitchShiftPlate->pitchShift, f);
        plexo::ForEachFieldPair(pad.Robot(), robotPlate->robot, f);
        plexo::ForEachFieldPair(pad.Distortion(), megaPhonePlate->distortion, f);
    }

    /** The plate of an effect type. */
    juce::Component& Plate(EffectType k);
    plexo::ToggleButton& Toggle(EffectType k) { return *toggles[static_cast<size_t>(k)]; }

    Property<EffectType> effectType { EffectType::Reverb };
    KadraPads& pads;
    /** In effect order: reverb, echo, voice disguise, pitch shift, robot, megaphone. */
    std::array<std::unique_ptr<plexo::ToggleButton>, numEffects> toggles;
    std::unique_ptr<ReverbPlate> reverbPlate;
    std::unique_ptr<EchoPlate> echoPlate;
    std::unique_ptr<VoiceDisguisePlate> voiceDisguisePlate;
    std::unique_ptr<PitchShiftPlate> pitchShiftPlate;
    std::unique_ptr<RobotPlate> robotPlate;
    std::unique_ptr<MegaPhonePlate> megaPhonePlate;
    plexo::Keyless<juce::TextButton> doneButton;

private:
    /** Unbinds the pad's settings from the plates, or binds them (pad first). */
    void Unlink(KadraPad& pad);
    void Link(KadraPad& pad);

    std::array<sigslot::scoped_connection, numEffects> toggleConnections;
    std::array<sigslot::scoped_connection, numEffects> clickConnections, holdConnections;
    sigslot::scoped_connection changingConnection, changedConnection, typeConnection;
};

/** The area of the main window (screen bounds) the effects popover's box points at: a column along its right
    edge, at most 170 wide, from 99 below its top to 73 above its bottom. */
juce::Rectangle<int> EffectsPopoverTarget(juce::Rectangle<int> window);

/** Shows the popover in a new call-out box aimed at the application's first top-level window; the box owns only
    a holder, so the popover survives it. Returns the box, or nullptr (and shows nothing) without a window. */
juce::CallOutBox* ShowEffectsPopover(EffectsPopover& popover);
