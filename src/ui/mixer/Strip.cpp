/*
 * Builds and runs one mixer channel's strip: name, disc, fader, meter and buttons. Button clicks
 * write to the channel's or the strip's properties, and the subscriptions made in the constructor
 * carry each change back to the controls, so a change from elsewhere looks the same as a click.
 * The fader is different: the strip forwards mouse events to it, and PollLevelAndMeter, which has
 * to be called repeatedly, writes its position to the current mix and feeds the meter. The
 * selected mix decides which buttons show and how a disabled channel looks.
 */
#include "ui/mixer/Strip.h"

#include "core/ShownText.h"
#include "mixer/Mixer.h"
#include "recording/MultiTrackRecorder.h"
#include "session/DeviceNames.h"
#include "ui/toolkit/StripImages.h"
#include "ui/toolkit/BrandFonts.h"

#include <cmath>

// Pairs of dB and fader position. The upper part is finer: a tenth of the travel covers 1.5 dB
// above 0 dB, but 24 dB between -48 and -24. The scale in paint draws one tick per point, so a
// change here needs a matching change there.
const std::vector<DBCurve::Point>& StripLevelTaper()
{
    static const std::vector<DBCurve::Point> points { { -60.0f, 0.0f }, { -48.0f, 0.1f }, { -24.0f, 0.2f },
                                                      { -12.0f, 0.3f }, { -6.0f, 0.4f },  { -3.0f, 0.5f },
                                                      { 0.0f, 0.6f },   { 1.5f, 0.7f },   { 3.0f, 0.8f },
                                                      { 4.5f, 0.9f },   { 6.0f, 1.0f } };
    return points;
}

float StripPositionOfDB(const DBCurve& curve, float db)
{
    // Infinite and NaN levels go to the bottom, since limiting would let NaN through to the curve.
    if (!std::isfinite(db))
        return 0.0f;
    return curve.GetPosition(juce::jlimit(-60.0f, 6.0f, db));
}

namespace {

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

} // namespace

MeterComponent::ColoursInfo LevelMeterColours(juce::Colour background, juce::Colour barBackground)
{
    MeterComponent::ColoursInfo colours;
    colours.background = background;
    colours.barBackground = barBackground;
    colours.low = juce::Colour(0xffbdff00u);
    colours.high = juce::Colour(0xffff0000u);
    colours.stops = { { 0.36f, juce::Colour(0xffbdff00u) },
                      { 0.59f, juce::Colour(0xffffe600u) },
                      { 0.90f, juce::Colour(0xffffe600u) } };
    return colours;
}

// Passes level and peak readings to the meter and returns whether either changed it. Readings that
// are not finite count as 0. If the number of readings does not fit, the meter keeps what it
// shows: stereo needs exactly two, mono at least one.
bool FeedMeter(MeterComponent& meter, const std::vector<Meter>& readings, bool stereo)
{
    if (stereo)
    {
        if (readings.size() != 2)
            return false;
        const bool level = meter.SetLevels({ Finite(readings[0].GetLevel()), Finite(readings[1].GetLevel()) });
        // The peak call stands left of the || so that it runs even when the level has already
        // moved.
        return meter.SetPeakLevels({ Finite(readings[0].GetPeak()), Finite(readings[1].GetPeak()) }) || level;
    }
    if (readings.empty())
        return false;
    // Mono uses the first reading alone and sets the second bar to 0.
    const bool level = meter.SetLevels({ Finite(readings[0].GetLevel()), 0.0f });
    return meter.SetPeakLevels({ Finite(readings[0].GetPeak()), 0.0f }) || level;
}

namespace {

constexpr juce::uint32 kRed = 0xffc52137u;
constexpr juce::uint32 kButtonGrey = 0xff424242u;

} // namespace

