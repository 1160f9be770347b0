#pragma once
// The gain envelope of the fade-in/out mixer action: an exponential ramp of x between 1 and 2, gain (x - 1)².

#include "core/Property.h"

#include <atomic>
#include <cstdint>

/**
    The message thread sets the times and switches the mode; the audio thread calls processFn once per
    sample. The mode and both factors are atomics; x belongs to the audio thread. A ramp that reaches its
    end moves to its idle mode by compare-exchange, so a mode set meanwhile by the message thread wins.
*/
class ExpRamp
{
public:
    enum class Mode : int { Hold, Attack, IdleAttack, Release, IdleRelease };

    explicit ExpRamp(Property<double>& sampleRate);
    ExpRamp(const ExpRamp&) = delete;
    ExpRamp& operator=(const ExpRamp&) = delete;

    void SetAttackMode() noexcept { mode.store(Mode::Attack, std::memory_order_release); }
    void SetReleaseMode() noexcept { mode.store(Mode::Release, std::memory_order_release); }
    void SetIdleAttackMode() noexcept { mode.store(Mode::IdleAttack, std::memory_order_release); }
    void SetIdleReleaseMode() noexcept { mode.store(Mode::IdleRelease, std::memory_order_release); }

    /** Audio thread: the next gain. Hold returns (x - 1)² without moving x. */
    float processFn() noexcept
    {
        switch (mode.load(std::memory_order_acquire))
        {
        case Mode::Attack:
            x *= attackFactor.load(std::memory_order_relaxed);
            if (x >= 2.0f)
            {
                x = 2.0f;
                EndRamp(Mode::Attack, Mode::IdleAttack);
            }
            break;
        case Mode::Release:
            x *= releaseFactor.load(std::memory_order_relaxed);
            if (x <= 1.0f)
            {
                x = 1.0f;
                EndRamp(Mode::Release, Mode::IdleRelease);
            }
            break;
        case Mode::IdleAttack:
            return 1.0f;
        case Mode::IdleRelease:
            return 0.0f;
        case Mode::Hold:
        default:
            break;
        }
        const float g = x - 1.0f;
        return g * g;
    }

    /** Audio thread: true while the envelope holds the sound below unity (x below 2). */
    bool IsFading() const noexcept { return x < 2.0f; }

    Mode GetMode() const noexcept { return mode.load(std::memory_order_acquire); }
    float GetAttackFactor() const noexcept { return attackFactor.load(std::memory_order_relaxed); }
    float GetReleaseFactor() const noexcept { return releaseFactor.load(std::memory_order_relaxed); }

    Property<std::int32_t> attackMs { 0 };
    Property<std::int32_t> releaseMs { 0 };

    /** Ramp state, 1 (silent) to 2 (full gain). Audio thread only once audio runs. */
    float x = 2.0f;

private:
    void EndRamp(Mode from, Mode to) noexcept { mode.compare_exchange_strong(from, to, std::memory_order_acq_rel); }
    /** 10^(0.30103 / d) for a time in ms at the current rate, or 0 when the rate is 0 (keep the factor). */
    double StepFactor(std::int32_t ms) const;

    std::atomic<Mode> mode { Mode::Hold };
    std::atomic<float> attackFactor { 1.0f };
    std::atomic<float> releaseFactor { 1.0f };
    Property<double>& sampleRate;
    sigslot::scoped_connection attackConnection, releaseConnection, rateConnection;
};
