#pragma once
// Time-domain pitch shifting of one mono stream, block in, block out, on SoundTouch.
//
// The engine is driven from the audio thread. SoundTouch grows its internal buffers on demand, so Warm()
// runs the engine through the whole pitch range and one re-prime off the audio thread; after it, processing
// and re-priming allocate nothing.
//
// A pitch change still allocates inside SoundTouch (it rebuilds filter tables on every rate change), so it
// never happens on the audio thread: SetPendingPitch only records the pitch, and ApplyPendingPitch, called
// off the audio thread, takes the engine for the few microseconds of the change. The audio thread never
// waits for it: a block that finds the engine taken comes out silent.
//
// The warm-up takes a few milliseconds per engine. An engine given a plexo::WarmUps runs it there (WarmFor):
// from the call until the warm-up has run the engine is held, and its blocks come out silent; then it
// is in exactly the state a warm-up made at once leaves.

#include <soundtouch/SoundTouch.h>

#include <atomic>
#include <thread>

namespace plexo {
class WarmUps;
}

class PitchShiftEngine
{
public:
    /** The frame the owning processor reports as its latency, in samples. */
    static constexpr int frameSize = 2048;
    /** Silence fed ahead of the first input so that a block can always be filled. */
    static constexpr int preRollSamples = 1718;
    /** The engine runs at this rate whatever the device's: the pitch ratio does not depend on it. */
    static constexpr unsigned engineRate = 48000;

    /** With `warmUps`, WarmFor runs there; the queue must outlive the engine. */
    explicit PitchShiftEngine(plexo::WarmUps* warmUps = nullptr);
    /** Takes back a warm-up still queued, or waits for the one that runs. */
    ~PitchShiftEngine();
    PitchShiftEngine(const PitchShiftEngine&) = delete;
    PitchShiftEngine& operator=(const PitchShiftEngine&) = delete;

    /** Records the pitch (semitones, clamped to one octave either way; NaN counts as 0). Any thread. */
    void SetPendingPitch(float semitones) noexcept;
    /** Off the audio thread: gives SoundTouch the pending pitch, waiting (never long) while a block runs.
        While the engine is held the pitch is left pending: the last Release applies it. */
    void ApplyPendingPitch();

    /** Turns n input samples into n output samples. When SoundTouch cannot fill the block, the engine is
        re-primed once and fed the block again; whatever is still missing after that is silence. */
    void Process(const float* in, float* out, int n) noexcept;

    /** Drops the engine's content and feeds it the pre-roll again (at the next block when a pitch change
        holds the engine at this moment). */
    void Reprime() noexcept;

    /** Off the audio thread: runs blocks of up to maxBlock samples through every whole semitone from -12 to
        +12 and one re-prime, so that later blocks of at most that size find SoundTouch's buffers grown,
        then leaves the engine cleanly pre-rolled. The pending pitch is kept. */
    void Warm(int maxBlock);

    /** Off the audio thread: Warm at once without a queue; with one, holds the engine and queues the
        warm-up followed by Release, so the call returns at once. */
    void WarmFor(int maxBlock);

    /** Off the audio thread: until as many Release calls, Process leaves the engine alone (silent blocks),
        Reprime is left for the first block after, and pitch changes stay pending. */
    void Hold() noexcept;
    /** Ends one Hold; the last one applies the pending pitch. Off the audio thread. */
    void Release();

    /** Re-primes that happened inside Process since construction (recoveries). */
    int RecoveryCount() const noexcept { return recoveries; }

private:
    void ReprimeOwned() noexcept;
    void ProcessOwned(const float* in, float* out, int n) noexcept;
    void ApplyOwned(float pitch);
    /** Waits (yielding) until the engine is free, then takes it for the control side. */
    void TakeForControl() noexcept;

    soundtouch::SoundTouch touch;
    enum Owner : int { idle = 0, audio = 1, control = 2 };

    std::atomic<float> pendingPitch { 0.0f };
    std::atomic<int> owner { idle };
    std::atomic<bool> reprimeRequested { false };
    std::atomic<int> held { 0 };
    plexo::WarmUps* const warmUps;
    float appliedPitch = 0.0f;
    int recoveries = 0;
};