Strip::Strip(TaloPlexoSession::Channel& channel_, std::vector<Meter>& meters_, Mixer& mixer_,
             MultiTrackRecorder& recorder_, TaloPlexoSession& session_, MixerChannelTypePlexo channelType_,
             std::unique_ptr<juce::Drawable> icon)
    : channel(channel_), meters(meters_), mixer(mixer_), recorder(recorder_), session(session_),
      channelType(channelType_), channelDisc(channelType_ <= kDeviceChannel4 ? 45 : 33),
      removeButton(std::make_unique<ClearButton>()),
      dimOverlay(std::make_unique<FillComponent>(juce::Colour(0x80000000u), 1, 3.0f)),
      levelCurve(std::make_unique<DBCurve>(StripLevelTaper())), faderLook(std::make_unique<LevelSliderLookAndFeel>()),
      meter(std::make_unique<MeterComponent>(MeterComponent::Vertical))
{
    // Name.
    nameLabel.setFont(GetFont(0, 12.0f));
    nameLabel.setColour(juce::Label::outlineColourId, juce::Colours::transparentBlack);
    nameLabel.setJustificationType(juce::Justification::centred);
    nameLabel.setBufferedToImage(true);
    if (channelType != kSoundsChannel)
    {
        // Editing starts on a double click, and losing the focus keeps the typed text. The sounds
        // channel's name cannot be edited.
        nameLabel.setEditable(false, true, false);
        nameLabel.addListener(this);
    }

    // Tile.
    channelDisc.icon = std::move(icon);
    channelDisc.addListener(this);

    // Remove.
    removeButton->setTooltip(TRANS("TOOLTIP_REMOVE_CHANNEL"));
    removeButton->addListener(this);

    // Fader: the strip forwards presses to it.
    levelSlider.setSliderStyle(juce::Slider::LinearVertical);
    levelSlider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    // Positions snap to steps of 0.01, so a level that passes through the fader comes back rounded
    // to such a step.
    levelSlider.setRange(0.0, 1.0, 0.01);
    levelSlider.setColour(juce::Slider::thumbColourId, juce::Colours::white);
    levelSlider.setColour(juce::Slider::trackColourId, juce::Colours::transparentBlack);
    // Clicks fall through to the strip, whose mouseDown decides whether the fader may move before
    // forwarding them.
    levelSlider.setInterceptsMouseClicks(false, false);
    levelSlider.setLookAndFeel(faderLook.get());

    // Match-stream marker.
    {
        auto on = strip_images::MatchStreamPill();
        auto off = strip_images::Recoloured(*on, juce::Colour(0xff0066ffu), juce::Colour(0xff3c3c3cu));
        // The first four images are for the off state, the last four for on. DrawableButton keeps
        // its own copies, so the local drawables may go at the end of the block.
        matchStreamButton.setImages(off.get(), off.get(), off.get(), off.get(), on.get(), on.get(), on.get(),
                                    on.get());
        matchStreamButton.setTooltip(TRANS("TOOLTIP_MATCH_STREAM"));
        matchStreamButton.addListener(this);
    }

    // Disable.
    {
        auto image = strip_images::DisableGlyph();
        auto off = strip_images::Recoloured(*image, juce::Colours::black, juce::Colour(kButtonGrey));
        auto on = strip_images::Recoloured(*image, juce::Colours::black, juce::Colour(kRed));
        disableButton.setImages(off.get(), off.get(), off.get(), off.get(), on.get(), on.get(), on.get(), on.get());
        disableButton.setTooltip(TRANS("TOOLTIP_DISABLE_CHANNEL"));
        disableButton.addListener(this);
    }

    // Mute, listen, link: no button flips its own state, the session's values set them.
    const std::pair<ColouredDrawableButton*, const char*> plates[] = { { &muteButton, "TOOLTIP_MUTE" },
                                                                       { &listenButton, "TOOLTIP_LISTEN" },
                                                                       { &linkButton, "TOOLTIP_LINK" } };
    for (const auto& [button, tip] : plates)
    {
        button->plateColour = juce::Colour(0xff3f4245u);
        button->edgeIndentFactor = 0.25f;
        button->setTooltip(TRANS(tip));
        button->addListener(this);
        button->setClickingTogglesState(false);
    }
    // The toggle state still has to be settable from code, although a click does not flip it.
    linkButton.setToggleable(true);

    // Meter.
    const auto colours = LevelMeterColours(juce::Colour(0x00000000u), juce::Colour(0xff282828u));
    // Set only on a real difference, which spares listeners a needless change.
    if (meter->colours.Get() != colours)
        meter->colours.Set(colours);
    meter->barGap.Set(2);

    mutedInStreamRed = strip_images::Recoloured(*strip_images::MutedInStream(), juce::Colours::black,
                                                juce::Colour(kRed));
    mutedInStreamGrey = strip_images::Recoloured(*strip_images::MutedInStream(), juce::Colours::black,
                                                 juce::Colour(0xff707070u));

    // Children, bottom to top.
    addAndMakeVisible(*meter);
    addChildComponent(muteButton);
    addChildComponent(listenButton);
    addChildComponent(linkButton);
    addChildComponent(*removeButton);
    addAndMakeVisible(channelDisc);
    addChildComponent(matchStreamButton);
    addAndMakeVisible(levelSlider);
    // The dimming layer lies over the meter, fader and disc but under the name and the disable
    // button, so those two stay bright and a dimmed channel can be enabled again.
    addChildComponent(*dimOverlay);
    addAndMakeVisible(nameLabel);
    addChildComponent(disableButton);

    // Subscriptions.
    setOpaque(true);
    auto& current = channel.currentMix;
    // Thirteen connections are stored below; adding one means checking that the array has room for
    // it.
    size_t n = 0;
    connections[n++] = headphoneIndex.Changed.connect([this](const int& i) { SetHeadphoneBadge(i); });
    connections[n++] = channel.name.Changed.connect([this](const juce::String& s) { ShowName(s); });
    connections[n++] = current.outputLevelDB.Changed.connect([this](const float& db) {
        // The new value is in the slider at once, and only the notification is asynchronous, so
        // the next poll already reads it.
        levelSlider.setValue(StripPositionOfDB(*levelCurve, db), juce::sendNotificationAsync);
    });
    connections[n++] = channel.stereo.Changed.connect([this](const bool& s) { meter->stereo.Set(s); });
    connections[n++] = current.mute.Changed.connect([this](const bool& m) {
        // Any change of mute ends the selection, wherever the change came from.
        showDetails.Set(false);
        muteButton.setToggleState(m, juce::dontSendNotification);
        repaint();
    });
    connections[n++] = current.disabled.Changed.connect([this](const bool& d) {
        // For the sounds strip this also ends the pads' edit mode, as muting does.
        showDetails.Set(false);
        disableButton.setToggleState(d, juce::dontSendNotification);
        RefreshDisabledLook();
        RefreshLinkButton();
        RefreshMatchStream();
        repaint();
    });
    connections[n++] = channel.solo.Changed.connect(
        [this](const bool& s) { listenButton.setToggleState(s, juce::dontSendNotification); });
    connections[n++] = current.link.Changed.connect([this](const bool& l) {
        linkButton.setToggleState(l, juce::dontSendNotification);
        RefreshMatchStream();
        repaint();
    });
    connections[n++] = channel.colour.Changed.connect([this](const juce::Colour&) { RefreshDisabledLook(); });
    connections[n++] = showDetails.Changed.connect([this](const bool& s) {
        repaint();
        RefreshSelection(s);
    });
    // The marker shows the stream mix's level even while another mix is selected, so it follows
    // that mix directly and not currentMix.
    connections[n++] = channel.mixes[kStreamMix].outputLevelDB.Changed.connect(
        [this](const float&) { PlaceMatchStreamButton(); });
    connections[n++] = session.selectedMix.Changed.connect([this](const MixTypePlexo& m) { OnCurrentMixChanged(m); });
    // A channel is never removed while a recording runs.
    connections[n++] = recorder.state.Changed.connect([this](const MultiTrackRecorder::RecordState&) { RefreshHover(); });
    // The true includes nested children. The pointer moving from the strip onto one of its buttons
    // is otherwise an exit for the strip alone.
    addMouseListener(&hoverWatch, true);

    // The present values.
    ShowName(channel.name.Get());
    // Present values are set without notification, as nothing has been changed by the user yet.
    levelSlider.setValue(StripPositionOfDB(*levelCurve, current.outputLevelDB.Get()), juce::dontSendNotification);
    meter->stereo.Set(channel.stereo.Get());
    muteButton.setToggleState(current.mute.Get(), juce::dontSendNotification);
    disableButton.setToggleState(current.disabled.Get(), juce::dontSendNotification);
    listenButton.setToggleState(channel.solo.Get(), juce::dontSendNotification);
    linkButton.setToggleState(current.link.Get(), juce::dontSendNotification);
    RefreshMatchStream();
    OnCurrentMixChanged(session.selectedMix.Get());

    // The hover rule once the strip sits under the mouse.
    hoverCheck.Start(50);

    // Take the colours of the current look-and-feel.
    lookAndFeelChanged();
}

