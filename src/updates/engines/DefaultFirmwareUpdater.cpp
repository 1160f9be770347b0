/*
 * Writes a firmware image to a HID device as a chain of numbered steps, with the current number
 * shared in step. KeepImage stores the image and what kind of device it is for, Start picks the
 * first step, and each time slice then runs one step through RunStep. The usual path is 2, 3, 4,
 * 5, 11, 12, 14: restart into update mode, agree on a block length, write the blocks, restart and
 * wait for the device. Devices without an update mode skip 3 and 4, and failures lead to 13.
 */
#include "updates/engines/DefaultFirmwareUpdater.h"

#include "devices/hid/KnownProducts.h"
#include "devices/hid/UpdateMode.h"
#include "devices/models/DeviceExchange.h"
#include "updates/packages/EmbeddedFirmware.h"
#include "updates/packages/FirmwareDataOTA.h"

#include <vector>

namespace {

constexpr std::uint32_t kUsbCommandReplyMs = 250;
constexpr std::uint32_t kUsbBlockReplyMs = 500;
constexpr std::uint8_t kUsbCommandReport = 2;
constexpr std::uint8_t kUsbBlockReport = 3;

// For these products RestartDevice sends the command and reports success without waiting for an
// answer or looking at the result of the write.
bool RestartsWithoutReply(std::uint16_t product)
{
    switch (product)
    {
        case 8: case 9: case 10: case 11: case 28: case 29: case 51: case 52: case 53: case 54: case 60: case 61:
        case 74: case 75: case 76: case 77: case 84: case 90: case 91: case 101: case 103:
            return true;
        default:
            return false;
    }
}

constexpr std::uint32_t Version(std::uint32_t major, std::uint32_t minor, std::uint32_t patch)
{
    // Packs the parts so that versions compare as plain numbers, given minor and patch below 256:
    // 1.1.9 becomes 65536 + 256 + 9 = 65801, above 1.1.8 and below 1.2.0.
    return major * 65536u + minor * 256u + patch;
}

} // namespace

DefaultFirmwareUpdater::DefaultFirmwareUpdater(HidDevices& hid_, juce::TimeSliceThread& thread_,
                                               FirmwareDataOTA& firmwareData_, const plexo::Clock& clock_)
    : SlicedFirmwareUpdater(hid_, thread_, firmwareData_, clock_)
{
    deviceAdded = hid.TargetAdded.connect([this](int added) { OnDeviceConnected(added); });
    FollowPaused();
    ConnectCommon();
}

DefaultFirmwareUpdater::~DefaultFirmwareUpdater()
{
    // Device events stop first, then the time slices, both while the members they use still exist.
    deviceAdded.disconnect();
    thread.removeTimeSliceClient(this);
}

FirmwareUpdater::State DefaultFirmwareUpdater::StateOfStep(int s) const
{
    if (s == 1)
        return Downloading;
    if ((s >= 2 && s <= 5) || s == 11 || s == 12)
        return Updating;
    if (s == 13)
        return Failed;
    if (s == 14)
        return Done;
    return None;
}

// Moves a waiting step on, 7 to 8 or 9 to 10. The exchanges change nothing in any other step, so a
// late or repeated call can't push a running update forward.
void DefaultFirmwareUpdater::OnTargetFollowed()
{
    int expected = 7;
    if (!step.compare_exchange_strong(expected, 8))
    {
        expected = 9;
        step.compare_exchange_strong(expected, 10);
    }
}

void DefaultFirmwareUpdater::OnDeviceConnected(int added)
{
    if (step == 0)
        return;
    const auto info = hid.GetDeviceInfo(added);
    // The serial number decides, as a device may come back under another id after a restart.
    if (!info || info->serialNumber != Identity())
        return;
    Target.Set(added);
    if (step == 7 || step == 9)
        PostTargetNotify();
}

// Takes over the image and resets what was kept for the previous one. Returns false only when no
// stream was obtained; a stream that is too short still gives true, but leaves image null.
bool DefaultFirmwareUpdater::KeepImage(const HidDeviceInfo& info, std::unique_ptr<juce::InputStream> obtained)
{
    image = std::move(obtained);
    const auto* row = plexo::FindSupportedDevice(info.vendorId, info.productId);
    noUpdateMode = row != nullptr && row->updateProductId < 0;
    secondImage.reset();
    secondImageSize = 0;
    if (row != nullptr && (row->updateProductId == 26 || row->updateProductId == 27))
    {
        const auto second = plexo::GetUpdateModeImage();
        // The stream reads the embedded bytes in place without copying them, so they must outlive
        // it.
        secondImage = std::make_unique<juce::MemoryInputStream>(second.data, second.size, false);
        secondImageSize = std::uint32_t(second.size);
    }
    if (image == nullptr)
        return false;
    if (image->getTotalLength() < std::int64_t(kSmallestImage))
    {
        // Too short to be an image: dropped, and the following Start fails.
        image.reset();
        secondImage.reset();
        secondImageSize = 0;
    }
    else
    {
        imageSize = std::uint32_t(image->getTotalLength());
    }
    return true;
}

