/*
 * Builds and runs the top bar: record button, recording time, marker button, master level meter,
 * menu button and the switch between two views. Clicks only ask the recorder or the view property
 * for a change; the buttons' look then follows the signals those send back. Between signals,
 * ViewTick moves the time and the meter and, at a longer interval, has CheckFreeSpace decide
 * whether recording may go on. The children must exist before the handlers run, so the constructor
 * makes them first, connects the signals, applies the current state once and joins the view clock
 * last.
 */
#include "ui/main/Top.h"

#include "audio/formats/TimeTexts.h"
#include "mixer/Mixer.h"
#include "platform/volumes/VolumeService.h"
#include "session/ApplicationFolders.h"
#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/TopBarPictures.h"

namespace {

void SetAllImages(juce::DrawableButton& button, const char* offSvg, const char* onSvg)
{
    // setImages keeps its own copies of the drawables, so both pictures may be freed when this
    // returns.
    const auto off = plexo::pictures::Make(offSvg);
    const auto on = plexo::pictures::Make(onSvg);
    // The four off slots and the four on slots each share one picture, so the toggle state alone
    // picks what is drawn, not hovering or pressing.
    button.setImages(off.get(), off.get(), off.get(), off.get(), on.get(), on.get(), on.get(), on.get());
}

} // namespace

// ModeButton

Top::ModeButton::ModeButton(Property<UIMode>& property, UIMode m) : uiMode(property), mode(m)
{
    icon = plexo::pictures::Make(m == 0 ? plexo::pictures::mixerView : plexo::pictures::recordings);
    iconOffset = { 0, 0 };
    setTooltip(TRANS(m == 0 ? "TOOLTIP_MIXER_VIEW" : "TOOLTIP_RECORDINGS_VIEW"));
    modeConnection = uiMode.Changed.connect(&ModeButton::OnUIModeChanged, this);
    // The signal reports later changes only, so the present mode is applied by hand.
    OnUIModeChanged(uiMode.Get());
}

void Top::ModeButton::clicked()
{
    if (uiMode.Get() != mode)
        uiMode.Set(mode);
}

void Top::ModeButton::OnUIModeChanged(const UIMode& value)
{
    // Sent without notification, because a notifying change would count as a click and run
    // clicked() again.
    setToggleState(value == mode, juce::dontSendNotification);
}

// ModeSelector

Top::ModeSelector::ModeSelector(Property<UIMode>& uiMode, MultiTrackRecorder& recorder)
    : mixerButton(uiMode, 0), recordingsButton(uiMode, 1)
{
    addAndMakeVisible(mixerButton);
    addAndMakeVisible(recordingsButton);
    // The recordings view can be opened only while the recorder is Stopped; every other state
    // disables its button.
    stateConnection = recorder.state.Changed.connect(
        [this](const MultiTrackRecorder::RecordState& s) { recordingsButton.setEnabled(s == MultiTrackRecorder::Stopped); });
    recordingsButton.setEnabled(recorder.state.Get() == MultiTrackRecorder::Stopped);
}

void Top::ModeSelector::paint(juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour(juce::Colours::black);
    // Inset by half a pixel so the one-pixel line stays inside the bounds. The radius is half the
    // outline's height, giving round ends: at a height of 58 the outline is 57 high with a radius
    // of 28.5.
    g.drawRoundedRectangle(0.5f, 0.5f, std::max(w - 1.0f, 0.0f), std::max(h - 1.0f, 0.0f), (h - 1.0f) * 0.5f, 1.0f);
}

void Top::ModeSelector::resized()
{
    // At the 119 by 58 that Top::resized gives, 99 by 38 remains: recordings takes x 10 to 51 and
    // mixer 68 to 109. The buttons are taller than the area, so their offset is (38 - 41) / 2 = -1
    // and they start at y 9.
    auto area = getLocalBounds().reduced(10);
    const auto right = area.removeFromRight(41);
    mixerButton.setBounds(right.getX() + (right.getWidth() - 41) / 2, right.getY() + (right.getHeight() - 41) / 2, 41, 41);
    const auto left = area.removeFromLeft(41);
    recordingsButton.setBounds(left.getX() + (left.getWidth() - 41) / 2, left.getY() + (left.getHeight() - 41) / 2, 41, 41);
}

