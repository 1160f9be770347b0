/*
 * Drives a firmware update as a step machine on a time-slice thread. Loading fixes the role and
 * opens the archives, and starting resets all counters and registers the client. Each slice then
 * runs the current step, which finds an image in the archive, transfers it and sets the next step.
 * Helpers report success as a bool, and the steps turn that into progress, a retry or failure.
 * Steps that merely wait are bounded by a stall timer, the working steps by failure counts, and
 * either way control ends in EndPass, which resets the device and finishes or begins another pass.
 */
#include "updates/engines/WirelessFirmwareUpdater.h"

#include "devices/hid/DeviceKey.h"
#include "devices/models/DeviceExchange.h"
#include "updates/engines/IntelHexImage.h"
#include "updates/packages/FirmwareDataOTA.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr std::uint8_t kLoaderCommandReport = 3;
constexpr std::uint8_t kDataReport = 5;
constexpr std::uint8_t kOtaReport = 7;
constexpr std::uint16_t kLoaderCommandLength = 16;
constexpr std::uint8_t kLoaderReplyLength = 12;
constexpr std::uint8_t kInputReadLength = 60;
constexpr std::uint8_t kOtaAnswerLength = 8;
// Upper bound for bytes sent but not yet counted by the device.
constexpr std::int64_t kCreditWindow = 15000;
// Part of each window left unused: a full window of 15000 allows a burst of 14000.
constexpr std::int64_t kCreditReserve = 1000;
constexpr std::uint32_t kCommandWaitMs = 2000;
constexpr std::uint32_t kLongCommandWaitMs = 5000;

std::uint32_t Le32(const std::uint8_t* at) { return juce::ByteOrder::littleEndianInt(at); }
std::uint32_t Be32(const std::uint8_t* at) { return juce::ByteOrder::bigEndianInt(at); }

} // namespace

std::uint32_t WirelessFirmwareUpdater::Crc32(const std::vector<std::uint8_t>& bytes)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    std::size_t done = 0;
    while (done < bytes.size())
    {
        // zlib takes its length as uInt, so a larger buffer goes in pieces of at most 1 GiB,
        // chaining the running value.
        const auto n = std::min<std::size_t>(bytes.size() - done, 1u << 30);
        crc = crc32(crc, bytes.data() + done, uInt(n));
        done += n;
    }
    return std::uint32_t(crc);
}

