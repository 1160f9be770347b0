/*
 * Draws the waveform of one or more files, laid end to end, as columns holding a lowest and a
 * highest value. A worker thread computes the columns and the message thread lays out and paints
 * them. They live in three consecutive pages, each as long as the visible width; a new position
 * shifts the pages, while new files, size, zoom or rate rebuild them. The message thread raises
 * relayoutPending and moves pages only while workerBusy is false; when refused, it tries again on
 * a timer. Positions count timeline samples, and sampleRateRatio turns them into file samples.
 */
#include "ui/toolkit/WaveformThumbnail.h"
#include "core/PathBytes.h"

#include "audio/formats/PlayableSound.h"
#include "audio/formats/SafeWavAudioFormat.h"
#include "audio/streams/RateConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int kRetryIntervalMs = 20;
constexpr int kLayoutTimer = 0;
constexpr int kScrollTimer = 1;
constexpr int kMaxReadLength = 65536;
constexpr float kDotShade = 0.5263158f;

} // namespace

// Both floats share one 64-bit word so that a single atomic load yields a matching pair, never the
// low of one write with the high of another. The bits are kept exactly: -1 and 1 pack to
// 0x3F800000BF800000.
std::uint64_t WaveformThumbnail::PackColumn(float lo, float hi) noexcept
{
    std::uint32_t a = 0, b = 0;
    std::memcpy(&a, &lo, sizeof a);
    std::memcpy(&b, &hi, sizeof b);
    return std::uint64_t(a) | (std::uint64_t(b) << 32);
}

std::pair<float, float> WaveformThumbnail::UnpackColumn(std::uint64_t packed) noexcept
{
    const auto a = std::uint32_t(packed & 0xFFFFFFFFu);
    const auto b = std::uint32_t(packed >> 32);
    float lo = 0.0f, hi = 0.0f;
    std::memcpy(&lo, &a, sizeof lo);
    std::memcpy(&hi, &b, sizeof hi);
    return { lo, hi };
}

WaveformThumbnail::WaveformThumbnail(juce::AudioFormatManager& formats_, std::unique_ptr<DBCurve> curve_)
    : juce::Thread("WaveformThumbnail"), formats(formats_), curve(std::move(curve_))
{
    for (auto& block : blocks)
        block = std::make_unique<Block>();
    setOpaque(false);
    fileConnection = file.Changed.connect([this](const juce::String& path) { OnFileChanged(path); });
    filesConnection = files.Changed.connect([this](const juce::StringArray& list) { OnFilesChanged(list); });
    sampleRateConnection = sampleRate.Changed.connect([this] { OnSampleRateChanged(); });
    playHeadConnection = playHeadX.Changed.connect([this] { repaint(); });
    positionConnection = position.Changed.connect([this] { OnPositionChanged(); });
    zoomConnection = pixelsPerMillisecond.Changed.connect([this] { OnZoomChanged(); });
    backgroundConnection =
        backgroundColour.Changed.connect([this](const juce::Colour& c) { setOpaque(c.getAlpha() != 0); });
    // The worker reads the flag, so it gets its own copy.
    mirroredConnection = mirrored.Changed.connect([this](bool m) { mirroredForWorker.store(m); });
}

WaveformThumbnail::~WaveformThumbnail()
{
    // The worker goes first: while it runs it can still post an update, which would slip in behind
    // an earlier cancelPendingUpdate.
    stopThread(5000);
    cancelPendingUpdate();
    stopTimer(kLayoutTimer);
    stopTimer(kScrollTimer);
}

void WaveformThumbnail::ReleaseReaders()
{
    readers.clear();
    sampleRateRatio.store(1.0);
    sourceLength = 0;
    totalLength = 0;
}

void WaveformThumbnail::OnFileChanged(const juce::String& path)
{
    files.ForceSet(juce::StringArray(path));
}

