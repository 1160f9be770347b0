/*
 * Shows the loaded recording around a fixed play head and turns clicks, drags and wheel moves into
 * seeks on the FilePlayer. While the panel is active a timer polls the player, and PushPosition
 * hands the position to the ruler, the waveform and the markers; user input goes through
 * SetPositionSeconds, which moves the player and then pushes as well. Scale takes a separate path:
 * OnZoomChanged turns the zoom into a window in seconds and then into pixels per millisecond for
 * each view. It has to run again when the zoom, the duration or a width changes.
 */
#include "ui/recordings/PlaybackPanel.h"

#include "audio/formats/TimeTexts.h"
#include "ui/recordings/PlaybackImages.h"
#include "ui/toolkit/BrandFonts.h"

#include <algorithm>
#include <cmath>

namespace {

const juce::Colour waveformColour(0xFF9F9F9Fu);

// The points give the last 12 dB more than half of the range (0.424 to 1.0) and the 20 dB from -60
// to -40 just 0.04, so quiet noise stays near the baseline.
std::unique_ptr<DBCurve> WaveformCurve()
{
    return std::make_unique<DBCurve>(std::vector<DBCurve::Point> {
        { -60.0f, 0.0f }, { -40.0f, 0.04f }, { -24.0f, 0.232f }, { -12.0f, 0.424f }, { -6.0f, 0.616f },
        { -3.0f, 0.808f }, { 0.0f, 1.0f } });
}

/** Seconds of output audio in the loaded stream; 0 without a readable file or rate. */
double DurationOf(const FilePlayer& player)
{
    // The length is divided by the player's rate, not the file's: 1,440,000 samples at 48,000 Hz
    // give 30 s. The file's own rate serves here just as a test that the stream is usable.
    const double rate = player.sampleRate.Get();
    const auto length = player.GetLength();
    if (rate <= 0.0 || length == 0 || player.GetFileStream().GetFileSampleRate() <= 0.0)
        return 0.0;
    return static_cast<double>(length) / rate;
}

/** Pixels per millisecond for a width showing a window of seconds; 0 for an empty window. */
double Scale(int width, double seconds)
{
    // A 1,000 px view of a 100 s window gives 1000 / 100000 = 0.01 px per ms. The ruler, the
    // markers and the drag code test for 0 and then do nothing, which also keeps them from
    // dividing by it.
    return seconds > 0.0 ? static_cast<double>(width) / (seconds * 1000.0) : 0.0;
}

} // namespace

//==============================================================================
// Markers

PlaybackPanel::Markers::Markers(FilePlayer& p, juce::AudioFormatManager& f, Property<std::uint64_t>& next,
                                Property<std::uint64_t>& previous, bool flags)
    : player(p), formats(f), nextMarker(next), previousMarker(previous), withFlags(flags)
{
    setOpaque(false);
    fileConnection = player.path.Changed.connect([this](const juce::String& file) { OnFileChanged(file); });
    playHeadConnection = playHeadX.Changed.connect([this](const int&) {
        UpdateRange();
        repaint();
    });
    scaleConnection = pixelsPerMs.Changed.connect([this](const double&) {
        UpdateRange();
        repaint();
    });
    // A new position can change which markers are the neighbours, so it needs the full Update; the
    // play head and the scale affect just the visible range.
    positionConnection = position.Changed.connect([this](const std::uint64_t&) { Update(); });
}

void PlaybackPanel::Markers::OnFileChanged(const juce::String& file)
{
    markers = {};
    markers.sampleRate = player.sampleRate.Get();
    if (file.isNotEmpty())
        ReadRecordingMarkers(juce::StringArray(file), markers, formats);
    // Runs for an empty file too, so that both marker properties fall back to noMarker instead of
    // keeping positions from the previous recording.
    Update();
}

