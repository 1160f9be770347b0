#pragma once
// One channel strip of the mixer view: name, channel tile, level fader with its dB scale, meter and the
// channel buttons. Every control edits the mix the view shows through the channel's currentMix record; the
// listen button edits the channel's solo, which is not per mix. The record panel polls the fader and the
// meter every 50 ms; the mixer panel rebuilds the strips on every layout change.

#include "core/DBCurve.h"
#include "core/Property.h"
#include "mixer/Meter.h"
#include "session/TaloPlexoSession.h"
#include "ui/toolkit/DelayedCall.h"
#include "ui/toolkit/DrawnButtons.h"
#include "ui/toolkit/FillComponent.h"
#include "ui/toolkit/KeyboardFocus.h"
#include "ui/toolkit/LevelSliderLookAndFeel.h"
#include "ui/toolkit/MeterComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class Mixer;
class MultiTrackRecorder;

/** The fader taper of every strip: (dB, position) from -60 dB at 0 to +6 dB at 1. */
const std::vector<DBCurve::Point>& StripLevelTaper();

/** The fader position of a level on the strip taper; a level that is not a number gives 0. */
float StripPositionOfDB(const DBCurve& curve, float db);

/** The level meters' colours: green to red through yellow, over the given backgrounds. */
MeterComponent::ColoursInfo LevelMeterColours(juce::Colour background, juce::Colour barBackground);

/** Hands a channel's readings (left, then right; peak and level each) to a meter: a stereo channel needs
    exactly two readings, a mono one at least one; otherwise the meter keeps what it shows. Returns whether
    the meter moved. */
bool FeedMeter(MeterComponent& meter, const std::vector<Meter>& readings, bool stereo);

class Strip : public juce::Component, public juce::Button::Listener, public juce::Label::Listener
{
public:
    /** Longest channel name the label editor accepts. */
    static constexpr int kMaxNameLength = 12;
    static constexpr int kWidth = 148;

    Strip(TaloPlexoSession::Channel& channel, std::vector<Meter>& meters, Mixer& mixer, MultiTrackRecorder& recorder,
          TaloPlexoSession& session, MixerChannelTypePlexo channelType, std::unique_ptr<juce::Drawable> icon);
    ~Strip() override;

    /** Writes a moved fader into the shown mix and feeds the meter; returns whether either moved. */
    virtual bool PollLevelAndMeter();
    virtual void RefreshDisabledLook();
    virtual void RefreshLinkButton();
    /** Takes the channel out of the session. The strip may be rebuilt right after: touch nothing of it after
        this call. */
    virtual void RemoveChannel();

    void buttonClicked(juce::Button* button) override;
    void labelTextChanged(juce::Label*) override {}
    void editorShown(juce::Label* label, juce::TextEditor& editor) override;
    void editorHidden(juce::Label* label, juce::TextEditor& editor) override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    MixerChannelTypePlexo GetChannelType() const noexcept { return channelType; }

    /** The strip is selected: its tile is highlighted and its fader ignores presses. */
    Property<bool> showDetails { false };
    /** Index 0 to 3 of the headphone badge; -1 for none. */
    Property<int> headphoneIndex { -1 };

protected:
    void OnCurrentMixChanged(MixTypePlexo mix);
    void SetHeadphoneBadge(int index);
    void RefreshHover();
    void ShowName(const juce::String& name);
    void PlaceMatchStreamButton();
    void RefreshMatchStream();
    void RefreshSelection(bool selected);
    bool ShowsStreamMix() const;
    juce::Colour ChannelColour() const;

    TaloPlexoSession::Channel& channel;
    std::vector<Meter>& meters;
    Mixer& mixer;
    MultiTrackRecorder& recorder;
    TaloPlexoSession& session;
    const MixerChannelTypePlexo channelType;

public:
    // The children, open to the panels that hold strips and to tests.
    juce::Label nameLabel;
    ChannelButton channelDisc;
    std::unique_ptr<ClearButton> removeButton;
    juce::Slider levelSlider;
    std::unique_ptr<FillComponent> dimOverlay;
    plexo::Keyless<juce::DrawableButton> disableButton { "Disable", juce::DrawableButton::ImageStretched };
    ColouredDrawableButton linkButton { "Link", juce::Colour(0xff3f4245u) };
    plexo::Keyless<juce::DrawableButton> matchStreamButton { "MatchStream", juce::DrawableButton::ImageStretched };
    std::unique_ptr<DBCurve> levelCurve;
    std::unique_ptr<LevelSliderLookAndFeel> faderLook;
    std::unique_ptr<MeterComponent> meter;
    ColouredDrawableButton muteButton { "Mute", juce::Colour(0xff3f4245u) };
    ColouredDrawableButton listenButton { "Listen", juce::Colour(0xff3f4245u) };
    std::unique_ptr<juce::Drawable> mutedInStreamRed, mutedInStreamGrey;
    std::unique_ptr<juce::Drawable> headphoneBadge;

protected:
    bool dragging = false;
    float lastLevelPosition = 0.0f;

private:
    /** Hears the pointer enter, move over and leave the strip and each of its children, so the hover rule
        follows where the pointer really is: leaving the strip straight from a child tells the strip too. */
    struct HoverWatch : juce::MouseListener
    {
        explicit HoverWatch(Strip& s) : strip(s) {}
        void mouseEnter(const juce::MouseEvent&) override { strip.RefreshHover(); }
        void mouseExit(const juce::MouseEvent&) override { strip.RefreshHover(); }
        void mouseMove(const juce::MouseEvent&) override { strip.RefreshHover(); }
        Strip& strip;
    };

    HoverWatch hoverWatch { *this };
    std::array<sigslot::scoped_connection, 13> connections;
    plexo::DelayedCall hoverCheck { [this] { RefreshHover(); } };
};
