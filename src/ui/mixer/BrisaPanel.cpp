/*
 * Shows one channel's effects in one of three faces: three macro knobs, four effect buttons, or an
 * advanced page with one effect panel. The device's type decides between knobs and buttons, and
 * the property advanced switches to the panels. Settings live in the channel or, for macro
 * devices, in the session's device record: clicks write there, and the Changed connections bring
 * the new value back to the controls. OnActiveChanged makes those connections and loads the
 * current values, so the page must be activated again to follow another device. WriteBack carries
 * the knobs, or the open panel, the other way.
 */
#include "ui/mixer/BrisaPanel.h"

#include "ui/toolkit/AlertOver.h"
#include "ui/toolkit/BrandFonts.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr juce::uint32 kOn = 0xffbdff00u;
constexpr juce::uint32 kOff = 0xff202020u;
constexpr juce::uint32 kBrisaBackground = 0xff171717u;
constexpr juce::uint32 kLabelText = 0xfff9f9f9u;

std::unique_ptr<juce::Drawable> Svg(const char* text) { return PlexoInputProcessingPanel::DrawableFromSvg(text); }

// Our own artwork, at the sizes the page lays out.
const char* const kDepthIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="76" viewBox="0 0 100 76">
<g fill="none" stroke="#FFFFFF" stroke-width="5" stroke-linecap="round">
<path d="M8 38c7-18 14-18 21 0s14 18 21 0s14-18 21 0s14 18 21 0"/>
<path d="M20 62h60" opacity="0.6"/><path d="M32 70h36" opacity="0.35"/></g></svg>)";
const char* const kSparkleIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" width="59" height="53" viewBox="0 0 59 53">
<path fill="#FFFFFF" d="M24 2l5 16 16 5-16 5-5 16-5-16-16-5 16-5z"/>
<path fill="#FFFFFF" d="M47 30l3 8 8 3-8 3-3 8-3-8-8-3 8-3z"/></svg>)";
const char* const kPunchIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" width="45" height="45" viewBox="0 0 45 45">
<path fill="#FFFFFF" d="M27 1L7 26h13l-4 18 22-27H25z"/></svg>)";
const char* const kGateImage = R"(<svg xmlns="http://www.w3.org/2000/svg" width="57" height="42" viewBox="0 0 57 42">
<g fill="#FFFFFF"><rect x="2" y="4" width="6" height="36" rx="2"/><rect x="49" y="4" width="6" height="36" rx="2"/>
<rect x="14" y="12" width="4" height="28"/><rect x="24" y="12" width="4" height="28"/><rect x="34" y="12" width="4" height="28"/>
<rect x="8" y="8" width="41" height="5"/></g></svg>)";
const char* const kCompressorImage = R"(<svg xmlns="http://www.w3.org/2000/svg" width="62" height="57" viewBox="0 0 62 57">
<g fill="#FFFFFF"><path d="M31 24L19 10h8V1h8v9h8z"/><path d="M31 33l12 14h-8v9h-8v-9h-8z"/>
<rect x="4" y="26" width="54" height="5" rx="2"/></g></svg>)";
const char* const kExciterImage = R"(<svg xmlns="http://www.w3.org/2000/svg" width="47" height="23" viewBox="0 0 47 23">
<path fill="none" stroke="#FFFFFF" stroke-width="3" stroke-linejoin="round" d="M2 12l5-9 5 17 5-17 5 17 5-17 5 17 5-17 5 17 3-8"/></svg>)";
const char* const kBassoloImage = R"(<svg xmlns="http://www.w3.org/2000/svg" width="47" height="21" viewBox="0 0 47 21">
<path fill="none" stroke="#FFFFFF" stroke-width="3.5" stroke-linecap="round" d="M3 10.5c5-12 15-12 20 0s15 12 21 0"/></svg>)";

// Devices of these types keep depth, sparkle, punch, the advanced flag and the bypass in their
// session record; HasMacros asks this for the channel's device.
bool IsMacroType(int type) { return type == 23 || type == 24; }
// These products get the advanced switch even without macros; see switchCondition in
// OnActiveChanged.
bool IsSeriesProduct(unsigned short product) { return product == 51 || product == 58 || product == 62; }

} // namespace

// Counts slot calls that came in on a wrong thread, for the whole process. It also counts in
// builds where jassertfalse does nothing.
std::atomic<int> BrisaPanel::offThreadSlotCalls { 0 };