Strip::~Strip()
{
    removeMouseListener(&hoverWatch);
    // The slider holds only a plain pointer to faderLook, which must be cleared before that object
    // is destroyed.
    levelSlider.setLookAndFeel(nullptr);
}

bool Strip::ShowsStreamMix() const { return session.selectedMix.Get() == kStreamMix; }

juce::Colour Strip::ChannelColour() const { return channel.colour.Get(); }

void Strip::ShowName(const juce::String& name)
{
    // For these channels the stored name is a translation key; the others show their name by way
    // of ChannelNameShown.
    const bool key = channelType == kVirtualChannel1 || channelType == kVirtualChannel2 || channelType == kSoundsChannel;
    nameLabel.setText(plexo::ShownText(key ? TRANS(name) : ChannelNameShown(name)), juce::dontSendNotification);
}

// Replaces the headphone badge; an index outside 0 to 3 leaves the strip without one.
void Strip::SetHeadphoneBadge(int index)
{
    RefreshLinkButton();
    headphoneBadge.reset();
    if (index >= 0 && index <= 3)
    {
        headphoneBadge = strip_images::HeadphoneBadge(index);
        addAndMakeVisible(*headphoneBadge);
    }
    // A new badge has no bounds until the layout runs.
    resized();
}

void Strip::RefreshMatchStream()
{
    const bool link = channel.currentMix.link.Get();
    // Lit only while the mix is linked and enabled. A disabled but linked channel keeps the button
    // clickable, though unlit.
    matchStreamButton.setToggleState(link && !channel.currentMix.disabled.Get(), juce::dontSendNotification);
    matchStreamButton.setEnabled(link);
}