void WaveformThumbnail::OnFilesChanged(const juce::StringArray& list)
{
    // The worker reads through readers and writes into the blocks, so it has to be stopped before
    // either is cleared.
    stopThread(5000);
    ReleaseReaders();
    samplesPerColumn.store(0.0);
    for (auto& block : blocks)
        ResetBlock(*block, 0.0, 0, 0);
    repaint();

    if (list.isEmpty())
        return;
    // One missing file leaves the whole picture empty, as does one that cannot be opened below:
    // without its length, the files after it would have no known place on the timeline.
    for (const auto& path : list)
        if (!plexo::FileOfStoredPath(path).existsAsFile())
            return;

    std::uint64_t sum = 0;
    for (const auto& path : list)
    {
        auto reader = plexo::OpenPlayableSound(formats, juce::File(path));
        if (reader == nullptr)
        {
            readers.clear();
            return;
        }
        sum += std::uint64_t(std::max<juce::int64>(0, reader->lengthInSamples));
        readers.push_back(std::move(reader));
    }

    sourceLength = sum;
    UpdateTimeline();
    // Cannot be refused here, since run clears workerBusy before it returns. The pages are
    // therefore laid out before the new worker starts.
    RefreshLayout();
    startThread();
}

bool WaveformThumbnail::LayoutParametersValid() const
{
    const double zoom = pixelsPerMillisecond.Get();
    const double rate = sampleRate.Get();
    // columnWidth is checked before it divides the width. At least one column has to fit, because
    // Relayout divides by the number of columns.
    return !readers.empty() && columnWidth.Get() >= 1 && getWidth() / columnWidth.Get() >= 1 && std::isfinite(zoom)
        && zoom > 0.0 && std::isfinite(rate) && rate > 0.0;
}

bool WaveformThumbnail::RefreshLayout()
{
    // Raised before workerBusy is read, while the worker raises workerBusy before it reads this
    // flag. Whichever comes second sees the other, so the two never use the pages at once.
    relayoutPending.exchange(true);
    bool rebuilt = false;
    if (!workerBusy.load())
    {
        layoutInvalid.exchange(false);
        UpdateTimeline(); // the rate may have changed since the files were opened; the worker is not filling
        for (auto& block : blocks)
            ResetBlock(*block, 0.0, 0, 0);
        // Zero means no layout: the worker sleeps on it and paint draws nothing but the
        // background.
        samplesPerColumn.store(0.0);
        if (LayoutParametersValid())
        {
            Relayout();
            rebuilt = true;
        }
    }
    relayoutPending.exchange(false);
    // Needed after a refusal too, as the worker may have gone to sleep because it saw
    // relayoutPending.
    notify();
    return rebuilt;
}

void WaveformThumbnail::ResetBlock(Block& block, double start, std::size_t numColumns, std::uint64_t fill)
{
    block.start = start;
    block.filledTo.store(start);
    block.done.store(false);
    // Atomics can be neither copied nor moved, so the vector cannot be resized in place. It is
    // replaced when the count changes and reused otherwise.
    if (block.columns.size() != numColumns)
        block.columns = std::vector<std::atomic<std::uint64_t>>(numColumns);
    for (auto& column : block.columns)
        column.store(fill, std::memory_order_relaxed);
}

double WaveformThumbnail::Span(const Block& block) const
{
    return double(block.columns.size()) * samplesPerColumn.load();
}

void WaveformThumbnail::UpdateTimeline()
{
    // Without a timeline rate the files keep their own; no layout is made until a rate arrives. With one,
    // the timeline is as long as the player's converted stream, counted the same way.
    const double rate = sampleRate.Get();
    // The first file's rate stands for the whole list. A file at 48000 on a timeline at 44100
    // gives a ratio of about 1.088, so timeline sample 44100 is file sample 48000.
    const double fileRate = readers.empty() ? 0.0 : readers.front()->sampleRate;
    const RateRatio exact = RateRatio::Of(fileRate, rate);
    sampleRateRatio.store(exact.IsValid() ? fileRate / rate : 1.0);
    totalLength = exact.IsValid() ? exact.ToOutput(sourceLength) : sourceLength;
}