// ---------------------------------------------------------------------------------------------------------------

BrisaDrawableButtons::BrisaDrawableButtons(const juce::String& name)
    : plexo::Keyless<juce::DrawableButton>(name, juce::DrawableButton::ImageFitted)
{
    // A click must not light the ring by itself: the ring shows the effect's enabled flag and
    // changes when that flag does.
    setClickingTogglesState(false);
}

void BrisaDrawableButtons::paintButton(juce::Graphics& g, bool, bool)
{
    // Paints just the plate and its ring. The icon is a child component of the DrawableButton and
    // is drawn on top afterwards.
    plexo::PaintSwitchPlate(g, getLocalBounds(), backgroundColour, getToggleState() ? ringOnColour : ringOffColour);
}

// ---------------------------------------------------------------------------------------------------------------

BrisaPanel::Rotary::Rotary(const juce::String& name_, std::unique_ptr<juce::Drawable> icon_, int iconPadding_,
                           juce::Point<int> iconOffset_)
    : juce::Slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox), name(name_),
      icon(std::move(icon_)), iconPadding(iconPadding_), iconOffset(iconOffset_)
{
    // Whole steps from 0 to 100, the same range that WriteBack stores in a byte.
    setRange(0.0, 100.0, 1.0);
}

void BrisaPanel::Rotary::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    // The dial takes a square of m at the top and the name takes what is left below: at 68 by 92
    // the dial is 68 high and the name gets 24.
    const int m = std::min(w, h);
    const float pi = juce::MathConstants<float>::pi;

    juce::Path arc;
    const float radius = float(w) / 2.0f - 2.0f;
    // JUCE measures angles clockwise from twelve o'clock, so the arc starts at the bottom. A value
    // of 25 ends at 1.5 pi, nine o'clock; 100 closes the circle.
    arc.addCentredArc(float(w) / 2.0f, float(m) / 2.0f, radius, radius, 0.0f, pi,
                      pi + 2.0f * pi * float(getValue()) / 100.0f, true);
    g.setColour(juce::Colour(kOn));
    g.strokePath(arc, juce::PathStrokeType(4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    g.setColour(juce::Colour(0xff414141u));
    g.fillEllipse(4.0f, 4.0f, float(w - 8), float(m - 8));
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff2d2d2du), 0.0f, 5.0f, juce::Colour(0xff424242u), 0.0f,
                                           float(m - 5), false));
    g.fillEllipse(5.0f, 5.0f, float(w - 10), float(m - 10));

    if (icon != nullptr)
    {
        // The side of the square inscribed in a circle 6 pixels smaller than the dial's radius, so
        // the icon's corners stay on the disc. At width 68 that is 28 * 1.414 = 39.6; a padding of
        // 5 leaves 29.6, starting at x = 5 + 9.2 + 5 = 19.2. The offset then shifts the icon
        // without resizing it: depth moves up by 5.
        const float s = (float(w) / 2.0f - 6.0f) * 1.4142135f;
        const float side = std::max(s - 2.0f * float(iconPadding), 0.0f);
        const float x = 5.0f + (float(w - 10) - s) / 2.0f + float(iconPadding) + float(iconOffset.x);
        const float y = 5.0f + (float(m - 10) - s) / 2.0f + float(iconPadding) + float(iconOffset.y);
        icon->drawWithin(g, { x, y, side, side }, juce::RectanglePlacement::centred, 1.0f);
    }

    juce::AttributedString text;
    text.setJustification(juce::Justification::centred);
    text.setWordWrap(juce::AttributedString::byWord);
    // The initial is set in a different font from the rest of the name; an empty name simply gives
    // two empty pieces.
    text.append(name.substring(0, 1), GetFont(1, 19.0f), juce::Colours::white);
    text.append(name.substring(1), GetFont(0, 19.0f), juce::Colours::white);
    text.draw(g, juce::Rectangle<float>(0.0f, float(m), float(w), float(h - m)));
}

// ---------------------------------------------------------------------------------------------------------------