void Strip::PlaceMatchStreamButton()
{
    const float p = StripPositionOfDB(*levelCurve, channel.mixes[kStreamMix].outputLevelDB.Get());
    matchStreamButton.setSize(58, 28);
    // Centres the marker on the stream level's place on the scale: position 1 gives y = 160,
    // position 0 gives 338, and 0 dB at 0.6 gives 231. The numbers are absolute and match a fader
    // laid out by resized from y = 146 to 352; moving the fader means adjusting them.
    matchStreamButton.setCentrePosition(110, juce::roundToInt(338.0f - 178.0f * p));
}

void Strip::RefreshSelection(bool selected)
{
    channelDisc.backgroundColour = GetUIColour(selected ? 12 : 10);
    // A fully transparent background must not be declared opaque, or the strip would not be
    // painted behind the disc.
    channelDisc.setOpaque(channelDisc.backgroundColour.getAlpha() != 0);
    channelDisc.outlineColour = selected ? juce::Colours::white : juce::Colours::transparentBlack;
    channelDisc.repaint();
}

// Swaps the controls for the selected mix: listen and mute belong to the stream mix, the match
// marker and the link button to the others. The refresh calls then redo what depends on both the
// mix and the channel's state.
void Strip::OnCurrentMixChanged(MixTypePlexo mix)
{
    listenButton.setVisible(mix == kStreamMix);
    muteButton.setVisible(mix == kStreamMix);
    matchStreamButton.setVisible(mix != kStreamMix);
    RefreshLinkButton();
    RefreshDisabledLook();
    PlaceMatchStreamButton();
    RefreshHover();
    repaint();
}

void Strip::RefreshDisabledLook()
{
    const auto colour = ChannelColour();
    if (channel.currentMix.disabled.Get())
    {
        // The stream mix shows a disabled channel in its normal colours; the other mixes dim the
        // strip and turn the disc grey.
        dimOverlay->setVisible(!ShowsStreamMix());
        channelDisc.fillColour = ShowsStreamMix() ? colour : colour.withSaturation(0.0f);
    }
    else
    {
        dimOverlay->setVisible(false);
        channelDisc.fillColour = colour;
    }
    channelDisc.repaint();
}

void Strip::RefreshLinkButton()
{
    linkButton.setVisible(!channel.currentMix.disabled.Get() && !ShowsStreamMix());
}

void Strip::RemoveChannel() { session.RemoveChannel(channel.uid.Get()); }