// Top

Top::Top(Mixer& m, MultiTrackRecorder& r, HidDevices&, GenericFirmwareUpdater&, TaloPlexoSession&,
         TaloPlexoKeyListener& keyListener, sigslot::signal_st<MainMenuOption>& menu, Property<UIMode>& mode,
         Property<bool>&, Property<bool>&)
    : mixer(m), recorder(r), mainMenu(menu), uiMode(mode)
{
    markerButton = std::make_unique<ColouredDrawableButton>("markerButton", juce::Colours::transparentBlack);
    markerButton->backgroundColour = juce::Colours::transparentBlack;
    markerButton->shape = 1;
    markerButton->edgeIndentFactor = 0.09f;
    {
        auto normal = plexo::pictures::Make(plexo::pictures::marker);
        std::unique_ptr<juce::Drawable> none;
        SetButtonImages(*markerButton, normal, none, juce::Colour(0xff18a0fbu), juce::Colour(0xff18a0fbu),
                        juce::Colour(0xff1485d1u));
    }
    markerButton->setOpaque(false);
    // Added hidden; OnRecordStateChanged shows it when a recording that can take markers runs.
    addChildComponent(*markerButton);

    timeLabel = std::make_unique<juce::Label>();
    timeLabel->setFont(GetFont(1, 42.0f));
    timeLabel->setColour(juce::Label::textColourId, juce::Colour(0xfff9f9f9u));
    timeLabel->setJustificationType(juce::Justification::centredRight);
    timeLabel->setBufferedToImage(true);
    timeLabel->setText(FormatDuration(0.0f, false, true), juce::dontSendNotification);
    addAndMakeVisible(*timeLabel);

    meter = std::make_unique<MeterComponent>(MeterComponent::Horizontal);
    MeterComponent::ColoursInfo colours;
    colours.background = juce::Colours::transparentBlack;
    colours.barBackground = juce::Colour(0xff545454u);
    colours.low = juce::Colour(0xffbdff00u);
    colours.high = juce::Colour(0xffff0000u);
    colours.stops = { { 0.36f, juce::Colour(0xffbdff00u) }, { 0.59f, juce::Colour(0xffffe600u) },
                      { 0.90f, juce::Colour(0xffffe600u) } };
    meter->colours.Set(colours);
    meter->stereo.Set(true);
    meter->barGap.Set(5);
    addAndMakeVisible(*meter);

    recordButton = std::make_unique<plexo::Keyless<juce::DrawableButton>>(juce::String(), juce::DrawableButton::ImageFitted);
    SetAllImages(*recordButton, plexo::pictures::recordOff, plexo::pictures::recordOn);
    // A click must not flip the picture itself: the button shows recording only once the recorder
    // reports that state.
    recordButton->setClickingTogglesState(false);
    addAndMakeVisible(*recordButton);

    menuButton = std::make_unique<MainMenuButton>(keyListener, mainMenu);
    menuButton->setTooltip(TRANS("TOOLTIP_PREFERENCES"));
    menuButton->setOpaque(false);
    addAndMakeVisible(*menuButton);

    modeSelector = std::make_unique<ModeSelector>(uiMode, recorder);
    addAndMakeVisible(*modeSelector);

    setOpaque(true);
    recordButton->addListener(this);
    markerButton->addListener(this);

    stateConnection = recorder.state.Changed.connect(&Top::OnRecordStateChanged, this);
    modeConnection = uiMode.Changed.connect(&Top::OnUIModeChanged, this);
    startFailedConnection = recorder.startFailed.connect(&Top::ShowStartFailed, this);

    // Needs the marker, time, record and menu children, all made above. CheckFreeSpace comes after
    // it and has the last word on whether the record button is enabled.
    OnRecordStateChanged(recorder.state.Get());
    CheckFreeSpace();
    lookAndFeelChanged();
    ViewClock::Shared().Add(*this);
}

Top::~Top()
{
    // Leaves the clock before any child goes, since a tick uses the meter, the label and the
    // record button.
    ViewClock::Remove(*this);
    modeSelector.reset();
    menuButton.reset();
    recordButton.reset();
    meter.reset();
    timeLabel.reset();
    markerButton.reset();
}

