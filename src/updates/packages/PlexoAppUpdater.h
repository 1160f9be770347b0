#pragma once
// The application's own update: reads the offered release from the devices manifest and decides whether an
// update is available; when the user accepts, downloads the release archive to the Desktop, checks its
// signature against the release key, unpacks it into a fresh folder of its own on the Desktop and opens the
// unpacked installer with the desktop's opener. The steps run on "App Update Thread", which runs only when a
// known, newer release is offered.

#include "core/Clock.h"
#include "core/Property.h"
#include "core/Signals.h"
#include "updates/packages/UpdateNetwork.h"
#include "updates/packages/VersionString.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

/** Opens a file with the desktop's default handler, given the program and its arguments (never a shell
    command line). True when the opener started. */
using AppOpener = std::function<bool(const juce::StringArray& argv)>;

/** The opener used outside tests: starts {"xdg-open", path} as a child process with its output discarded. */
AppOpener DesktopOpener();

/** What the application update takes from the settings. */
struct AppUpdateOptions
{
    /** "UpdatePublicKey": 64 hex digits of the Ed25519 key releases are signed with; empty refuses every update. */
    juce::String publicKeyHex;
    /** "AppArchiveMaxBytes": the largest archive downloaded. */
    std::int64_t maxArchiveBytes = std::int64_t(512) << 20;
    /** Null: DesktopOpener(). */
    AppOpener open;
};

class TaloAppUpdater : public juce::TimeSliceClient
{
public:
    enum State { Idle = 0, Start = 1, Downloading = 2, Check = 3, Unpack = 4, HandOver = 5, Cancelling = 6,
                 Failed = 7, Finished = 8 };

    ~TaloAppUpdater() override;

    sigslot::signal<> Started;
    sigslot::signal<> CancelRequested;
    sigslot::signal<> Done;
    /** The update's progress for the prompt, always set on the message thread: 0 at the start, 0.2 starting,
        0.25 to 0.375 downloading, 0.6 checking, 0.8 unpacking, 1.0 opening; −1 then 1.2 on a cancel; on
        ending 1.4 (failed) or 1.6 (done). */
    Property_Base<std::recursive_mutex, double> Progress { 0.0 };

    /** Starts an update when none runs (a request while one runs is ignored). Message thread. */
    void StartUpdate();

    /** False when the offered release is unknown; otherwise whether it is not newer than this application. */
    bool IsUpToDate() const noexcept;
    /** Asks the running update to stop and take back what it created; any thread. */
    void Cancel() noexcept;

    virtual juce::String GetArchiveFile() = 0;
    virtual juce::String GetUnpackedFile() = 0;

    bool updateAvailable = false;
    const juce::String& GetDownloadAddress() const noexcept { return downloadAddress; }
    std::uint32_t GetManifestVersion() const noexcept { return manifestVersion; }
    bool IsThreadRunning() const { return thread.isThreadRunning(); }
    int GetState() const noexcept { return state.load(); }
    /** Failed or Finished: how the last update ended; Idle before the first has ended. */
    int GetLastOutcome() const noexcept { return lastOutcome.load(); }

protected:
    TaloAppUpdater(plexo::Manifest devicesManifest, plexo::UpdateNetwork network, plexo::Clock& clock);

    /** Posts a progress value to the message thread. */
    void UpdateProgress(double value);
    /** Posts the download's progress (0.25 to 0.375; 0.25 while its length is unknown). */
    void DownloadUpdateFile(std::int64_t downloaded, std::int64_t total);
    /** Posts Done to the message thread. */
    void StateDone();
    std::uint32_t Now() const noexcept;

    const plexo::Manifest devicesManifest; ///< parsed once, where it was fetched
    const plexo::UpdateNetwork network;
    plexo::Clock& clock;
    std::uint32_t manifestVersion = 0;  ///< packed; 0 when unknown
    juce::String downloadAddress;
    std::atomic<int> state { Idle };
    std::atomic<bool> cancelRequested { false };
    std::atomic<int> lastOutcome { Idle };
    std::atomic<std::uint32_t> stepTime { 0 };
    std::unique_ptr<plexo::HttpDownload> downloadTask;
    juce::TimeSliceThread thread { "App Update Thread" };

private:
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    sigslot::scoped_connection cancelConnection;
};

class PlexoAppUpdater final : public TaloAppUpdater
{
public:
    PlexoAppUpdater(plexo::Manifest devicesManifest, plexo::UpdateNetwork network, plexo::Clock& clock,
                    AppUpdateOptions options = {});
    ~PlexoAppUpdater() override;

    /** One step of the update; called again after 500 ms. */
    int useTimeSlice() override;
    /** "<Desktop>/TALO_Plexo_MACOS.zip". */
    juce::String GetArchiveFile() override;
    /** The first entry's first path component inside this update's unpack folder; empty before that folder
        exists or when the archive has no usable first entry. */
    juce::String GetUnpackedFile() override;

    /** Whether the release key setting holds a usable key; without one every update is refused. */
    bool HasReleaseKey() const noexcept { return hasReleaseKey; }
    /** Whether the application should offer the update: a newer release is known and it could be checked.
        Without a release key an update could only fail, so none is offered. */
    bool IsUpdateOffered() const noexcept { return updateAvailable && hasReleaseKey; }

    /** The files and folders the current (or last) update created, in the order it created them. */
    juce::Array<juce::File> GetCreated() const;

    static constexpr int kStepIntervalMs = 500;
    static constexpr std::uint32_t kWatchdogMs = 359999;

private:
    int Step(int current);
    int StartStep();
    int PollDownload();
    int CheckStep();
    int UnpackStep();
    int HandOverStep();
    int CancelStep();
    void EndStep(int outcome);
    /** Deletes the archive this run fetched when it was never found signed by the release key. */
    void DropUnverifiedArchive();
    /** Whether more than the watchdog's bound has passed, on the clock, since the last step that counts as
        progress. Asked before every step and inside the long ones (the signature check, the unpacking). */
    bool WatchdogRanOut() const noexcept;
    /** A cancel or the watchdog: what ends a long step early. */
    bool ShouldStop() const noexcept;
    /** Stops the transfers under way and closes the checked archive. */
    void DropRunWork();

    const AppUpdateOptions options;
    const bool hasReleaseKey;
    const AppOpener open;
    std::unique_ptr<plexo::HttpFetch> signatureTask;  // the signature under way in the check
    std::unique_ptr<juce::InputStream> checkedArchive; // the archive as opened and checked, until unpacked
    mutable std::mutex runLock;           // guards the run's records below (read by tests and the prompt's thread)
    juce::File unpackFolder;
    juce::String unpackedName;            // the first entry's first component, read when unpacking
    juce::Array<juce::File> created;
    bool archiveCreated = false, archiveVerified = false;
};
