#include "updates/packages/PlexoAppUpdater.h"

#include "devices/models/DeviceJob.h"
#include "updates/packages/ReleaseArchive.h"
#include "updates/packages/VersionString.h"
#include "platform/files/RegularFile.h"
#include "core/UserFolders.h"

#include <juce_events/juce_events.h>

namespace {
constexpr const char* kObjectName = "talo-plexo-manifest";
constexpr const char* kPlatformKey = "macos";
constexpr const char* kChannelKey = "main-version";
constexpr const char* kVersionKey = "update-version";
constexpr const char* kDownloadKey = "download-URL";
constexpr const char* kArchiveName = "TALO_Plexo_MACOS.zip";
constexpr const char* kUnpackFolderName = "TALO Plexo Update";

juce::File UserDesktop() { return plexo::UserDesktopFolder(); }

bool IsPlainUnlinkedFile(const juce::File& f) { return f.existsAsFile() && !f.isSymbolicLink(); }
} // namespace

AppOpener DesktopOpener()
{
    // The child is kept until the next opening, so it is reaped by the object rather than left behind.
    auto last = std::make_shared<std::unique_ptr<juce::ChildProcess>>();
    return [last](const juce::StringArray& argv) {
        auto child = std::make_unique<juce::ChildProcess>();
        if (!child->start(argv, 0))
            return false;
        *last = std::move(child);
        return true;
    };
}

// TaloAppUpdater

TaloAppUpdater::TaloAppUpdater(plexo::Manifest manifest, plexo::UpdateNetwork net, plexo::Clock& c)
    : devicesManifest(std::move(manifest)), network(std::move(net)), clock(c)
{
    stepTime = Now();
    const auto& parsed = devicesManifest;
    if (parsed.IsObject())
        manifestVersion = plexo::ParseVersionString(
            plexo::ReadManifestText(parsed, { kObjectName, kPlatformKey, kChannelKey, kVersionKey }));
    cancelConnection = CancelRequested.connect([this] { Cancel(); });
    updateAvailable = manifestVersion != 0 && !IsUpToDate();
    if (updateAvailable)
    {
        downloadAddress = plexo::MakeUpdateAddress(
            plexo::ReadManifestText(parsed, { kObjectName, kPlatformKey, kChannelKey, kDownloadKey }), network.host);
        thread.startThread();
        downloadTask.reset();
    }
}

TaloAppUpdater::~TaloAppUpdater()
{
    thread.removeAllClients();
    thread.stopThread(10000);
    downloadTask.reset();
}

bool TaloAppUpdater::IsUpToDate() const noexcept
{
    if (manifestVersion == 0)
        return false;
    return plexo::CompareVersions(manifestVersion, plexo::ParseVersionString(plexo::kApplicationVersion)) <= 0;
}

std::uint32_t TaloAppUpdater::Now() const noexcept { return plexo::ClockMs(clock); }

void TaloAppUpdater::StartUpdate()
{
    if (state.load() != Idle)
        return;  // the running update goes on; it posts Done when it ends
    stepTime = Now();
    cancelRequested = false;
    downloadTask.reset();
    if (!network.stepManually)
        thread.addTimeSliceClient(this, 0);
    Progress.Set(0.0);
    std::weak_ptr<bool> token = alive;
    juce::MessageManager::callAsync([token, this] {
        if (token.lock() != nullptr)
            Started();
    });
    state = Start;
}

void TaloAppUpdater::Cancel() noexcept { cancelRequested = true; }

void TaloAppUpdater::UpdateProgress(double value)
{
    std::weak_ptr<bool> token = alive;
    juce::MessageManager::callAsync([token, this, value] {
        if (token.lock() != nullptr)
            Progress.Set(value);
    });
}

void TaloAppUpdater::DownloadUpdateFile(std::int64_t downloaded, std::int64_t total)
{
    const double fraction = total > 0 ? juce::jlimit(0.0, 1.0, double(downloaded) / double(total)) : 0.0;
    UpdateProgress(0.25 + 0.125 * fraction);
}

void TaloAppUpdater::StateDone()
{
    std::weak_ptr<bool> token = alive;
    juce::MessageManager::callAsync([token, this] {
        if (token.lock() != nullptr)
            Done();
    });
}

// PlexoAppUpdater