// Finds the markers that paint has to visit by converting the component's edges to sample
// positions. At 0.01 px per ms and 48,000 Hz, with the play head at 500 and the position at
// 4,800,000, the left edge lies 500 / 0.01 = 50,000 ms earlier, which is sample 2,400,000.
void PlaybackPanel::Markers::UpdateRange()
{
    const auto& list = markers.markers;
    const double k = pixelsPerMs.Get(), r = markers.sampleRate;
    if (list.empty() || k <= 0.0 || r <= 0.0)
    {
        // -1 tells paint that there is nothing to draw.
        first = last = -1;
        return;
    }
    const double p = static_cast<double>(position.Get());
    const double x0 = playHeadX.Get();
    const double left = std::max(0.0, p - x0 / k * r / 1000.0);
    const double right = (getX() + getWidth() - x0) / k * r / 1000.0 + p;
    const auto at = [&](double v) { return [v](const RecordingMarkers::Marker& m) { return m.position >= v; }; };
    const auto firstIt = std::find_if(list.begin(), list.end(), at(left));
    // The range may be wider than the view: it starts at 0 when no marker lies past the left edge,
    // and last can be the first marker beyond the right edge. Paint draws these too and leaves it
    // to the component's clipping to hide them.
    first = firstIt == list.end() ? 0 : static_cast<int>(firstIt - list.begin());
    const auto lastIt =
        std::find_if(list.begin(), list.end(), [right](const RecordingMarkers::Marker& m) { return m.position > right; });
    last = lastIt == list.end() ? static_cast<int>(list.size()) - 1 : static_cast<int>(lastIt - list.begin());
    if (last < first)
        first = last;
}

// Publishes the nearest markers on both sides of the position. The walk relies on ascending marker
// positions, as it stops at the first one past the position. A marker exactly at the position
// counts as neither: with markers at 100, 200 and 300 and the position at 200, previous is 100 and
// next is 300.
void PlaybackPanel::Markers::Update()
{
    UpdateRange();
    std::uint64_t previous = noMarker, next = noMarker;
    const double p = static_cast<double>(position.Get());
    for (const auto& m : markers.markers)
    {
        // The upper limit lies just under 2^64, so the casts below are defined and cannot yield
        // noMarker. NaN fails both comparisons and is skipped as well.
        if (!(m.position >= 0.0 && m.position < 1.8e19))
            continue; // no sample position: nothing to step to
        if (m.position < p)
            previous = static_cast<std::uint64_t>(m.position);
        else if (m.position > p)
        {
            next = static_cast<std::uint64_t>(m.position);
            break;
        }
    }
    previousMarker.Set(previous);
    nextMarker.Set(next);
    repaint();
}

void PlaybackPanel::Markers::paint(juce::Graphics& g)
{
    const double r = markers.sampleRate, k = pixelsPerMs.Get();
    if (markers.markers.empty() || first < 0 || last < 0 || r <= 0.0)
        return;
    g.setColour(juce::Colour(0xB2FC757Fu));
    const double p = static_cast<double>(position.Get());
    const float h = static_cast<float>(getHeight());
    for (int i = first; i <= last; ++i)
    {
        // The distance from the position goes from samples to milliseconds to pixels: a marker
        // 48,000 samples ahead at 48,000 Hz and 0.01 px per ms lands 10 px right of the play head.
        const float x =
            static_cast<float>(playHeadX.Get() + (markers.markers[size_t(i)].position - p) / r * 1000.0 * k);
        if (withFlags)
        {
            juce::Path flag;
            flag.addTriangle(x, 0.0f, x, 10.0f, x + 15.0f, 5.0f);
            g.fillPath(flag);
        }
        g.fillRect(x, 0.0f, 2.0f, h);
    }
}

//==============================================================================
// Timeline