void DefaultFirmwareUpdater::Start()
{
    const auto info = hid.GetDeviceInfo(Target.Get());
    const bool mayStartImageless = info && info->productId == 28;
    if (IsRunning() || (!loaded && !mayStartImageless))
        return;
    target = Target.Get();
    bool may = false;
    // Product 28 is judged by its firmware version and may start before an image is there, in
    // which case steps 2 and 4 wait for one. Other products need the image now; without it the
    // update begins at 13 and ends as failed.
    if (info)
        may = info->productId == 28 ? info->firmwareVersion.Number() >= Version(1, 0, 0) : image != nullptr;
    // A device already in update mode needs no restart, so it enters at 4 instead of 2.
    const int first = info && plexo::IsInUpdateMode(*info) ? 4 : 2;
    Begin(may ? first : 13);
}

// Sends a nine-byte request and leaves the answer in reply. Callers look at reply[1] only after
// this returned true, since otherwise it holds no answer to this command.
bool DefaultFirmwareUpdater::Command(std::uint8_t letter, std::uint8_t arg0, std::uint8_t arg1)
{
    const std::uint8_t request[9] = {letter, arg0, arg1, 0, 0, 0, 0, 0, 0};
    return plexo::ExchangeReport(hid, target, kUsbCommandReport, request, 9, reply.data(), 9, kUsbCommandReplyMs, clock);
}

bool DefaultFirmwareUpdater::AnnounceImageSize()
{
    // Low byte first: a size of 0x1234 is sent as 0x34, 0x12.
    return Command('W', std::uint8_t(imageSize & 0xFF), std::uint8_t((imageSize >> 8) & 0xFF))
           && reply[1] == plexo::kAcknowledge;
}

bool DefaultFirmwareUpdater::IsDeviceReady()
{
    if (image == nullptr)
        return false;
    const auto info = ListedSameDevice();
    return info && !plexo::IsInUpdateMode(*info);
}

bool DefaultFirmwareUpdater::RestartDevice()
{
    const auto info = hid.GetDeviceInfo(target);
    if (!info)
        return false;
    const std::uint8_t request[9] = {'R', 0, 0, 0, 0, 0, 0, 0, 0};
    const std::uint8_t reportId = GetRestartReportId(hid, target);
    if (RestartsWithoutReply(info->productId))
    {
        std::lock_guard<HidDevices::ExchangeMutex> guard(hid.exchangeLock.For(target));
        hid.Write(target, reportId, request, 9);
        return true;
    }
    // The lock is held from draining to the reply, so no other exchange that takes it can come
    // between, and an older report isn't mistaken for this answer.
    std::lock_guard<HidDevices::ExchangeMutex> guard(hid.exchangeLock.For(target));
    plexo::DrainInputReports(hid, target);
    if (!hid.Write(target, reportId, request, 9))
        return false;
    reply.fill(0);
    // Silence counts as success here, as the device may restart before it answers; only an answer
    // other than the acknowledgement fails.
    if (!WaitForReply('R', reply.data(), 9, target, &hid, kUsbCommandReplyMs, clock))
        return true;
    return reply[1] == plexo::kAcknowledge;
}

std::uint8_t DefaultFirmwareUpdater::GetRestartReportId(HidDevices& hid, int target)
{
    return RestartReportIdFor(hid.GetDeviceInfo(target));
}

// Picks the report id by product, then by mode, then by firmware version. Product 21, for example,
// gets 0 at 1.1.8 and 2 from 1.1.9 on, but 2 at any version while in update mode.
std::uint8_t DefaultFirmwareUpdater::RestartReportIdFor(const std::optional<HidDeviceInfo>& info)
{
    if (!info)
        return 2;
    if (info->vendorId != plexo::kMakerVendorId)
        return 0;
    switch (info->productId)
    {
        case 84: case 76: case 28: case 74: case 53: case 51: case 58: case 62: case 90: case 60:
            return 2;
        default:
            break;
    }
    if (plexo::IsInUpdateMode(*info))
        return 2;
    const auto version = info->firmwareVersion.Number();
    if (info->productId == 21 && version >= Version(1, 1, 9))
        return 2;
    if (info->productId == 26 && version >= Version(2, 0, 2))
        return 2;
    return 0;
}