void Strip::buttonClicked(juce::Button* button)
{
    auto& current = channel.currentMix;
    if (button == &muteButton)
        current.mute.Set(!current.mute.Get());
    else if (button == &disableButton)
        current.disabled.Set(!current.disabled.Get());
    else if (button == &listenButton)
        channel.solo.Set(!channel.solo.Get());
    else if (button == &linkButton)
        current.link.Set(!current.link.Get());
    else if (button == &channelDisc)
        showDetails.Set(!showDetails.Get());
    else if (button == removeButton.get())
    {
        // Tested again at the click, so a running recording keeps its channel whatever the
        // button's last refresh left visible.
        if (recorder.state.Get() == MultiTrackRecorder::Stopped)
            RemoveChannel(); // the last thing this strip does
    }
    else if (button == &matchStreamButton)
    {
        // With the command key held, the click copies nothing.
        if (juce::ModifierKeys::currentModifiers.isCommandDown())
            return;
        // Takes over the stream mix's level and mute once. The fader and the mute button follow
        // through their subscriptions, and the link setting is left alone.
        current.outputLevelDB.Set(channel.mixes[kStreamMix].outputLevelDB.Get());
        current.mute.Set(channel.mixes[kStreamMix].mute.Get());
    }
}

void Strip::editorShown(juce::Label*, juce::TextEditor& editor)
{
    editor.setJustification(juce::Justification::centred);
    // The true hands the filter to the editor, which deletes it.
    editor.setInputFilter(new juce::TextEditor::LengthAndCharacterRestriction(kMaxNameLength, {}), true);
    editor.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour(juce::TextEditor::highlightedTextColourId, juce::Colours::black);
}

void Strip::editorHidden(juce::Label*, juce::TextEditor& editor)
{
    // The typed text passes through plexo::NameAfterEdit together with the stored name and is not
    // stored directly.
    channel.name.Set(plexo::NameAfterEdit(channel.name.Get(), editor.getText()));
    ShowName(channel.name.Get());
}

void Strip::RefreshHover()
{
    // The true counts the children as part of the strip, so hovering over a button keeps it
    // visible.
    const bool over = isMouseOverOrDragging(true);
    const bool stopped = recorder.state.Get() == MultiTrackRecorder::Stopped;
    const bool showRemove = over && ShowsStreamMix() && stopped;
    // Read before setVisible, since afterwards the earlier state is lost. The fake move further
    // down needs the opposite order: the button has to be visible already to be found.
    const bool appears = showRemove && !removeButton->isVisible();
    removeButton->setVisible(showRemove);
    removeButton->setEnabled(stopped);
    // A button that appears under a pointer that has not moved (the recording stopped) gets its next press:
    // the toolkit finds what lies under the pointer again at once, not only at its next move.
    if (appears)
        for (auto& source : juce::Desktop::getInstance().getMouseSources())
            source.triggerFakeMove();
    if (showRemove)
        removeButton->colour.Set(juce::Colour(removeButton->isMouseOverOrDragging() ? kRed : kButtonGrey));
    // The remove and disable buttons share the top of the strip; the mix test lets only one of
    // them show at a time.
    disableButton.setVisible(over && !ShowsStreamMix());
}

void Strip::mouseEnter(const juce::MouseEvent&) { RefreshHover(); }

void Strip::mouseExit(const juce::MouseEvent&) { RefreshHover(); }

// Starts a fader drag for a press within the fader's bounds, or sets 0 dB on a command click. The
// press is ignored while the strip is selected, and in a mix other than the stream mix while the
// channel is disabled there.
void Strip::mouseDown(const juce::MouseEvent& e)
{
    if (!levelSlider.getBounds().contains(e.getPosition()))
        return;
    if (showDetails.Get() || (!ShowsStreamMix() && channel.currentMix.disabled.Get()))
        return;
    if (e.mods.isCommandDown())
    {
        channel.currentMix.outputLevelDB.Set(0.0f);
        return;
    }
    levelSlider.mouseDown(e.getEventRelativeTo(&levelSlider));
    // Marks a drag begun on the fader. Later moves are forwarded wherever the pointer goes, while
    // presses that began elsewhere never reach the slider.
    dragging = true;
}

void Strip::mouseDrag(const juce::MouseEvent& e)
{
    if (dragging)
        levelSlider.mouseDrag(e.getEventRelativeTo(&levelSlider));
}

