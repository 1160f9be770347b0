#pragma once
// The update engine of product 35: the whole image in one pass. A 12-byte 'W' announces the length, blocks
// of up to 1024 bytes go out on report 4 (1026 bytes: the length, then the data), the device acknowledges
// each with a 'C' carrying its running byte count, a final 'W' reply confirms the image and an 'R' restarts
// the device. A failed transfer is tried again, four attempts in all. Paused does not affect this engine.

#include "updates/engines/SlicedFirmwareUpdater.h"

class OtaFirmwareUpdater final : public SlicedFirmwareUpdater
{
public:
    static constexpr int kMaxAttempts = 4;
    static constexpr std::uint32_t kBlockData = 1024;
    static constexpr std::uint16_t kBlockReportLength = 1026;
    static constexpr std::uint32_t kAckWaitMs = 5000;
    static constexpr std::uint32_t kFinalReplyMs = 2000;

    OtaFirmwareUpdater(HidDevices& hid, juce::TimeSliceThread& thread, FirmwareDataOTA& firmwareData,
                       const plexo::Clock& clock = plexo::Clock::System());
    ~OtaFirmwareUpdater() override;

    void Start() override;
    int useTimeSlice() override;

private:
    State StateOfStep(int step) const override;
    bool KeepImage(const HidDeviceInfo& info, std::unique_ptr<juce::InputStream> image) override;
    bool IsOtaDevice();
    bool OtaWrite();
    bool WaitForAcknowledgement(std::uint32_t runningTotal);

    std::unique_ptr<juce::InputStream> image;
    int retryCount = 0;
};