PlaybackPanel::Timeline::Timeline()
{
    setOpaque(true);
    connections[0] = playHeadX.Changed.connect([this](const int&) { repaint(); });
    connections[1] = position.Changed.connect([this](const std::uint64_t&) { repaint(); });
    connections[2] = pixelsPerMs.Changed.connect([this](const double&) { repaint(); });
    connections[3] = tickSeconds.Changed.connect([this](const double&) { repaint(); });
}

juce::String PlaybackPanel::Timeline::TickText(double ms, double tickSeconds)
{
    // Half a millisecond up, so that a tick at 1.3 s is not truncated to "1.2" through the float.
    return FormatDuration(static_cast<float>((std::round(ms) + 0.5) / 1000.0), tickSeconds < 1.0, false);
}

// Draws the ticks from left to right, starting one tick before the left edge so that a label which
// begins outside the view still shows its visible part.
void PlaybackPanel::Timeline::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xFF000000u));
    const double k = pixelsPerMs.Get();
    if (k <= 0.0 || tickSeconds.Get() <= 0.0)
        return;
    g.setFont(GetFont(0, 13.0f));
    const double T = tickSeconds.Get() * 1000.0;
    const double P = k * T;
    const double pos = static_cast<double>(position.Get());
    const double x0 = playHeadX.Get();
    // With k = 0.1 px per ms, T = 1000 ms, P = 100 px, the play head at 500 and the position at
    // 2300 ms, the inner remainder is 300 ms or 30 px, 470 mod 100 is 70, and x starts at -30. The
    // time there is 2300 - 530 / 0.1 = -3000 ms.
    double x = std::fmod(x0 - std::fmod(pos, T) * k, P) - P;
    double time = pos - (x0 - x) / k;
    for (; x < getWidth(); x += P, time += T)
    {
        // Times before the start of the recording get no tick. Rounding first keeps the tick at 0
        // when the repeated additions leave it a fraction below zero.
        if (std::round(time) < 0.0)
            continue;
        g.setColour(juce::Colour(0xFF404243u));
        g.fillRect(static_cast<float>(x), 0.0f, 1.0f, static_cast<float>(getHeight()));
        g.setColour(juce::Colour(0xFF8C8C8Cu));
        g.drawText(TickText(time, tickSeconds.Get()),
                   juce::Rectangle<float>(static_cast<float>(x + 4.0), 1.0f, static_cast<float>(P - 4.0),
                                          static_cast<float>(getHeight() - 1)),
                   juce::Justification::bottomLeft, true);
    }
}

//==============================================================================
// PlayHead

void PlaybackPanel::PlayHead::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    g.setColour(juce::Colour(0xFFC22C40u));
    juce::Path head;
    head.addTriangle(0.0f, 0.0f, w, 0.0f, w / 2.0f, 11.0f);
    g.fillPath(head);
    g.fillRect(w / 2.0f - 1.0f, 1.0f, 2.0f, h - 2.0f);
}

//==============================================================================
// Overview

PlaybackPanel::Overview::Overview(FilePlayer& p, juce::AudioFormatManager& formats, Property<std::uint64_t>& next,
                                  Property<std::uint64_t>& previous)
    : player(p), waveform(formats, WaveformCurve()), markers(p, formats, next, previous, false)
{
    waveform.columnWidth.Set(6);
    waveform.backgroundColour.Set(juce::Colour(0x00000000u));
    waveform.waveformColour.Set(waveformColour);
    waveform.sampleRate.Set(player.sampleRate.Get());
    // The children let the mouse through, so that clicks reach the mouse handlers of the strip
    // itself.
    waveform.setInterceptsMouseClicks(false, false);
    markers.setInterceptsMouseClicks(false, false);
    addChildComponent(waveform);
    addChildComponent(markers);
    filesConnection = player.paths.Changed.connect([this](const juce::StringArray& f) { OnFilesChanged(f); });
    progressConnection = player.progress.Changed.connect([this](const float&) { repaint(); });
    rateConnection = player.sampleRate.Changed.connect([this](const double& r) { waveform.sampleRate.Set(r); });
}

