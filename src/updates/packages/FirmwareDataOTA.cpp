#include "updates/packages/FirmwareDataOTA.h"

#include "devices/models/DeviceJob.h"
#include "updates/packages/EmbeddedFirmware.h"
#include "updates/packages/VersionString.h"
#include "platform/files/RegularFile.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>

namespace {

constexpr std::uint32_t kWatchdogMs = 35999;

bool OneOf(std::uint16_t p, std::initializer_list<std::uint16_t> set) noexcept
{
    return std::find(set.begin(), set.end(), p) != set.end();
}

/** The products whose release sits directly under the channel key, without an object name. */
bool IsTopLevelProduct(std::uint16_t p) noexcept { return OneOf(p, { 48, 55, 79, 80 }); }

const char* ChannelKey(std::uint16_t p) noexcept
{
    return OneOf(p, { 48, 55, 79, 80, 68, 70, 86, 88, 99 }) ? "master-version" : "main-version";
}

struct EntryKeys
{
    const char* version;
    const char* url;
    const char* md5;
};

EntryKeys KeysFor(std::uint16_t p) noexcept
{
    if (FirmwareDataOTA::IsOsManifestProduct(p))
        return { "os-version", "os-URL", "os-md5" };
    return { "update-version", "firmware-URL", "firmware-md5" };
}

/** The largest checksum file read (the digest and some white space). */
constexpr std::int64_t kMaxMd5FileBytes = 4096;
/** The name of the record beside the cached archive: what it was checked for. */
constexpr const char* kArchiveRecordName = "archive.checked";

/** The whole of a small file in the update folder, opened once without following a link; none when it is
    missing, not a regular file or larger than the bound. */
std::optional<std::string> ReadOwnSmallFile(const juce::File& file)
{
    std::string text;
    if (plexo::files::ReadRegularFile(file, kMaxMd5FileBytes, text, false) != plexo::files::WholeReadResult::ok)
        return std::nullopt;
    return text;
}

/** The digest the MD5 file names: its text trimmed and in lower case; empty when it cannot be read. */
juce::String PublishedPackageDigest(const juce::File& md5File)
{
    const auto text = ReadOwnSmallFile(md5File);
    if (!text)
        return {};
    return plexo::TextFromDownload(text->data(), text->size()).trim().toLowerCase();
}

/** The MD5 of a stream from its start, as 32 lower-case hexadecimal digits; empty when it cannot be read
    through to its end. The stream is left at its start. */
juce::String PackageDigest(juce::InputStream& archive)
{
    if (!archive.setPosition(0))
        return {};
    const auto digest = juce::MD5(archive).toHexString();
    const auto* own = dynamic_cast<const plexo::files::RegularFileStream*>(&archive);
    if ((own != nullptr && own->Failed()) || !archive.isExhausted() || !archive.setPosition(0))
        return {};
    return digest;
}

/** The update folder's own files: opened once, a link never followed, at most `maxBytes` long. */
std::unique_ptr<plexo::files::RegularFileStream> OpenOwnFile(const juce::File& file, std::int64_t maxBytes)
{
    plexo::files::OpenRules rules;
    rules.followLinks = false;
    rules.maxBytes = maxBytes;
    return plexo::files::RegularFileStream::Open(file, rules);
}

} // namespace

bool CheckPackageMd5(const juce::File& md5File, const juce::File& archive)
{
    const auto in = OpenOwnFile(archive, std::numeric_limits<std::int64_t>::max());
    return in != nullptr && CheckPackageMd5(md5File, *in);
}

bool CheckPackageMd5(const juce::File& md5File, juce::InputStream& archive)
{
    // An archive that cannot be read matches nothing (not even an all-zero digest).
    const auto expected = PublishedPackageDigest(md5File);
    return expected.isNotEmpty() && PackageDigest(archive) == expected;
}

FirmwareDataOTA::FirmwareDataOTA(plexo::Manifest devices, plexo::Manifest mixer, plexo::Manifest secondMixer,
                                 bool allowed, plexo::UpdateNetwork net, plexo::Clock& c)
    : downloadsAllowed(allowed),
      devicesManifest(std::move(devices)),
      mixerManifest(std::move(mixer)),
      secondMixerManifest(std::move(secondMixer)),
      network(std::move(net)),
      clock(c)
{
    stepTime = StepTimeNow();
    if (devicesManifest.WasFetched())
    {
        thread.startThread();
        downloadTask.reset();
    }
}

FirmwareDataOTA::~FirmwareDataOTA()
{
    thread.removeAllClients();
    const bool stopped = thread.stopThread(10000);
    downloadTask.reset();
    // A run that quitting cut short ends as a failed one would; a checked package stays for the next run.
    const int s = StateOf(runState.load());
    if (stopped && s != Idle && s != PackageReady)
        DropRunFiles(GetPackageMd5File(), GetPackageArchiveFile());
}

