#pragma once
// The wireless engine of the first family's second generation (Wexo II, products 30, 31, 45, 46, and its
// revision 2.5, products 41, 42). Its course depends on the hardware and the installed firmware:
//  * revision 2.5: 'O' with argument 1, no RAM loader, 'h' before the nordic image, a pause after the OTA
//    image; all images from the revision 2.5 archive;
//  * firmware 2.0 or later: RAM loader, the Lunda Pemsa image, the nordic image and the OTA image from the
//    main archive;
//  * firmware below 2: a first pass from the bridge archive ('S' before 'O'), then 'a' and 'b' and a second
//    pass from the main archive, reported as one update.
// A downloaded package replaces the main (or revision 2.5) archive, never the bridge.

#include "updates/engines/WirelessFirmwareUpdater.h"

class Wexo2FirmwareUpdater final : public WirelessFirmwareUpdater
{
public:
    Wexo2FirmwareUpdater(HidDevices& hid, juce::TimeSliceThread& thread, FirmwareDataOTA& firmwareData,
                         const plexo::Clock& clock = plexo::Clock::System(), Sleep sleep = {});
    ~Wexo2FirmwareUpdater() override;

    void Start() override;

protected:
    bool IsSupportedDevice(int target) override;
    juce::StringArray GetNordicImageNamesRx() override;
    juce::StringArray GetNordicImageNamesTx() override;
    juce::StringArray GetOtaImageNamesRx() override;
    juce::StringArray GetOtaImageNamesTx() override;
    juce::StringArray GetPemsaImageNamesRx() override;
    juce::StringArray GetPemsaImageNamesTx() override;
    juce::ZipFile* GetArchive() override;
    bool NeedsStartCommand() override { return !revision25 && oldFirmware; }
    bool UsesOffsetArgument() override { return revision25; }
    bool UsesVortanLoader() override { return !revision25; }
    bool NeedsPrepareCommand() override { return revision25; }
    bool WaitsAfterOta() override { return revision25; }
    bool NeedsSecondPass() override { return useBridge && !secondPass; }
    void OnDevicePresent() override { ComputeDeviceFlags(); }
    void OnImageStepStart() override { useBridge = oldFirmware && !secondPass; }
    void OnPassFinished(bool secondPassFollows) override;
    bool OpenArchives(int target) override;

private:
    void ComputeDeviceFlags();
    bool CurrentImages() const noexcept { return revision25 || (newFirmware && !useBridge); }

    std::unique_ptr<juce::ZipFile> mainArchive, revision25Archive, bridgeArchive;
    std::atomic<bool> useBridge { false }, secondPass { false };
    std::atomic<bool> revision25 { false }, oldFirmware { false }, newFirmware { false };
};