void PlaybackPanel::Overview::UpdateScale()
{
    const double d = DurationOf(player);
    waveform.pixelsPerMillisecond.Set(Scale(waveform.getWidth(), d));
    // These markers keep their position and play head at 0 here, so x = 0 is the start of the
    // recording and the scale alone spreads it over the width.
    markers.pixelsPerMs.Set(Scale(markers.getWidth(), d));
}

void PlaybackPanel::Overview::OnFilesChanged(const juce::StringArray& files)
{
    // The old files go before the scale changes, so the previous recording is not shown at the new
    // one's scale.
    if (!waveform.files.Get().isEmpty())
        waveform.files.Set({});
    UpdateScale();
    if (files != waveform.files.Get())
        waveform.files.Set(files);
    const bool show = !files.isEmpty() && files[0].isNotEmpty();
    waveform.setVisible(show);
    markers.setVisible(show);
    repaint();
}

void PlaybackPanel::Overview::mouseDown(const juce::MouseEvent& e)
{
    // A click at x = 75 in a 300 px strip over 600 s seeks to 150 s.
    if (getWidth() > 0)
        seek(static_cast<float>(DurationOf(player) * juce::roundToInt(e.position.x) / getWidth()));
}

void PlaybackPanel::Overview::mouseDrag(const juce::MouseEvent& e)
{
    if (getWidth() <= 0)
        return;
    // The start of the drag plus the distance gives the current x. A drag can leave the strip,
    // hence the limit to 0 to 1.
    const int x = juce::roundToInt(e.getDistanceFromDragStartX()) + e.getMouseDownX();
    const double f = juce::jlimit(0.0, 1.0, static_cast<double>(x) / getWidth());
    seek(static_cast<float>(DurationOf(player) * f));
}

void PlaybackPanel::Overview::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xFF000000u));
    const double d = DurationOf(player);
    if (d <= 0.0)
        return;
    // The band is centred on the progress and has the main window's share of the width: 100 s of
    // 1,000 s in 500 px gives h = 25 and a band of 50 px. At either end of the recording it is cut
    // at the waveform's edge. The waveform has a transparent background, so the band painted
    // beneath it stays visible.
    const auto b = waveform.getBounds().toFloat();
    const float m = player.progress.Get() * b.getWidth() + b.getX();
    const float h = static_cast<float>(window.Get() / d * b.getWidth() * 0.5);
    const float from = std::max(b.getX(), m - h), to = std::min(m + h, b.getRight());
    if (to <= from)
        return;
    g.setColour(juce::Colour(0x33FFFFFFu));
    g.fillRoundedRectangle(from, 0.0f, to - from, static_cast<float>(getHeight()), 2.0f);
}

void PlaybackPanel::Overview::resized()
{
    waveform.setBounds(getLocalBounds());
    markers.setBounds(getLocalBounds());
    UpdateScale();
}

//==============================================================================
// PlaybackPanel