PlexoAppUpdater::PlexoAppUpdater(plexo::Manifest manifest, plexo::UpdateNetwork net, plexo::Clock& c, AppUpdateOptions o)
    : TaloAppUpdater(std::move(manifest), std::move(net), c),
      options(std::move(o)),
      hasReleaseKey(plexo::ParseReleaseKey(options.publicKeyHex).has_value()),
      open(options.open != nullptr ? options.open : DesktopOpener())
{
}

PlexoAppUpdater::~PlexoAppUpdater()
{
    // The steps use this object's members: stop them before those go. The flag ends a transfer or a
    // signature check under way at once, so quitting never waits for the archive.
    cancelRequested = true;
    thread.removeAllClients();
    const bool stopped = thread.stopThread(10000);
    DropRunWork();
    // A run that quitting cut short ends as a failed one would: nothing fetched and unchecked stays behind.
    if (stopped && state.load() != Idle)
        DropUnverifiedArchive();
}

int PlexoAppUpdater::useTimeSlice()
{
    int s = state.load();
    if (s == Idle)
        return kStepIntervalMs;
    const bool running = s >= Start && s <= HandOver;
    if (cancelRequested.exchange(false) && running)
        s = Cancelling;
    else if (running && WatchdogRanOut())
        s = Failed;
    state = s;

    if (s == Cancelling)
        UpdateProgress(-1.0);
    if (s != Downloading)
        UpdateProgress(s / 5.0);
    const int next = Step(s);
    if (next != Idle)
        state = next;
    return kStepIntervalMs;
}

int PlexoAppUpdater::Step(int current)
{
    switch (current)
    {
        case Start: return StartStep();
        case Downloading: return PollDownload();
        case Check: return CheckStep();
        case Unpack: return UnpackStep();
        case HandOver: return HandOverStep();
        case Cancelling: return CancelStep();
        case Failed:
        case Finished: EndStep(current); return Idle;
        default: return current;
    }
}

int PlexoAppUpdater::StartStep()
{
    stepTime = Now();
    DropRunWork();
    {
        const std::lock_guard<std::mutex> g(runLock);
        unpackFolder = juce::File();
        unpackedName.clear();
        created.clearQuick();
        archiveCreated = archiveVerified = false;
    }
    // Without a release key nothing could be checked, so nothing is fetched, and nothing on the Desktop is
    // touched either.
    if (downloadAddress.isEmpty() || !hasReleaseKey)
        return Failed;
    UserDesktop().createDirectory();
    const juce::File archive(GetArchiveFile());
    if (archive.existsAsFile())
        archive.deleteFile();
    if (archive.existsAsFile())
        return Check;  // one that cannot be deleted is checked as it is
    if (network.client == nullptr)
        return Failed;
    // A cancel stops the transfer itself as soon as it is asked for, not at the next step.
    auto request = network.Request(downloadAddress, options.maxArchiveBytes);
    request.cancel = &cancelRequested;
    downloadTask = network.client->Download(request, archive);
    if (downloadTask == nullptr)
        return Failed;
    const std::lock_guard<std::mutex> g(runLock);
    archiveCreated = true;
    created.add(archive);
    return Downloading;
}

int PlexoAppUpdater::PollDownload()
{
    if (downloadTask == nullptr || downloadTask->hadError())
        return cancelRequested.load() ? Cancelling : Failed;  // a transfer the cancel stopped is a cancel
    DownloadUpdateFile(downloadTask->getLengthDownloaded(), downloadTask->getTotalLength());
    if (!downloadTask->isFinished())
        return Downloading;
    return downloadTask->statusCode() == 200 ? Check : Failed;
}