BrisaPanel::BrisaPanel(TaloPlexoSession& session_, TaloPlexoSession::AudioDeviceChannel& channel_,
                       std::vector<Meter>& meters, Property<bool>& modalShown_)
    : session(session_), channel(channel_), modalShown(modalShown_), logo(PlexoInputProcessingPanel::MakeLogo()),
      advancedSwitch(std::make_unique<plexo::ToggleButton>(kOn, kOff)),
      depthKnob(std::make_unique<Rotary>("Depth", Svg(kDepthIcon), 0, juce::Point<int>(0, -5))),
      sparkleKnob(std::make_unique<Rotary>("Sparkle", Svg(kSparkleIcon), 5, juce::Point<int>())),
      punchKnob(std::make_unique<Rotary>("Punch", Svg(kPunchIcon), 5, juce::Point<int>())),
      processingSwitch(std::make_unique<plexo::ToggleButton>(kOn, kOff))
{
    // The index is the page value: UpdatePanels and Panel look a panel up by its page. The two
    // pages passed to a panel are its neighbours in the ring compressor, noise gate, exciter, so a
    // reordering has to change both.
    panels[0] = std::make_unique<BrisaCompressorProcessing>(page, processingEnabled, TRANS("COMPRESSOR"),
                                                            kExciterPage, kNoiseGatePage, 0, channel, meters);
    panels[1] = std::make_unique<BrisaNoiseGateProcessing>(page, processingEnabled, TRANS("NOISE_GATE"),
                                                           kCompressorPage, kExciterPage, 0, channel, meters);
    panels[2] = std::make_unique<BrisaExciterProcessing>(page, processingEnabled, TRANS("EXCITER"), kNoiseGatePage,
                                                         kCompressorPage, 80, channel, meters);

    advancedLabel.setText(TRANS("ADVANCED"), juce::dontSendNotification);
    processingLabel.setText("Processing", juce::dontSendNotification);
    struct Effect
    {
        BrisaDrawableButtons& button;
        juce::Label& label;
        const char* image;
        int indent;
        const char* key;
    };
    // One row per effect button; key is the translation key of the label below it.
    const Effect effects[] = {
        { gateButton, gateLabel, kGateImage, 15, "NOISE_GATE" },
        { compressorButton, compressorLabel, kCompressorImage, 12, "COMPRESSOR" },
        { exciterButton, exciterLabel, kExciterImage, 15, "SHEENEX" },
        { bassoloButton, bassoloLabel, kBassoloImage, 15, "BASSOLO" },
    };
    for (const auto& e : effects)
    {
        e.button.setComponentID(e.button.getName());
        auto image = Svg(e.image);
        // DrawableButton keeps its own copy of the drawable, so the local one may go at the end of
        // the loop body.
        e.button.setImages(image.get());
        e.button.setEdgeIndent(e.indent);
        e.button.ringOffColour = juce::Colour(kOff);
        e.button.ringOnColour = juce::Colour(kOn);
        e.button.backgroundColour = juce::Colour(kBrisaBackground);
        // The colours above are plain fields, so setting them does not repaint the button.
        e.button.repaint();
        e.button.addListener(this);
        e.label.setText(TRANS(e.key), juce::dontSendNotification);
        e.label.setFont(GetFont(1, 14.0f));
        e.label.setColour(juce::Label::textColourId, juce::Colour(kLabelText));
        e.label.setJustificationType(juce::Justification::centred);
        addChildComponent(e.button);
        addChildComponent(e.label);
    }
    // Added after the effect buttons and before the switches and their labels, which therefore lie
    // in front. The labels start 2 pixels above the panels' lower edge.
    for (auto& panel : panels)
        addChildComponent(*panel);

    for (auto* label : { &advancedLabel, &processingLabel })
    {
        label->setFont(GetFont(1, 16.0f));
        label->setColour(juce::Label::textColourId, juce::Colour(kLabelText));
        label->setJustificationType(juce::Justification::centredRight);
    }
    for (auto* s : { advancedSwitch.get(), processingSwitch.get() })
    {
        // As with the effect buttons, the switch shows a stored flag and does not flip on its own.
        s->setClickingTogglesState(false);
        s->addListener(this);
    }
    addChildComponent(*advancedSwitch);
    addChildComponent(advancedLabel);
    for (auto* knob : { depthKnob.get(), sparkleKnob.get(), punchKnob.get() })
        addChildComponent(*knob);
    addChildComponent(*processingSwitch);
    addChildComponent(processingLabel);

    // Slot 0 lasts as long as the page, active or not. OnActiveChanged renews the slots from 1 up
    // and leaves this one alone.
    connections[0] = channel.supportsBrisaFx.Changed.connect([this](const bool&) {
        CheckMessageThread();
        UpdateVisibility();
    });
    activeConnection = active.Changed.connect([this](const bool& on) { OnActiveChanged(on); });
    advancedConnection = advanced.Changed.connect([this](const bool& v) { OnAdvancedChanged(v); });
    pageConnection = page.Changed.connect([this](const BrisaProcessingPage&) { UpdatePanels(); });

    // The connections report changes, so the state as it stands now is applied by hand once.
    OnActiveChanged(active.Get());
    advancedSwitch->setToggleState(advanced.Get(), juce::dontSendNotification);
    UpdateVisibility();
    UpdatePanels();
}