void WaveformThumbnail::Relayout()
{
    if (!LayoutParametersValid())
    {
        samplesPerColumn.store(0.0);
        return;
    }
    const int w = getWidth();
    const int numColumns = w / columnWidth.Get();
    // A width of 800 at 0.1 pixels per millisecond shows 8000 ms, which at 44100 is 352800
    // samples. With columns 4 wide that makes 200 columns of 1764 samples.
    const double visible = double(w) / pixelsPerMillisecond.Get() * sampleRate.Get() / 1000.0;
    samplesPerColumn.store(visible / numColumns);

    // The limit is applied as a double, before the conversion to int could overflow. A column
    // longer than the buffer is read in several pieces.
    const int readLength =
        std::max(1, int(std::min(double(kMaxReadLength), sampleRateRatio.load() * samplesPerColumn.load())));
    const int channels = int(readers.front()->numChannels);
    if (readBuffer.getNumChannels() != channels || readBuffer.getNumSamples() != readLength)
        readBuffer.setSize(channels, readLength);

    const double p = double(position.Get());
    // Page starts are multiples of the visible length, chosen so that the position falls in the
    // middle page unless it is near the start. With 352800 visible and a position of 1000000, x is
    // 647200 and the pages start at 352800, 705600 and 1058400.
    const double x = p > visible ? p - visible : 0.0;
    const double firstStart = x - std::fmod(x, visible);
    const auto notComputed = PackColumn(kNotComputed, kNotComputed);
    for (size_t k = 0; k < blocks.size(); ++k)
        ResetBlock(*blocks[k], firstStart + double(k) * visible, size_t(numColumns), notComputed);
    UpdateCovered();
    // A fresh layout around the position is valid: a jump that found the worker busy marked the old one
    // invalid, and the worker fills nothing while it stays so.
    layoutInvalid.exchange(false);
}

void WaveformThumbnail::UpdateCovered()
{
    double lowest = blocks[0]->start, highest = blocks[0]->start + Span(*blocks[0]);
    for (const auto& block : blocks)
    {
        lowest = std::min(lowest, block->start);
        highest = std::max(highest, block->start + Span(*block));
    }
    coveredStart = std::max(0.0, lowest);
    coveredEnd = std::min(double(totalLength), highest);
}

void WaveformThumbnail::resized()
{
    if (files.Get().isEmpty() || files.Get()[0].isEmpty())
        return;
    if (!RefreshLayout())
        startTimer(kLayoutTimer, kRetryIntervalMs);
}

// Returns true once the pages suit the position, even if none had to move, and false without
// readers or while the worker is busy.
bool WaveformThumbnail::ScrollBlocks()
{
    if (readers.empty())
        return false;
    relayoutPending.exchange(true);
    if (workerBusy.load())
    {
        relayoutPending.exchange(false);
        notify();
        return false;
    }

    const double p = double(position.Get());
    // A page brought in by scrolling starts as silence, painted as a row of minimum-height bars. A
    // fresh layout starts as not computed, which paints no bars.
    const auto flat = PackColumn(0.0f, 0.0f);
    int holder = -1;
    for (int i = 0; i < int(blocks.size()); ++i)
        if (blocks[size_t(i)]->start <= p && p <= blocks[size_t(i)]->start + Span(*blocks[size_t(i)]))
        {
            holder = i;
            break;
        }

    auto& first = *blocks.front();
    auto& last = *blocks.back();
    if (holder < 0)
    {
        Relayout();
    }
    else if (holder == 2 && last.start + Span(last) < double(totalLength))
    {
        // The page furthest behind is reused at the far end and the computed columns of the other
        // two are kept. Pages at 0, V and 2V become V, 2V and 3V, which puts the position in the
        // middle again.
        auto page = std::move(blocks[0]);
        ResetBlock(*page, last.start + Span(last), page->columns.size(), flat);
        blocks[0] = std::move(blocks[1]);
        blocks[1] = std::move(blocks[2]);
        blocks[2] = std::move(page);
    }
    else if (holder == 0 && first.start != 0.0 && Span(first) <= first.start)
    {
        auto page = std::move(blocks[2]);
        ResetBlock(*page, first.start - Span(first), page->columns.size(), flat);
        blocks[2] = std::move(blocks[1]);
        blocks[1] = std::move(blocks[0]);
        blocks[0] = std::move(page);
    }
    else if (holder == 0 && first.start != 0.0)
    {
        // Less than a page lies before the first one, so shifting would give a negative start.
        Relayout();
    }
    UpdateCovered();
    relayoutPending.exchange(false);
    notify();
    return true;
}

