#pragma once
// What the engines that run on the "Firmware Updater" thread share: the step counter, the stall timer, the
// device's identity text, the target handler, the package fetcher's handlers and the posted finish.
//
// The step and the stall stamp are atomic; the image, the kept handle and the block data are touched by
// the thread only while the engine runs, and by the message thread only while it does not. The identity
// text is guarded. Progress and the end of an update are posted to the message thread, each post holding a
// weak reference, so a post that arrives after the engine is gone does nothing.

#include "core/Clock.h"
#include "devices/models/DeviceJob.h"
#include "devices/hid/HidDevices.h"
#include "updates/engines/FirmwareUpdater.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace plexo {

/** Writes a 32-bit value least significant byte first, as the update protocols carry their numbers. */
inline void PutLittleEndian32(std::uint8_t* at, std::uint32_t value) noexcept
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace plexo

class SlicedFirmwareUpdater : public FirmwareUpdater, public juce::TimeSliceClient
{
public:
    /** With no stall-timer restart for this long, the next slice ends the update as failed. */
    static constexpr std::uint32_t kStallLimitMs = 20000;
    static constexpr int kStepDelayMs = 500;

    SlicedFirmwareUpdater(HidDevices& hid, juce::TimeSliceThread& thread, FirmwareDataOTA& firmwareData,
                          const plexo::Clock& clock);
    ~SlicedFirmwareUpdater() override;

    bool IsRunning() const override;
    int Step() const noexcept { return step.load(); }

    /** Takes the image for the target by Mode: the product's previous built-in image, or what the package
        fetcher offers. */
    void Load(int target) override;
    /** Keeps `image` for the listed target and emits ImageReady when the engine then holds one. Does
        nothing while an update runs or when the target is not listed. */
    void LoadImage(int target, std::unique_ptr<juce::InputStream> image);

protected:
    /** The State reported for a step. */
    virtual State StateOfStep(int step) const = 0;
    /** The usual step order: 1 downloading, 2 up to `failedStep` updating, then failed, then done. */
    static State StateInOrder(int step, int failedStep) noexcept
    {
        if (step == 1)
            return Downloading;
        if (step >= 2 && step < failedStep)
            return Updating;
        if (step == failedStep)
            return Failed;
        return step == failedStep + 1 ? Done : None;
    }
    /** Keeps the image of a listed device; true when the engine then holds an image. Message thread. */
    virtual bool KeepImage(const HidDeviceInfo& info, std::unique_ptr<juce::InputStream> image) = 0;
    /** The engine's own part of a target change, after the common one. Message thread. */
    virtual void OnTargetFollowed() {}

    /** Call from the derived constructor: connects the target handler and the fetcher's signals, then runs
        the handler once with the current target. */
    void ConnectCommon();
    /** For engines that pause: keeps `paused` as a copy of Paused, restarting the stall timer on resuming. */
    void FollowPaused();

    /** The common start: stall timer, Progress 0, the first step, onto the thread, StateChanged(Updating). */
    void Begin(int firstStep);
    /** The common end, from a slice: off the thread, stall timer, handle released, step 0, finish posted. */
    void End();

    void RestartStallTimer() noexcept { stallStamp.store(plexo::ClockMs(clock)); }
    bool Stalled(std::uint32_t limitMs = kStallLimitMs) const noexcept
    {
        return std::uint32_t(plexo::ClockMs(clock) - stallStamp.load()) >= limitMs;
    }

    void PostProgress(double value);
    /** Posts a re-announcement of Target, so the target handler runs on the message thread. */
    void PostTargetNotify();
    /** Posts a change of Target that nothing hears (the device came back under another id). */
    void PostTargetQuietly(int newTarget);

    juce::String Identity() const;
    void SetIdentity(const juce::String& text);
    /** Whether the target is listed and shows the remembered identity text. */
    std::optional<HidDeviceInfo> ListedSameDevice() const;
    /** Releases the kept handle and opens the target anew. */
    void ReopenTarget();

    HidDevices& hid;
    juce::TimeSliceThread& thread;
    const plexo::Clock& clock;
    std::atomic<int> step { 0 };
    std::atomic<int> target { -1 };  // Target, as the thread reads it
    std::atomic<bool> loaded { false }; // Load has run for the current target
    std::atomic<bool> paused { false }; // Paused, as the thread reads it (engines that call FollowPaused)
    std::atomic<std::uint32_t> stallStamp;
    std::unique_ptr<HidDeviceHandle> keptHandle;

private:
    void OnTargetChanged(int newTarget);
    void Finish(State state);

    mutable std::mutex identityLock;
    juce::String identity;
    sigslot::scoped_connection downloadStarted, imageReady, targetChanged, pausedChanged;

    JUCE_DECLARE_WEAK_REFERENCEABLE(SlicedFirmwareUpdater)
    juce::WeakReference<SlicedFirmwareUpdater> self { this };
};
