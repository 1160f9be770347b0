/*
 * Simulates two kinds of microphone that take firmware through output reports. Each logs every
 * report, collects the image bytes under imageMutex and only notes a restart request in a flag.
 * The test then calls ApplyRestart, which unplugs the device and plugs it back on the caller's
 * thread. The first kind also changes its product id and version between normal and update mode on
 * a restart; the second keeps its identity. Reports neither handles go to SimulatedUsbMicrophone.
 */
#include "sim/SimulatedUpdatableMicrophone.h"

namespace plexo::sim {

namespace {

// Answer9('W', 'A') gives W, A and seven zeros.
Bytes Answer9(std::uint8_t letter, std::uint8_t ack, std::initializer_list<std::uint8_t> rest = {})
{
    Bytes out { letter, ack };
    out.insert(out.end(), rest);
    out.resize(9, 0);
    return out;
}

/** Unplugs the device, lets it change, plugs it back (each with a scan). */
template <typename Change>
void Replug(const BusAccess& bus, const std::shared_ptr<FakeHidDevice>& device, Change&& change, bool comesBack = true)
{
    // The change runs while the device is off the bus, so the scan after the unplug sees it gone
    // and the next one finds it with its new identity.
    bus.Unplug(device);
    change();
    if (comesBack)
        bus.Plug(device);
}

} // namespace

// Puts the id back in front: payload {'R'} of report 2 is stored as {2, 'R'}.
void WireLog::Add(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length)
{
    Bytes report { reportId };
    report.insert(report.end(), payload, payload + length);
    std::lock_guard<std::mutex> lock(mutex);
    reports.push_back(std::move(report));
}

std::vector<Bytes> WireLog::Reports() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return reports;
}

// The normal product id and version are kept apart from the live properties, so that a restart can
// return to them. A negative updateModeProductId means there is no update mode.
SimulatedUpdatableMicrophone::SimulatedUpdatableMicrophone(std::uint16_t productId, const std::string& serial,
                                                           std::uint16_t versionNumber, int updateModeProductId_,
                                                           std::uint16_t blockLength_)
    : SimulatedUsbMicrophone(productId, serial, versionNumber), normalProductId(productId),
      updateModeProductId(updateModeProductId_), blockLength(blockLength_), normalVersion(versionNumber)
{
}

// Changes the identity in place, without a replug. It needs an updateModeProductId of zero or
// more, because the value is cast straight to 16 bits.
void SimulatedUpdatableMicrophone::EnterUpdateMode(std::uint16_t versionNumber)
{
    auto properties = Properties();
    properties.productId = std::uint16_t(updateModeProductId);
    properties.versionNumber = versionNumber;
    updateModeVersion = versionNumber;
    SetProperties(properties);
    std::lock_guard<std::mutex> lock(imageMutex);
    updateMode = true;
}

bool SimulatedUpdatableMicrophone::InUpdateMode() const
{
    std::lock_guard<std::mutex> lock(imageMutex);
    return updateMode;
}

void SimulatedUpdatableMicrophone::SetUpdateAnswer(std::uint8_t answer) { updateAnswer = answer; }

// Shows in the properties only after a restart that ends in normal mode.
void SimulatedUpdatableMicrophone::SetVersionAfterUpdate(std::uint16_t versionNumber)
{
    std::lock_guard<std::mutex> lock(imageMutex);
    normalVersion = versionNumber;
}

// While set, a restart still changes the identity, but the device is left unplugged.
void SimulatedUpdatableMicrophone::SetStaysAway(bool away) { staysAway = away; }

Bytes SimulatedUpdatableMicrophone::ReceivedImage() const
{
    std::lock_guard<std::mutex> lock(imageMutex);
    return received;
}

void SimulatedUpdatableMicrophone::ClearReceivedImage()
{
    std::lock_guard<std::mutex> lock(imageMutex);
    received.clear();
}

void SimulatedUpdatableMicrophone::SetRestartAnswer(std::uint8_t answer) { restartAnswer = answer; }

bool SimulatedUpdatableMicrophone::ApplyRestart(const BusAccess& bus)
{
    // The exchange reads and clears the request in one step, so one request gives at most one
    // replug. It is used up even when the device is not plugged.
    if (!restartRequested.exchange(false))
        return false;
    // This shared pointer also keeps the device alive while it is off the bus.
    auto self = bus.Find(*this);
    if (self == nullptr)
        return false;
    Replug(
        bus, self,
        [this] {
            auto properties = Properties();
            std::lock_guard<std::mutex> lock(imageMutex);
            // An accepted 'U' takes two restarts, neither of which changes the mode: the first
            // turns takingUpdater into refreshingUpdater, the second raises updateModeVersion to
            // the refreshed one. Any other restart switches between normal and update mode, or
            // stays normal when there is no update mode.
            if (refreshingUpdater)
                updateModeVersion = kRefreshedUpdaterVersion;
            else if (!takingUpdater)
                updateMode = updateModeProductId >= 0 && !updateMode;
            refreshingUpdater = takingUpdater;
            takingUpdater = false;
            properties.productId = updateMode ? std::uint16_t(updateModeProductId) : normalProductId;
            properties.versionNumber = updateMode ? updateModeVersion : normalVersion;
            SetProperties(properties);
        },
        !staysAway);
    return true;
}