BrisaPanel::~BrisaPanel()
{
    for (auto& c : connections)
        c.disconnect();
    activeConnection.disconnect();
    advancedConnection.disconnect();
    pageConnection.disconnect();
    // The buttons hold a plain pointer to this listener, so it is taken off before they are
    // destroyed.
    for (juce::Button* b : { static_cast<juce::Button*>(&gateButton), static_cast<juce::Button*>(&compressorButton),
                             static_cast<juce::Button*>(&exciterButton), static_cast<juce::Button*>(&bassoloButton),
                             static_cast<juce::Button*>(advancedSwitch.get()),
                             static_cast<juce::Button*>(processingSwitch.get()) })
        b->removeListener(this);
    // The confirmation's answer no longer reaches this page: the flag it raised must not stay up.
    if (awaitingAnswer)
        modalShown.Set(false);
}

void BrisaPanel::CheckMessageThread()
{
    // Without a message manager there is no thread to compare with, and the call passes. A wrong
    // thread is counted and asserted, but the slot still runs on.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && !mm->isThisTheMessageThread())
    {
        offThreadSlotCalls.fetch_add(1, std::memory_order_relaxed);
        jassertfalse;
    }
}

bool BrisaPanel::HasMacros() const { return IsMacroType(channel.uid.Get().sessionUID.type); }

BrisaEffectPanel* BrisaPanel::Panel(BrisaProcessingPage p) const
{
    // A page outside 0 to 2 gives null, which WriteBack takes as nothing to write.
    return p >= 0 && p < 3 ? panels[std::size_t(p)].get() : nullptr;
}

// Gives the record that this page may change, or null; callers then drop the write. It is looked
// up afresh on each call, since the channel's device can change between calls.
SessionInfo* BrisaPanel::RecordForWrite()
{
    // Only the record of the channel's own device: never the session's shared fallback nor a free record.
    const auto uid = channel.uid.Get().sessionUID;
    if (uid == BaseSessionInfo::UID {} || uid.type == BaseSessionInfo::None)
        return nullptr;
    // FindDevice returns a reference even when it finds nothing fitting, so a miss shows only in
    // the record itself.
    const auto& found = session.FindDevice(uid);
    if (found.IsFree() || found.uid != uid)
        return nullptr;
    // The uid is compared once more on the writable record, because this is the one that gets
    // changed.
    auto& record = session.GetDevice(uid);
    return record.uid == uid ? &record : nullptr;
}

