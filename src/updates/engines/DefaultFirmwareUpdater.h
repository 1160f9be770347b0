#pragma once
// The update engine of the USB microphones and most other devices. Products with an update-mode id are
// restarted into update mode, take the image block by block (an 'E' with the block index before each) and
// are restarted back; the others are told the image size, take the blocks and are awaited in normal mode.
// Commands are 9-byte reports on id 2, blocks go out on id 3. One step per slice, every 500 ms.

#include "updates/engines/SlicedFirmwareUpdater.h"

#include <array>

class DefaultFirmwareUpdater final : public SlicedFirmwareUpdater
{
public:
    /** Most blocks an image may have: the block index travels as 16 bits. */
    static constexpr std::uint32_t kMaxBlocks = 65535;
    static constexpr std::uint32_t kSmallestImage = 38;

    DefaultFirmwareUpdater(HidDevices& hid, juce::TimeSliceThread& thread, FirmwareDataOTA& firmwareData,
                           const plexo::Clock& clock = plexo::Clock::System());
    ~DefaultFirmwareUpdater() override;

    void Start() override;
    int useTimeSlice() override;

    /** The report id of the restart command for the target: 0 or 2. */
    static std::uint8_t GetRestartReportId(HidDevices& hid, int target);
    /** The same for a device's listing (2 for none). */
    static std::uint8_t RestartReportIdFor(const std::optional<HidDeviceInfo>& info);

private:
    State StateOfStep(int step) const override;
    bool KeepImage(const HidDeviceInfo& info, std::unique_ptr<juce::InputStream> image) override;
    void OnTargetFollowed() override;
    void OnDeviceConnected(int newTarget);

    bool Command(std::uint8_t letter, std::uint8_t arg0 = 0, std::uint8_t arg1 = 0);
    bool UpdateOs(juce::InputStream* stream, std::uint32_t size);
    bool RestartDevice();
    bool AnnounceImageSize();
    bool IsDeviceReady();
    int RunStep(int current);

    std::unique_ptr<juce::InputStream> image, secondImage;
    std::uint32_t imageSize = 0, secondImageSize = 0;
    bool noUpdateMode = false;
    std::array<std::uint8_t, 9> reply {};
    std::uint16_t blockLength = 0;
    sigslot::scoped_connection deviceAdded;
};
