/*
 * Runs a buffer in place through a list of processors, and prepares them again when the sample
 * rate or block size changes. The constructor only connects the slots; a derived chain fills the
 * list. Bypass changes are passed on to each processor, and the at-rest answer is cached between
 * blocks.
 */
#include "audio/dsp/Effects.h"

Effects::Effects(AudioSettings& settings, bool meter) : audioSettings(settings), metering(meter)
{
    sampleRateSlot = audioSettings.sampleRate.Changed.connect([this] { Prepare(); });
    blockSizeSlot = audioSettings.blockSize.Changed.connect([this] { Prepare(); });
    bypassedSlot = bypassed.Changed.connect([this] { UpdateBypass(); });
}

Effects::~Effects() = default;

void Effects::Prepare()
{
    const double rate = audioSettings.sampleRate.Get();
    const unsigned long block = audioSettings.blockSize.Get();
    if (!(rate > 0.0) || block == 0)
        return;
    for (FxBase* p : processors)
        p->prepareToPlay(rate, static_cast<int>(block));
    plexo::NoteAudioChange();
}

void Effects::Process(juce::AudioBuffer<float>& buffer, bool bypass)
{
    // Processing can change a processor's state, so a kept answer is dropped before the block
    // runs.
    atRest.Forget();
    for (FxBase* p : processors)
    {
        if (metering)
        {
            // The input hook must see the buffer before processBlock overwrites it.
            p->meterInputFn();
            if (!bypass)
                p->processBlock(buffer, midiBuffer);
            p->meterOutputFn();
            p->meterGainReductionFn();
        }
        else
            p->processBlock(buffer, midiBuffer);
    }
}

bool Effects::IsAtRest() const noexcept
{
    return atRest.Get([this] { return AreProcessorsAtRest(); });
}

bool Effects::AreProcessorsAtRest() const noexcept
{
    for (const FxBase* p : processors)
        if (!p->IsAtRest())
            return false;
    return true;
}

void Effects::UpdateBypass()
{
    for (FxBase* p : processors)
        p->chainBypassed.Set(bypassed.Get());
}