// Rebuilds the page for the channel's present device when it becomes active, and lets go of the
// device when it becomes inactive. Slots 1 to 4 serve the effect buttons and 5 to 9 the macros;
// one group is in use at a time, so both are cut first.
void BrisaPanel::OnActiveChanged(bool on)
{
    for (std::size_t i = 1; i < connections.size(); ++i)
        connections[i].disconnect();

    if (!on)
    {
        advancedSwitch->setVisible(false);
        advancedLabel.setVisible(false);
        for (auto& panel : panels)
        {
            panel->setVisible(false);
            // Tells the panel that it is off screen, along with hiding it.
            panel->shown.Set(false);
        }
        return;
    }

    // A device of product 58 without macros gets the switch through its product, and a device of
    // type 23 gets it through its macros. With neither, advanced is forced off below.
    const bool switchCondition = IsSeriesProduct(channel.product.Get()) || HasMacros();
    advancedSwitch->setVisible(switchCondition);
    advancedSwitch->setEnabled(switchCondition);
    advancedLabel.setVisible(switchCondition);
    advancedLabel.setEnabled(switchCondition);

    if (HasMacros())
    {
        // Reading may fall back on a record that is not the device's own; following changes may
        // not. With no record of its own, the knobs still show the values found, but nothing is
        // connected.
        const auto& found = session.FindDevice(channel.uid.Get().sessionUID);
        if (auto* record = RecordForWrite())
        {
            auto& macros = record->depthSparklePunch;
            const auto follow = [](Rotary& knob) {
                return [&knob](const std::uint8_t& v) {
                    CheckMessageThread();
                    // Set without notification, so a value coming from the record is not reported
                    // as a user's move.
                    knob.setValue(double(v), juce::dontSendNotification);
                };
            };
            connections[5] = macros.depth.Changed.connect(follow(*depthKnob));
            connections[6] = macros.sparkle.Changed.connect(follow(*sparkleKnob));
            connections[7] = macros.punch.Changed.connect(follow(*punchKnob));
            // For macro devices the record's flag leads and advanced follows it, which in turn
            // runs OnAdvancedChanged.
            connections[8] = macros.advancedProcessing.Changed.connect([this](const bool& v) {
                CheckMessageThread();
                advanced.Set(v);
            });
            // The device's flag is a bypass (1: processing off); the switch shows processing on.
            connections[9] = macros.bypassProcessing.Changed.connect([this](const bool& bypassed) {
                CheckMessageThread();
                OnProcessingChanged(!bypassed);
            });
        }
        const auto& macros = found.depthSparklePunch;
        depthKnob->setValue(double(macros.depth.Get()), juce::dontSendNotification);
        sparkleKnob->setValue(double(macros.sparkle.Get()), juce::dontSendNotification);
        punchKnob->setValue(double(macros.punch.Get()), juce::dontSendNotification);
        advanced.Set(macros.advancedProcessing.Get());
        OnProcessingChanged(!macros.bypassProcessing.Get());
    }
    else
    {
        // Devices without macros have no processing switch, so a false left by an earlier macro
        // device is undone here.
        processingEnabled.Set(true);
        // One generic slot serves four parameter types; it needs nothing from them but the enabled
        // field.
        const auto follow = [](juce::Button& button) {
            return [&button](const auto& params) {
                CheckMessageThread();
                button.setToggleState(params.enabled != 0, juce::dontSendNotification);
            };
        };
        connections[1] = channel.noiseGate.Changed.connect(follow(gateButton));
        connections[2] = channel.compressor.Changed.connect(follow(compressorButton));
        connections[3] = channel.sheenex.Changed.connect(follow(exciterButton));
        connections[4] = channel.bassolo.Changed.connect(follow(bassoloButton));
        gateButton.setToggleState(channel.noiseGate.Get().enabled != 0, juce::dontSendNotification);
        compressorButton.setToggleState(channel.compressor.Get().enabled != 0, juce::dontSendNotification);
        exciterButton.setToggleState(channel.sheenex.Get().enabled != 0, juce::dontSendNotification);
        bassoloButton.setToggleState(channel.bassolo.Get().enabled != 0, juce::dontSendNotification);
    }

    // Without the switch there would be no way out of the advanced face, so a value kept from an
    // earlier device is dropped.
    if (!switchCondition)
        advanced.Set(false);
    // Applied directly, so the page is right even if advanced kept its value and its slot had no
    // change to report.
    advancedSwitch->setToggleState(advanced.Get(), juce::dontSendNotification);
    UpdateVisibility();
    UpdatePanels();
    UpdatePanels();
}

void BrisaPanel::UpdateVisibility()
{
    const bool macro = HasMacros();
    // Knobs need macros and advanced off. With advanced on, neither knobs nor buttons show, and
    // UpdatePanels brings up a panel instead.
    const bool showKnobs = macro && !advanced.Get();
    for (auto* knob : { depthKnob.get(), sparkleKnob.get(), punchKnob.get() })
        knob->setVisible(showKnobs);
    processingSwitch->setVisible(macro);
    processingLabel.setVisible(macro);
    // With advanced off, showKnobs is false just when the device has no macros, so knobs and
    // buttons exclude each other. The buttons also need a channel that supports these effects.
    const bool showButtons = !showKnobs && !advanced.Get() && channel.supportsBrisaFx.Get();
    for (juce::Component* c : { static_cast<juce::Component*>(&gateButton), static_cast<juce::Component*>(&gateLabel),
                                static_cast<juce::Component*>(&compressorButton),
                                static_cast<juce::Component*>(&compressorLabel),
                                static_cast<juce::Component*>(&exciterButton),
                                static_cast<juce::Component*>(&exciterLabel),
                                static_cast<juce::Component*>(&bassoloButton),
                                static_cast<juce::Component*>(&bassoloLabel) })
        c->setVisible(showButtons);
    resized();
    // The logo depends on supportsBrisaFx too, so the background is drawn again.
    repaint();
}