void WaveformThumbnail::OnPositionChanged()
{
    repaint();
    if (!ScrollBlocks())
    {
        const double p = double(position.Get());
        // Only a jump outside the pages makes the worker drop its column. Inside them that column
        // is still wanted, and the timer just waits for it.
        if (p < coveredStart || p > coveredEnd)
            layoutInvalid.exchange(true);
        startTimer(kScrollTimer, kRetryIntervalMs);
    }
}

void WaveformThumbnail::OnZoomChanged()
{
    // The old columns have the wrong scale. The flag makes a busy worker give up early, so that
    // the layout is soon accepted.
    layoutInvalid.exchange(true);
    resized();
}

void WaveformThumbnail::OnSampleRateChanged()
{
    // A worker in the middle of a column holds the change off; it is tried again until it lands.
    if (!RefreshLayout() && LayoutParametersValid())
        startTimer(kLayoutTimer, kRetryIntervalMs);
}

void WaveformThumbnail::timerCallback(int timerID)
{
    if (timerID == kScrollTimer)
    {
        if (ScrollBlocks())
        {
            stopTimer(kScrollTimer);
            repaint();
        }
    }
    else if (timerID == kLayoutTimer)
    {
        if (RefreshLayout())
        {
            stopTimer(kLayoutTimer);
            repaint();
        }
    }
    else
    {
        stopTimer(timerID);
        repaint();
    }
}

bool WaveformThumbnail::IsFilled() const
{
    if (samplesPerColumn.load() == 0.0 || totalLength == 0)
        return true;
    return std::all_of(blocks.begin(), blocks.end(), [](const auto& b) { return b->done.load(); });
}

void WaveformThumbnail::PostRepaint()
{
    // Called on the worker, where repaint is not allowed. The async update moves it to the message
    // thread and merges requests that pile up.
    repaintRequests.fetch_add(1);
    triggerAsyncUpdate();
}

void WaveformThumbnail::handleAsyncUpdate() { repaint(); }

float WaveformThumbnail::MapThroughCurve(float v) const
{
    if (v == 0.0f)
        return 0.0f;
    const float a = std::abs(v);
    // The floor meets the formula without a step, as 20 * log10(0.00001) is -100. An amplitude of
    // 0.5 becomes about -6 dB; the sign is put back after the curve.
    const float db = a < 1.0e-5f ? -100.0f : 20.0f * std::log10(a);
    const float p = curve->GetPosition(db);
    return v < 0.0f ? -p : p;
}