PlaybackPanel::PlaybackPanel(FilePlayer& p, PodcastsContent& content, juce::AudioFormatManager& f,
                             Property<std::uint64_t>& next, Property<std::uint64_t>& previous)
    : player(p), library(content), overview(p, f, next, previous),
      waveform(f, WaveformCurve()), markers(p, f, next, previous, true)
{
    setOpaque(true);
    addChildComponent(overview);

    // The button makes its own copies of the image, so the local one may go at the end of each
    // pass.
    const std::pair<juce::DrawableButton*, bool> zoomButtons[] = { { &zoomOutButton, false }, { &zoomInButton, true } };
    for (auto [button, plus] : zoomButtons)
    {
        const auto image = plexo::playback::MagnifierImage(plus);
        button->setImages(image.get());
        button->setColour(juce::TextButton::buttonColourId, juce::Colour(0xFF616161u));
        button->addListener(this);
        addChildComponent(*button);
    }

    waveform.columnWidth.Set(11);
    waveform.backgroundColour.Set(juce::Colour(0xFF000000u));
    waveform.waveformColour.Set(waveformColour);
    waveform.sampleRate.Set(player.sampleRate.Get());
    rateConnection = player.sampleRate.Changed.connect([this](const double& r) { waveform.sampleRate.Set(r); });

    // The order of adding is the stacking order: the markers lie over the waveform, and the play
    // head over both.
    addChildComponent(waveform);
    addChildComponent(timeline);
    addAndMakeVisible(markers);
    addChildComponent(playHead);

    noRecordings.setText(TRANS("NO_RECORDINGS"), juce::dontSendNotification);
    noRecordings.setFont(GetFont(0, 1.0f).withPointHeight(18.0f));
    noRecordings.setJustificationType(juce::Justification::centred);
    noRecordings.setColour(juce::Label::textColourId, waveformColour);
    noRecordings.setInterceptsMouseClicks(false, false);
    addChildComponent(noRecordings);

    // These children cover most of the panel and would otherwise receive the mouse themselves, so
    // the panel listens to them to scrub and scroll from any of them.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &waveform, &timeline, &markers, &playHead })
    {
        c->addMouseListener(this, false);
        c->setMouseCursor(juce::MouseCursor::LeftRightResizeCursor);
    }

    seekConnection = overview.seek.connect([this](float s) { SetPositionSeconds(s); });
    activeConnection = active.Changed.connect([this](const bool& v) { OnActiveChanged(v); });
    zoomConnection = zoom.Changed.connect([this](const double& z) { OnZoomChanged(z); });
    // Called directly to set the starting state, as no property has changed yet; without a
    // recording this also disables both zoom buttons.
    OnActiveChanged(false);
    OnZoomChanged(1.0);
}

PlaybackPanel::~PlaybackPanel()
{
    stopTimer();
    for (juce::Component* c : std::initializer_list<juce::Component*> { &waveform, &timeline, &markers, &playHead })
        c->removeMouseListener(this);
    zoomOutButton.removeListener(this);
    zoomInButton.removeListener(this);
}

double PlaybackPanel::GetDuration() const
{
    return DurationOf(player);
}

// The window grows in steps with the duration: 20 s of audio starts with a 10 s window, 600 s with
// 100 s.
double PlaybackPanel::BaseWindow(double d)
{
    if (d < 30.0)
        return 10.0;
    if (d < 80.0)
        return 50.0;
    if (d < 1080.0)
        return 100.0;
    return 300.0;
}

void PlaybackPanel::OnActiveChanged(bool v)
{
    if (v)
    {
        // Changes made while the panel was inactive did not reach it, so the handlers are called
        // once by hand after connecting to catch up with the current file and library.
        fileConnection = player.path.Changed.connect([this](const juce::String& f) { OnFileChanged(f); });
        contentConnection = library.itemsChanged.connect([this](int32_t) { OnContentChanged(); });
        OnFileChanged(player.path.Get());
        OnContentChanged();
        zoom.Set(1.0);
        startTimer(timerMs);
    }
    else
    {
        fileConnection.disconnect();
        contentConnection.disconnect();
        waveform.file.Set({});
        stopTimer();
    }
}

