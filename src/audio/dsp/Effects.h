#pragma once
// A channel's voice-effect chain: an ordered list of processors that a stereo block passes through in place.
// The chain keeps its processors prepared for the current AudioSettings (re-prepared on every change of the
// sample rate or block size while both are non-zero) and hands its own bypass switch to every processor.
// The concrete chain decides which processors exist and in which order (SendEffects).

#include "audio/dsp/AudioSettings.h"
#include "audio/dsp/FxBase.h"
#include "core/AudioChanges.h"
#include "core/Property.h"

#include <list>

class Effects
{
public:
    Effects(AudioSettings& settings, bool metering);
    virtual ~Effects();
    Effects(const Effects&) = delete;
    Effects& operator=(const Effects&) = delete;

    /** Audio thread: runs every processor on the buffer in list order. With metering on and `bypass` true
        only the meter hooks run. Takes no lock and allocates nothing. */
    virtual void Process(juce::AudioBuffer<float>& buffer, bool bypass);
    /** Appends the processors in processing order and prepares them. Called once per chain. */
    virtual void BuildChain() = 0;
    /** Hands `bypassed` to every processor's chainBypassed, in list order. */
    virtual void UpdateBypass();
    /** Audio thread: every processor is at rest, so a silent block passes the chain untouched. A yes is kept
        until the chain processes a block or a value reaches any processor (plexo::audioChanges), so a chain
        at rest costs one load per block. */
    bool IsAtRest() const noexcept;

    const std::list<FxBase*>& GetProcessors() const noexcept { return processors; }

    Property<bool> bypassed { false };

protected:
    /** Prepares every processor for the settings' rate and block size; nothing while either is 0. */
    void Prepare();

    AudioSettings& audioSettings;
    const bool metering;
    std::list<FxBase*> processors;
    juce::MidiBuffer midiBuffer;

private:
    bool AreProcessorsAtRest() const noexcept;

    mutable plexo::KnownWhileUnchanged atRest { plexo::audioChanges };
    sigslot::scoped_connection sampleRateSlot;
    sigslot::scoped_connection blockSizeSlot;
    sigslot::scoped_connection bypassedSlot;
};
