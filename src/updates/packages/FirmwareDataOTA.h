#pragma once
// The source of firmware for the update engines: offers per product the newer of the built-in image and the
// manifest's release, and fetches, checks and hands over a firmware package when the manifest's is newer.
// Downloads run as a small state machine on the thread "Firmware File Downloader".

#include "core/Clock.h"
#include "core/Signals.h"
#include "devices/hid/HidDeviceInfo.h"
#include "platform/net/HttpClient.h"
#include "updates/packages/UpdateNetwork.h"
#include "updates/packages/VersionString.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

/** Whether the MD5 file (trimmed, any case; at most 4 KiB) names the archive's digest. Streams the archive; each
    file is opened once and must be a regular file (a link is not followed). */
bool CheckPackageMd5(const juce::File& md5File, const juce::File& archive);
/** The same for an archive already opened; read from its start, and left at its start. */
bool CheckPackageMd5(const juce::File& md5File, juce::InputStream& archive);

class FirmwareDataOTA : public juce::TimeSliceClient
{
public:
    enum State { Idle = 0, Md5Start = 1, Md5Downloading = 2, PackageStart = 3, PackageDownloading = 4,
                 Verify = 5, Failed = 6, PackageReady = 7 };

    FirmwareDataOTA(plexo::Manifest devicesManifest, plexo::Manifest mixerManifest, plexo::Manifest secondMixerManifest,
                    bool downloadsAllowed, plexo::UpdateNetwork network, plexo::Clock& clock);
    ~FirmwareDataOTA() override;

    sigslot::signal<> DownloadStarted;
    sigslot::signal<> DownloadFinished;
    sigslot::signal<> ImageReady;

    /** Message thread. Starts a run for the device's product: the earlier run ends (a package still waiting
        from it is dropped, and the outcome of a step it has under way lands nowhere). Then emits ImageReady
        when the built-in image applies, else starts a package download. */
    void PrepareForDevice(std::optional<HidDeviceInfo> info, bool useEmbedded);
    /** Message thread. The built-in image, or the verified package of the current run when it was fetched
        for this product (handed over once). */
    std::unique_ptr<juce::InputStream> GetImage(std::optional<HidDeviceInfo> info);
    /** Message thread. The packed version offered for a product; 0 when none. */
    std::uint32_t GetAvailableVersion(std::uint16_t productId);

    int useTimeSlice() override;

    bool DownloadsAllowed() const noexcept { return downloadsAllowed; }
    /** Gives up the verified package when it was fetched for this product in the current run; null
        otherwise (a package of another product or run is never handed over). */
    std::unique_ptr<juce::InputStream> TakePackage(std::uint16_t productId);
    /** Whether a verified package waits to be taken, for any product. */
    bool HasPackage();
    int GetState() const noexcept { return StateOf(runState.load()); }
    bool IsThreadRunning() const { return thread.isThreadRunning(); }
    /** Whether the worker thread still holds a run: from the start of a downloading run until the worker
        has let the last run go (always false when the machine is stepped by hand). */
    bool IsRunUnderWay() const { return thread.getNumClients() > 0; }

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
    int Step(int current, const juce::File& md5File, const juce::File& archive);
    int StartDownload(const juce::String& url, const juce::File& target, std::int64_t maxBytes, int next);
    int PollDownload(int current, int next);
    void EndRun(std::uint64_t outcome, const juce::File& md5File, const juce::File& archive);
    void DropFetched(bool discard, const juce::File& md5File, const juce::File& archive);
    /** "archive.checked" beside the archive: the product, package address and digest it was checked for. */
    juce::File RecordFile() const;
    /** The record of the current run's product and package address with `digest`. */
    juce::String ArchiveRecord(const juce::String& digest) const;
    /** The cached archive when its record names this run's product, package address and `digest` and its
        bytes have that digest; null otherwise. */
    std::unique_ptr<juce::InputStream> OpenCachedArchive(const juce::File& archive, const juce::String& digest) const;

    /** A run and its state in one word, so the worker's compare-and-swap never matches a newer run's
        state that happens to hold the same value. */
    static constexpr std::uint64_t RunState(std::uint32_t run, int state) noexcept
    {
        return std::uint64_t(run) << 32 | std::uint32_t(state);
    }
    static constexpr int StateOf(std::uint64_t runState) noexcept { return int(runState & 0xFFFFFFFFu); }
    static constexpr std::uint32_t RunOf(std::uint64_t runState) noexcept { return std::uint32_t(runState >> 32); }
    /** Deletes what the current run downloaded, as a run that failed leaves nothing it fetched. */
    void DropRunFiles(const juce::File& md5File, const juce::File& archive);

    const bool downloadsAllowed;
    const plexo::Manifest devicesManifest, mixerManifest, secondMixerManifest; ///< each parsed once, where fetched
    const plexo::UpdateNetwork network;
    plexo::Clock& clock;

    // The current run and its state. The worker moves it on only from the word it acted on, run included,
    // so a run that PrepareForDevice starts while a step is under way is never overwritten by the step's
    // outcome, even when the new run's state is the same value.
    std::atomic<std::uint64_t> runState { RunState(0, Idle) };
    std::atomic<std::uint32_t> stepTime { 0 };
    std::unique_ptr<plexo::HttpDownload> downloadTask;

    /** The verified package and the product and run it was fetched for. */
    struct Package
    {
        std::unique_ptr<juce::InputStream> stream;
        std::uint16_t productId = 0;
        std::uint32_t run = 0;
    };
    Package package;
    std::mutex packageLock;
    std::map<std::uint16_t, bool> embeddedPreference;

    std::atomic<std::uint32_t> run { 0 };  // the current run, counted up by PrepareForDevice

    // A run's number, product, addresses and first state are published together, under both locks.
    std::mutex addressLock;
    juce::String md5Address, packageAddress;     // written by PrepareForDevice
    std::uint16_t runProduct = 0;                // written by PrepareForDevice
    // The worker's copies, taken when a run starts, and what it wrote in this run.
    juce::String runMd5Address, runPackageAddress;
    std::uint16_t workerProduct = 0;
    std::uint32_t workerRun = 0;
    bool wroteMd5 = false, wroteArchive = false;

    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    juce::TimeSliceThread thread { "Firmware File Downloader" };
};