void PlaybackPanel::OnFileChanged(const juce::String& file)
{
    // The waveform is emptied first and gets the new file last, after visibility, zoom limits and
    // scale are set for it.
    waveform.file.Set({});
    PushPosition();
    const bool has = file.isNotEmpty();
    for (juce::Component* c : std::initializer_list<juce::Component*> { &overview, &zoomOutButton, &zoomInButton,
                                                                          &playHead, &waveform, &timeline })
        c->setVisible(has);
    setMouseCursor(has ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
    zoom.Set(1.0);
    const double d = GetDuration();
    const double e = BaseWindow(d);
    // The limits correspond to a window of one second and one of the whole recording, at most
    // maxWindowSeconds. For 600 s the base window is 100 s, so the zoom runs from 0.01 to 6.
    zoomMin = 1.0 / e;
    zoomMax = std::min(d, maxWindowSeconds) / e;
    // The window depends on the duration as well as the zoom, so it is worked out again even if
    // the zoom was 1 already.
    OnZoomChanged(zoom.Get());
    waveform.file.Set(file);
}

void PlaybackPanel::OnContentChanged()
{
    noRecordings.setVisible(library.items.empty());
}

void PlaybackPanel::OnZoomChanged(double z)
{
    const double d = GetDuration();
    const double a = BaseWindow(d) * z;
    overview.window.Set(static_cast<float>(a));
    timeline.pixelsPerMs.Set(Scale(timeline.getWidth(), a));
    // Ten ticks per window: at zoom 1 a 600 s recording shows 100 s with a tick each 10 s.
    timeline.tickSeconds.Set(a > 0.0 ? a / 10.0 : 0.0);
    waveform.pixelsPerMillisecond.Set(Scale(waveform.getWidth(), a));
    markers.pixelsPerMs.Set(Scale(markers.getWidth(), a));
    // Without a readable recording there is no range to zoom in.
    zoomInButton.setEnabled(d > 0.0 && z != zoomMin);
    // Comparing doubles exactly works because buttonClicked stores the limits themselves once a
    // step would pass them.
    zoomOutButton.setEnabled(d > 0.0 && z != zoomMax);
}

void PlaybackPanel::buttonClicked(juce::Button* button)
{
    if (GetDuration() <= 0.0 || (button != &zoomOutButton && button != &zoomInButton))
        return;
    // A larger zoom value means a wider window, so zooming out doubles it. For a 600 s recording
    // the steps out are 1, 2, 4 and then 6, where 8 is cut to the limit.
    const double n = zoom.Get() * (button == &zoomOutButton ? 2.0 : 0.5);
    zoom.Set(n < zoomMin ? zoomMin : (n > zoomMax ? zoomMax : n));
}

void PlaybackPanel::SetPositionSeconds(float seconds)
{
    const auto length = player.GetLength();
    const double d = GetDuration();
    // A NaN would pass through the limit below and make the rounding meaningless, so it is refused
    // here along with infinities.
    if (player.path.Get().isEmpty() || length == 0 || d <= 0.0 || !std::isfinite(seconds))
        return;
    const double s = juce::jlimit(0.0, d, static_cast<double>(seconds));
    // The time becomes a share of the length: 25 s of 100 s in 4,800,000 samples is sample
    // 1,200,000.
    const auto sample = static_cast<std::uint64_t>(std::llround(s / d * static_cast<double>(length)));
    player.SetPosition(std::min(sample, length));
    PushPosition();
}

void PlaybackPanel::PushPosition()
{
    // Read once, so that all three views show the same moment although the player may be moving.
    // The ruler takes milliseconds, the others samples: 96,000 at 48,000 Hz is 2,000 ms for the
    // ruler.
    const std::uint64_t at = player.position.load();
    const double rate = player.sampleRate.Get();
    timeline.position.Set(rate > 0.0 ? static_cast<std::uint64_t>(static_cast<double>(at) * 1000.0 / rate) : 0);
    waveform.position.Set(at);
    markers.position.Set(at);
}

void PlaybackPanel::timerCallback()
{
    PushPosition();
}

void PlaybackPanel::mouseDown(const juce::MouseEvent&)
{
    dragging = false;
    wasPlaying = false;
    const double rate = player.sampleRate.Get();
    positionAtMouseDown = rate > 0.0 ? static_cast<float>(static_cast<double>(player.position.load()) / rate) : 0.0f;
}

void PlaybackPanel::mouseDrag(const juce::MouseEvent& e)
{
    const int dx = juce::roundToInt(e.getDistanceFromDragStartX());
    const double k = waveform.pixelsPerMillisecond.Get();
    // Movements under 5 px from the start do not count as a drag, so a plain click neither pauses
    // nor seeks.
    if (std::abs(dx) < 5 || player.path.Get().isEmpty() || k <= 0.0)
        return;
    // Just the first step of a drag pauses the player. Reading the play request again later would
    // find the pause made here and lose the fact that it was playing.
    if (!dragging)
    {
        // The request, not isPlaying: the latter lags a pause by up to one player tick.
        wasPlaying = player.IsPlayRequested();
        player.Pause();
        dragging = true;
    }
    // Dragging right pulls earlier audio under the play head: 50 px at 0.01 px per ms goes back 5
    // s. Counting from the position at mouse down keeps rounding errors from adding up over the
    // drag.
    SetPositionSeconds(static_cast<float>(positionAtMouseDown - dx / (k * 1000.0)));
}

void PlaybackPanel::mouseUp(const juce::MouseEvent&)
{
    dragging = false;
    // Playback resumes if the drag interrupted it and nothing has requested play in the meantime.
    if (wasPlaying && !player.IsPlayRequested())
        player.Play();
    wasPlaying = false;
}

void PlaybackPanel::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const double k = waveform.pixelsPerMillisecond.Get();
    const double rate = player.sampleRate.Get();
    if (k <= 0.0 || rate <= 0.0)
        return;
    // The axis with the larger movement counts. A delta of 1 moves the view by 30 px, which at
    // 0.01 px per ms is 3 s back; a negative delta goes forward.
    const float delta = std::abs(wheel.deltaX) >= std::abs(wheel.deltaY) ? wheel.deltaX : wheel.deltaY;
    const double now = static_cast<double>(player.position.load()) / rate;
    SetPositionSeconds(static_cast<float>(now + delta * -30.0 / (k * 1000.0)));
}