void Top::lookAndFeelChanged()
{
    if (markerButton == nullptr)
        return;
    markerButton->offColour = juce::Colour(0xff5b5b5bu);
    markerButton->onColour = juce::Colour(0xff5b5b5bu);
    markerButton->repaint();
}

void Top::paint(juce::Graphics& g)
{
    g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(0xff3e3e3eu), 0.0f, juce::Colour(0xff262626u),
                                                     (float) getHeight()));
    // The bar is declared opaque, so this fill has to cover all of it.
    g.fillAll();
    g.setFont(GetFont(1, 8.0f));
    g.setColour(juce::Colours::white);
    const auto b = meter->getBounds();
    const int x = b.getX(), y = b.getY(), w = std::max(b.getWidth(), 0), h = b.getHeight();
    // Splits the meter's height plus 4 between the two letters. For a height of 21, L gets 12
    // pixels from y - 2 and R the other 13, ending 2 below the meter.
    const int half = (h + 4) / 2;
    g.drawText("L", x - 30, y - 2, w, half, juce::Justification::topLeft, true);
    g.drawText("R", x - 30, y - 2 + half, w, (h + 4) - half, juce::Justification::bottomLeft, true);
}

void Top::resized()
{
    const int W = getWidth(), H = getHeight();
    // A child of fixed size centred in an area: offsets truncated toward zero, so a small area may push it out.
    const auto centre = [](juce::Component& c, juce::Rectangle<int> area, int w, int h, int dy = 0) {
        c.setBounds(area.getX() + (area.getWidth() - w) / 2, area.getY() + (area.getHeight() - h) / 2 + dy, w, h);
    };
    meter->setBounds(W / 2 - 143, H / 2 - 10, 287, 21);

    auto row = getLocalBounds();
    row.removeFromLeft(19);
    // The button is wider than its slot: (50 - 55) / 2 gives -2, so it covers x 17 to 72 around
    // the slot at 19 to 69. The following 11-pixel gap is counted from the slot, which puts the
    // time at 80.
    centre(*recordButton, row.removeFromLeft(50), 55, 55);
    row.removeFromLeft(11);
    centre(*timeLabel, row.removeFromLeft(160), 160, 40, -3);
    row.removeFromLeft(11);
    centre(*markerButton, row.removeFromLeft(30), 30, 30);

    row.removeFromRight(15);
    centre(*menuButton, row.removeFromRight(22), 22, 17);
    row.removeFromRight(47);
    row.removeFromRight(8);
    centre(*modeSelector, row.removeFromRight(119), 119, 58);
}

void Top::buttonClicked(juce::Button* button)
{
    if (button == recordButton.get())
    {
        if (recorder.state.Get() != MultiTrackRecorder::Stopped)
            recorder.Stop();
        else
            recorder.Start();
    }
    else if (button == markerButton.get())
    {
        recorder.AddMarker();
    }
}

bool Top::ViewTick()
{
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    // Unsigned subtraction stays right when the millisecond counter wraps: from 0xfffffffb to 5 is
    // 10 ms.
    if (now - freeSpaceCheckedAt >= freeSpaceIntervalMs)
        timerCallback(freeSpaceTimer);
    // Taken before the meter tick, which may rewrite the label, so the return value can tell
    // whether the text changed. The meter's part comes back through meterMoved, which stays false
    // when the mixer has fewer than two master levels.
    const juce::String shown = timeLabel->getText();
    meterMoved = false;
    timerCallback(meterTimer);
    return meterMoved || timeLabel->getText() != shown;
}

