#include "audio/dsp/PitchShiftEngine.h"

#include "audio/dsp/WarmUps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

const float* PreRollSilence() noexcept
{
    static const float zeros[PitchShiftEngine::preRollSamples] = {};
    return zeros;
}

// Receives until n samples are out or SoundTouch has none; returns how many were received.
int ReceiveInto(soundtouch::SoundTouch& touch, float* out, int n) noexcept
{
    int done = 0;
    while (done < n)
    {
        const auto got = static_cast<int>(touch.receiveSamples(out + done, static_cast<unsigned>(n - done)));
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

} // namespace

PitchShiftEngine::PitchShiftEngine(plexo::WarmUps* queue) : warmUps(queue)
{
    touch.setSampleRate(engineRate);
    touch.setChannels(1);
    touch.setTempoChange(0);
    touch.setRateChange(0);
    touch.setSetting(SETTING_USE_QUICKSEEK, 1);
    touch.setSetting(SETTING_USE_AA_FILTER, 0);
    touch.putSamples(PreRollSilence(), preRollSamples);
    touch.setSetting(SETTING_SEQUENCE_MS, 20);
    touch.setSetting(SETTING_SEEKWINDOW_MS, 10);
    touch.setSetting(SETTING_OVERLAP_MS, 6);
}

PitchShiftEngine::~PitchShiftEngine()
{
    if (warmUps != nullptr)
        warmUps->Cancel(this);
}

void PitchShiftEngine::SetPendingPitch(float semitones) noexcept
{
    const float safe = std::isfinite(semitones) ? std::clamp(semitones, -12.0f, 12.0f) : 0.0f;
    pendingPitch.exchange(safe); // ordered with the holds (ApplyPendingPitch)
}

void PitchShiftEngine::Process(const float* in, float* out, int n) noexcept
{
    if (n <= 0)
        return;
    int expected = idle;
    if (held.load(std::memory_order_acquire) != 0
        || !owner.compare_exchange_strong(expected, audio, std::memory_order_acquire))
    {
        // A warm-up is due or a pitch change is being applied right now.
        std::memset(out, 0, sizeof(float) * static_cast<size_t>(n));
        return;
    }
    ProcessOwned(in, out, n);
    owner.store(idle, std::memory_order_release);
}

void PitchShiftEngine::ProcessOwned(const float* in, float* out, int n) noexcept
{
    if (reprimeRequested.load(std::memory_order_relaxed))
        ReprimeOwned();
    touch.putSamples(in, static_cast<unsigned>(n));
    int done = ReceiveInto(touch, out, n);
    if (done < n)
    {
        // One recovery per block: restart from the pre-roll with this block again.
        ++recoveries;
        ReprimeOwned();
        touch.putSamples(in, static_cast<unsigned>(n));
        done += ReceiveInto(touch, out + done, n - done);
        if (done < n)
            std::memset(out + done, 0, sizeof(float) * static_cast<size_t>(n - done));
    }
}

void PitchShiftEngine::TakeForControl() noexcept
{
    int expected = idle;
    while (!owner.compare_exchange_weak(expected, control, std::memory_order_acquire))
    {
        expected = idle;
        std::this_thread::yield();
    }
}

void PitchShiftEngine::ApplyPendingPitch()
{
    // Sequentially consistent with Release: a pitch recorded before a hold was seen here is seen there.
    if (held.load() != 0)
        return;
    TakeForControl();
    ApplyOwned(pendingPitch.load());
    owner.store(idle, std::memory_order_release);
}

void PitchShiftEngine::ApplyOwned(float pitch)
{
    if (pitch != appliedPitch)
    {
        touch.setPitchSemiTones(static_cast<double>(pitch));
        appliedPitch = pitch;
    }
}

void PitchShiftEngine::Hold() noexcept { held.fetch_add(1); }

void PitchShiftEngine::Release()
{
    if (held.fetch_sub(1) == 1)
        ApplyPendingPitch();
}

void PitchShiftEngine::WarmFor(int maxBlock)
{
    if (warmUps == nullptr)
    {
        Warm(maxBlock);
        return;
    }
    Hold();
    warmUps->Post(this, [this, maxBlock] {
        Warm(maxBlock);
        Release();
    });
}

void PitchShiftEngine::Reprime() noexcept
{
    int expected = idle;
    if (held.load(std::memory_order_acquire) != 0)
        reprimeRequested.store(true, std::memory_order_relaxed); // the warm-up ends re-primed; done again after
    else if (owner.compare_exchange_strong(expected, audio, std::memory_order_acquire))
    {
        ReprimeOwned();
        owner.store(idle, std::memory_order_release);
    }
    else
        reprimeRequested.store(true, std::memory_order_relaxed); // done by the next block
}

void PitchShiftEngine::ReprimeOwned() noexcept
{
    reprimeRequested.store(false, std::memory_order_relaxed);
    touch.clear();
    touch.putSamples(PreRollSilence(), preRollSamples);
}

void PitchShiftEngine::Warm(int maxBlock)
{
    maxBlock = std::max(1, maxBlock);
    std::vector<float> in(static_cast<size_t>(maxBlock)), out(static_cast<size_t>(maxBlock));
    // A little signal rather than silence, so every stage of the stretcher does real work.
    for (int i = 0; i < maxBlock; ++i)
        in[static_cast<size_t>(i)] = 0.25f * std::sin(0.05f * static_cast<float>(i));
    constexpr int longRun = 32768;
    std::vector<float> bulk(static_cast<size_t>(longRun));
    for (int i = 0; i < longRun; ++i)
        bulk[static_cast<size_t>(i)] = 0.25f * std::sin(0.05f * static_cast<float>(i));

    // The engine is taken for the whole warm-up: blocks that come meanwhile are silent, and the pending
    // pitch (which a change may move meanwhile) is left alone until the end.
    TakeForControl();
    const int recoveriesBefore = recoveries;
    const int blocksPerStep = std::max(8, 8192 / maxBlock);
    for (int semitone = -12; semitone <= 12; ++semitone)
    {
        ApplyOwned(static_cast<float>(semitone));
        for (int b = 0; b < blocksPerStep; ++b)
            ProcessOwned(in.data(), out.data(), maxBlock);
    }
    // The extremes last, in both directions, with sizes that move the pipes' order around.
    for (float p : { 12.0f, -12.0f, 0.1f, -0.1f, 11.9f, -11.9f })
    {
        ApplyOwned(p);
        for (int b = 0; b < blocksPerStep; ++b)
            ProcessOwned(in.data(), out.data(), maxBlock);
    }
    // Then grow every internal queue well beyond what a block can need: a long run in and all of it out,
    // at both extremes.
    for (float p : { 12.0f, -12.0f })
    {
        ApplyOwned(p);
        touch.putSamples(bulk.data(), longRun);
        touch.putSamples(bulk.data(), longRun);
        while (touch.receiveSamples(bulk.data(), longRun) > 0)
        {
        }
    }
    ReprimeOwned();
    for (int b = 0; b < blocksPerStep; ++b)
        ProcessOwned(in.data(), out.data(), maxBlock);

    ApplyOwned(pendingPitch.load());
    recoveries = recoveriesBefore;
    ReprimeOwned();
    owner.store(idle, std::memory_order_release);
}
