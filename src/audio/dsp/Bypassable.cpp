/*
 * Picks the processing routine for each block and moves between the three modes. A changed bypass
 * property only stores a flag and raises a request; the next block turns that into a fade target
 * and the fading mode, and AdvanceFade ends it. Setting bypassMode reaches the installed mode
 * through its Changed slot.
 */
#include "audio/dsp/Bypassable.h"

void Bypassable::ProcessFunction::operator()(juce::AudioBuffer<float>& buffer) const
{
    // Comes before Mode() is read, so a pending switch already fades in this block.
    owner.ApplyPendingRefresh();
    switch (Mode())
    {
    case Active:
        owner.ProcessActive(buffer);
        break;
    case Fading:
        owner.ProcessFading(buffer);
        break;
    case Bypassed:
        owner.ProcessBypassed(buffer);
        break;
    }
}

Bypassable::Bypassable()
{
    // These attachments live inside the object and end with its properties.
    bypassed.Changed.connect([this](const bool& v) {
        bypassedFlag.store(v, std::memory_order_release);
        RequestRefresh();
    });
    chainBypassed.Changed.connect([this](const bool& v) {
        chainBypassedFlag.store(v, std::memory_order_release);
        RequestRefresh();
    });
    bypassMode.Changed.connect([this](const BypassMode& m) { SetBypassMode(m); });
    bypassMode.Notify();
}

Bypassable::~Bypassable() = default;

void Bypassable::SetBypassMode(BypassMode mode)
{
    if (mode != Active && mode != Fading && mode != Bypassed)
        return;
    installed.store(mode, std::memory_order_release);
}

void Bypassable::Refresh()
{
    fadeControl.targetGain.Set(IsBypassRequested() ? 1.0f : 0.0f);
    // A reversal during a fade only moves the target; the mode is already right.
    if (bypassMode.Get() == Fading)
        return;
    bypassMode.Set(Fading);
}

void Bypassable::ApplyPendingRefresh()
{
    if (refreshPending.exchange(false, std::memory_order_acq_rel))
        Refresh();
}

void Bypassable::ProcessActive(juce::AudioBuffer<float>&) {}
void Bypassable::ProcessFading(juce::AudioBuffer<float>&) {}
void Bypassable::ProcessBypassed(juce::AudioBuffer<float>&) {}

void Bypassable::AdvanceFade(int numSamples)
{
    fadeControl.Advance(static_cast<uint32_t>(numSamples > 0 ? numSamples : 0));
    if (!fadeControl.IsSettled())
        return;
    // Refresh sets exactly 1 or 0, so exact comparison works.
    const float target = fadeControl.GetTarget();
    if (target == 1.0f)
        bypassMode.Set(Bypassed);
    else if (target == 0.0f)
        bypassMode.Set(Active);
}