bool SimulatedUpdatableMicrophone::HandleOutputReport(std::uint8_t reportId, const std::uint8_t* p, std::size_t length)
{
    wire.Add(reportId, p, length);
    if (reportId == 3)
    {
        std::lock_guard<std::mutex> lock(imageMutex);
        // In update mode a block needs an 'E' before it. The block uses up the index, so a second
        // block without a new 'E' is answered 'N' and its bytes are dropped. In normal mode no 'E'
        // is needed.
        const bool inOrder = !updateMode || expectedIndex >= 0;
        expectedIndex = -1;
        if (inOrder)
            received.insert(received.end(), p, p + length);
        Reply(2, Answer9('P', inOrder ? 'A' : 'N'));
        return true;
    }
    if (reportId != 2 || length < 1)
        return SimulatedUsbMicrophone::HandleOutputReport(reportId, p, length);
    const auto version = Properties().versionNumber;
    switch (p[0])
    {
        case 'I':
            // Both numbers go low byte first: version 0x0102 is sent as 0x02, 0x01.
            Reply(2, Answer9('I', 'A', {std::uint8_t(version & 0xFF), std::uint8_t(version >> 8),
                                        std::uint8_t(blockLength & 0xFF), std::uint8_t(blockLength >> 8)}));
            return true;
        case 'W':
            Reply(2, Answer9('W', 'A'));
            return true;
        case 'U':
            Reply(2, Answer9('U', updateAnswer));
            // Any other answer leaves the device as it was, with no restart to apply.
            if (updateAnswer == 'A')
            {
                std::lock_guard<std::mutex> lock(imageMutex);
                takingUpdater = true;
                restartRequested = true;
            }
            return true;
        case 'E':
        {
            std::lock_guard<std::mutex> lock(imageMutex);
            // Low byte first: bytes 5 and 1 give 5 + 256 = 261. A request too short to hold both
            // bytes counts as index 0.
            expectedIndex = length > 2 ? p[1] | p[2] << 8 : 0;
            Reply(2, Answer9('E', 'A'));
            return true;
        }
        case 'R':
            // An answer of 0 means restarting without a reply; the restart is requested whatever
            // the answer is.
            if (const std::uint8_t answer = restartAnswer; answer != 0)
                Reply(2, Answer9('R', answer));
            restartRequested = true;
            return true;
        default:
            return SimulatedUsbMicrophone::HandleOutputReport(reportId, p, length);
    }
}

SimulatedOtaMicrophone::SimulatedOtaMicrophone(const std::string& serial, std::uint16_t versionNumber)
    : SimulatedUsbMicrophone(35, serial, versionNumber)
{
}

Bytes SimulatedOtaMicrophone::ReceivedImage() const
{
    std::lock_guard<std::mutex> lock(imageMutex);
    return received;
}

void SimulatedOtaMicrophone::SetCountError(std::uint32_t error) { countError = error; }
void SimulatedOtaMicrophone::SetAcknowledgesBlocks(bool on) { acknowledges = on; }

bool SimulatedOtaMicrophone::ApplyRestart(const BusAccess& bus)
{
    if (!restartRequested.exchange(false))
        return false;
    // Nothing about the device changes, so the change step is empty.
    if (auto self = bus.Find(*this))
        Replug(bus, self, [] {});
    return true;
}

bool SimulatedOtaMicrophone::HandleOutputReport(std::uint8_t reportId, const std::uint8_t* p, std::size_t length)
{
    wire.Add(reportId, p, length);
    // The count sits in bytes 6 to 9, low byte first: 300 is sent as 44, 1, 0, 0.
    const auto answer = [this](std::uint8_t letter, std::uint32_t count) {
        Bytes out(15, 0);
        out[0] = letter;
        out[1] = 'A';
        for (int i = 0; i < 4; ++i)
            out[std::size_t(6 + i)] = std::uint8_t(count >> (8 * i));
        Reply(2, out);
    };
    if (reportId == 4 && length >= 2)
    {
        std::lock_guard<std::mutex> lock(imageMutex);
        // The first two bytes give the block's size, so padding is not stored. The limit keeps the
        // copy inside the report: a stated 20 with a length of 10 copies 8.
        const std::size_t n = std::min<std::size_t>(std::size_t(p[0] | p[1] << 8), length - 2);
        received.insert(received.end(), p + 2, p + 2 + n);
        const auto count = std::uint32_t(received.size());
        // The end of the image is reported even when block acknowledgements are off. With 100
        // bytes expected and no count error, a block of 60 gets 'C' with 60 and a further 40 gets
        // 'W'.
        if (count >= expected)
            answer('W', 0);
        else if (acknowledges)
            answer('C', count + countError);
        return true;
    }
    if (reportId == 2 && length >= 5 && p[0] == 'W')
    {
        std::lock_guard<std::mutex> lock(imageMutex);
        // Each byte is widened before its shift, since p[4] << 24 as an int could reach the sign
        // bit.
        expected = std::uint32_t(p[1]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]) << 16 | std::uint32_t(p[4]) << 24;
        received.clear();
        answer('W', 0);
        // An empty image is complete at once, so the closing answer follows here instead of after
        // a block.
        if (expected == 0)
            answer('W', 0);
        return true;
    }
    if (reportId == 2 && length >= 1 && p[0] == 'R')
    {
        restartRequested = true;
        return true;
    }
    return SimulatedUsbMicrophone::HandleOutputReport(reportId, p, length);
}

} // namespace plexo::sim