namespace {

void RealSleep(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

enum class Verdict { Drop, Take, Refuse };

/** Reads `length`-byte input reports of the target until `judge` takes one (true) or refuses one (false), or
    `timeoutMs` pass on the clock (false). Reports judged Drop are consumed. */
template <typename Judge>
bool ReadUntil(HidDevices& devices, int target, std::uint8_t* report, std::uint8_t length, std::uint32_t timeoutMs,
               const plexo::Clock& clock, Judge&& judge)
{
    const double begin = clock.NowMs();
    while (clock.NowMs() - begin < double(timeoutMs))
    {
        // Counted before the read, so a report that arrives between a failed read and the wait has
        // already moved the count and the wait returns at once.
        const auto seen = devices.InputArrivals().Count();
        // Cleared each time, so that a short report is not judged with bytes left from the one
        // before.
        std::fill_n(report, length, std::uint8_t(0));
        if (!devices.Read(target, report, length))
        {
            // Sleep until a report arrives; a target that left simply yields nothing more until the time is up.
            devices.InputArrivals().WaitPast(seen);
            continue;
        }
        switch (judge(report))
        {
            case Verdict::Take: return true;
            case Verdict::Refuse: return false;
            // A dropped report does not extend the deadline, which still runs from the first call.
            case Verdict::Drop: break;
        }
    }
    return false;
}

} // namespace

WirelessFirmwareUpdater::WirelessFirmwareUpdater(HidDevices& hid_, juce::TimeSliceThread& thread_,
                                                 FirmwareDataOTA& firmwareData_, const plexo::Clock& clock_,
                                                 Sleep sleep_)
    : SlicedFirmwareUpdater(hid_, thread_, firmwareData_, clock_), sleep(sleep_ ? std::move(sleep_) : Sleep(RealSleep))
{
    FollowPaused();
    ConnectCommon();
}

WirelessFirmwareUpdater::~WirelessFirmwareUpdater()
{
    // Model classes also do this in their own destructors, because their overrides are already
    // gone here. Removing a client twice is harmless.
    thread.removeTimeSliceClient(this);
}

std::uint8_t WirelessFirmwareUpdater::RoleOf(std::uint16_t productId) noexcept
{
    switch (productId)
    {
        case 30: case 41: case 45: case 68: case 86: case 95: case 99:
            return 1;
        case 31: case 42: case 46: case 70: case 88: case 97:
            return 0;
        default:
            return 2;
    }
}

FirmwareUpdater::State WirelessFirmwareUpdater::StateOfStep(int s) const
{
    return StateInOrder(s, 12);
}

void WirelessFirmwareUpdater::Load(int forTarget)
{
    // The archives and the role belong to the thread while an update runs, so they are not
    // replaced then.
    if (IsRunning())
        return;
    if (const auto info = hid.GetDeviceInfo(forTarget))
        role = RoleOf(info->productId);
    if (OpenArchives(forTarget))
    {
        loaded = true;
        ImageReady();
    }
}

void WirelessFirmwareUpdater::Start()
{
    if (IsRunning() || !loaded)
        return;
    const bool supported = IsSupportedDevice(target);
    RestartStallTimer();
    Progress.Set(0.0);
    progress = 0.0;
    // An unsupported device starts at the failure step, so its first working slice goes straight
    // to EndPass.
    step = supported ? 2 : 12;
    retryCount = 0;
    stepFailures = {};
    unverifiedPasses = {};
    // Registered after the resets above, because the thread may call the first slice immediately.
    thread.addTimeSliceClient(this);
    StateChanged(supported ? Updating : Failed);
}

std::unique_ptr<juce::ZipFile> WirelessFirmwareUpdater::OpenBuiltInArchive(const plexo::EmbeddedImage& builtIn)
{
    if (builtIn.data == nullptr || builtIn.size == 0)
        return nullptr;
    // The bytes are not copied and must outlive the archive; the zip object owns and deletes the
    // stream.
    return std::make_unique<juce::ZipFile>(new juce::MemoryInputStream(builtIn.data, builtIn.size, false), true);
}

std::unique_ptr<juce::ZipFile> WirelessFirmwareUpdater::OpenArchive(const plexo::EmbeddedImage& builtIn, int forTarget)
{
    // Only the package fetched for this device's product in this run; any other stays with the fetcher.
    const auto info = hid.GetDeviceInfo(forTarget);
    // Without permission, listing or package, control falls through to the built-in image. A
    // package's stream passes into the ownership of the zip object.
    if (info && firmwareData.DownloadsAllowed())
        if (auto package = firmwareData.TakePackage(info->productId))
            return std::make_unique<juce::ZipFile>(package.release(), true);
    return OpenBuiltInArchive(builtIn);
}

// Null means no archive or no fitting entry. An image step takes that as nothing to write, while
// the OTA step counts it as a failure.
std::unique_ptr<juce::InputStream> WirelessFirmwareUpdater::GetImageStream(const juce::StringArray& names)
{
    auto* archive = GetArchive();
    if (archive == nullptr)
        return nullptr;
    for (int i = 0; i < archive->getNumEntries(); ++i)
    {
        const auto* entry = archive->getEntry(i);
        if (entry == nullptr)
            continue;
        const bool fits = std::all_of(names.begin(), names.end(),
                                      [&](const juce::String& fragment) { return entry->filename.contains(fragment); });
        if (fits)
            return std::unique_ptr<juce::InputStream>(archive->createStreamForEntry(i));
    }
    return nullptr;
}

bool WirelessFirmwareUpdater::DecodeRanges(const juce::String& text, std::vector<Range>& ranges)
{
    return DecodeRanges(text.toRawUTF8(), text.getNumBytesAsUTF8(), ranges);
}

bool WirelessFirmwareUpdater::DecodeRanges(const char* text, std::size_t size, std::vector<Range>& ranges)
{
    IntelHexImage image;
    image.Decode(text, size);
    // Warnings (a byte given twice alike, a line without its mark) leave the image intact; errors do not.
    if (image.ErrorCount() != 0)
        return false;
    // Cleared only after a clean decode, so a text with errors leaves the caller's list as it was.
    ranges.clear();
    for (const auto& [start, bytes] : image.Runs())
    {
        const auto end = start + bytes.size();
        // End is exclusive and must fit 32 bits, so a run whose last byte lies at 0xFFFFFFFF ends
        // at 0x100000000 and is refused.
        if (end > 0xFFFFFFFFull)
            return false; // beyond what the loader can address
        ranges.push_back({ std::uint32_t(start), std::uint32_t(end), bytes });
    }
    return true;
}

// ---- loader transfers --------------------------------------------------------------------------------------

bool WirelessFirmwareUpdater::SendBootCommand(std::uint8_t letter, const std::uint8_t* payload, std::size_t length)
{
    // Fixed length and zero-filled: the letter, then at most 15 payload bytes. A longer payload is
    // cut.
    std::array<std::uint8_t, kLoaderCommandLength> command {};
    command[0] = letter;
    if (payload != nullptr)
        std::copy_n(payload, std::min<std::size_t>(length, kLoaderCommandLength - 1), command.begin() + 1);
    // Cleared first, so callers that read the reply from byte 2 on never see an earlier answer.
    // Byte 1 must be the acknowledge code for the command to count as done.
    loaderReply.fill(0);
    return plexo::ExchangeReport(hid, target, kLoaderCommandReport, command.data(), kLoaderCommandLength,
                                 loaderReply.data(), kLoaderReplyLength, kCommandWaitMs, clock)
           && loaderReply[1] == plexo::kAcknowledge;
}

bool WirelessFirmwareUpdater::SendBlob(juce::InputStream& data, HidDevices& devices, int forTarget)
{
    const auto total = data.getTotalLength();
    // The length travels in two bytes, so 65535 is the largest blob. A stream of unknown length
    // reports a negative total and is refused too.
    if (total < 0 || total > 0xFFFF)
        return false;
    const auto length = std::uint16_t(total);
    // Frame is length (low byte first), data, then the XOR of the data. The bytes 01 02 04 become
    // 03 00 01 02 04 07.
    std::vector<std::uint8_t> blob(std::size_t(length) + 3, 0);
    blob[0] = std::uint8_t(length);
    blob[1] = std::uint8_t(length >> 8);
    data.setPosition(0);
    if (data.read(blob.data() + 2, length) != length)
        return false;
    std::uint8_t check = 0;
    for (std::size_t i = 0; i < length; ++i)
        check ^= blob[2 + i];
    blob[2 + std::size_t(length)] = check;
    data.setPosition(0);

    std::vector<std::uint8_t> slice(kDataReportLength, 0);
    // The frame goes out in zero-padded reports: 2000 data bytes make a 2003-byte frame, sent as
    // 1072 bytes and then 931 followed by 141 zeros.
    for (std::size_t at = 0; at < blob.size(); at += kDataReportLength)
    {
        std::fill(slice.begin(), slice.end(), std::uint8_t(0));
        std::copy_n(blob.begin() + std::ptrdiff_t(at), std::min<std::size_t>(kDataReportLength, blob.size() - at),
                    slice.begin());
        // Held for one report at a time, so other exchanges with the device can run between slices
        // of the blob.
        std::lock_guard<HidDevices::ExchangeMutex> exchange(devices.exchangeLock.For(forTarget));
        if (!devices.Write(forTarget, kDataReport, slice.data(), kDataReportLength))
            return false;
    }
    return WaitForBlockReply(devices, forTarget);
}

bool WirelessFirmwareUpdater::WaitForBlockReply(HidDevices& devices, int forTarget, std::optional<std::uint8_t> code,
                                                std::optional<std::uint32_t> value)
{
    std::array<std::uint8_t, kInputReadLength> report {};
    // Byte 0 is the code, byte 1 the acknowledgement, bytes 2 to 5 a little-endian value. Reports
    // that do not fit, such as late credits, are consumed until the time is up.
    return ReadUntil(devices, forTarget, report.data(), kInputReadLength, kBlockReplyWaitMs, clock,
                     [&](const std::uint8_t* r) {
                         const bool fits = r[1] == plexo::kAcknowledge && (!code || r[0] == *code)
                                           && (!value || Le32(&r[2]) == *value);
                         return fits ? Verdict::Take : Verdict::Drop;
                     });
}

// The return value says whether the device answered; matches says whether its CRC equals ours, and
// is left untouched without an answer.
bool WirelessFirmwareUpdater::VerifyRange(std::uint32_t start, std::vector<std::uint8_t>& bytes, bool& matches,
                                          bool nordic)
{
    // The 'V' command gets an even length: 5 bytes are checked as 6, the last being 0xFF, in both
    // the length sent and our CRC. The extra byte is removed again below, so the caller's range
    // keeps its size.
    const bool padded = !nordic && bytes.size() % 2 != 0;
    if (padded)
        bytes.push_back(0xFF);
    std::array<std::uint8_t, 8> payload {};
    plexo::PutLittleEndian32(payload.data(), start);
    plexo::PutLittleEndian32(payload.data() + 4, std::uint32_t(bytes.size()));
    const bool answered = SendBootCommand(nordic ? 'A' : 'V', payload.data(), payload.size());
    if (answered)
        matches = Crc32(bytes) == Le32(&loaderReply[2]);
    if (padded)
        bytes.pop_back();
    return answered;
}

bool WirelessFirmwareUpdater::WaitForCredit(std::uint32_t rangeStart, std::uint32_t sent, std::int64_t& window)
{
    std::array<std::uint8_t, kInputReadLength> report {};
    return ReadUntil(hid, target, report.data(), kInputReadLength, kCreditWaitMs, clock, [&](const std::uint8_t* r) {
        const std::uint32_t countA = Le32(&r[2]);
        const std::uint32_t countB = Le32(&r[6]);
        const std::uint32_t address = Le32(&r[10]);
        // The subtraction is unsigned, so a countB ahead of countA wraps to a huge number and is
        // dropped as well. Credits that name another range are dropped too, while address 0 is
        // accepted for any.
        if (r[0] != 'C' || (address != rangeStart && address != 0) || countA - countB >= std::uint32_t(kCreditWindow))
            return Verdict::Drop;
        // Counted in signed 64 bits: a counter that wrapped or ran ahead gives a window out of bounds.
        const std::int64_t offered = std::int64_t(countB) - std::int64_t(sent) + kCreditWindow;
        // The lower bound leaves at least one byte after the reserve, so each accepted credit
        // moves the write loop forward.
        if (offered < kCreditReserve + 1 || offered > kCreditWindow)
            return Verdict::Drop;
        window = offered;
        return Verdict::Take;
    });
}

bool WirelessFirmwareUpdater::WriteRange(Range& range, bool nordic, std::uint8_t byte8, std::uint8_t byte10,
                                         bool eraseOnly)
{
    if (!eraseOnly)
    {
        // Widens the range to whole 256-byte pages filled with 0xFF. Start 0x1010 with 100 bytes
        // gets 16 in front and 140 behind, giving 0x1000 to 0x1100. The caller's range itself
        // changes, so the verification after the write covers the padding as well.
        const std::uint32_t lead = range.start % 256;
        if (lead != 0)
        {
            range.bytes.insert(range.bytes.begin(), lead, std::uint8_t(0xFF));
            range.start -= lead;
        }
        const std::uint64_t end = std::uint64_t(range.start) + range.bytes.size();
        // The outer modulo turns 256 into 0 when the end is already aligned.
        const std::uint64_t tail = (256 - end % 256) % 256;
        if (end + tail > 0x100000000ull)
            return false;
        range.bytes.insert(range.bytes.end(), std::size_t(tail), std::uint8_t(0xFF));
        range.end = std::uint32_t(end + tail);
    }

    const std::uint8_t letter = nordic ? 'N' : 'P';
    // An erase carries address 0 and length 0 with byte 9 set, so the data loop is skipped and
    // only the closing reply is awaited.
    const std::uint32_t length = eraseOnly ? 0 : std::uint32_t(range.bytes.size());
    std::array<std::uint8_t, 11> header {};
    plexo::PutLittleEndian32(header.data(), eraseOnly ? 0 : range.start);
    plexo::PutLittleEndian32(header.data() + 4, length);
    header[8] = byte8;
    header[9] = eraseOnly ? 1 : 0;
    header[10] = byte10;
    if (!SendBootCommand(letter, header.data(), header.size()))
        return false;

    std::vector<std::uint8_t> chunk(kDataReportLength, 0);
    std::uint32_t sent = 0;
    std::uint32_t remaining = length;
    while (remaining > 0)
    {
        std::int64_t window = 0;
        if (!WaitForCredit(range.start, sent, window))
            return false;
        // The reserve is held back and the burst never exceeds what is left. A full window gives
        // 14000 bytes: 13 reports of 1070 and one of 90.
        const auto burst = std::uint32_t(std::min<std::int64_t>(window - kCreditReserve, remaining));
        for (std::uint32_t done = 0; done < burst;)
        {
            const auto n = std::uint16_t(std::min<std::uint32_t>(kChunkDataLength, burst - done));
            // Cleared for each report, so a short last chunk is followed by zeros instead of
            // earlier data. The two length bytes in front tell the device where its data ends.
            std::fill(chunk.begin(), chunk.end(), std::uint8_t(0));
            chunk[0] = std::uint8_t(n);
            chunk[1] = std::uint8_t(n >> 8);
            std::copy_n(range.bytes.begin() + std::ptrdiff_t(sent + done), n, chunk.begin() + 2);
            std::lock_guard<HidDevices::ExchangeMutex> exchange(hid.exchangeLock.For(target));
            if (!hid.Write(target, kDataReport, chunk.data(), kDataReportLength))
                return false;
            done += n;
        }
        // Advanced only after the whole burst, because the next credit is measured against this
        // total.
        sent += burst;
        remaining -= burst;
    }
    // The reply must repeat both the letter and the aligned start, so an acknowledgement of
    // another command does not end the wait.
    return WaitForBlockReply(hid, target, letter, eraseOnly ? 0u : range.start);
}

// ---- the steps ---------------------------------------------------------------------------------------------

void WirelessFirmwareUpdater::Post(double value)
{
    // Kept locally because the transfer steps add their share to the last value.
    progress = value;
    PostProgress(value);
}

void WirelessFirmwareUpdater::Pause(int milliseconds)
{
    sleep(milliseconds);
}

int WirelessFirmwareUpdater::useTimeSlice()
{
    // The update owns its device: it waits for it even while others hear nothing from it.
    const plexo::ExchangeOwnerScope owner(target.load());
    if (paused)
        return kSliceDelayMs;
    const int current = step;
    // These steps only wait for the device and count no failures, so time is their only limit. The
    // switch reads step again, so a stalled update reaches EndPass in this same slice.
    if (Stalled(kWirelessStallLimitMs) && (current == 2 || current == 5 || current == 9 || current == 10))
        step = 12;

    switch (step.load())
    {
        case 2:
            if (ListedSameDevice())
            {
                // Lets the model refresh what it knows of the device before the next step asks for
                // its options.
                OnDevicePresent();
                step = 3;
            }
            break;
        case 3: EnterUpdateMode(); break;
        case 4: StartVortan(); break;
        case 5:
            if (SendBootCommand('F', nullptr, 0) && loaderReply[2] == 1)
                step = 6;
            break;
        case 6: ImageStep(false); break;
        case 7: ImageStep(true); break;
        case 8: OtaProgramFile(); break;
        case 9: Confirm(); break;
        case 10:
            if (ListedSameDevice())
                step = 11;
            break;
        case 11: step = 13; break;
        case 12:
        // Success and failure share the ending; EndPass tells them apart by the step number.
        case 13: EndPass(); break;
        default: break;
    }
    return kSliceDelayMs;
}

void WirelessFirmwareUpdater::Succeeded(int doneStep)
{
    retryCount = 0;
    stepFailures[std::size_t(doneStep)] = 0;
}

void WirelessFirmwareUpdater::CountFailure(int failedStep, bool restartDevice)
{
    // The shared count restarts whenever an earlier step succeeds on the way back, so a step that fails
    // every time is also bounded by its own count.
    ++retryCount;
    // If step 7 fails every time, step 3 clears the shared count on each round and it never passes
    // 1, while the step's own count reaches 6 and ends the update.
    if (retryCount >= kMaxFailures || ++stepFailures[std::size_t(failedStep)] >= kMaxFailures)
    {
        step = 12;
        return;
    }
    // Without a restart the step number stays, so the next slice repeats the step unless the
    // caller picks another.
    if (restartDevice)
    {
        ResetFromNormalMode();
        keptHandle.reset();
        step = 2;
    }
}

void WirelessFirmwareUpdater::EnterUpdateMode()
{
    ReopenTarget();
    bool ok = !NeedsStartCommand() || SendWirelessCommand('S', target, kCommandWaitMs, hid, commandReply.data(), clock);
    if (ok)
        ok = SendWirelessCommandWithArg('O', UsesOffsetArgument() ? 1 : 0, target, kLongCommandWaitMs, hid,
                                        commandReply.data(), clock);
    if (ok)
    {
        // The reply to 'O' carries a big-endian offset in bytes 2 to 5, where the OTA transfer
        // later begins.
        requestedOffset = Be32(&commandReply[2]);
        Succeeded(3);
        // Models without the RAM loader skip the loader steps and the Pemsa image with them.
        step = UsesVortanLoader() ? 4 : 7;
        // A reset posts -1, so this also restores the base to which the image steps add.
        Post(0.0);
        return;
    }
    CountFailure(3, true);
    if (step == 12)
        Post(0.0);
}

void WirelessFirmwareUpdater::StartVortan()
{
    const std::uint8_t start = 'S';
    bool ok = SendBootCommand('U', &start, 1);
    // Each program must be acknowledged before the next is sent. A failure at either one repeats
    // the whole sequence from 'U' in the next slice.
    for (int program = 0; ok && program < 2; ++program)
    {
        const auto image = plexo::GetRamProgram(program);
        if (image.data == nullptr)
        {
            ok = false;
            break;
        }
        juce::MemoryInputStream stream(image.data, image.size, false);
        ok = SendBlob(stream, hid, target);
        if (ok)
            Post(program == 0 ? 0.125 : 0.25);
    }
    if (ok)
    {
        // The next step is a waiting one, and its time limit should count from here.
        RestartStallTimer();
        Succeeded(4);
        step = 5;
        return;
    }
    CountFailure(4, false);
}

// Checks the ranges first and writes only on a mismatch, then verifies what it wrote. The outcome
// decides between the next step, another try and giving up.
void WirelessFirmwareUpdater::ImageStep(bool nordic)
{
    OnImageStepStart();
    const bool transmitter = role == 1;
    const auto names = nordic ? (transmitter ? GetNordicImageNamesTx() : GetNordicImageNamesRx())
                              : (transmitter ? GetPemsaImageNamesTx() : GetPemsaImageNamesRx());

    enum class Outcome { Verified, Unverified, Failed } outcome = Outcome::Verified;
    std::vector<Range> ranges;
    // When no entry fits, the range list stays empty, nothing is checked or written, and the step
    // passes as verified.
    if (auto stream = GetImageStream(names))
    {
        // Read no more than an image can sensibly hold, whatever the archive claims.
        // Decoded where it was read: one copy of the text, whatever its size.
        juce::MemoryOutputStream text;
        // One byte over the limit is read so that an oversized text is recognised instead of being
        // cut and decoded.
        text.writeFromInputStream(*stream, kMaxHexTextBytes + 1);
        if (std::int64_t(text.getDataSize()) > kMaxHexTextBytes
            || !DecodeRanges(static_cast<const char*>(text.getData()), text.getDataSize(), ranges))
            outcome = Outcome::Failed; // a damaged image is never written
    }

    if (outcome != Outcome::Failed && nordic && NeedsPrepareCommand())
        SendWirelessCommand('h', target, kLongCommandWaitMs, hid, commandReply.data(), clock);

    // This round only compares. The first mismatch is enough, since the second round then writes
    // all ranges, including those that matched.
    bool allMatch = true;
    for (auto& range : ranges)
    {
        if (outcome == Outcome::Failed)
            break;
        bool matches = false;
        if (!VerifyRange(range.start, range.bytes, matches, nordic))
            outcome = Outcome::Failed;
        else if (!matches)
        {
            allMatch = false;
            break;
        }
    }

    if (outcome != Outcome::Failed && !allMatch)
    {
        Range none;
        // The nordic image is erased as a whole before its first range, which is why matching
        // ranges must be written again too.
        if (nordic && !WriteRange(none, true, 0, 0, true))
            outcome = Outcome::Failed;
        // Each verified range adds its part of a quarter, so with four ranges progress rises by
        // 0.0625 each time.
        for (auto& range : ranges)
        {
            if (outcome != Outcome::Verified)
                break;
            bool matches = false;
            if (!WriteRange(range, nordic, nordic ? 1 : 0, nordic ? 0 : 1, false)
                || !VerifyRange(range.start, range.bytes, matches, nordic))
                outcome = Outcome::Failed;
            else if (!matches)
                outcome = Outcome::Unverified;
            else
                Post(std::clamp(progress + 0.25 / double(ranges.size()), 0.0, 1.0));
        }
    }

    auto& unverified = unverifiedPasses[nordic ? 1 : 0];
    switch (outcome)
    {
        case Outcome::Verified:
            Post(nordic ? 0.75 : 0.5);
            Succeeded(nordic ? 7 : 6);
            unverified = 0;
            step = nordic ? 8 : 7;
            break;
        case Outcome::Unverified:
            // The transfer itself worked, so the failure count restarts and the separate count of
            // unverified passes takes over. Pemsa repeats this step, while nordic goes back
            // through update mode.
            retryCount = 0;
            if (++unverified >= kMaxUnverifiedPasses)
                step = 12; // the flash keeps disagreeing: give up rather than go round for ever
            else if (nordic)
                step = 3;
            break;
        case Outcome::Failed:
            CountFailure(nordic ? 7 : 6, false);
            // The check for 12 matters: setting step 3 regardless would revive an update that
            // CountFailure has just ended.
            if (step != 12 && nordic)
                step = 3;
            break;
    }
}

void WirelessFirmwareUpdater::OtaProgramFile()
{
    bool ok = false;
    if (TargetInfo())
        if (auto image = GetImageStream(role == 0 ? GetOtaImageNamesRx() : GetOtaImageNamesTx()))
            ok = StreamOta(*image);
    // FinishOta sets the next step itself. If it fails, the whole OTA step counts as failed and
    // the device is restarted from step 2.
    if (ok && FinishOta())
        return;
    CountFailure(8, true);
}

bool WirelessFirmwareUpdater::StreamOta(juce::InputStream& image)
{
    const std::int64_t size = image.getTotalLength();
    if (size < 0)
        return false;
    // Rounded up and used for progress only. An empty image gives 0 blocks, but then the loop
    // below never runs and nothing is divided by it.
    const std::int64_t blocks = (size + kOtaBlockLength - 1) / kOtaBlockLength;
    // The device's offset is outside input: an offset past the image ends the transfer, nothing seeks there.
    std::int64_t offset = requestedOffset.load();
    if (offset > size)
        return false;

    std::vector<std::uint8_t> block(kOtaBlockLength, 0);
    std::array<std::uint8_t, kOtaAnswerLength> answer {};
    // Only full blocks are sent. For 4000 bytes and consecutive offsets, blocks go out at 0 and
    // 1536, and the remaining 928 bytes end the loop.
    while (size - offset >= std::int64_t(kOtaBlockLength))
    {
        if (!image.setPosition(offset) || image.read(block.data(), int(kOtaBlockLength)) != int(kOtaBlockLength))
            return false;

        bool answered = false, statusSeen = false;
        std::uint8_t status = 0;
        {
            // Held over the write and its answer, so another exchange cannot consume the reply in
            // between.
            std::lock_guard<HidDevices::ExchangeMutex> exchange(hid.exchangeLock.For(target));
            answered = hid.Write(target, kOtaReport, block.data(), std::uint16_t(kOtaBlockLength))
                       && ReadUntil(hid, target, answer.data(), kOtaAnswerLength, kOtaAnswerWaitMs, clock,
                                    [&](const std::uint8_t* r) {
                                        // 'S' ends the transfer with a status in byte 1, while 'A'
                                        // and 'C' carry the next offset, big-endian, in bytes 2 to
                                        // 5.
                                        if (r[0] == 'S')
                                        {
                                            statusSeen = true;
                                            status = r[1];
                                            return Verdict::Take;
                                        }
                                        if (r[0] != 'A' && r[0] != 'C')
                                            return Verdict::Refuse; // anything else ends the transfer
                                        requestedOffset = Be32(&r[2]);
                                        return Verdict::Take;
                                    });
        }
        Post(std::clamp(progress + 0.25 / double(blocks), 0.0, 1.0));
        if (!answered)
            return false;
        // The three listed letters count as success, any other status as failure, even if blocks
        // remain.
        if (statusSeen)
            return status == 'D' || status == 'O' || status == 'R';
        // The device chooses the next position, so blocks need not follow one another.
        offset = requestedOffset.load();
        if (offset > size)
            return false;
    }
    Post(1.0);
    return true;
}

bool WirelessFirmwareUpdater::FinishOta()
{
    if (keptHandle == nullptr)
        ReopenTarget();
    const auto info = TargetInfo();
    if (!info)
        return false;
    if (!SendWirelessCommand('Z', target, 0, hid, commandReply.data(), clock))
        return false;
    // Product 30 is followed as 45 and 31 as 46, with the same identity. Other products keep their
    // target.
    if (info->productId == 30 || info->productId == 31)
    {
        // The device comes back under its update-mode product id: follow it there. The thread's copy changes
        // now; Target follows on the message thread without announcing it.
        const int followed = MakeDeviceKey(plexo::kMakerVendorId, info->productId == 30 ? 45 : 46, Identity());
        target = followed;
        PostTargetQuietly(followed);
    }
    keptHandle.reset();
    Pause(5000);
    // Restarted after the pause, or those five seconds would count against the wait in step 9.
    RestartStallTimer();
    Succeeded(8);
    step = 9;
    return true;
}

void WirelessFirmwareUpdater::Confirm()
{
    // The step stays as it is, so the next slice looks again until the stall limit ends the wait.
    if (!ListedSameDevice())
        return;
    if (WaitsAfterOta())
    {
        Post(-1.0);
        Pause(2500);
    }
    ReopenTarget();
    // Neither '7' nor 'Y' is retried: one failure of either ends the update at step 12.
    if (!SendWirelessCommand('7', target, kCommandWaitMs, hid, commandReply.data(), clock))
    {
        step = 12;
        return;
    }
    if (!SendWirelessCommand('Y', target, 0, hid, commandReply.data(), clock))
    {
        step = 12;
        return;
    }
    keptHandle.reset();
    Pause(1000);
    RestartStallTimer();
    step = 10;
}

void WirelessFirmwareUpdater::ResetFromNormalMode()
{
    if (keptHandle == nullptr)
        keptHandle = std::make_unique<HidDeviceHandle>(hid, target);
    bool written = false;
    {
        // A second handle that lives only for this send; the kept one outlasts it and is released
        // once the command has gone out.
        HidDeviceHandle extra(hid, target);
        written = SendWirelessCommand('R', target, 0, hid, commandReply.data(), clock);
    }
    if (written)
    {
        Post(-1.0);
        keptHandle.reset();
        Pause(1000);
        RestartStallTimer();
    }
}

void WirelessFirmwareUpdater::EndPass()
{
    // Sent after failed and finished passes alike. The handle is dropped next, whether or not the
    // command went out.
    ResetFromNormalMode();
    keptHandle.reset();
    RestartStallTimer();
    const bool done = step == 13;
    Pause(500);

    // A second pass follows only a first one that ended well: a failed bridge pass is never covered by a
    // successful second one.
    if (done && NeedsSecondPass())
    {
        ReopenTarget();
        // 'b' is sent only after 'a' succeeded, and gets one more try after half a second. The
        // second pass starts whatever these commands return.
        if (SendWirelessCommand('a', target, kCommandWaitMs, hid, commandReply.data(), clock)
            && !SendWirelessCommand('b', target, kCommandWaitMs, hid, commandReply.data(), clock))
        {
            Pause(500);
            SendWirelessCommand('b', target, kCommandWaitMs, hid, commandReply.data(), clock);
        }
        keptHandle.reset();
        RestartStallTimer();
        // The second pass gets its full allowance of failures.
        retryCount = 0;
        stepFailures = {};
        unverifiedPasses = {};
        step = 2;
        // From here NeedsSecondPass must answer false, or passes would repeat without end. The
        // client stays registered, so the next slice continues at step 2 as part of the same
        // update.
        OnPassFinished(true);
        return;
    }
    // The model clears its pass state before the update is ended.
    OnPassFinished(false);
    retryCount = 0;
    End();
}
