#include "audio/streams/Player.h"

#include <algorithm>

namespace {

// Multiplies samples [start, start + count) of every channel by a line from startGain to endGain
// (sample j gets startGain + (endGain - startGain) * j / count), computed per sample so it does not drift.
void ApplyRamp(juce::AudioBuffer<float>& block, int start, int count, double startGain, double endGain) noexcept
{
    if (count <= 0)
        return;
    const double step = (endGain - startGain) / count;
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        float* d = block.getWritePointer(ch, start);
        for (int j = 0; j < count; ++j)
            d[j] = static_cast<float>(d[j] * (startGain + step * j));
    }
}

} // namespace

Player::Player(int mode) : mixMode(mode)
{
    gain.Set(defaultGain);
    gainConnection = gain.Changed.connect([this](const float& g) { renderGain.store(g); });
    if (mixMode != 0)
    {
        ResizeScratch(bufferSize.Get());
        bufferSizeConnection = bufferSize.Changed.connect([this](const uint64_t& b) {
            WhileHeld([&] { ResizeScratch(b); });
        });
    }
}

Player::~Player()
{
    stopTimer();
    Halt();
}

void Player::ResizeScratch(uint64_t samples)
{
    if (samples == 0 || samples > maxBufferSize)
        return;
    scratch.setSize(2, static_cast<int>(samples), false, false, true);
}

void Player::WaitForRender()
{
    // No time limit: until the audio thread has left Render, it may still read the stream, its ring, the
    // scratch block and this player, so going on would free or rewrite memory under it.
    while (busy.load())
        PauseForRender();
}

void Player::PauseForRender() { juce::Thread::sleep(pauseMs); }

void Player::CountPlayRequestsIn(std::atomic<int>& count) noexcept
{
    if (playRequested.load())
    {
        count.fetch_add(1);
        if (playRequestCount != nullptr)
            playRequestCount->fetch_sub(1);
    }
    playRequestCount = &count;
}

void Player::ClearDeliveryCounts() noexcept
{
    delivery.holes = 0;
    delivery.startWaits = 0;
    delivery.rendered = 0;
    delivery.lowestReady = -1;
}

bool Player::RequestPlay(bool on) noexcept
{
    // The stream's read-ahead keeps its pace from before the first block is asked for until the last.
    if (on && stream != nullptr)
        stream->SetConsumerActive(true);
    const bool was = RaisePlayRequest(on);
    if (!on && stream != nullptr)
        stream->SetConsumerActive(false);
    return was;
}

bool Player::RaisePlayRequest(bool on) noexcept
{
    if (playRequestCount == nullptr)
        return playRequested.exchange(on);
    if (on)
    {
        playRequestCount->fetch_add(1); // before the request shows
        const bool was = playRequested.exchange(true);
        if (was)
            playRequestCount->fetch_sub(1); // it was counted already
        return was;
    }
    const bool was = playRequested.exchange(false);
    if (was)
        playRequestCount->fetch_sub(1); // after it is gone
    return was;
}

void Player::Halt()
{
    RequestPlay(false);
    WaitForRender();
}

void Player::StartTimerAndTick()
{
    startTimer(timerMs);
    timerCallback();
}

void Player::Play()
{
    if (playRequested.load())
        Stop();
    starting = true;
    resuming = false;
    RequestPlay(true);
    StartTimerAndTick();
}

void Player::Pause()
{
    Halt();
}

void Player::Stop()
{
    Halt();
    position.store(0);
    stream->Reset();
}

void Player::Render(juce::AudioBuffer<float>& output) noexcept
{
    if (!playRequested.load())
        return;
    busy.store(true);
    if (!playRequested.load()) // a command cleared it before it could see busy
    {
        busy.store(false);
        return;
    }

    const int n = output.getNumSamples();
    const int c = output.getNumChannels();
    if (starting.load(std::memory_order_relaxed))
    {
        if (!stream->ReadyToStart(n))
        {
            delivery.startWaits.fetch_add(1, std::memory_order_relaxed);
            busy.store(false);
            return;
        }
        starting.store(false, std::memory_order_relaxed);
        resuming.store(false, std::memory_order_relaxed);
    }
    else if (resuming.load(std::memory_order_relaxed))
    {
        if (!plexo::HasReady(stream->GetNumReady(), n) && !stream->AtEnd())
        {
            delivery.startWaits.fetch_add(1, std::memory_order_relaxed);
            busy.store(false);
            return;
        }
        resuming.store(false, std::memory_order_relaxed);
    }
    const int64_t ready = stream->GetNumReady();
    // The end of the sound may fill only part of a block (after a change of block size or a seek the end no
    // longer falls on a block's edge): that part plays, the rest of the block is silent.
    const bool lastPart = !plexo::HasReady(ready, n) && ready > 0 && stream->AtEnd();
    if (!plexo::HasReady(ready, n) && !lastPart)
    {
        if (!stream->AtEnd())
            delivery.holes.fetch_add(1, std::memory_order_relaxed);
        OnShortBlock();
        busy.store(false);
        return;
    }
    const int avail = lastPart ? static_cast<int>(ready) : n;
    // The counts have one writer, this thread: plain loads and stores, no locked instruction per block.
    if (const int64_t lowest = delivery.lowestReady.load(std::memory_order_relaxed);
        (lowest < 0 || ready < lowest) && !stream->AtEnd())
        delivery.lowestReady.store(ready, std::memory_order_relaxed);

    const uint64_t start = position.load();
    const uint64_t end = start + static_cast<uint64_t>(n);
    const uint64_t cycle = cycleLength.load(std::memory_order_relaxed);
    const bool wraps = cycle > 0 && start < cycle && end >= cycle; // the block reaches the end of a cycle
    uint64_t next = end;
    if (mixMode != 0)
    {
        if (c > scratch.getNumChannels() || n > scratch.getNumSamples())
        {
            busy.store(false); // wider or longer than the scratch block: not ours to render
            return;
        }
        // Outside the fades the block goes from the stream into the output in one pass where the stream can.
        if (lastPart || wraps || FadesTouch(end, n) || !stream->ReadAdding(output, renderGain.load()))
        {
            juce::AudioBuffer<float> view(scratch.getArrayOfWritePointers(), c, n);
            ReadPart(view, avail);
            next = FadeCycles(view, start);
            const float g = renderGain.load();
            for (int ch = 0; ch < c; ++ch)
                output.addFrom(ch, 0, view, ch, 0, n, g);
        }
    }
    else
    {
        ReadPart(output, avail);
        next = FadeCycles(output, start);
    }
    if (fades.seekFade && (next < start || next >= fades.seekStart + fades.ramp))
        fades.seekFade = false; // past it, or round the loop: the ends' fades only
    // Release stores: what a command waits for (busy clear) comes after them; only setting busy above needs the
    // full order against the command's clearing of playRequested.
    position.store(next, std::memory_order_release);
    delivery.rendered.store(delivery.rendered.load(std::memory_order_relaxed) + static_cast<uint64_t>(avail),
                            std::memory_order_relaxed);
    busy.store(false, std::memory_order_release);
}

