#pragma once
// Turns an AudioStream into sound on the audio thread, commanded from the message thread.

#include "audio/streams/AudioStream.h"
#include "core/Property.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

/**
    The base of the file and memory players.

    Render runs on the audio thread once per block: in mix mode it reads into a scratch block, applies the
    fades and adds it at `gain` (-12 dB by default) into the output; in direct mode it reads straight into
    the output, replacing it, and applies the fades. Nothing is rendered when the stream cannot deliver a
    whole block.

    Everything else runs on the message thread. Whatever Render depends on (the stream's position, its ring,
    the scratch block, the fades, the player itself) changes only under the busy handshake: the message
    thread clears playRequested and waits for busy to clear; Render sets busy before it checks
    playRequested, so the two never miss each other. Leaving Render is the audio thread's acknowledgement,
    and the hand-over never goes on without it: the wait checks every 10 ms for as long as it takes, so an
    audio thread stalled inside Render (a debugger, a suspended thread) holds the change back instead of
    having its memory freed under it. A Render takes well under a block's time, so in practice the wait is
    at most one block.
*/
class Player : private juce::Timer
{
public:
    static constexpr float defaultGain = 0.251189f; // -12 dB
    static constexpr int timerMs = 50;
    static constexpr uint64_t maxBufferSize = 1u << 20;
    /** How long the hand-over sleeps between two looks at the audio thread. */
    static constexpr int pauseMs = 10;

    /** mixMode 1: add at `gain` into a stereo destination; 0: replace the destination. */
    explicit Player(int mixMode);
    ~Player() override;

    void timerCallback() override = 0;
    virtual void Play();
    virtual void Pause();
    virtual void Stop();

    /** Audio thread only: renders the next block when playing. */
    void Render(juce::AudioBuffer<float>& output) noexcept;

    bool IsTimerRunning() const noexcept { return isTimerRunning(); }
    bool IsPlayRequested() const noexcept { return playRequested.load(); }

    /** From now on `count` holds one for this player while it is asked to play, alongside whatever other
        players add to it, so the owner of many players tells whether any plays with one load. The count goes
        up before the request is raised and down after it is cleared: a zero is never read while a request
        stands. Message thread; `count` outlives the player. */
    void CountPlayRequestsIn(std::atomic<int>& count) noexcept;

    Property<double> sampleRate { 48000.0 };
    Property<uint64_t> bufferSize { 440 };
    Property<bool> isPlaying { false };
    Property<float> gain { defaultGain };

    /** Output samples rendered since the start; advanced by the audio thread. */
    std::atomic<uint64_t> position { 0 };

    /** What the audio thread saw of the stream while playing: blocks the stream could not deliver before its
        end once the sound had started (each one a hole in the sound), blocks a start from silence waited for
        the read-ahead, samples rendered, and the fewest samples the stream held when a block was taken before
        its end was read (-1: none taken yet). Each is kept until ClearDeliveryCounts. */
    struct Delivery
    {
        std::atomic<uint64_t> holes { 0 };
        std::atomic<uint64_t> startWaits { 0 };
        std::atomic<uint64_t> rendered { 0 }; // samples rendered
        std::atomic<int64_t> lowestReady { -1 };
    };
    const Delivery& GetDelivery() const noexcept { return delivery; }
    void ClearDeliveryCounts() noexcept;

    struct Fades
    {
        uint64_t inStart = 0, inEnd = 0, outStart = 0, outEnd = 0;
        double inSlope = 0.0, outSlope = 0.0;
        bool enabled = false;
        /** A fade-in where a seek lands, from seekStart over `ramp` samples; it is done once the sound has
            passed it (or a loop went round), and only the fades at the ends stay. */
        uint64_t seekStart = 0, ramp = 0;
        bool seekFade = false;
    };
    /** While not 0: the stream goes on at its start after this many samples (a loop), and so does `position`:
        each cycle gets the fades of its ends. */
    uint64_t GetCycleLength() const noexcept { return cycleLength.load(); }

protected:
    /** Clears playRequested and waits until no Render is running (for as long as that takes). */
    void Halt();
    /** Runs a change that Render depends on while no Render can run, then restores play. */
    template <typename F>
    void WhileHeld(F&& change)
    {
        const bool wasPlaying = RequestPlay(false);
        WaitForRender();
        change();
        if (wasPlaying)
            RequestPlay(true);
    }
    /** Returns once no Render is running; waits for the audio thread's acknowledgement without a limit. */
    void WaitForRender();
    /** One pause of that wait while Render runs (pauseMs); a player made for tests can watch the wait. */
    virtual void PauseForRender();
    void StartTimerAndTick();
    void StopTimer() { stopTimer(); }

    /** Raises or clears playRequested, keeping the count of CountPlayRequestsIn; returns what it was. Message
        thread. */
    bool RequestPlay(bool on) noexcept;

    /** Audio thread: the stream could not deliver a whole block. */
    virtual void OnShortBlock() noexcept {}

    std::unique_ptr<AudioStream> stream;
    std::atomic<uint64_t> cycleLength { 0 };
    std::atomic<bool> playRequested { false };
    std::atomic<bool> busy { false };
    /** Set with each Play: the next block starts the sound from silence (ReadyToStart). */
    std::atomic<bool> starting { false };
    /** Set with a seek or a change of rate while playing, which empty the stream: the next block waits only
        until the stream holds it (its read-ahead fills on from there in the same step), so the new place
        sounds at once. */
    std::atomic<bool> resuming { false };
    Delivery delivery;
    Fades fades;
    const int mixMode;
    juce::AudioBuffer<float> scratch;

private:
    bool RaisePlayRequest(bool on) noexcept;
    /** The fades of samples [offset, offset + n) of the block, the n samples that end at endPosition. */
    void ApplyFades(juce::AudioBuffer<float>& block, int offset, int n, uint64_t endPosition) const noexcept;
    /** Reads the first count samples of the block from the stream; the rest of it is silent. */
    void ReadPart(juce::AudioBuffer<float>& block, int count) noexcept;
    /** Applies the fades to a block read from `from` on, cycle by cycle; returns the position after it. */
    uint64_t FadeCycles(juce::AudioBuffer<float>& block, uint64_t from) noexcept;
    /** True when ApplyFades would change a block of n samples that ends at endPosition. */
    bool FadesTouch(uint64_t endPosition, int n) const noexcept;
    void ResizeScratch(uint64_t samples);

    std::atomic<float> renderGain { defaultGain }; // what Render reads of `gain`
    std::atomic<int>* playRequestCount = nullptr;
    sigslot::scoped_connection bufferSizeConnection, gainConnection;
};