bool FirmwareDataOTA::IsOsManifestProduct(std::uint16_t p) noexcept { return OneOf(p, { 48, 55, 56, 79, 80, 85 }); }

bool FirmwareDataOTA::HasFirmwareManifest(std::uint16_t p) noexcept
{
    return OneOf(p, { 21, 22, 26, 27, 28, 29, 35, 41, 42, 45, 46, 48, 51, 52, 53, 54, 55, 56, 58, 59, 62, 63, 68, 70,
                      74, 75, 79, 80, 85, 86, 88, 90, 95, 97, 99 });
}

juce::String FirmwareDataOTA::GetFirmwareManifestName(std::uint16_t p)
{
    struct Row
    {
        std::initializer_list<std::uint16_t> ids;
        const char* name;
    };
    static const Row rows[] = {
        { { 21, 22 }, "cardino-manifest" },    { { 26, 27 }, "viskostilo-manifest" }, { { 28, 29 }, "viskolite2-manifest" },
        { { 35 }, "embrelo-manifest" },        { { 41, 42 }, "wexo2_5-manifest" },    { { 45, 46 }, "wexo2-manifest" },
        { { 51, 52 }, "orlabasso-manifest" },  { { 53, 54 }, "cardova-manifest" },    { { 56, 85 }, "quillon-manifest" },
        { { 58, 59 }, "orlatenor-manifest" },  { { 62, 63 }, "orlaalto-manifest" },   { { 68, 70 }, "mirvex-manifest" },
        { { 74, 75 }, "tolva-usb-manifest" },  { { 76, 77, 84 }, "faro_5-manifest" }, { { 86, 88 }, "prova-manifest" },
        { { 90, 91 }, "provacc-manifest" },    { { 95, 97 }, "wexo3-manifest" },      { { 99 }, "quizo-manifest" },
    };
    for (const auto& row : rows)
        if (OneOf(p, row.ids))
            return row.name;
    return {};
}

bool FirmwareDataOTA::TakesPartInDownloads(std::uint16_t p) const noexcept
{
    return HasFirmwareManifest(p) && (IsOsManifestProduct(p) || downloadsAllowed);
}

juce::File FirmwareDataOTA::GetPackageMd5File() const
{
    const auto folder = network.cacheFolder == juce::File() ? plexo::UpdateCacheFolder() : network.cacheFolder;
    folder.createDirectory();
    return folder.getChildFile("archive.md5");
}

juce::File FirmwareDataOTA::GetPackageArchiveFile() const { return GetPackageMd5File().getSiblingFile("archive.tar.gz"); }

juce::File FirmwareDataOTA::RecordFile() const { return GetPackageMd5File().getSiblingFile(kArchiveRecordName); }

juce::String FirmwareDataOTA::ArchiveRecord(const juce::String& digest) const
{
    return "product " + juce::String(workerProduct) + "\naddress " + runPackageAddress + "\nmd5 " + digest + "\n";
}

std::unique_ptr<juce::InputStream> FirmwareDataOTA::OpenCachedArchive(const juce::File& archive, const juce::String& digest) const
{
    if (digest.isEmpty())
        return nullptr;
    const auto record = ReadOwnSmallFile(RecordFile());
    if (!record || juce::String::fromUTF8(record->data(), int(record->size())) != ArchiveRecord(digest))
        return nullptr;
    auto in = OpenOwnFile(archive, network.maxPackageBytes);
    if (in == nullptr || PackageDigest(*in) != digest)
        return nullptr;
    return in;
}

std::uint32_t FirmwareDataOTA::StepTimeNow() const noexcept { return plexo::ClockMs(clock); }

void FirmwareDataOTA::Post(sigslot::signal<>& signal)
{
    std::weak_ptr<bool> token = alive;
    juce::MessageManager::callAsync([token, &signal] {
        if (token.lock() != nullptr)
            signal();
    });
}

std::uint32_t FirmwareDataOTA::GetAvailableVersion(std::uint16_t p)
{
    if (!TakesPartInDownloads(p))
        return plexo::GetEmbeddedFirmwareVersion(p);
    const auto& manifest = devicesManifest;
    if (!manifest.IsObject())
        return 0;
    const auto keys = KeysFor(p);
    const auto text = IsTopLevelProduct(p)
                          ? plexo::ReadManifestText(manifest, { ChannelKey(p), "os-version" })
                          : plexo::ReadManifestText(manifest, { GetFirmwareManifestName(p).toRawUTF8(), ChannelKey(p), keys.version });
    const auto offered = plexo::ParseVersionString(text);
    const auto embedded = plexo::GetEmbeddedFirmwareVersion(p);
    const bool preferEmbedded = plexo::CompareVersions(offered, embedded) < 0;
    embeddedPreference[p] = preferEmbedded;
    return preferEmbedded ? embedded : offered;
}

