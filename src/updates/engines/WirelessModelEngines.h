#pragma once
// The wireless engines of the systems whose images come from one archive: Wexo III, Mirvex, Prova, Quizo
// and Tindrel. Each names its products and its OTA images; the archive is the downloaded package when the
// fetcher holds one, else the model's built-in archive (Tindrel takes Prova's).

#include "updates/engines/WirelessFirmwareUpdater.h"

#include <vector>

/** An engine whose images all come from one archive. */
class SingleArchiveWirelessUpdater : public WirelessFirmwareUpdater
{
public:
    struct Model
    {
        std::vector<std::uint16_t> products;
        std::uint16_t archiveProduct; // whose built-in archive serves the model
        juce::StringArray otaRx, otaTx;
    };

    SingleArchiveWirelessUpdater(Model model, HidDevices& hid, juce::TimeSliceThread& thread,
                                 FirmwareDataOTA& firmwareData, const plexo::Clock& clock, Sleep sleep);
    ~SingleArchiveWirelessUpdater() override;

protected:
    bool IsSupportedDevice(int target) override;
    juce::StringArray GetOtaImageNamesRx() override { return model.otaRx; }
    juce::StringArray GetOtaImageNamesTx() override { return model.otaTx; }
    juce::ZipFile* GetArchive() override { return archive.get(); }
    bool OpenArchives(int target) override;

private:
    const Model model;
    std::unique_ptr<juce::ZipFile> archive;
};

#define PLEXO_WIRELESS_MODEL(Name)                                                                                 \
    class Name final : public SingleArchiveWirelessUpdater                                                          \
    {                                                                                                              \
    public:                                                                                                        \
        Name(HidDevices& hid, juce::TimeSliceThread& thread, FirmwareDataOTA& firmwareData,                        \
             const plexo::Clock& clock = plexo::Clock::System(), Sleep sleep = {});                                \
    };

PLEXO_WIRELESS_MODEL(Wexo3FirmwareUpdater)
PLEXO_WIRELESS_MODEL(MirvexFirmwareUpdater)
PLEXO_WIRELESS_MODEL(ProvaFirmwareUpdater)
PLEXO_WIRELESS_MODEL(QuizoFirmwareUpdater)
PLEXO_WIRELESS_MODEL(TindrelFirmwareUpdater)

#undef PLEXO_WIRELESS_MODEL