bool DefaultFirmwareUpdater::UpdateOs(juce::InputStream* stream, std::uint32_t size)
{
    if (stream == nullptr || blockLength == 0)
        return false;
    // Rounds up so that a partial last block counts: 1000 bytes in blocks of 64 give 15 + 1 = 16.
    const std::uint32_t count = size / blockLength + (size % blockLength != 0 ? 1u : 0u);
    if (count > kMaxBlocks)
        return false;
    if (count == 0)
        return true;
    std::vector<std::uint8_t> buffer(blockLength, 0);
    stream->setPosition(0);
    const bool withIndex = !noUpdateMode;
    bool ok = true;
    for (std::uint32_t i = 0; i < count && ok; ++i)
    {
        const auto left = stream->getTotalLength() - stream->getPosition();
        const int k = int(std::min<std::int64_t>(left, blockLength));
        // A short last block is padded with 0xFF, so the previous block's bytes don't go out
        // again. With 1000 bytes and blocks of 64, the last one holds 40 image bytes and 24 of
        // padding.
        if (k < blockLength)
            std::fill(buffer.begin(), buffer.end(), std::uint8_t(0xFF));
        if (k > 0)
            stream->read(buffer.data(), k);
        // With an update mode, each block is preceded by its index, low byte first (300 goes as
        // 0x2C, 0x01), and is sent only once that is acknowledged.
        if (withIndex)
            ok = Command('E', std::uint8_t(i & 0xFF), std::uint8_t((i >> 8) & 0xFF)) && reply[1] == plexo::kAcknowledge;
        if (ok)
        {
            std::lock_guard<HidDevices::ExchangeMutex> guard(hid.exchangeLock.For(target));
            plexo::DrainInputReports(hid, target);
            reply.fill(0);
            ok = hid.Write(target, kUsbBlockReport, buffer.data(), blockLength)
                 && WaitForReply('P', reply.data(), 9, target, &hid, kUsbBlockReplyMs, clock)
                 && reply[1] == plexo::kAcknowledge;
        }
        // Each accepted block counts as progress, so a long image doesn't stall the update as long
        // as blocks keep getting through.
        if (ok)
            RestartStallTimer();
        PostProgress(double(i + 1) / double(count));
    }
    return ok;
}

int DefaultFirmwareUpdater::useTimeSlice()
{
    // The update owns its device: it waits for it even while others hear nothing from it.
    const plexo::ExchangeOwnerScope owner(target.load());
    // While paused, neither the stall check nor a step runs.
    if (paused)
        return kStepDelayMs;
    // The failed step runs in this same slice, so a stalled update ends at once.
    if (Stalled())
        step = 13;
    return RunStep(step);
}

// Runs one step and returns the milliseconds until the next slice. A step that is still waiting
// leaves step unchanged and is tried again; 7 and 9 do nothing here, as OnTargetFollowed moves
// them on.
int DefaultFirmwareUpdater::RunStep(int current)
{
    switch (current)
    {
        case 2:
            if (IsDeviceReady())
                step = noUpdateMode ? 5 : 3;
            break;
        case 3:
            ReopenTarget();
            step = RestartDevice() ? 4 : 13;
            break;
        case 4:
        {
            const auto info = image != nullptr ? ListedSameDevice() : std::nullopt;
            if (info && plexo::IsInUpdateMode(*info))
                step = 5;
            break;
        }
        case 5:
        {
            ReopenTarget();
            if (!Command('I') || reply[1] != plexo::kAcknowledge)
            {
                step = 13;
                break;
            }
            // The device names its block length low byte first: 0x00, 0x02 means 512. UpdateOs
            // refuses a length of 0.
            blockLength = std::uint16_t(reply[4] | (reply[5] << 8));
            if (noUpdateMode && !AnnounceImageSize())
            {
                step = 13;
                break;
            }
            const auto info = hid.GetDeviceInfo(target);
            const bool oldUpdateMode = info && info->vendorId == plexo::kMakerVendorId && info->productId == 27
                                       && info->firmwareVersion.Number() >= Version(1, 0, 0)
                                       && info->firmwareVersion.Number() <= Version(1, 0, 2);
            // Product 27 at versions 1.0.0 to 1.0.2 takes the detour through 6 to 10, which writes
            // the second image first and then rejoins at 4.
            step = oldUpdateMode ? 6 : 11;
            break;
        }
        case 6:
            if (Command('U') && (reply[1] == plexo::kAcknowledge || reply[1] == 'N'))
            {
                const bool refused = reply[1] == 'N';
                step = 7;
                // After a refusal the notification is posted here rather than left to
                // OnDeviceConnected. Step must already be 7, or OnTargetFollowed would ignore it.
                if (refused)
                    PostTargetNotify();
            }
            else
            {
                step = 13;
            }
            break;
        case 8:
            ReopenTarget();
            UpdateOs(secondImage.get(), secondImageSize);
            step = RestartDevice() ? 9 : 13;
            break;
        case 10:
            // The stall timer starts afresh before the two-second pause, so the time spent on the
            // second image isn't counted against step 4.
            RestartStallTimer();
            step = 4;
            return 2000;
        case 11:
            // Without an update mode no restart command is sent after the last block; step 12 just
            // waits until the device is listed again outside update mode.
            if (!UpdateOs(image.get(), imageSize))
                step = 13;
            else if (noUpdateMode)
                step = 12;
            else
                step = RestartDevice() ? 12 : 13;
            break;
        case 12:
            if (IsDeviceReady())
                step = 14;
            break;
        case 13:
        case 14:
            End();
            break;
        default:
            break;
    }
    return kStepDelayMs;
}