void FirmwareDataOTA::PrepareForDevice(std::optional<HidDeviceInfo> info, bool useEmbedded)
{
    if (!info)
        return;
    const auto p = info->productId;
    const bool preferEmbedded = embeddedPreference[p];
    const bool downloads = TakesPartInDownloads(p) && !useEmbedded && !preferEmbedded;

    juce::String md5, address;
    if (downloads && devicesManifest.WasFetched())
    {
        const auto& manifest = OneOf(p, { 48, 55 }) ? mixerManifest : OneOf(p, { 79, 80 }) ? secondMixerManifest : devicesManifest;
        if (manifest.IsObject())
        {
            const auto keys = KeysFor(p);
            const auto name = GetFirmwareManifestName(p);
            const auto read = [&](const char* key) {
                return IsTopLevelProduct(p) ? plexo::ReadManifestText(manifest, { ChannelKey(p), key })
                                            : plexo::ReadManifestText(manifest, { name.toRawUTF8(), ChannelKey(p), key });
            };
            md5 = plexo::MakeUpdateAddress(read(keys.md5), network.host);
            address = plexo::MakeUpdateAddress(read(keys.url), network.host);
        }
    }

    {
        // A new run, published at once: its number, product, addresses and first state. What an earlier run
        // fetched (its device may have gone meanwhile) is for nobody now, and the earlier run's pending step
        // is over: the worker's outcome for it can no longer land (its word holds the old run).
        const std::lock_guard<std::mutex> g(packageLock);
        const std::lock_guard<std::mutex> a(addressLock);
        package = {};
        const auto newRun = run.load() + 1;
        run = newRun;
        runProduct = p;
        md5Address = md5;
        packageAddress = address;
        stepTime = StepTimeNow();
        runState = RunState(newRun, downloads ? Md5Start : Idle);
    }
    if (!downloads)
    {
        ImageReady();
        return;
    }
    Post(DownloadStarted);
    if (!network.stepManually)
        thread.addTimeSliceClient(this, 0);
}

void FirmwareDataOTA::DropRunFiles(const juce::File& md5File, const juce::File& archive)
{
    // What this run fetched and could not use goes; a matching archive of an earlier run stays.
    if (wroteArchive)
    {
        RecordFile().deleteFile();
        archive.deleteFile();
    }
    if (wroteMd5)
        md5File.deleteFile();
    wroteMd5 = wroteArchive = false;
}

std::unique_ptr<juce::InputStream> FirmwareDataOTA::GetImage(std::optional<HidDeviceInfo> info)
{
    if (!info)
        return nullptr;
    const auto p = info->productId;
    if (!TakesPartInDownloads(p) || embeddedPreference[p])
        return plexo::GetEmbeddedImage(p, false);
    return TakePackage(p);
}

std::unique_ptr<juce::InputStream> FirmwareDataOTA::TakePackage(std::uint16_t productId)
{
    const std::lock_guard<std::mutex> g(packageLock);
    auto taken = std::move(package);
    package = {};
    if (taken.stream == nullptr || taken.productId != productId || taken.run != run.load())
        return nullptr;  // fetched for another device: dropped, never flashed
    return std::move(taken.stream);
}

bool FirmwareDataOTA::HasPackage()
{
    const std::lock_guard<std::mutex> g(packageLock);
    return package.stream != nullptr;
}

int FirmwareDataOTA::StartDownload(const juce::String& url, const juce::File& target, std::int64_t maxBytes, int next)
{
    downloadTask.reset();
    if (url.isEmpty() || network.client == nullptr)
        return Failed;
    downloadTask = network.client->Download(network.Request(url, maxBytes), target);
    return downloadTask != nullptr ? next : int(Failed);
}

int FirmwareDataOTA::PollDownload(int current, int next)
{
    if (downloadTask == nullptr || downloadTask->hadError())
        return Failed;
    if (downloadTask->isFinished())
        return downloadTask->statusCode() == 200 ? next : int(Failed);
    return current;
}