void Top::timerCallback(int timerId)
{
    if (timerId == freeSpaceTimer)
    {
        freeSpaceCheckedAt = juce::Time::getMillisecondCounter();
        CheckFreeSpace();
        return;
    }
    if (timerId != meterTimer)
        return;

    // The first enabled track alone sets the time, found through the writer at the same index:
    // 441000 samples at 44100 Hz show 10 seconds. With no such writer, or a rate of zero, the time
    // shows as zero. Outside mode 0 the label is left alone.
    if (uiMode.Get() == 0)
    {
        double seconds = 0.0;
        for (size_t i = 0; i < recorder.tracks.size(); ++i)
        {
            if (!recorder.tracks[i]->enabled.Get())
                continue;
            if (i < recorder.writers.size())
            {
                const double rate = recorder.writers[i]->sampleRate.Get();
                if (rate != 0.0)
                    seconds = (double) (std::uint64_t) recorder.writers[i]->GetSamplesWritten() / rate;
            }
            break;
        }
        timeLabel->setText(FormatDuration((float) seconds, false, true), juce::dontSendNotification);
    }
    if (mixer.masterMeter.size() >= 2)
    {
        const auto& left = mixer.masterMeter[0];
        const auto& right = mixer.masterMeter[1];
        const bool level = meter->SetLevels({ left.GetLevel(), right.GetLevel() });
        // The peak call stands first so that || cannot skip it when the levels have already moved.
        meterMoved = meter->SetPeakLevels({ left.GetPeak(), right.GetPeak() }) || level;
    }
}

void Top::OnRecordStateChanged(const MultiTrackRecorder::RecordState& state)
{
    const bool recording = state == MultiTrackRecorder::Recording;
    if (recording)
    {
        // Markers are offered for .wav recordings only, judged by the extension set when this
        // state arrives.
        markerButton->setVisible(recorder.extension.Get() == ".wav");
        recordButton->setToggleState(true, juce::dontSendNotification);
    }
    else
    {
        markerButton->setVisible(false);
        recordButton->setToggleState(false, juce::dontSendNotification);
        timeLabel->setText(FormatDuration(0.0f, false, true), juce::dontSendNotification);
    }
    RefreshRecordTooltip();
    menuButton->setEnabled(!recording);
}

juce::File Top::RecordingsFolder() const
{
    return recorder.recordingsFolder.isNotEmpty()
               ? juce::File(recorder.recordingsFolder)
               : plexo::GetApplicationFolder();
}

void Top::RefreshRecordTooltip()
{
    // Low space takes precedence over the recorder's state, so the tooltip explains why the button
    // is disabled.
    if (lowDisk)
        recordButton->setTooltip(LowDiskText(RecordingsFolder()));
    else
        recordButton->setTooltip(TRANS(recorder.state.Get() == MultiTrackRecorder::Recording ? "TOOLTIP_REC_ON"
                                                                                                : "TOOLTIP_REC_OFF"));
}

juce::String Top::LowDiskText(const juce::File& folder)
{
    // The sentence is translated with its placeholder still in it and the folder put in
    // afterwards, so each translation has to keep the %s.
    return TRANS("Recording stopped: the disk that holds \"%s\" has 50 MB or less free. Free some space to "
                 "record again.")
        .replace("%s", folder.getFullPathName());
}

void Top::OnUIModeChanged(const UIMode&)
{
    // Comes before Stop because the low-space box is shown only if the recorder is not yet
    // stopped. It also enables or disables the record button for the new mode.
    CheckFreeSpace();
    recorder.Stop();
}

void Top::CheckFreeSpace()
{
    const auto folder = RecordingsFolder();
    const auto bytesFree = plexo::volumes::GetVolumeService().BytesFree(folder);
    const bool wasLow = lowDisk;
    // The limit itself counts as low, in line with "or less" in the message.
    lowDisk = bytesFree <= minimumFreeBytes;
    if (!lowDisk)
    {
        // Enough space is not sufficient: recording can be started in mode 0 only.
        recordButton->setEnabled(uiMode.Get() == 0);
    }
    else
    {
        recordButton->setEnabled(false);
        // A recording stopped for want of space is said, so it is not taken for a fault.
        if (recorder.state.Get() != MultiTrackRecorder::Stopped)
        {
            // Once the recorder is stopped, later checks skip this branch, so the box is not
            // repeated while space stays low. It opens asynchronously and does not hold up the
            // tick that called.
            recorder.Stop();
            juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, {}, LowDiskText(folder));
        }
    }
    if (lowDisk != wasLow)
        RefreshRecordTooltip();
    FollowEnablementAlpha(*recordButton);
}

void Top::ShowStartFailed()
{
    // Asynchronous, so the recorder's signal returns without waiting for the user.
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, {},
                                           TRANS("Recording could not start."));
}
