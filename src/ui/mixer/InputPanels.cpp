/*
 * Draws a channel's gain control and its meter with a colour scale. A click on plus or minus
 * computes a new level, keeps it in the channel's range and stores it in inputLevelDB; the change
 * comes back through OnLevelChanged, which writes the number and sets the buttons from the limits.
 * Both panels follow the channel only while their enabled property is true, which is separate from
 * the component's own enablement. The channel must outlive them.
 */
#include "ui/mixer/InputPanels.h"

#include "ui/toolkit/StripImages.h"
#include "ui/mixer/Strip.h"
#include "ui/toolkit/BrandFonts.h"

#include <cmath>

std::unique_ptr<juce::Drawable> CreateChannelTypeIcon(MixerChannelTypePlexo type)
{
    using namespace strip_images;
    switch (type)
    {
    case kDeviceChannel1:
    case kDeviceChannel2:
    case kDeviceChannel3:
    case kDeviceChannel4:
        return Recoloured(*Microphone(), juce::Colours::black, juce::Colours::white);
    case kVirtualChannel1:
        return Gear();
    case kVirtualChannel2:
        return Cube();
    case kSoundsChannel:
        return Recoloured(*SoundBars(), juce::Colours::black, juce::Colours::white);
    // Callers have to expect null for any other type.
    default:
        return nullptr;
    }
}

juce::String GainText(float dB)
{
    if (!std::isfinite(dB))
        return {};
    // Truncation toward zero; -0.5 shows as "0", not "-0".
    const double whole = std::trunc(double(dB));
    // The integer cast drops the sign of -0.0: 12.9 gives 12, -3.7 gives -3 and -0.5 gives 0.
    return juce::String(static_cast<long long>(whole));
}

InputLevelPanel::InputLevelPanel(TaloPlexoSession::Channel& channel_, juce::Colour background_,
                                 juce::Colour buttonColour_)
    : channel(channel_), background(background_), buttonColour(buttonColour_)
{
    const juce::Colour light(0xfff9f9f9u);
    title.setText(TRANS("GAIN"), juce::dontSendNotification);
    title.setColour(juce::Label::textColourId, light);
    title.setFont(GetFont(1, 11.0f));
    title.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(title);

    // Five sixths of each colour part, with alpha kept: 44 becomes 36.
    const auto held = juce::Colour::fromRGBA(juce::uint8(buttonColour.getRed() * 0.8333333),
                                             juce::uint8(buttonColour.getGreen() * 0.8333333),
                                             juce::uint8(buttonColour.getBlue() * 0.8333333), buttonColour.getAlpha());
    const std::pair<ColouredDrawableButton*, std::unique_ptr<juce::Drawable>> buttons[] = {
        { &plusButton, strip_images::Recoloured(*strip_images::GainSign(true), juce::Colours::black, light) },
        { &minusButton, strip_images::Recoloured(*strip_images::GainSign(false), juce::Colours::black, light) }
    };
    for (const auto& [button, picture] : buttons)
    {
        std::unique_ptr<juce::Drawable> normal = picture->createCopy(), on = picture->createCopy();
        SetButtonImages(*button, normal, on, juce::Colours::transparentBlack, juce::Colours::transparentBlack,
                        juce::Colours::transparentBlack);
        button->offColour = buttonColour;
        button->onColour = held;
        button->backgroundColour = background;
        button->plateColour = juce::Colours::transparentBlack;
        button->edgeIndentFactor = 0.2f;
        button->autoRepeat = true;
        button->addListener(this);
        addAndMakeVisible(*button);
    }

    valueLabel.setFont(GetFont(1, 15.0f));
    valueLabel.setColour(juce::Label::textColourId, juce::Colours::white);
    valueLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(valueLabel);

    unitLabel.setText("dB", juce::dontSendNotification);
    unitLabel.setColour(juce::Label::textColourId, light);
    unitLabel.setFont(GetFont(1, 11.0f));
    unitLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(unitLabel);

    setOpaque(true);
    enabledConnection = enabled.Changed.connect([this](const bool& on) { OnEnabledChanged(on); });
}

InputLevelPanel::~InputLevelPanel()
{
    plusButton.removeListener(this);
    minusButton.removeListener(this);
}

void InputLevelPanel::OnEnabledChanged(bool on)
{
    // Dropping both connections first means that enabling twice does not run the handlers twice.
    // When disabled, the last number stays on show.
    levelConnection.disconnect();
    uidConnection.disconnect();
    if (!on)
        return;
    // A new uid runs the unchanged level through again, so the buttons are checked against the
    // limits as they then are.
    uidConnection = channel.uid.Changed.connect([this](const ChannelUID&) { OnLevelChanged(channel.inputLevelDB.Get()); });
    levelConnection = channel.inputLevelDB.Changed.connect([this](const float& dB) { OnLevelChanged(dB); });
    OnLevelChanged(channel.inputLevelDB.Get());
}

void InputLevelPanel::OnLevelChanged(float dB)
{
    // A value that is not a number shows nothing and decides no button.
    if (!std::isfinite(dB))
        return;
    // A fixed gain shows the range's only value, 0 dB, with both buttons off.
    const float shown = HasFixedGain() ? 0.0f : dB;
    valueLabel.setText(GainText(shown), juce::dontSendNotification);
    updating.Set(true);
    plusButton.setEnabled(MaximumDB() > shown);
    minusButton.setEnabled(shown > MinimumDB());
    updating.Set(false);
}