void BrisaPanel::UpdatePanels()
{
    for (std::size_t k = 0; k < panels.size(); ++k)
    {
        // At most one panel matches the page, and none shows while advanced is off. The shown
        // property passes the same answer to the panel.
        const bool visible = advanced.Get() && std::size_t(page.Get()) == k;
        panels[k]->setVisible(visible);
        panels[k]->shown.Set(visible);
    }
}

void BrisaPanel::OnAdvancedChanged(bool v)
{
    advancedSwitch->setToggleState(v, juce::dontSendNotification);
    UpdateVisibility();
    UpdatePanels();
}

// Here v means processing on, the opposite of the record's bypass flag. The effect panels were
// given processingEnabled and the knobs are handled directly: switched off, they take no input and
// fade to half.
void BrisaPanel::OnProcessingChanged(bool v)
{
    processingSwitch->setToggleState(v, juce::dontSendNotification);
    processingEnabled.Set(v);
    for (auto* knob : { depthKnob.get(), sparkleKnob.get(), punchKnob.get() })
    {
        knob->setEnabled(v);
        knob->setAlpha(v ? 1.0f : 0.5f);
    }
}

void BrisaPanel::buttonClicked(juce::Button* b)
{
    if (b == &compressorButton || b == &gateButton || b == &exciterButton || b == &bassoloButton)
    {
        // Flips the stored flag; the ring follows through slots 1 to 4.
        const auto invert = [](auto& property) { plexo::ToggleEnabled(property); };
        if (b == &compressorButton)
        {
            invert(channel.compressor);
            // Also selects the effect's page, so turning on advanced later opens the effect last
            // clicked.
            page.Set(kCompressorPage);
        }
        else if (b == &gateButton)
        {
            invert(channel.noiseGate);
            page.Set(kNoiseGatePage);
        }
        else if (b == &exciterButton)
        {
            invert(channel.sheenex);
            page.Set(kExciterPage);
        }
        else
        {
            invert(channel.bassolo);
            // Bassolo has no panel of its own in the array and opens the exciter's page.
            page.Set(kExciterPage);
        }
    }
    else if (b == advancedSwitch.get())
    {
        // Without macros the advanced flag belongs to this page alone and flips at once, with no
        // question asked.
        if (!HasMacros())
        {
            advanced.Set(!advanced.Get());
            return;
        }
        auto* record = RecordForWrite();
        if (record == nullptr)
            return;
        auto& flag = record->depthSparklePunch.advancedProcessing;
        // Turning advanced on needs no consent; turning it off goes through the confirmation
        // below.
        if (!flag.Get())
        {
            flag.Set(true);
            return;
        }
        modalShown.Set(true);
        // Remembers that this page raised modalShown, so that the destructor can lower it if the
        // answer never gets here.
        awaitingAnswer = true;
        // The answer can come after the page is gone; the pointer is then null and the answer is
        // dropped.
        juce::Component::SafePointer<BrisaPanel> self(this);
        auto answer = [self](int result) {
            if (self != nullptr)
                self->OnConfirmationAnswered(result);
        };
        // A confirm function, when set, takes the place of the alert and must pass its result to
        // the same callback. The alert covers the parent, or this page if it has none.
        if (confirm)
            confirm(this, std::move(answer));
        else
            plexo::ShowAlertOver(getParentComponent() != nullptr ? *getParentComponent() : *this,
                                 juce::MessageBoxOptions()
                                     .withIconType(juce::MessageBoxIconType::NoIcon)
                                     .withTitle("Disabling Advanced")
                                     .withMessage("All parameters will be reset.")
                                     .withButton(TRANS("CANCEL"))
                                     .withButton("Continue"),
                                 std::move(answer));
    }
    else if (b == processingSwitch.get())
    {
        // Writes the bypass flag alone; slot 9 then moves the switch and dims or restores the
        // knobs.
        if (auto* record = RecordForWrite())
            record->depthSparklePunch.bypassProcessing.Set(!record->depthSparklePunch.bypassProcessing.Get());
    }
}