void PlaybackPanel::paint(juce::Graphics& g)
{
    // The panel is declared opaque, so it has to fill its whole area itself.
    g.fillAll(juce::Colour(0xFF000000u));
    const int band = getHeight() - 39 - 39;
    if (band > 0)
    {
        g.setColour(waveform.backgroundColour.Get());
        g.fillRect(0, 39, getWidth(), band);
    }
}

void PlaybackPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    noRecordings.setBounds(0, (h - 25) / 2, w, 25);

    const int t = std::min(h, 21);
    const int bh = std::max(0, t - 2);
    zoomOutButton.setBounds(w - 1 - 20, 1, 20, bh);
    zoomInButton.setBounds(w - 1 - 20 - 2 - 20, 1, 20, bh);
    overview.setBounds(1, (t - 2 - 12) / 2 + 1, std::max(0, zoomInButton.getX() - 2 - 1), 12);

    const int th = std::max(0, std::min(h - t, 17));
    timeline.setBounds(0, h - th, w, th);

    const int e = std::max(0, h - t - th);
    markers.setBounds(0, t, w, e);
    // At 17 px wide and 8 px left of the centre, the middle pixel column falls on the x that the
    // views get as playHeadX.
    playHead.setBounds(w / 2 - 8, t, 17, e);
    // The gap leaves room for the play head's 11 px triangle. Of the height below it the waveform
    // takes the middle three quarters: with e = 200, it starts 11 + 23 px down and is 141 px high.
    const int gap = std::min(e, 11);
    waveform.setBounds(0, t + gap + static_cast<int>(0.125 * (e - gap)), w, static_cast<int>(0.75 * (e - gap)));

    const int centre = w / 2;
    // The three views start at x = 0, so the panel's centre is valid in their own coordinates too.
    timeline.playHeadX.Set(centre);
    waveform.playHeadX.Set(centre);
    markers.playHeadX.Set(centre);
    // The scales depend on the widths set above, so they are worked out again although the zoom is
    // the same.
    OnZoomChanged(zoom.Get());
}