void Strip::mouseUp(const juce::MouseEvent& e)
{
    if (dragging)
        levelSlider.mouseUp(e.getEventRelativeTo(&levelSlider));
    dragging = false;
}

void Strip::lookAndFeelChanged()
{
    nameLabel.setColour(juce::Label::textColourId, juce::Colour(0xffbfbfbfu));

    struct Plate
    {
        ColouredDrawableButton& button;
        std::unique_ptr<juce::Drawable> normal, on;
        juce::uint32 onColour;
    };
    auto speaker = strip_images::Recoloured(*strip_images::Speaker(), juce::Colours::black, juce::Colours::white);
    auto phones = strip_images::Recoloured(*strip_images::Headphones(), juce::Colour(0xff262626u),
                                           juce::Colours::white);
    // Each entry owns its two drawables, hence the copies. Mute and listen use the same picture
    // for both states and differ by plate colour, while link has two different chain pictures.
    Plate plates[] = { { muteButton, speaker->createCopy(), speaker->createCopy(), 0xffc30000u },
                       { listenButton, phones->createCopy(), phones->createCopy(), 0xff68cd57u },
                       { linkButton, strip_images::Chain(false), strip_images::Chain(true), 0xff0066ffu } };
    for (auto& p : plates)
    {
        SetButtonImages(p.button, p.normal, p.on, juce::Colours::transparentBlack, juce::Colours::transparentBlack,
                        juce::Colours::transparentBlack);
        p.button.offColour = juce::Colour(0xff3c3d40u);
        p.button.onColour = juce::Colour(p.onColour);
        p.button.plateColour = juce::Colour(0xff3f4245u);
        p.button.backgroundColour = juce::Colour(0xff171717u);
        p.button.repaint();
    }

    auto colours = meter->colours.Get();
    colours.background = juce::Colour(0xff171717u);
    colours.barBackground = juce::Colour(0xff3f4245u);
    if (meter->colours.Get() != colours)
        meter->colours.Set(colours);

    // The disc's colours come from GetUIColour and have to be fetched again for the present
    // selection.
    RefreshSelection(showDetails.Get());
}

// Writes the fader position to the current mix when it differs from the last poll, then feeds the
// meter; returns whether either moved. A level set from elsewhere moves the slider too, so the
// next poll writes it back, limited to the taper and rounded to the slider's step.
bool Strip::PollLevelAndMeter()
{
    const auto p = static_cast<float>(levelSlider.getValue());
    const bool faderMoved = !(p == lastLevelPosition);
    if (faderMoved)
    {
        lastLevelPosition = p;
        channel.currentMix.outputLevelDB.Set(levelCurve->PositionToDB(p));
    }

    // FeedMeter stands first so that the meter is fed even when the fader has moved.
    return FeedMeter(*meter, meters, channel.stereo.Get()) || faderMoved;
}

