#pragma once
// Smooth switching of a processor between processing and bypassed.
//
// The processor is bypassed while `bypassed` or `chainBypassed` is true. A change of either starts a fade
// timed by `fadeControl` (target 1 for bypassed, 0 for active, time constant 20 ms), and the processing
// routine in use follows `bypassMode`:
//
//     Active   (0)  ProcessActive:   the effect is fully applied
//     Fading   (1)  ProcessFading:   a fade between processed and bypassed is running
//     Bypassed (2)  ProcessBypassed: the effect is not applied
//
// How a derived processor uses it:
//   - override ProcessActive / ProcessFading / ProcessBypassed (each works in place on the block);
//   - ProcessFading processes the block as it sees fit (crossfade with the dry signal, or switch at once and
//     use the fade as a timer) and then calls AdvanceFade(n), which steps the fade control once per sample
//     and, when it comes within 0.001 of a target of exactly 1 or 0, moves the mode to Bypassed or Active;
//   - call processFn(buffer) from processBlock; it runs the routine of the current mode.
//
// Threads. `bypassed` and `chainBypassed` may be changed from any one thread at a time (the message thread,
// or the audio thread when a parameter record's on/off switch drives them). Their slots only store atomics
// and raise a refresh request. The processing thread takes the request at the start of its next block
// (in processFn, or earlier through ApplyPendingRefresh()), runs Refresh() there, and so every write of
// fadeControl, bypassMode and the derived processor's refresh state happens on that one thread. Before
// processing starts (construction, tests) the thread that calls processFn plays that role.
// bypassMode announces every change on that thread; other threads read GetBypassMode().

#include "audio/dsp/DezipperControl.h"
#include "core/AudioChanges.h"
#include "core/Property.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

class Bypassable
{
public:
    enum BypassMode : int32_t
    {
        Active = 0,
        Fading = 1,
        Bypassed = 2
    };

    /** processFn: runs the routine of the installed mode, after taking a pending refresh. Real-time safe. */
    class ProcessFunction
    {
    public:
        explicit ProcessFunction(Bypassable& owner) noexcept : owner(owner) {}
        void operator()(juce::AudioBuffer<float>& buffer) const;
        /** The mode whose routine runs next. */
        BypassMode Mode() const noexcept { return owner.installed.load(std::memory_order_acquire); }

    private:
        Bypassable& owner;
    };

    Bypassable();
    virtual ~Bypassable();
    Bypassable(const Bypassable&) = delete;
    Bypassable& operator=(const Bypassable&) = delete;

    /** Installs the routine of a mode (0, 1 or 2); any other value changes nothing. Follows bypassMode. */
    virtual void SetBypassMode(BypassMode mode);
    /** Sets the fade target (1 bypassed, 0 active) and puts bypassMode to Fading (nothing more when it
        already is). Runs on the processing thread; other threads call RequestRefresh(). */
    virtual void Refresh();
    virtual void ProcessActive(juce::AudioBuffer<float>& buffer);
    virtual void ProcessFading(juce::AudioBuffer<float>& buffer);
    virtual void ProcessBypassed(juce::AudioBuffer<float>& buffer);

    /** Asks the processing thread to run Refresh() at its next block. Any thread. */
    void RequestRefresh() noexcept
    {
        refreshPending.store(true, std::memory_order_release);
        plexo::NoteAudioChange();
    }
    /** On the processing thread: runs Refresh() when a request is pending. */
    void ApplyPendingRefresh();

    /** bypassed || chainBypassed, readable from any thread. */
    bool IsBypassRequested() const noexcept
    {
        return bypassedFlag.load(std::memory_order_acquire) || chainBypassedFlag.load(std::memory_order_acquire);
    }

    /** The installed mode, from any thread. */
    BypassMode GetBypassMode() const noexcept { return installed.load(std::memory_order_acquire); }
    /** True while a change of `bypassed` or `chainBypassed` waits for the processing thread. */
    bool IsRefreshPending() const noexcept { return refreshPending.load(std::memory_order_acquire); }

    Property<bool> bypassed { true };
    Property<bool> chainBypassed { false };
    ProcessFunction processFn { *this };
    FxDezipperControl fadeControl { 1.0f };
    Property<BypassMode> bypassMode { Bypassed };

protected:
    /** For ProcessFading: steps the fade n samples and ends the fade when it has settled on 1 or 0. */
    void AdvanceFade(int numSamples);

private:
    std::atomic<bool> bypassedFlag { true };
    std::atomic<bool> chainBypassedFlag { false };
    std::atomic<bool> refreshPending { false };
    std::atomic<BypassMode> installed { Bypassed };
};
