#pragma once
// Another audio layer in front of one, as a slow or stuck system would be: every call can be delayed, or
// held until the test releases it. A held call gives up waiting after a safety bound, so code that waits
// on the audio layer where it must not fails its test instead of hanging it.

#include "platform/audio/AudioHal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace plexo::test {

class HeldAudioHal : public AudioHal
{
public:
    static constexpr int kSafetyBoundMs = 20000;

    explicit HeldAudioHal(AudioHal& inner, int delayMs = 0) : delay(delayMs), hal(inner) {}
    ~HeldAudioHal() override { Release(); }

    /** Calls from now on wait until Release. */
    void Hold()
    {
        std::lock_guard<std::mutex> guard(lock);
        held = true;
    }

    void Release()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            held = false;
        }
        changed.notify_all();
    }

    /** Waits until some thread's call is held (at most boundMs); whether one is. */
    bool WaitForHeldCall(int boundMs = kSafetyBoundMs)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(boundMs), [this] { return waiting > 0; });
    }

    /** Every call sleeps this long first (0: none). */
    std::atomic<int> delay;

    std::vector<AudioObjectID> GetDevices() override { return Wait(), hal.GetDevices(); }
    AudioObjectID TranslateUIDToDevice(const juce::String& uid) override
    {
        return Wait(), hal.TranslateUIDToDevice(uid);
    }
    std::optional<juce::String> GetStringProperty(AudioObjectID d, AudioObjectPropertySelector s) override
    {
        return Wait(), hal.GetStringProperty(d, s);
    }
    std::optional<std::vector<int>> GetStreamConfiguration(AudioObjectID d, AudioScope s) override
    {
        return Wait(), hal.GetStreamConfiguration(d, s);
    }
    std::optional<bool> IsAlive(AudioObjectID d) override { return Wait(), hal.IsAlive(d); }
    bool HasInputVolume(AudioObjectID d, unsigned e) override { return Wait(), hal.HasInputVolume(d, e); }
    std::optional<float> GetInputVolume(AudioObjectID d, unsigned e) override
    {
        return Wait(), hal.GetInputVolume(d, e);
    }
    bool SetInputVolume(AudioObjectID d, unsigned e, float db) override { return Wait(), hal.SetInputVolume(d, e, db); }
    bool HasInputVolumeRange(AudioObjectID d, unsigned e) override { return Wait(), hal.HasInputVolumeRange(d, e); }
    std::optional<AudioVolumeRange> GetInputVolumeRange(AudioObjectID d, unsigned e) override
    {
        return Wait(), hal.GetInputVolumeRange(d, e);
    }
    AudioObjectID GetDefaultDevice(AudioScope s) override { return Wait(), hal.GetDefaultDevice(s); }
    bool SetDefaultDevice(AudioScope s, AudioObjectID d) override { return Wait(), hal.SetDefaultDevice(s, d); }
    AudioObjectID CreateAggregateDevice(const AggregateDescription& a) override
    {
        return Wait(), hal.CreateAggregateDevice(a);
    }
    bool DestroyAggregateDevice(AudioObjectID d) override { return Wait(), hal.DestroyAggregateDevice(d); }
    std::optional<std::vector<juce::String>> GetAggregateFullSubDeviceList(AudioObjectID a) override
    {
        return Wait(), hal.GetAggregateFullSubDeviceList(a);
    }
    std::optional<std::vector<AudioObjectID>> GetAggregateActiveSubDeviceList(AudioObjectID a) override
    {
        return Wait(), hal.GetAggregateActiveSubDeviceList(a);
    }

private:
    void Wait()
    {
        if (const int ms = delay.load(); ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        std::unique_lock<std::mutex> guard(lock);
        if (!held)
            return;
        ++waiting;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::milliseconds(kSafetyBoundMs), [this] { return !held; });
        --waiting;
    }

    AudioHal& hal;
    std::mutex lock;
    std::condition_variable changed;
    bool held = false; // under lock
    int waiting = 0;   // under lock: calls held now
};

} // namespace plexo::test