void BrisaPanel::OnConfirmationAnswered(int result)
{
    CheckMessageThread();
    // Zero changes nothing. Otherwise the device is checked again, since it may have changed while
    // the question was open; clearing the flag brings the knobs back through slot 8.
    if (result != 0 && HasMacros())
        if (auto* record = RecordForWrite())
            record->depthSparklePunch.advancedProcessing.Set(false);
    awaitingAnswer = false;
    // Lowered after either answer, even when there was no record to write to.
    modalShown.Set(false);
}

void BrisaPanel::WriteBack()
{
    if (!advanced.Get())
    {
        // The effect buttons store their state on the click, so without macros there is nothing to
        // carry over.
        if (!HasMacros())
            return;
        auto* record = RecordForWrite();
        if (record == nullptr)
            return;
        auto& macros = record->depthSparklePunch;
        const auto toByte = [](const Rotary& knob) {
            // Rounds before narrowing, so a slider value of 71.9999 is stored as 72 and not 71;
            // the limit keeps the result within 0 to 100.
            return std::uint8_t(juce::jlimit(0, 100, juce::roundToInt(knob.getValue())));
        };
        macros.depth.Set(toByte(*depthKnob));
        macros.sparkle.Set(toByte(*sparkleKnob));
        macros.punch.Set(toByte(*punchKnob));
        return;
    }
    // In the advanced face just the panel of the current page writes back.
    if (auto* panel = Panel(page.Get()))
        panel->WriteBack();
}

void BrisaPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kBrisaBackground));
    if (channel.supportsBrisaFx.Get() && logo != nullptr)
        logo->drawWithin(g, juce::Rectangle<float>(12.0f, 10.0f, 165.0f, 34.0f), juce::RectanglePlacement::centred,
                         1.0f);
}

void BrisaPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The panels leave the bottom 33 pixels to the two switches.
    for (auto& panel : panels)
        panel->setBounds(0, 0, w, std::max(h - 33, 0));

    advancedSwitch->setBounds(w - 38, h - 33, 23, 23);
    // The label ends 5 pixels left of its switch, and its text is aligned right against that end.
    // The processing pair repeats this 143 pixels further left.
    advancedLabel.setBounds(0, h - 35, std::max(w - 43, 0), 23);
    processingSwitch->setBounds(w - 181, h - 33, 23, 23);
    processingLabel.setBounds(0, h - 35, std::max(w - 186, 0), 23);

    // Shares the width between margins of 80 among the gaps of four 57 pixel buttons (228 in all).
    // At width 620 the gap is (460 - 228) / 3 = 77, and the buttons start at 80, 214, 348 and 482.
    const int gap = (std::max(w - 160, 0) - 228) / 3;
    int x = 80;
    int remaining = w - 80;
    juce::Component* buttons[] = { &gateButton, &compressorButton, &exciterButton, &bassoloButton };
    juce::Label* labels[] = { &gateLabel, &compressorLabel, &exciterLabel, &bassoloLabel };
    for (std::size_t i = 0; i < 4; ++i)
    {
        // A button gets no more than the width that remains, and never a negative one.
        const int bw = std::max(std::min(remaining, 57), 0);
        buttons[i]->setBounds(x, 112, bw, 57);
        // The label is as wide as the page and centred on its button, so a name longer than 57
        // pixels is not cut. At width 620 the first one starts at 80 + 28 - 310 = -202 and has its
        // middle at 108.
        labels[i]->setBounds(x + bw / 2 - w / 2, 179, w, 20);
        x += bw;
        remaining -= bw;
        const int g = std::min(remaining, gap);
        x += g;
        remaining -= g;
    }

    // Fixed places 130 pixels apart, symmetrical at a page width of 620. The height of 92 is the
    // 68 pixel dial plus 24 for the name, as Rotary::paint divides it.
    depthKnob->setBounds(146, 111, 68, 92);
    sparkleKnob->setBounds(276, 111, 68, 92);
    punchKnob->setBounds(406, 111, 68, 92);
}
