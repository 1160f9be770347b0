#pragma once
// The Brisa page of a device channel's details: the microphone's on-board processing. Microphones with the
// processing macro (types 23 and 24) get Depth, Sparkle and Punch knobs with a Processing and an ADVANCED
// switch; the series microphones (products 51, 58, 62) four effect buttons and an ADVANCED view switch; any
// other microphone with processing support the buttons only. In advanced mode the page shows one of its
// three processing panels, chosen by `page`.
//
// The page owns no model state. Knob turns stay in the knobs until the details overlay's 50 ms tick copies
// them into the records (WriteBack). Every slot runs on the message thread; the macro controller posts its
// record changes there first.

#include "core/Property.h"
#include "mixer/Meter.h"
#include "session/TaloPlexoSession.h"
#include "ui/mixer/BrisaProcessingPage.h"
#include "ui/mixer/BrisaProcessingPanels.h"
#include "ui/toolkit/KeyboardFocus.h"
#include "ui/toolkit/ToggleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** The round effect button of the Brisa page: a coloured ring that shows the toggle state around a dark
    plate, with the effect's picture on top. Clicking does not toggle it. */
class BrisaDrawableButtons : public plexo::Keyless<juce::DrawableButton>
{
public:
    explicit BrisaDrawableButtons(const juce::String& name);

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    juce::Colour ringOffColour { 0x00000000u };
    juce::Colour ringOnColour { 0x00000000u };
    juce::Colour backgroundColour { 0x00000000u };
};

class BrisaPanel : public juce::Component, public juce::Button::Listener
{
public:
    /** A macro knob: a value arc around a round plate with a picture, its name under it. 0 to 100, step 1. */
    class Rotary : public juce::Slider
    {
    public:
        Rotary(const juce::String& name, std::unique_ptr<juce::Drawable> icon, int iconPadding,
               juce::Point<int> iconOffset);
        void paint(juce::Graphics& g) override;

        juce::String name;
        std::unique_ptr<juce::Drawable> icon;
        int iconPadding;
        juce::Point<int> iconOffset;
    };

    /** Opens the confirmation of leaving advanced mode; the answer goes to the callback (0 keep, 1 leave). */
    using Confirmation = std::function<void(juce::Component* owner, std::function<void(int)> answer)>;

    BrisaPanel(TaloPlexoSession& session, TaloPlexoSession::AudioDeviceChannel& channel, std::vector<Meter>& meters,
               Property<bool>& modalShown);
    ~BrisaPanel() override;

    void OnActiveChanged(bool on);
    void OnAdvancedChanged(bool v);
    void OnProcessingChanged(bool v);
    void UpdateVisibility();
    void UpdatePanels();
    /** The answer to the confirmation of leaving advanced mode. */
    void OnConfirmationAnswered(int result);
    /** The tick's copy of the knobs into the records: the macros in simple mode, the shown panel's knobs in
        advanced mode. The caller checks that the page shows and the channel supports processing. */
    void WriteBack();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    /** The channel's device carries the processing macro (types 23 and 24). */
    bool HasMacros() const;
    /** The panel of a page; null for a value outside 0..2. */
    BrisaEffectPanel* Panel(BrisaProcessingPage p) const;

    Property<bool> active { false };
    Property<bool> advanced { false };
    Property<BrisaProcessingPage> page { kNoiseGatePage };
    Property<bool> processingEnabled { false };
    TaloPlexoSession& session;
    TaloPlexoSession::AudioDeviceChannel& channel;
    Property<bool>& modalShown;
    std::unique_ptr<juce::Drawable> logo;
    std::unique_ptr<plexo::ToggleButton> advancedSwitch;
    juce::Label advancedLabel;
    BrisaDrawableButtons compressorButton { "compressorButton" };
    juce::Label compressorLabel;
    BrisaDrawableButtons gateButton { "gateButton" };
    juce::Label gateLabel;
    BrisaDrawableButtons exciterButton { "exciterButton" };
    juce::Label exciterLabel;
    BrisaDrawableButtons bassoloButton { "bassoloButton" };
    juce::Label bassoloLabel;
    std::unique_ptr<Rotary> depthKnob, sparkleKnob, punchKnob;
    std::unique_ptr<plexo::ToggleButton> processingSwitch;
    juce::Label processingLabel;
    std::array<std::unique_ptr<BrisaEffectPanel>, 3> panels;
    /** Replaced by tests; by default the application's OK/cancel alert box. */
    Confirmation confirm;

    /** Slots of this page that ran off the message thread (always 0; tests read it). */
    static std::atomic<int> offThreadSlotCalls;

private:
    /** The device record of the channel's device for a write; null when the session holds none for it. */
    SessionInfo* RecordForWrite();
    static void CheckMessageThread();

    std::array<sigslot::scoped_connection, 10> connections;
    sigslot::scoped_connection activeConnection, advancedConnection, pageConnection;
    /** True from opening the confirmation until its answer: a page that goes first gives modalShown back. */
    bool awaitingAnswer = false;
};