void Strip::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(juce::Colours::black);

    g.setColour(GetUIColour(showDetails.Get() ? 12 : 10));
    const bool squareRight = channelType == kSoundsChannel;
    juce::Path body;
    // One pixel wider than the strip, which pushes the right edge just out of view. The sounds
    // strip has square corners on the right.
    body.addRoundedRectangle(0.0f, 0.0f, float(w + 1), float(h), 4.0f, 4.0f, true, !squareRight, true, !squareRight);
    g.fillPath(body);

    // The dB scale beside the fader, one tick per taper point from +6 dB down to -60 dB.
    const auto fader = levelSlider.getBounds();
    const float cx = float(fader.getX() + fader.getWidth() / 2);
    const float y0 = float(fader.getY()) + 15.0f;
    float tick = y0;
    for (int i = 0; i <= 10; ++i)
    {
        // The fifth step is half a pixel shorter. Nine steps of 17.88 and one of 17.38 make 178.3,
        // close to the marker's travel of 178 pixels.
        if (i > 0)
            tick += i == 5 ? 17.38f : 17.88f;
        // Counting down from +6 in steps of 1.5 dB, the tick with index 4 is 0 dB; it is drawn
        // longer and brighter.
        if (i == 4)
        {
            g.setColour(juce::Colour(0xffe5e5e5u));
            g.fillRect(juce::Rectangle<float>(cx + 6.0f, tick - 1.0f, 16.0f, 2.0f));
        }
        else
        {
            g.setColour(juce::Colour(0xff808080u));
            g.fillRect(juce::Rectangle<float>(cx + 6.0f, tick - 0.5f, 8.0f, 1.0f));
        }
    }

    const int t = int(y0 + 15.0f);
    const int mx = meter->getX();
    g.setColour(juce::Colour(0xffababab));
    // Two caps and an upright form a bracket 54 pixels high, which ends one pixel left of the
    // meter.
    g.fillRect(mx - 6, t, 5, 2);
    g.fillRect(mx - 6, t + 52, 5, 2);
    g.fillRect(mx - 3, t + 2, 2, 50);

    g.setColour(juce::Colour(0xff808080u));
    // After the loop tick holds the lowest tick's y, so the line ends there.
    g.drawLine(cx, y0 - 1.0f, cx, tick - 0.5f, 2.0f);

    if (!ShowsStreamMix() && channel.mixes[kStreamMix].mute.Get())
    {
        // The mark tells that the channel is muted in the stream mix while another mix is shown.
        // It is red when this mix is linked and enabled, grey otherwise, and sits at the height of
        // the match marker.
        const bool red = channel.currentMix.link.Get() && !channel.currentMix.disabled.Get();
        auto& image = red ? *mutedInStreamRed : *mutedInStreamGrey;
        const auto box = juce::Rectangle<float>(132.0f, float(matchStreamButton.getBounds().getCentreY()) - 7.0f,
                                                14.0f, 14.0f);
        image.drawWithin(g, box, juce::RectanglePlacement::centred, 1.0f);
    }
}

// Stacks the parts from top to bottom, each taking at most what is left in r, so a low strip
// shrinks from the bottom and no height turns negative. At a height of 460 the name starts at 31,
// the disc at 61, the fader at 146 and the button row at 381.
void Strip::resized()
{
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return;
    if (headphoneBadge != nullptr)
        headphoneBadge->setBounds(5, 5, 30, 30);
    dimOverlay->setBounds(0, 0, w, h);

    const int top = std::min(h, 31);
    removeButton->setBounds((w - 15) / 2, (top - 15) / 2 - 3, 15, 15);
    disableButton.setBounds((w - 22) / 2, (top - 22) / 2 - 3, 22, 22);

    int r = h - top;
    const int e = std::min(r, 17);
    nameLabel.setBounds(0, top, w, e);

    const int g1 = std::min(r - e, 13);
    r -= e + g1;
    const int d = std::min(r, 60);
    // The disc keeps its 60 pixels; if less room is left, it is shifted up by half the shortage
    // and stays centred on that room.
    channelDisc.setBounds((w - 60) / 2, top + e + g1 - (60 - d) / 2, 60, 60);

    const int g2 = std::min(r - d, 25);
    const int y = top + e + g1 + d + g2;
    r -= d + g2;
    const int fh = std::min(r, 206);

    // At a width of 112 the meter spans 37 to 51 and, after a gap of 6, the fader 57 to 77. The
    // min calls keep both inside a narrower strip.
    const int mx = std::min(w, (w - 112) / 2 + 37);
    const int mw = std::min(w - mx, 14);
    meter->setBounds(mx, y, mw, fh);
    const int g3 = std::min(w - mx - mw, 6);
    levelSlider.setBounds(mx + mw + g3, y, std::min(w - mx - mw - g3, 20), fh);

    r -= fh;
    const int g4 = std::min(r, 29);
    const int y2 = y + fh + g4;
    const int rh = std::min(r - g4, 26);
    // The link button is centred in the row that listen and mute also use; they never overlap on
    // screen, because it is hidden in the stream mix and they are hidden in the others.
    linkButton.setBounds((w - 26) / 2, y2 - (26 - rh) / 2, 26, 26);

    // The pair is 26 + 5 + 26 = 57 wide and centred as one block.
    const int bx = std::min(w, (w - 57) / 2);
    const int lw = std::min(w - bx, 26);
    listenButton.setBounds(bx, y2, lw, rh);
    const int g5 = std::min(w - bx - lw, 5);
    muteButton.setBounds(bx + lw + g5, y2, std::min(w - bx - lw - g5, 26), rh);
}