// Computes the one column that begins at filledTo and moves filledTo on, so a page fills from left
// to right over many calls.
void WaveformThumbnail::FillNextColumn(Block& block)
{
    const double spc = samplesPerColumn.load();
    const double end = std::min(double(totalLength), block.start + Span(block));
    const double filledTo = block.filledTo.load();
    // Stopping a sample short keeps rounding in the fractional steps from producing a sliver of an
    // extra column. A page wholly past the end of the timeline is done at once.
    if (filledTo >= end - 1.0)
    {
        block.done.store(true);
        PostRepaint();
        return;
    }
    if (threadShouldExit() || layoutInvalid.load())
        return;

    const double ratio = sampleRateRatio.load();
    const double chunk = std::min(spc, end - 1.0 - filledTo);
    // At least one file sample is read, even where a column covers less than that.
    auto remaining = std::int64_t(std::max(1.0, std::floor(chunk * ratio)));
    auto fileSample = std::int64_t(std::floor(filledTo * ratio));

    float smallest = std::numeric_limits<float>::max();
    float largest = -std::numeric_limits<float>::max();
    bool anyRead = false;
    const int capacity = readBuffer.getNumSamples();
    for (auto& reader : readers)
    {
        if (remaining <= 0 || threadShouldExit() || layoutInvalid.load())
            break;
        if (fileSample >= reader->lengthInSamples)
        {
            // Steps over whole files to find the one holding the sample: with lengths 100000 and
            // 50000, sample 120000 is sample 20000 of the second. A column that crosses a boundary
            // goes on at sample 0 of the next file.
            fileSample -= reader->lengthInSamples;
            continue;
        }
        const int channels = std::min(readBuffer.getNumChannels(), int(reader->numChannels));
        while (remaining > 0 && fileSample < reader->lengthInSamples)
        {
            if (threadShouldExit() || layoutInvalid.load())
                break;
            const int n = int(std::min<std::int64_t>({ remaining, std::int64_t(capacity),
                                                       reader->lengthInSamples - fileSample }));
            if (!reader->read(readBuffer.getArrayOfWritePointers(), channels, fileSample, n))
                break;
            plexo::BoundSamples(readBuffer.getArrayOfWritePointers(), channels, n); // as the player reads them
            for (int ch = 0; ch < channels; ++ch)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax(readBuffer.getReadPointer(ch), n);
                smallest = std::min(smallest, range.getStart());
                largest = std::max(largest, range.getEnd());
            }
            anyRead = true;
            remaining -= n;
            fileSample += n;
        }
        fileSample = 0;
    }

    if (anyRead)
    {
        float lo = smallest, hi = largest;
        // Mirroring keeps the upper value only: -0.8 to 0.5 becomes -0.5 to 0.5. If hi is
        // negative, lo ends up above it, which the max below evens out so that no bar has a
        // negative height.
        if (mirroredForWorker.load())
            lo = -hi;
        if (curve != nullptr)
        {
            lo = MapThroughCurve(lo);
            hi = MapThroughCurve(hi);
        }
        hi = std::max(hi, lo);
        // filledTo grows by fractional steps, so the quotient may land just below a whole number;
        // rounding finds the right column where truncation would take the one before.
        const auto index = std::llround((filledTo - block.start) / spc);
        if (index >= 0 && index < std::int64_t(block.columns.size()))
            block.columns[size_t(index)].store(PackColumn(lo, hi), std::memory_order_release);
    }
    const double next = filledTo + chunk;
    block.filledTo.store(next);
    block.done.store(next >= end - 1.0);
    PostRepaint();
}

void WaveformThumbnail::run()
{
    while (!threadShouldExit())
    {
        if (samplesPerColumn.load() == 0.0)
        {
            wait(-1);
            continue;
        }
        // Whether a page still needs columns; read while busy, as the pages may move at any other time.
        bool pending = false;
        if (totalLength != 0)
        {
            workerBusy.exchange(true);
            bool stopped = false;
            for (auto& block : blocks)
            {
                // Checked before each column, so a waiting layout change is held up by one column
                // at most. Taking one column per page each round lets the pages fill side by side.
                stopped = threadShouldExit() || layoutInvalid.load() || relayoutPending.load();
                if (stopped)
                    break;
                if (!block->done.load())
                    FillNextColumn(*block);
            }
            pending = stopped
                   || std::any_of(blocks.begin(), blocks.end(), [](const auto& b) { return !b->done.load(); });
            workerBusy.exchange(false);
        }
        if (threadShouldExit())
            return;
        // Pauses briefly between rounds while columns remain. Otherwise it sleeps until notify,
        // which the message thread calls after each layout or scroll attempt.
        if (pending && !relayoutPending.load())
            wait(1);
        else
            wait(-1);
    }
}

