#pragma once
// The source of firmware for the update engines: offers per product the newer of the built-in image and the
// manifest's release, and fetches, checks and hands over a firmware package when the manifest's is newer.
// Downloads run as a small state machine on the thread "Firmware File Downloader".

#include "core/Clock.h"
#include "core/Signals.h"
#include "devices/hid/HidDeviceInfo.h"
#include "platform/net/HttpClient.h"
#include "updates/packages/UpdateNetwork.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

/** Whether the MD5 file (trimmed, any case; at most 4 KiB read) names the archive's digest. Streams the archive. */
bool CheckPackageMd5(const juce::File& md5File, const juce::File& archive);

class FirmwareDataOTA : public juce::TimeSliceClient
{
public:
    enum State { Idle = 0, Md5Start = 1, Md5Downloading = 2, PackageStart = 3, PackageDownloading = 4,
                 Verify = 5, Failed = 6, PackageReady = 7 };

    FirmwareDataOTA(juce::String devicesManifest, juce::String mixerManifest, juce::String secondMixerManifest,
                    bool downloadsAllowed, plexo::UpdateNetwork network, plexo::Clock& clock);
    ~FirmwareDataOTA() override;

    sigslot::signal<> DownloadStarted;
    sigslot::signal<> DownloadFinished;
    sigslot::signal<> ImageReady;

    /** Message thread. Emits ImageReady when the built-in image applies, else starts a package download. */
    void PrepareForDevice(std::optional<HidDeviceInfo> info, bool useEmbedded);
    /** Message thread. The built-in image, or the verified package (handed over once). */
    std::unique_ptr<juce::InputStream> GetImage(std::optional<HidDeviceInfo> info);
    /** Message thread. The packed version offered for a product; 0 when none. */
    std::uint32_t GetAvailableVersion(std::uint16_t productId);

    int useTimeSlice() override;

    bool DownloadsAllowed() const noexcept { return downloadsAllowed; }
    /** Gives up the verified package stream (null when none waits). */
    std::unique_ptr<juce::InputStream> TakePackageStream();
    int GetState() const noexcept { return state; }
    bool IsThreadRunning() const { return thread.isThreadRunning(); }

    juce::File GetPackageMd5File() const;
    juce::File GetPackageArchiveFile() const;

    /** Whether a product takes part in package downloads. */
    bool TakesPartInDownloads(std::uint16_t productId) const noexcept;

    static bool IsOsManifestProduct(std::uint16_t productId) noexcept;
    static bool HasFirmwareManifest(std::uint16_t productId) noexcept;
    static juce::String GetFirmwareManifestName(std::uint16_t productId);

private:
    void Post(sigslot::signal<>& signal);
    std::uint32_t StepTimeNow() const noexcept;
    void StartDownload(const juce::String& url, const juce::File& target, std::int64_t maxBytes, int next);
    void PollDownload(int next);

    const bool downloadsAllowed;
    const juce::String devicesManifest, mixerManifest, secondMixerManifest;
    const plexo::UpdateNetwork network;
    plexo::Clock& clock;

    std::atomic<int> state { Idle };
    std::atomic<std::uint32_t> stepTime { 0 };
    std::unique_ptr<plexo::HttpDownload> downloadTask;
    std::unique_ptr<juce::InputStream> packageStream;
    std::mutex packageLock;
    std::map<std::uint16_t, bool> embeddedPreference;

    std::mutex addressLock;
    juce::String md5Address, packageAddress;     // written by PrepareForDevice
    juce::String runMd5Address, runPackageAddress;  // the worker's copies, taken when a run starts

    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    juce::TimeSliceThread thread { "Firmware File Downloader" };
};