void Player::ReadPart(juce::AudioBuffer<float>& block, int count) noexcept
{
    if (count >= block.getNumSamples())
    {
        stream->Read(block);
        return;
    }
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        juce::FloatVectorOperations::clear(block.getWritePointer(ch, count), block.getNumSamples() - count);
    juce::AudioBuffer<float> part(block.getArrayOfWritePointers(), block.getNumChannels(), count);
    stream->Read(part);
}

uint64_t Player::FadeCycles(juce::AudioBuffer<float>& block, uint64_t from) noexcept
{
    const int n = block.getNumSamples();
    const uint64_t cycle = cycleLength.load(std::memory_order_relaxed);
    if (cycle == 0 || from >= cycle)
    {
        ApplyFades(block, 0, n, from + static_cast<uint64_t>(n));
        return from + static_cast<uint64_t>(n);
    }
    // A loop: each part of the block gets the fades of the cycle it belongs to.
    uint64_t at = from;
    for (int done = 0; done < n;)
    {
        const int part = static_cast<int>(juce::jmin<uint64_t>(static_cast<uint64_t>(n - done), cycle - at));
        ApplyFades(block, done, part, at + static_cast<uint64_t>(part));
        done += part;
        at += static_cast<uint64_t>(part);
        if (at >= cycle)
            at = 0;
    }
    return at;
}

bool Player::FadesTouch(uint64_t e, int n) const noexcept
{
    // The cases of ApplyFades: a ramp over part of the block, the end of the fade-out inside it, or the block
    // after that end.
    if (!fades.enabled)
        return false;
    const uint64_t s = e - static_cast<uint64_t>(n);
    const uint64_t inEnd = std::max(fades.inEnd, fades.inStart);
    const uint64_t outEnd = std::max(fades.outEnd, fades.outStart);
    return std::max(fades.inStart, s) < std::min(inEnd, e) || std::max(fades.outStart, s) < std::min(outEnd, e)
           || outEnd < e || (fades.seekFade && std::max(fades.seekStart, s) < std::min(fades.seekStart + fades.ramp, e));
}

void Player::ApplyFades(juce::AudioBuffer<float>& block, int offset, int n, uint64_t e) const noexcept
{
    if (!fades.enabled || n <= 0)
        return;
    const uint64_t s = e - static_cast<uint64_t>(n);

    const uint64_t inEnd = std::max(fades.inEnd, fades.inStart);
    uint64_t from = std::max(fades.inStart, s), to = std::min(inEnd, e);
    if (from < to)
        ApplyRamp(block, offset + static_cast<int>(from - s), static_cast<int>(to - from),
                  static_cast<double>(from - fades.inStart) * fades.inSlope,
                  static_cast<double>(to - fades.inStart) * fades.inSlope);

    if (fades.seekFade && fades.ramp > 0)
    {
        from = std::max(fades.seekStart, s);
        to = std::min(fades.seekStart + fades.ramp, e);
        const double slope = 1.0 / static_cast<double>(fades.ramp);
        if (from < to)
            ApplyRamp(block, offset + static_cast<int>(from - s), static_cast<int>(to - from),
                      static_cast<double>(from - fades.seekStart) * slope,
                      static_cast<double>(to - fades.seekStart) * slope);
    }

    const uint64_t outEnd = std::max(fades.outEnd, fades.outStart);
    from = std::max(fades.outStart, s);
    to = std::min(outEnd, e);
    if (from < to)
        ApplyRamp(block, offset + static_cast<int>(from - s), static_cast<int>(to - from),
                  1.0 - static_cast<double>(from - fades.outStart) * fades.outSlope,
                  1.0 - static_cast<double>(to - fades.outStart) * fades.outSlope);
    if (to >= s && to < e)
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            block.clear(ch, offset + static_cast<int>(to - s), n - static_cast<int>(to - s));
    if (outEnd < s)
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            block.clear(ch, offset, n);
}