void WaveformThumbnail::paint(juce::Graphics& g)
{
    const auto background = backgroundColour.Get();
    if (background.getAlpha() != 0)
        g.fillAll(background);
    const double s = samplesPerColumn.load();
    if (s == 0.0)
        return;

    const double w = getWidth(), h = getHeight();
    const double c = columnWidth.Get();
    const double P = double(position.Get());
    const double X = playHeadX.Get();
    const double total = double(totalLength);
    const float b = float(std::max(1.0, 0.75 * c));
    const float corner = float(0.4 * c);
    const auto colour = waveformColour.Get();

    // The column grid: dim dots, including columns not computed yet.
    const double left = std::max(0.0, P - (X / c) * s);
    if (left < total)
    {
        double frac = left / s - std::floor(left / s);
        // Starts left of the edge by the hidden part of the first column, so the grid stays fixed
        // to the timeline as it scrolls: at 10.25 columns and a width of 4, x is -1.
        double x = X - (P - left) * c / s - frac * c;
        double sample = left;
        juce::Path dots;
        while (x < w && sample < total)
        {
            dots.addRoundedRectangle(float(x), float(h / 2 - b / 2), b, b, corner);
            x += c;
            sample += s;
        }
        g.setColour(juce::Colour::fromFloatRGBA(colour.getFloatRed() * kDotShade, colour.getFloatGreen() * kDotShade,
                                                colour.getFloatBlue() * kDotShade, colour.getFloatAlpha()));
        g.fillPath(dots);
    }

    const auto notComputed = PackColumn(kNotComputed, kNotComputed);
    g.setColour(colour);
    for (const auto& block : blocks)
    {
        const double start = block->start;
        const double s0 = std::max(start, P - (X / c) * s);
        if (start + Span(*block) < s0)
            continue;
        const double pos = (s0 - start) / s;
        const auto i0 = std::int64_t(std::floor(pos));
        if (i0 < 0 || i0 >= std::int64_t(block->columns.size()))
            continue;
        double x = X - (P - s0) * c / s - (pos - double(i0)) * c;
        double sample = start + double(i0) * s;
        juce::Path bars;
        juce::Path clip;
        for (auto i = size_t(i0); i < block->columns.size() && x < w; ++i, x += c, sample += s)
        {
            const auto packed = block->columns[i].load(std::memory_order_acquire);
            if (packed != notComputed)
            {
                const auto [lo, hi] = UnpackColumn(packed);
                // Measured upwards from the bottom edge: at height 100, values of 0.5 and -0.5
                // give 75 and 25, a bar from y 25 to 75. A bar lower than b is centred instead, so
                // silence exactly covers its dot.
                const double top = hi * h / 2 + h / 2;
                const double bottom = lo * h / 2 + h / 2;
                const double height = top - bottom;
                const double y = height < b ? h - top - (b - height) / 2 : h - top;
                bars.addRoundedRectangle(float(x), float(y), b, float(std::max(double(b), height)), corner);
            }
            // The column that reaches the end of the timeline is cut in proportion: with 441 of
            // 1764 samples left and a width of 4, the clip ends 1 pixel after x.
            if (sample + s >= total && clip.isEmpty())
                clip.addRectangle(0.0f, 0.0f, float((total - sample) * c / s + x), float(h));
        }
        if (clip.isEmpty())
        {
            g.fillPath(bars);
        }
        else
        {
            juce::Graphics::ScopedSaveState state(g);
            g.reduceClipRegion(clip);
            g.fillPath(bars);
        }
    }
}
