/*
 * Drives one firmware transfer as steps 2 to 7 on the shared time-slice thread. Steps 2 and 5 wait
 * until the same device is listed, step 3 opens it, step 4 sends the whole image within a single
 * slice through OtaWrite, and steps 6 and 7 end the update as failed or done. Start does nothing
 * until the base class has loaded for the target, and the base class's stall timer ends a wait for
 * a device that does not return.
 */
#include "updates/engines/OtaFirmwareUpdater.h"

#include "devices/models/DeviceExchange.h"
#include "updates/packages/EmbeddedFirmware.h"
#include "updates/packages/FirmwareDataOTA.h"

#include <array>
#include <vector>

namespace {

constexpr std::uint16_t kOtaProduct = 35;
constexpr std::uint8_t kOtaCommandReport = 2;
constexpr std::uint8_t kOtaBlockReport = 4;
constexpr std::uint16_t kOtaCommandLength = 12;
constexpr std::uint8_t kOtaAckLength = 15;

std::uint32_t GetU32(const std::uint8_t* at)
{
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

} // namespace

OtaFirmwareUpdater::OtaFirmwareUpdater(HidDevices& hid_, juce::TimeSliceThread& thread_, FirmwareDataOTA& firmwareData_,
                                       const plexo::Clock& clock_)
    : SlicedFirmwareUpdater(hid_, thread_, firmwareData_, clock_)
{
    // Called here and not in the base constructor because the handlers use virtual methods, which
    // reach this class only once its own construction has begun.
    ConnectCommon();
}

OtaFirmwareUpdater::~OtaFirmwareUpdater()
{
    // The base destructor does this too, but by then image is already destroyed while a slice
    // might still be reading it.
    thread.removeTimeSliceClient(this);
}

FirmwareUpdater::State OtaFirmwareUpdater::StateOfStep(int s) const
{
    return StateInOrder(s, 6);
}

bool OtaFirmwareUpdater::KeepImage(const HidDeviceInfo&, std::unique_ptr<juce::InputStream> obtained)
{
    // A null stream also replaces the earlier image. An update started after that fails, since
    // OtaWrite refuses every attempt.
    image = std::move(obtained);
    return image != nullptr;
}

void OtaFirmwareUpdater::Start()
{
    if (IsRunning() || !loaded)
        return;
    target = Target.Get();
    retryCount = 0;
    Begin(2);
}

bool OtaFirmwareUpdater::IsOtaDevice()
{
    const auto info = ListedSameDevice();
    return info && info->vendorId == plexo::kMakerVendorId && info->productId == kOtaProduct;
}

int OtaFirmwareUpdater::useTimeSlice()
{
    // The update owns its device: it waits for it even while others hear nothing from it.
    const plexo::ExchangeOwnerScope owner(target.load());
    // Set before the switch, so this same slice already ends the update.
    if (Stalled())
        step = 6;
    switch (step.load())
    {
        case 2:
            if (IsOtaDevice())
                step = 3;
            break;
        case 3:
            ReopenTarget();
            step = 4;
            return 1000;
        case 4:
            if (OtaWrite())
            {
                step = 5;
            }
            else if (retryCount++ >= kMaxAttempts - 1)
            {
                step = 6;
            }
            else
            {
                RestartStallTimer();
            }
            break;
        case 5:
            if (IsOtaDevice())
                step = 7;
            break;
        case 6:
        case 7:
            End();
            break;
        default:
            break;
    }
    return kStepDelayMs;
}

bool OtaFirmwareUpdater::WaitForAcknowledgement(std::uint32_t runningTotal)
{
    const auto start = plexo::ClockMs(clock);
    std::array<std::uint8_t, 16> ack {};
    // Taken modulo 2^32, the difference remains the elapsed time even if a 32-bit counter wraps in
    // between.
    while (std::uint32_t(plexo::ClockMs(clock) - start) < kAckWaitMs)
    {
        ack.fill(0);
        if (hid.Read(target, ack.data(), kOtaAckLength))
        {
            if (ack[0] == 'C')
            {
                // Bytes 6 to 9 carry the device's total, low byte first. A 'C' with another total,
                // such as a late one for an earlier block, is passed over: after the second full
                // block only 2048 counts.
                if (GetU32(ack.data() + 6) == runningTotal)
                    return true;
                continue;
            }
        }
        if (hid.GetDeviceInfo(target))
            juce::Thread::sleep(1);
    }
    return false;
}

bool OtaFirmwareUpdater::OtaWrite()
{
    if (image == nullptr)
        return false;
    const auto total = std::uint32_t(image->getTotalLength());
    std::array<std::uint8_t, kOtaCommandLength> command {};
    std::array<std::uint8_t, kOtaCommandLength> reply {};
    command[0] = 'W';
    plexo::PutLittleEndian32(command.data() + 1, total);
    if (!plexo::ExchangeReport(hid, target, kOtaCommandReport, command.data(), kOtaCommandLength, reply.data(),
                               kOtaCommandLength, 250, clock)
        || reply[1] != plexo::kAcknowledge)
        return false;

    // A repeated attempt uses the same stream, which the last one left further on.
    image->setPosition(0);
    std::vector<std::uint8_t> block(kBlockReportLength, 0);
    std::uint32_t runningTotal = 0;
    while (!image->isExhausted() && runningTotal < total)
    {
        // An image of 2500 bytes goes out as 1024, 1024 and 452 bytes; the last block starts with
        // the length bytes C4 01 and has zeros behind its data.
        const auto n = std::uint32_t(std::min<std::int64_t>(total - std::uint32_t(image->getPosition()), kBlockData));
        std::fill(block.begin(), block.end(), std::uint8_t(0));
        block[0] = std::uint8_t(n & 0xFF);
        block[1] = std::uint8_t(n >> 8);
        image->read(block.data() + 2, int(n));
        hid.Write(target, kOtaBlockReport, block.data(), kBlockReportLength);
        runningTotal += n;
        // No 'C' is awaited for the last block; the final 'W' reply below takes its place.
        if (runningTotal == total)
            break;
        if (!WaitForAcknowledgement(runningTotal))
            return false;
        // The stall check runs only between slices, so without this a long transfer that went well
        // would count as stalled in the slice after it.
        RestartStallTimer();
        PostProgress(double(image->getPosition()) / double(total));
    }

    reply.fill(0);
    if (!WaitForReply('W', reply.data(), kOtaCommandLength, target, &hid, kFinalReplyMs, clock)
        || reply[1] != plexo::kAcknowledge)
        return false;

    // Bytes 1 to 4 still hold the length sent with 'W'. No reply to 'R' is awaited; step 5 looks
    // for the device instead.
    command.fill(0);
    command[0] = 'R';
    std::lock_guard<HidDevices::ExchangeMutex> guard(hid.exchangeLock.For(target));
    hid.Write(target, kOtaCommandReport, command.data(), kOtaCommandLength);
    return true;
}