bool InputLevelPanel::HasFixedGain() const noexcept
{
    // With a minimum and maximum of 0 both comparisons in OnLevelChanged are false, which is what
    // turns the buttons off.
    return plexo::IsVirtualChannel(channel.mixerChannelType);
}

float InputLevelPanel::MinimumDB() const noexcept
{
    return HasFixedGain() ? 0.0f : channel.gainMinDB;
}

float InputLevelPanel::MaximumDB() const noexcept
{
    return HasFixedGain() ? 0.0f : channel.gainMaxDB;
}

void InputLevelPanel::buttonClicked(juce::Button* button)
{
    if (HasFixedGain())
        return; // its buttons are off; the stored gain is the session's, not the panel's
    float v = channel.inputLevelDB.Get();
    if (!std::isfinite(v))
        v = 0.0f; // a broken stored value steps from 0 dB
    if (button == &plusButton)
        v += 1.0f;
    else if (button == &minusButton)
        v -= 1.0f;
    else
        return;
    // With a maximum of 30, a step from 29.5 gives 30.5 and is cut to 30. A stored level outside
    // the range is brought back by the first click.
    if (v > MaximumDB())
        v = MaximumDB();
    if (v < MinimumDB())
        v = MinimumDB();
    channel.inputLevelDB.Set(v);
}

void InputLevelPanel::enablementChanged()
{
    // isEnabled also counts the parents, so disabling a parent lands here. On return the buttons
    // need their limits worked out again; while the panel is not following the channel they are
    // just turned on, and the next OnEnabledChanged(true) settles them.
    const bool on = isEnabled();
    valueLabel.setEnabled(on);
    if (!on)
    {
        plusButton.setEnabled(false);
        minusButton.setEnabled(false);
    }
    else if (enabled.Get())
        OnLevelChanged(channel.inputLevelDB.Get());
    else
    {
        plusButton.setEnabled(true);
        minusButton.setEnabled(true);
    }
}

void InputLevelPanel::paint(juce::Graphics& g)
{
    g.fillAll(background);
    g.setColour(juce::Colours::black);
    g.fillRoundedRectangle(valueLabel.getBounds().toFloat(), 3.0f);
}

void InputLevelPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // Heights are handed out from the top, and each min keeps a low panel from getting negative
    // ones. At 118 x 64 the title takes 20, the value 30 from y 20 and the unit the last 14; the
    // value is 64 wide between the 20 x 20 buttons.
    const int b = std::min(h, 20);
    title.setBounds(0, 0, w, b);
    const int r = std::min(h - b, 30);
    const int y = b + (r - 20) / 2;
    minusButton.setBounds(0, y, 20, 20);
    plusButton.setBounds(w - 20, y, 20, 20);
    valueLabel.setBounds(27, b, w - 54, r);
    unitLabel.setBounds(0, b + r, w, h - b - r);
}

InputMeterPanel::InputMeterPanel(TaloPlexoSession::Channel& channel_, std::vector<Meter>& readings_,
                                 juce::Colour background_)
    : channel(channel_), readings(readings_), background(background_),
      meter(std::make_unique<MeterComponent>(MeterComponent::Horizontal))
{
    setOpaque(true);
    const auto colours = LevelMeterColours(background, juce::Colour(0xff3f4245u));
    if (meter->colours.Get() != colours)
        meter->colours.Set(colours);
    meter->barGap.Set(2);
    addAndMakeVisible(*meter);
    enabledConnection = enabled.Changed.connect([this](const bool& on) { OnEnabledChanged(on); });
}

InputMeterPanel::~InputMeterPanel()
{
    // Drops the stereo connection through OnEnabledChanged before the meter goes, because its
    // handler uses the meter.
    enabled.Set(false);
    meter.reset();
}

void InputMeterPanel::OnEnabledChanged(bool on)
{
    stereoConnection.disconnect();
    if (!on)
        return;
    stereoConnection = channel.stereo.Changed.connect([this](const bool& s) { meter->stereo.Set(s); });
    meter->stereo.Set(channel.stereo.Get());
}

void InputMeterPanel::resized()
{
    if (meter != nullptr)
        meter->setBounds(0, 0, getWidth(), std::min(getHeight(), 6));
}

void InputMeterPanel::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(background);

    const float W = float(std::max(w - 2, 0));
    const int b = std::min(h, 5);
    // The scale fills the lowest 5 pixels: at height 13 it starts at 8, under the meter, which
    // ends at 6.
    const float top = float(h - b);
    const float barHeight = float(b - std::min(b, 3));

    float x = 1.0f;
    const float grey = 0.5f * W;
    g.setColour(juce::Colour(0xff3a3a3au));
    g.fillRect(x, top, grey, barHeight);
    x += grey + 2.0f;

    const float end = 1.0f + W;
    // At width 175, W is 173: grey runs from 1 to 87.5, green starts at 89.5 and is 53.8 wide, and
    // red fills from 145.3 to the end at 174.
    const float green = std::min(std::max(end - x, 0.0f), 0.3111111f * W);
    g.setColour(juce::Colour(0xffbdff00u));
    // The two ticks mark the ends of the green part and reach the full 5 pixels, while the bar
    // between them is 2 high.
    g.fillRect(x, top, 2.0f, float(b));
    g.fillRect(x + green - 2.0f, top, 2.0f, float(b));
    g.fillRect(x + 2.0f, top, std::max(green - 4.0f, 0.0f), barHeight);
    x += green + 2.0f;

    g.setColour(juce::Colour(0xffcd2323u));
    // On a very narrow panel the gaps push x past end, and max makes the red width 0.
    g.fillRect(x, top, std::max(end - x, 0.0f), float(std::min(b, 2)));
}