int FirmwareDataOTA::useTimeSlice()
{
    std::uint64_t current = runState.load();
    if (StateOf(current) == Md5Start)
    {
        // A run begins: the worker's own copies of what PrepareForDevice published with it. Read under the
        // lock it was published under, so the copies and the run's word belong together.
        const std::lock_guard<std::mutex> g(addressLock);
        current = runState.load();
        runMd5Address = md5Address;
        runPackageAddress = packageAddress;
        workerProduct = runProduct;
        workerRun = RunOf(current);
    }

    const auto md5File = GetPackageMd5File();
    const auto archive = GetPackageArchiveFile();
    if (StateOf(current) == Idle)
    {
        // No run to serve: a newer run that downloads nothing ended the one under way. Like EndRun, the
        // worker lets go first and then looks again, so a run started meanwhile is not left unstepped.
        DropFetched(true, md5File, archive);
        if (!network.stepManually)
        {
            thread.removeTimeSliceClient(this);
            if (StateOf(runState.load()) != Idle)
                thread.addTimeSliceClient(this);
        }
        return network.stepIntervalMs;
    }
    if (StepTimeNow() - stepTime.load() > kWatchdogMs
        && runState.compare_exchange_strong(current, RunState(RunOf(current), Failed)))
        current = RunState(RunOf(current), Failed);

    if (StateOf(current) == Failed || StateOf(current) == PackageReady)
    {
        EndRun(current, md5File, archive);
        return network.stepIntervalMs;
    }
    const int next = Step(StateOf(current), md5File, archive);
    if (next != StateOf(current))
        runState.compare_exchange_strong(current, RunState(RunOf(current), next));
    return network.stepIntervalMs;
}

int FirmwareDataOTA::Step(int current, const juce::File& md5File, const juce::File& archive)
{
    switch (current)
    {
        case Md5Start:
        {
            wroteMd5 = wroteArchive = false;
            downloadTask.reset();
            if (md5File.existsAsFile())
                md5File.deleteFile();
            if (md5File.existsAsFile())
                return Failed;
            wroteMd5 = true;
            return StartDownload(runMd5Address, md5File, network.maxMd5Bytes, Md5Downloading);
        }
        case Md5Downloading:
            return PollDownload(current, PackageStart);
        case PackageStart:
        {
            stepTime = StepTimeNow();
            downloadTask.reset();
            // The archive left by an earlier run is used again only for what it was checked for: the same
            // product, package address and published digest. Anything else (another product's package that
            // the same checksum file names, a link, a special file) goes, and the package is fetched.
            if (runPackageAddress.isEmpty())
                return Failed;
            if (OpenCachedArchive(archive, PublishedPackageDigest(md5File)) != nullptr)
                return Verify;
            RecordFile().deleteFile();
            if (archive.existsAsFile() || archive.isSymbolicLink())
                archive.deleteFile();
            wroteArchive = true;
            return StartDownload(runPackageAddress, archive, network.maxPackageBytes, PackageDownloading);
        }
        case PackageDownloading:
            return PollDownload(current, Verify);
        case Verify:
        {
            stepTime = StepTimeNow();
            downloadTask.reset();
            // The package handed on is the one that was checked: one open, checked, then read from its start.
            const auto expected = PublishedPackageDigest(md5File);
            std::unique_ptr<juce::InputStream> stream = OpenOwnFile(archive, network.maxPackageBytes);
            if (stream == nullptr || expected.isEmpty() || PackageDigest(*stream) != expected)
                return Failed;
            if (wroteArchive)
                RecordFile().replaceWithText(ArchiveRecord(expected), false, false, "\n");
            const std::lock_guard<std::mutex> g(packageLock);
            if (run.load() != workerRun)
                return Failed; // a newer run began: this package is for nobody
            package = { std::move(stream), workerProduct, workerRun };
            return PackageReady;
        }
        default:
            return current;
    }
}

void FirmwareDataOTA::DropFetched(bool discard, const juce::File& md5File, const juce::File& archive)
{
    // Dropping the task stops a transfer still under way (the watchdog's case) and removes its partial file.
    downloadTask.reset();
    if (discard)
        DropRunFiles(md5File, archive);
    wroteMd5 = wroteArchive = false;
}

void FirmwareDataOTA::EndRun(std::uint64_t outcome, const juce::File& md5File, const juce::File& archive)
{
    if (!network.stepManually)
        thread.removeTimeSliceClient(this);
    DropFetched(StateOf(outcome) == Failed, md5File, archive);
    auto expected = outcome;
    if (!runState.compare_exchange_strong(expected, RunState(RunOf(outcome), Idle)))
    {
        // PrepareForDevice started another run meanwhile: it goes on, and this run's end is not announced.
        if (!network.stepManually)
            thread.addTimeSliceClient(this);
        return;
    }
    stepTime = StepTimeNow();
    std::weak_ptr<bool> token = alive;
    const auto endedRun = RunOf(outcome);
    juce::MessageManager::callAsync([token, this, endedRun] {
        // A run that PrepareForDevice has replaced ends unheard: its end belongs to nobody now.
        if (token.lock() != nullptr && run.load() == endedRun)
            DownloadFinished();
    });
}
