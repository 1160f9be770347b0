/*
 * Edits the compressor, noise gate and exciter records of a channel through knobs that exist only
 * while a panel is shown. Data runs both ways: a changed record reaches the panel's slot, which
 * sets switch, graph and knobs, while WriteBack gathers the knobs into a copy and stores it with
 * `updating` set, so the slot refreshes the graph but stops before the knobs. Clicks on the
 * switches change only the record, and the slot then moves the switch. The position of a knob in
 * `rotaries` is its identity, so the order in which knobs are added must match the order used in
 * the slots and in WriteBack.
 */
#include "ui/mixer/BrisaProcessingPanels.h"

#include "ui/mixer/ProcessingKnobs.h"
#include "ui/toolkit/BrandFonts.h"

namespace {

constexpr juce::uint32 kPanelSwitchOn = 0xffbdff00u;
constexpr juce::uint32 kPanelSwitchOff = 0xff202020u;

std::unique_ptr<plexo::ToggleButton> MakePanelSwitch(juce::Button::Listener* listener)
{
    auto s = std::make_unique<plexo::ToggleButton>(kPanelSwitchOn, kPanelSwitchOff);
    // A click must not flip the switch by itself: it goes to buttonClicked, which changes the
    // record, and the record's slot sets the toggle state. The switch therefore shows the record,
    // not the click.
    s->setClickingTogglesState(false);
    s->addListener(listener);
    return s;
}

// Without a knob the caller's own value comes back, so a missing knob counts as unchanged in the
// comparisons of the write-back.
float KnobValue(const ParameterRotary* knob, float otherwise) { return knob != nullptr ? knob->value.Get() : otherwise; }

void SetKnob(ParameterRotary* knob, float v)
{
    if (knob != nullptr)
        knob->value.Set(v);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

BrisaEffectPanel::BrisaEffectPanel(Property<BrisaProcessingPage>& page, Property<bool>& processingEnabled_,
                                   const juce::String& title, BrisaProcessingPage nextPage,
                                   BrisaProcessingPage previousPage, int knobAreaOffset_,
                                   TaloPlexoSession::AudioDeviceChannel& channel_, std::vector<Meter>& meters_)
    : PlexoInputProcessingPanel(page, processingEnabled_, title, nextPage, previousPage, knobAreaOffset_),
      channel(channel_), meters(meters_), activeSwitch(MakePanelSwitch(this))
{
    activeLabel.setText(TRANS("ACTIVE"), juce::dontSendNotification);
    StyleSwitchLabel(activeLabel);
    addAndMakeVisible(activeLabel);
    addAndMakeVisible(*activeSwitch);
    // OnShownChanged is pure virtual here, so `shown` must not change until the derived panel is
    // fully constructed.
    shownConnection = shown.Changed.connect([this](const bool& on) { OnShownChanged(on); });
}

BrisaEffectPanel::~BrisaEffectPanel()
{
    // The derived part is already destroyed at this point. A change of `shown` arriving now would
    // call a pure virtual method, so the connection goes first.
    shownConnection.disconnect();
    activeSwitch->removeListener(this);
}

ParameterRotary* BrisaEffectPanel::Knob(std::size_t i) const
{
    // Null also stands for a rotary that is not a ParameterRotary; KnobValue and SetKnob accept
    // it.
    return i < rotaries.size() ? dynamic_cast<ParameterRotary*>(rotaries[i].get()) : nullptr;
}

float BrisaEffectPanel::LeftLevel() const { return meters.empty() ? 0.0f : meters.front().GetLevel(); }

void BrisaEffectPanel::paint(juce::Graphics& g)
{
    PlexoInputProcessingPanel::paint(g);
    PaintGraphArea(g, &Graph());
}

void BrisaEffectPanel::resized()
{
    // The base class lays out the frame first, then this class places its own controls. Panels
    // with more controls extend the chain in the same way.
    PlexoInputProcessingPanel::resized();
    PlaceActiveControls(getWidth(), activeLabel, *activeSwitch);
    Graph().setBounds(GraphBounds());
}

bool BrisaEffectPanel::TakeKnobValues(std::initializer_list<float*> fields) const
{
    bool differs = false;
    std::size_t i = 0;
    // Fields pair with knobs by position: the first pointer takes knob 0, the second knob 1, and
    // so on. The pointers should lead into a copy of the record, because each field is overwritten
    // even when nothing differs.
    for (float* field : fields)
    {
        const float v = KnobValue(Knob(i++), *field);
        differs = differs || v != *field;
        *field = v;
    }
    return differs;
}

void BrisaEffectPanel::StyleSwitchLabel(juce::Label& label)
{
    label.setFont(GetFont(1, 14.0f));
    label.setColour(juce::Label::textColourId, juce::Colour(0xfff9f9f9u));
    label.setJustificationType(juce::Justification::centredLeft);
}

void BrisaEffectPanel::EnableKnobs(bool on)
{
    for (auto& knob : rotaries)
        knob->setEnabled(on);
}

// ---------------------------------------------------------------------------------------------------------------

BrisaCompressorProcessing::~BrisaCompressorProcessing() { recordConnection.disconnect(); }

void BrisaCompressorProcessing::BuildKnobs(const CompressorParams& p)
{
    // Starts from an empty set, so it serves the first build as well as a change of mode. A mode
    // other than 1 or 2 leaves no knobs and knobMode 0.
    rotaries.clear();
    knobMode = 0;
    if (p.mode == 1)
    {
        const auto& b = p.gen1;
        AddRotary(TRANS("THRESHOLD"), "dB", b.threshold, -60.0f, 0.0f);
        AddRatioRotary(TRANS("RATIO"), ":1", b.ratio, 1.0f, 10.0f);
        AddAttackRotary(TRANS("ATTACK"), "ms", b.attack, 0.1f, 10.0f);
        // The unit of the release depends on the mode: seconds from 0.05 to 2 here, milliseconds
        // from 5 to 200 in mode 2. Values cannot be carried from one block to the other unchanged.
        AddAttackRotary(TRANS("RELEASE"), "s", b.release, 0.05f, 2.0f);
        AddRotary(TRANS("GAIN"), "dB", b.gain, 0.0f, 25.0f);
        knobMode = 1;
    }
    else if (p.mode == 2)
    {
        const auto& b = p.gen2;
        AddRotary(TRANS("THRESHOLD"), "dB", b.threshold, -60.0f, 0.0f);
        AddRatioRotary(TRANS("RATIO"), ":1", b.ratio, 1.5f, 4.5f);
        AddAttackRotary(TRANS("ATTACK"), "ms", b.attack, 0.1f, 10.0f);
        AddAttackRotary(TRANS("RELEASE"), "ms", b.release, 5.0f, 200.0f);
        AddRotary(TRANS("GAIN"), "dB", b.gain, 0.0f, 9.0f);
        knobMode = 2;
    }
    // The panel's size has not changed, so JUCE would not ask for a layout; the new knobs need
    // this call.
    resized();
}

void BrisaCompressorProcessing::OnShownChanged(bool on)
{
    if (!on)
    {
        recordConnection.disconnect();
        rotaries.clear();
        knobMode = 0;
        return;
    }
    BuildKnobs(channel.compressor.Get());
    recordConnection = channel.compressor.Changed.connect(
        [this](const CompressorParams& p) { OnCompressorParamsChanged(p); });
    // The connection reports later changes only, so the current record is passed through the slot
    // once by hand to set the switch, the graph and the enabled state.
    OnCompressorParamsChanged(channel.compressor.Get());
}

void BrisaCompressorProcessing::OnCompressorParamsChanged(CompressorParams p)
{
    // No notification: JUCE would deliver it as a click, and buttonClicked would invert the record
    // again.
    activeSwitch->setToggleState(p.enabled != 0, juce::dontSendNotification);
    if (p.mode != 1 && p.mode != 2)
    {
        if (shown.Get() && knobMode != 0)
            BuildKnobs(p); // the record left both modes: no knobs, so nothing is written into a block
        RefreshActiveState();
        return;
    }
    // A record that changed its mode while shown gets knobs of that mode's ranges before any write-back.
    if (shown.Get() && p.mode != knobMode)
        BuildKnobs(p);

    const float threshold = p.mode == 1 ? p.gen1.threshold : p.gen2.threshold;
    const float ratio = p.mode == 1 ? p.gen1.ratio : p.gen2.ratio;
    const float gain = p.mode == 1 ? p.gen1.gain : p.gen2.gain;
    // The graph is fed before the `updating` test, so the curve follows a knob turn that WriteBack
    // has just stored.
    graph.threshold.Set(threshold);
    graph.ratio.Set(ratio);
    graph.gain.Set(gain);
    // During a write-back the values came from the knobs. WriteBack leaves `enabled` as it was, so
    // the active state needs no refresh either.
    if (updating)
        return;
    // The five knobs exist only while the panel is shown with mode 1 or 2; otherwise just the
    // switch and the graph are updated.
    if (rotaries.size() == 5)
    {
        SetKnob(Knob(0), threshold);
        SetKnob(Knob(1), ratio);
        SetKnob(Knob(2), p.mode == 1 ? p.gen1.attack : p.gen2.attack);
        SetKnob(Knob(3), p.mode == 1 ? p.gen1.release : p.gen2.release);
        SetKnob(Knob(4), gain);
    }
    RefreshActiveState();
}

void BrisaCompressorProcessing::RefreshActiveState()
{
    // The effect counts as active only when its own record and the page's processing switch are
    // both on. It reads the channel's record, so it can also be called without a record change.
    const bool active = channel.compressor.Get().enabled != 0 && processingEnabled.Get();
    graph.setVisible(active);
    EnableKnobs(active);
    repaint();
}

void BrisaCompressorProcessing::WriteBack()
{
    const auto& record = channel.compressor.Get();
    // The knobs must have been built for the record's present mode. With mode 1 knobs and a mode 2
    // record, a release of 0.5 s would land as 0.5 in a field that holds 5 to 200 ms.
    if ((record.mode != 1 && record.mode != 2) || rotaries.size() != 5 || record.mode != knobMode)
        return;
    auto copy = record;
    const bool differs = copy.mode == 1
        ? TakeKnobValues({ &copy.gen1.threshold, &copy.gen1.ratio, &copy.gen1.attack, &copy.gen1.release,
                           &copy.gen1.gain })
        : TakeKnobValues({ &copy.gen2.threshold, &copy.gen2.ratio, &copy.gen2.attack, &copy.gen2.release,
                           &copy.gen2.gain });
    // The tick comes every 50 ms; the record is set only when a knob really differs, so an idle
    // panel does not signal changes.
    if (differs)
        WriteQuietly(channel.compressor, copy);
    graph.level.Set(LeftLevel());
}

void BrisaCompressorProcessing::buttonClicked(juce::Button* button)
{
    if (button != activeSwitch.get())
        return;
    plexo::ToggleEnabled(channel.compressor);
}

// ---------------------------------------------------------------------------------------------------------------

BrisaNoiseGateProcessing::~BrisaNoiseGateProcessing() { recordConnection.disconnect(); }

void BrisaNoiseGateProcessing::OnShownChanged(bool on)
{
    if (!on)
    {
        recordConnection.disconnect();
        rotaries.clear();
        return;
    }
    // One copy serves both the starting values of the knobs and the first call of the slot below.
    const auto p = channel.noiseGate.Get();
    AddRotary(TRANS("THRESHOLD"), "dB", p.threshold, -60.0f, 0.0f);
    AddAttackRotary(TRANS("ATTACK"), "ms", p.attack, 0.1f, 1000.0f);
    AddAttackRotary(TRANS("HOLD"), "s", p.hold, 0.05f, 2.0f);
    AddAttackRotary(TRANS("RELEASE"), "s", p.release, 0.05f, 2.0f);
    AppendRotary(std::make_unique<GateRangeRotary>(TRANS("RANGE"), "dB", 0, -100.0f, 0.0f), p.range);
    auto hysteresis = std::make_unique<HysteresisRotary>(TRANS("HYSTERESYS"), "", 0, 0.0f, 1.0f);
    // Must come before the knob is handed over: after std::move the local pointer no longer owns
    // it.
    hysteresis->OnParameterChanged(hysteresis->value.Get());
    AppendRotary(std::move(hysteresis), p.hysteresis);
    resized();
    recordConnection = channel.noiseGate.Changed.connect(
        [this](const NoiseGateParams& v) { OnNoiseGateParamsChanged(v); });
    OnNoiseGateParamsChanged(p);
}

void BrisaNoiseGateProcessing::OnNoiseGateParamsChanged(NoiseGateParams p)
{
    activeSwitch->setToggleState(p.enabled != 0, juce::dontSendNotification);
    graph.threshold.Set(p.threshold);
    graph.hysteresis.Set(p.hysteresis);
    // Follows the record's switch alone, whereas the visibility set in RefreshActiveState also
    // needs the processing switch.
    graph.shown.Set(p.enabled != 0);
    repaint();
    if (updating)
        return;
    // Same order as the knobs were added in OnShownChanged and as the fields are listed in
    // WriteBack; a new knob has to be entered in all three places.
    const float values[] = { p.threshold, p.attack, p.hold, p.release, p.range, p.hysteresis };
    for (std::size_t i = 0; i < std::size(values); ++i)
        SetKnob(Knob(i), values[i]);
    RefreshActiveState();
}

void BrisaNoiseGateProcessing::RefreshActiveState()
{
    const bool active = channel.noiseGate.Get().enabled != 0 && processingEnabled.Get();
    graph.setVisible(active);
    EnableKnobs(active);
    repaint();
}

void BrisaNoiseGateProcessing::WriteBack()
{
    // Six knobs exist only while the panel is shown, so a tick on a hidden panel changes neither
    // the record nor the graph's level.
    if (rotaries.size() != 6)
        return;
    auto copy = channel.noiseGate.Get();
    if (TakeKnobValues({ &copy.threshold, &copy.attack, &copy.hold, &copy.release, &copy.range, &copy.hysteresis }))
        WriteQuietly(channel.noiseGate, copy);
    // Set on each tick, whether or not a knob moved, because the meter changes independently of
    // the record.
    graph.level.Set(LeftLevel());
}

void BrisaNoiseGateProcessing::buttonClicked(juce::Button* button)
{
    if (button != activeSwitch.get())
        return;
    plexo::ToggleEnabled(channel.noiseGate);
}

// ---------------------------------------------------------------------------------------------------------------

BrisaExciterProcessing::BrisaExciterProcessing(Property<BrisaProcessingPage>& page, Property<bool>& processingEnabled,
                                               const juce::String& title, BrisaProcessingPage nextPage,
                                               BrisaProcessingPage previousPage, int knobAreaOffset,
                                               TaloPlexoSession::AudioDeviceChannel& c, std::vector<Meter>& m)
    : BrisaEffectPanel(page, processingEnabled, title, nextPage, previousPage, knobAreaOffset, c, m),
      bassoloSwitch(MakePanelSwitch(this)), sheenexSwitch(MakePanelSwitch(this))
{
    for (auto* label : { &bassoloLabel, &sheenexLabel })
    {
        label->setText(TRANS("ACTIVE"), juce::dontSendNotification);
        StyleSwitchLabel(*label);
    }
    // addChildComponent leaves these four invisible; OnShownChanged reveals them when the panel is
    // first shown.
    addChildComponent(*bassoloSwitch);
    addChildComponent(bassoloLabel);
    addChildComponent(*sheenexSwitch);
    addChildComponent(sheenexLabel);
    addAndMakeVisible(graph);
}

BrisaExciterProcessing::~BrisaExciterProcessing()
{
    sheenexConnection.disconnect();
    bassoloConnection.disconnect();
    bassoloSwitch->removeListener(this);
    sheenexSwitch->removeListener(this);
}

void BrisaExciterProcessing::OnShownChanged(bool on)
{
    if (!on)
    {
        sheenexConnection.disconnect();
        bassoloConnection.disconnect();
        rotaries.clear();
        return;
    }
    const auto bassolo = channel.bassolo.Get();
    const auto sheenex = channel.sheenex.Get();
    // The two effects alternate: the tunes are knobs 0 and 1, drive and harmonics knobs 2 and 3.
    // The slots, RefreshActiveState and WriteBack rely on these indices.
    AddFrequencyRotary(TRANS("TUNE"), "Hz", bassolo.tune, 60.0f, 312.0f);
    AddFrequencyRotary(TRANS("TUNE"), "Hz", sheenex.tune, 600.0f, 5000.0f);
    AddRotary(TRANS("DRIVE"), "%", bassolo.drive, 0.0f, 100.0f);
    AddRotary(TRANS("HARMONICS"), "%", sheenex.harmonics, 0.0f, 100.0f);
    resized();
    sheenexConnection = channel.sheenex.Changed.connect([this](const SheenexParams& p) { OnSheenexParamsChanged(p); });
    bassoloConnection = channel.bassolo.Changed.connect([this](const BassoloParams& p) { OnBassoloParamsChanged(p); });
    OnBassoloParamsChanged(bassolo);
    OnSheenexParamsChanged(sheenex);
    for (juce::Component* c : { static_cast<juce::Component*>(bassoloSwitch.get()),
                                static_cast<juce::Component*>(&bassoloLabel),
                                static_cast<juce::Component*>(sheenexSwitch.get()),
                                static_cast<juce::Component*>(&sheenexLabel) })
        c->setVisible(true);
}

void BrisaExciterProcessing::OnBassoloParamsChanged(BassoloParams p)
{
    bassoloSwitch->setToggleState(p.enabled != 0, juce::dontSendNotification);
    graph.bassoloOn.Set(p.enabled != 0);
    graph.bassoloAmount.Set(p.drive / 100.0f);
    // Maps the knob's range of 60 to 312 Hz onto 0 to 1 for the graph; 186 Hz gives 126 / 252 =
    // 0.5. The constants must change together with the range of the knob.
    graph.bassoloTune.Set((p.tune - 60.0f) / 252.0f);
    RefreshActiveState();
    if (updating)
        return;
    SetKnob(Knob(2), p.drive);
    SetKnob(Knob(0), p.tune);
}

void BrisaExciterProcessing::OnSheenexParamsChanged(SheenexParams p)
{
    sheenexSwitch->setToggleState(p.enabled != 0, juce::dontSendNotification);
    graph.sheenexOn.Set(p.enabled != 0);
    graph.sheenexAmount.Set(p.harmonics / 100.0f);
    // The same mapping for 600 to 5000 Hz: 2800 Hz gives 2200 / 4400 = 0.5.
    graph.sheenexTune.Set((p.tune - 600.0f) / 4400.0f);
    RefreshActiveState();
    if (updating)
        return;
    SetKnob(Knob(1), p.tune);
    SetKnob(Knob(3), p.harmonics);
}

void BrisaExciterProcessing::RefreshActiveState()
{
    const bool a = channel.sheenex.Get().enabled != 0;
    const bool b = channel.bassolo.Get().enabled != 0;
    const bool e = processingEnabled.Get();
    // ACTIVE has no record of its own. It is derived from both effects, which is why either slot
    // refreshes it.
    activeSwitch->setToggleState(a || b, juce::dontSendNotification);
    graph.setVisible(e && (a || b));
    // Each effect enables just its own pair: with the Sheenex on and the Bassolo off, knobs 1 and
    // 3 respond and 0 and 2 do not, provided processing is on.
    if (rotaries.size() == 4)
    {
        rotaries[0]->setEnabled(b && e);
        rotaries[2]->setEnabled(b && e);
        rotaries[1]->setEnabled(a && e);
        rotaries[3]->setEnabled(a && e);
    }
    repaint();
}

void BrisaExciterProcessing::WriteBack()
{
    if (rotaries.size() == 4)
    {
        // Knobs 0 and 2 are the Bassolo's tune and drive, 1 and 3 the Sheenex's tune and harmonics.
        auto bassolo = channel.bassolo.Get();
        const float bassTune = KnobValue(Knob(0), bassolo.tune);
        const float drive = KnobValue(Knob(2), bassolo.drive);
        // Each record is compared and stored separately, so turning a Bassolo knob does not signal
        // a change of the Sheenex.
        if (bassTune != bassolo.tune || drive != bassolo.drive)
        {
            bassolo.tune = bassTune;
            bassolo.drive = drive;
            WriteQuietly(channel.bassolo, bassolo);
        }
        auto sheenex = channel.sheenex.Get();
        const float tune = KnobValue(Knob(1), sheenex.tune);
        const float harmonics = KnobValue(Knob(3), sheenex.harmonics);
        if (tune != sheenex.tune || harmonics != sheenex.harmonics)
        {
            sheenex.tune = tune;
            sheenex.harmonics = harmonics;
            WriteQuietly(channel.sheenex, sheenex);
        }
    }
    graph.level.Set(LeftLevel());
}

void BrisaExciterProcessing::buttonClicked(juce::Button* button)
{
    if (button == bassoloSwitch.get())
        plexo::ToggleEnabled(channel.bassolo);
    else if (button == sheenexSwitch.get())
        plexo::ToggleEnabled(channel.sheenex);
    else if (button == activeSwitch.get())
    {
        // If either effect is on, the click turns both off; only when both are off does it turn
        // both on. With Bassolo on and Sheenex off, the first click gives off/off and the second
        // on/on. The value is settled before the first Set, which already changes one of the
        // records it depends on.
        const std::uint8_t on = (channel.sheenex.Get().enabled != 0 || channel.bassolo.Get().enabled != 0) ? 0 : 1;
        auto bassolo = channel.bassolo.Get();
        bassolo.enabled = on;
        channel.bassolo.Set(bassolo);
        auto sheenex = channel.sheenex.Get();
        sheenex.enabled = on;
        channel.sheenex.Set(sheenex);
    }
}

void BrisaExciterProcessing::paint(juce::Graphics& g)
{
    BrisaEffectPanel::paint(g);
    g.setColour(juce::Colour(0xff919191u));
    g.setFont(GetFont(1, 16.0f));
    const int half = getWidth() / 2;
    // The headings start 4 pixels right of the switches placed in resized(), and both columns lie
    // 211 pixels apart (252 to 463, 248 to 459). Moving a column means changing both methods.
    g.drawText("BASSOLO", juce::Rectangle<int>(252, 70, half, 20), juce::Justification::centredLeft, true);
    g.drawText("SHEENEX", juce::Rectangle<int>(463, 70, half, 20), juce::Justification::centredLeft, true);
}

void BrisaExciterProcessing::resized()
{
    BrisaEffectPanel::resized();
    // Fixed positions, independent of the panel's width.
    bassoloSwitch->setBounds(248, 101, 28, 28);
    bassoloLabel.setBounds(286, 101, 88, 28);
    sheenexSwitch->setBounds(459, 101, 28, 28);
    sheenexLabel.setBounds(497, 101, 88, 28);
}