int PlexoAppUpdater::CheckStep()
{
    if (signatureTask == nullptr)
    {
        // The check begins, which counts as progress once. The signature then arrives over as many steps as
        // it takes, every one of them watched by the watchdog, so a server that sends it a byte at a time
        // cannot hold the update past its bound.
        stepTime = Now();
        DropRunWork();
        if (!juce::File(GetArchiveFile()).existsAsFile() || network.client == nullptr)
            return Failed;
        auto request = network.Request(downloadAddress + ".sig", plexo::kMaxReleaseSignatureDownload);
        request.cancel = &cancelRequested;
        signatureTask = network.client->StartFetch(request);
        if (signatureTask == nullptr)
            return Failed;
    }
    if (!signatureTask->isFinished())
        return Check;
    const auto answer = std::move(signatureTask);
    const bool fetched = !answer->hadError() && answer->statusCode() == 200;
    // Opened once: the bytes checked are the bytes unpacked, whatever happens to the path on the Desktop.
    plexo::files::OpenRules rules;
    rules.followLinks = false;
    rules.maxBytes = options.maxArchiveBytes;
    auto archive = plexo::files::RegularFileStream::Open(juce::File(GetArchiveFile()), rules);
    const bool signedByRelease = fetched && archive != nullptr
                                 && plexo::VerifyReleaseSignature(*archive, answer->TakeBody(), options.publicKeyHex,
                                                                  [this] { return ShouldStop(); });
    if (signedByRelease)
    {
        checkedArchive = std::move(archive);
        const std::lock_guard<std::mutex> g(runLock);
        archiveVerified = true;
        return Unpack;
    }
    if (cancelRequested.load())
        return Cancelling;  // the check stopped for the cancel; the archive is taken back with the rest
    juce::File(GetArchiveFile()).deleteFile();
    return Failed;
}

int PlexoAppUpdater::UnpackStep()
{
    if (checkedArchive == nullptr)
        return Failed;
    juce::ZipFile zip(*checkedArchive);
    if (!plexo::IsUnpackableArchive(zip))
        return Failed;
    const auto folder = plexo::CreateFreshFolder(UserDesktop(), kUnpackFolderName);
    if (folder == juce::File())
        return Failed;
    juce::Array<juce::File> made;
    const bool unpacked = plexo::UnpackArchive(zip, folder, options.maxArchiveBytes * 4, made, [this] { return ShouldStop(); });
    made.insert(0, folder);
    {
        const std::lock_guard<std::mutex> g(runLock);
        unpackFolder = folder;
        unpackedName = plexo::FirstEntryComponent(zip);
        created.addArray(made);
    }
    if (!unpacked)
    {
        plexo::DeleteCreated(made);  // a half-unpacked release is of no use to anyone
        return cancelRequested.load() ? Cancelling : Failed;
    }
    return IsPlainUnlinkedFile(juce::File(GetUnpackedFile())) ? HandOver : Failed;
}

int PlexoAppUpdater::HandOverStep()
{
    const auto item = GetUnpackedFile();
    if (item.isEmpty() || !IsPlainUnlinkedFile(juce::File(item)))
        return Failed;
    return open(juce::StringArray { "xdg-open", item }) ? Finished : Failed;
}

int PlexoAppUpdater::CancelStep()
{
    DropRunWork();
    const auto mine = GetCreated();
    return plexo::DeleteCreated(mine) ? Finished : Failed;
}

void PlexoAppUpdater::EndStep(int outcome)
{
    if (!network.stepManually)
        thread.removeTimeSliceClient(this);
    stepTime = Now();
    DropRunWork();
    if (outcome == Failed)
        DropUnverifiedArchive();
    lastOutcome = outcome;
    StateDone();
    state = Idle;
}

void PlexoAppUpdater::DropUnverifiedArchive()
{
    {
        const std::lock_guard<std::mutex> g(runLock);
        if (!archiveCreated || archiveVerified)
            return;
        archiveCreated = false;
    }
    juce::File(GetArchiveFile()).deleteFile();  // what this run fetched and never checked
}

juce::String PlexoAppUpdater::GetArchiveFile() { return UserDesktop().getChildFile(kArchiveName).getFullPathName(); }

juce::String PlexoAppUpdater::GetUnpackedFile()
{
    // The name was read from the checked archive's own descriptor when it was unpacked.
    const std::lock_guard<std::mutex> g(runLock);
    if (unpackFolder == juce::File() || unpackedName.isEmpty())
        return {};
    return unpackFolder.getChildFile(unpackedName).getFullPathName();
}

bool PlexoAppUpdater::WatchdogRanOut() const noexcept { return std::uint32_t(Now() - stepTime.load()) > kWatchdogMs; }

bool PlexoAppUpdater::ShouldStop() const noexcept { return cancelRequested.load() || WatchdogRanOut(); }

void PlexoAppUpdater::DropRunWork()
{
    downloadTask.reset();
    signatureTask.reset();
    checkedArchive.reset();
}

juce::Array<juce::File> PlexoAppUpdater::GetCreated() const
{
    const std::lock_guard<std::mutex> g(runLock);
    return created;
}
