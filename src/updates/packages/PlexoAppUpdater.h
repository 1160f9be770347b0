#pragma once
// The application's own release check: reads the offered release from the devices manifest, decides whether
// an update is available and where it would be downloaded from. The updater's thread "App Update Thread"
// runs only when a known, newer release is offered.

#include "core/Clock.h"
#include "core/Property.h"
#include "core/Signals.h"
#include "updates/packages/UpdateNetwork.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <mutex>

class TaloAppUpdater : public juce::TimeSliceClient
{
public:
    ~TaloAppUpdater() override;

    sigslot::signal<> Started;
    sigslot::signal<> CancelRequested;
    sigslot::signal<> Done;
    /** The download's progress: 0 to 1 while it runs, below 0 while cleaning up, and on ending 1.2
        (cancelled), 1.4 (failed) or 1.6 (downloaded). May change on the updater's thread. */
    Property_Base<std::recursive_mutex, double> Progress { 0.0 };

    /** Asks for the download of the offered release; the download itself is not built yet, so this only
        counts the requests. Message thread. */
    void StartUpdate() noexcept { ++startRequests; }
    int GetStartRequests() const noexcept { return startRequests.load(); }

    /** False when the offered release is unknown; otherwise whether it is not newer than this application. */
    bool IsUpToDate() const noexcept;
    void Cancel() noexcept;

    virtual juce::String GetArchiveFile() = 0;
    virtual juce::String GetUnpackedFile() = 0;

    bool updateAvailable = false;
    const juce::String& GetDownloadAddress() const noexcept { return downloadAddress; }
    std::uint32_t GetManifestVersion() const noexcept { return manifestVersion; }
    bool IsThreadRunning() const { return thread.isThreadRunning(); }

protected:
    TaloAppUpdater(juce::String devicesManifest, plexo::UpdateNetwork network, plexo::Clock& clock);

    const juce::String devicesManifest;
    const plexo::UpdateNetwork network;
    plexo::Clock& clock;
    std::uint32_t manifestVersion = 0;  ///< packed; 0 when unknown
    juce::String downloadAddress;
    std::atomic<int> state { 0 };
    std::atomic<std::uint32_t> stepTime { 0 };
    juce::TimeSliceThread thread { "App Update Thread" };

private:
    std::atomic<int> startRequests { 0 };
    sigslot::scoped_connection cancelConnection;
};

class PlexoAppUpdater final : public TaloAppUpdater
{
public:
    PlexoAppUpdater(juce::String devicesManifest, plexo::UpdateNetwork network, plexo::Clock& clock);

    int useTimeSlice() override;
    juce::String GetArchiveFile() override;
    juce::String GetUnpackedFile() override;
};
