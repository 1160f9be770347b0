/*
 * Checks how the Linux HID back-end lists, opens, writes to and reads from hidraw devices without
 * any hardware. The listing tests point it at a sysfs tree from the test fixtures, while the
 * descriptor parser and the location formula are called directly on literal input. The
 * HidLinuxNode tests combine the same tree with a temporary folder of FIFOs, so the properties
 * listed from sysfs carry paths the test controls. Their fixture starts the back-end before
 * listing, and a test then calls RunEvents to let input reach its handler.
 */
#include "platform/hid/HidReportDescriptor.h"
#include "platform/hid/LinuxHidBackend.h"

#include "Fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using plexo::HidDeviceProperties;
using plexo::LinuxHidBackend;

std::string SysfsFixture() { return plexo::test::Fixture("hid/sysfs").getFullPathName().toStdString(); }

TEST(HidLinux, ListsTheMakersInterfacesFromSysfs)
{
    // This node folder does not exist, yet the listing is complete: a path is the given root
    // joined with the node name, and no node has to be opened to list it.
    LinuxHidBackend backend(SysfsFixture(), "/nonexistent-dev");
    const auto devices = backend.CopyDevices();
    // Stops the test on a wrong count, because the loop below indexes the three rows of expected
    // by position.
    ASSERT_EQ(devices.size(), 3u) << "the other vendor's device is not listed";

    struct Expected
    {
        std::int64_t uniqueId;
        std::uint16_t product, page;
        std::size_t reportSize;
        bool numbered;
        const char* serial;
        std::uint32_t location;
        std::uint16_t version;
        const char* node;
    };
    // The rows must stand in the order the back-end returns. Serial and location are equal for the
    // first two, so only the unique ID, usage page, report layout and node tell those interfaces
    // apart.
    const Expected expected[] = {
        {0x0A, 76, 0xFF00, 64, true, "ABC123", 0x01200000, 0x0123, "hidraw0"},  // the maker's vendor interface
        {0x0B, 76, 0x000C, 2, false, "ABC123", 0x01200000, 0x0123, "hidraw1"},  // second interface, same device
        {0x0C, 35, 0xFF00, 64, false, "", 0x01340000, 0x0100, "hidraw2"},       // behind a hub, no serial
    };
    for (std::size_t i = 0; i < devices.size(); ++i)
    {
        const auto& d = devices[i];
        const auto& e = expected[i];
        SCOPED_TRACE(e.node);
        EXPECT_EQ(d.vendorId, 61605);
        EXPECT_EQ(d.uniqueId, e.uniqueId);
        EXPECT_EQ(d.productId, e.product);
        EXPECT_EQ(d.usagePage, e.page);
        EXPECT_EQ(d.maxInputReportSize, e.reportSize);
        EXPECT_EQ(d.numberedReports, e.numbered);
        EXPECT_EQ(d.serialNumber, e.serial);
        EXPECT_EQ(d.locationId, e.location);
        EXPECT_EQ(d.versionNumber, e.version);
        EXPECT_EQ(d.path, std::string("/nonexistent-dev/") + e.node);
    }
    EXPECT_EQ(backend.CopyDevices().size(), 3u) << "a second listing (from the cache) gives the same";
}

TEST(HidLinux, AMissingSysfsListsNothing)
{
    LinuxHidBackend backend("/nonexistent-sysfs", "/dev");
    EXPECT_TRUE(backend.CopyDevices().empty());
}

TEST(HidLinux, LocationFromBusAndPortPath)
{
    // The bus fills the top byte and each port takes the next hex digit down: bus 3 with ports
    // 1.2.3 gives 0x03, then 1, 2, 3 and zeros, so 0x03123000. An empty path leaves just the bus
    // byte.
    const std::tuple<unsigned, const char*, std::uint32_t> cases[] = {
        {1, "2", 0x01200000}, {1, "3.4", 0x01340000}, {3, "1.2.3", 0x03123000}, {0, "2", 0}, {2, "", 0x02000000}};
    for (const auto& [bus, path, location] : cases)
        EXPECT_EQ(LinuxHidBackend::LocationIdFromPortPath(bus, path), location) << bus << " " << path;
}

TEST(HidLinux, ReportDescriptorSizesAndPages)
{
    using Bytes = std::vector<std::uint8_t>;
    struct Case
    {
        const char* name;
        Bytes descriptor;
        bool valid;
        // Kept even when parsing fails: the truncated case expects the 0xFF00 read before the item
        // broke off, so valid has to be checked separately.
        std::uint16_t page;
        std::size_t size;
        bool numbered;
    };
    // Sizes are in bytes and count the ID byte of numbered reports. In the first case report 9 has
    // 0x3F = 63 fields of 8 bits, so 63 + 1 = 64, which beats report 2 with 7 + 1 = 8. Three 1-bit
    // fields round up to 1 byte, and output items add nothing.
    const Case cases[] = {
        {"numbered", {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x09, 0x75, 0x08, 0x95, 0x3F, 0x81, 0x02,
                      0x85, 0x02, 0x95, 0x07, 0x81, 0x02, 0xC0}, true, 0xFF00, 64, true},
        {"unnumbered", {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0xC0}, true, 0xFF00, 64, false},
        {"bits rounded up", {0x05, 0x01, 0xA1, 0x01, 0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0xC0}, true, 0x0001, 1, false},
        {"output only", {0x06, 0x00, 0xFF, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x40, 0x91, 0x02, 0xC0}, true, 0xFF00, 0, false},
        {"truncated item", {0x06, 0x00, 0xFF, 0xA1, 0x01, 0x95}, false, 0xFF00, 0, false},
        {"long item", {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x06, 0x00, 0xFF, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0xC0}, true, 0xFF00, 2, false},
        {"empty", {}, false, 0, 0, false},
    };
    for (const auto& c : cases)
    {
        const auto s = plexo::ParseHidReportDescriptor(c.descriptor.data(), c.descriptor.size());
        EXPECT_EQ(s.valid, c.valid) << c.name;
        EXPECT_EQ(s.primaryUsagePage, c.page) << c.name;
        EXPECT_EQ(s.maxInputReportSize, c.size) << c.name;
        EXPECT_EQ(s.numberedReports, c.numbered) << c.name;
    }
}

TEST(HidLinux, HugeReportCountsStayBounded)
{
    // 0xFFFFFFFF reports of 0xFFFFFFFF bits, many times: the size is capped, never wraps to a small number.
    std::vector<std::uint8_t> d = {0xA1, 0x01, 0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF};
    // One size times count is just under 2^64, so adding the second input item would already
    // overflow a 64-bit total.
    for (int i = 0; i < 100; ++i)
        d.insert(d.end(), {0x81, 0x02});
    const auto s = plexo::ParseHidReportDescriptor(d.data(), d.size());
    EXPECT_GT(s.maxInputReportSize, std::size_t(4096));
}

/** A device node stand-in: a FIFO the test reads what the back-end writes, and writes what it reads. */
class HidLinuxNode : public ::testing::Test
{
protected:
    // The listing also returns hidraw1, which gets no FIFO here, so tests open devices[0] or
    // devices[2].
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/plexo-hidraw-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        devRoot = pattern;
        for (const char* node : {"hidraw0", "hidraw2"})
            ASSERT_EQ(::mkfifo((devRoot + "/" + node).c_str(), 0600), 0);
        backend = std::make_unique<LinuxHidBackend>(SysfsFixture(), devRoot);
        ASSERT_TRUE(backend->Start());
        devices = backend->CopyDevices();
        ASSERT_EQ(devices.size(), 3u);
    }

    // The folder must be empty for rmdir, so a FIFO added in SetUp has to be unlinked here as
    // well.
    void TearDown() override
    {
        backend.reset();
        for (const char* node : {"hidraw0", "hidraw2"})
            ::unlink((devRoot + "/" + node).c_str());
        ::rmdir(devRoot.c_str());
    }

    // Opens the FIFO after the write being checked. Linux keeps unread pipe data only while some
    // descriptor is open, so the device must still be open when this is called.
    std::vector<std::uint8_t> Drain(const std::string& node)
    {
        const int fd = ::open((devRoot + "/" + node).c_str(), O_RDONLY | O_NONBLOCK);
        std::vector<std::uint8_t> bytes(256);
        const auto n = ::read(fd, bytes.data(), bytes.size());
        ::close(fd);
        // With nothing to read, read returns 0 if no writer is open and -1 if one is; both become
        // an empty vector.
        bytes.resize(n > 0 ? std::size_t(n) : 0);
        return bytes;
    }

    struct Recorder : plexo::HidInputHandler
    {
        void OnInputReport(std::uint8_t id, const std::uint8_t* report, std::size_t length) noexcept override
        {
            reportId = id;
            bytes.assign(report, report + length);
            ++count;
        }
        // Starts at a value no test sends, so a handler that was not called cannot pass for one
        // that received ID 0.
        std::uint8_t reportId = 0xEE;
        std::vector<std::uint8_t> bytes;
        int count = 0;
    };

    std::string devRoot;
    std::unique_ptr<LinuxHidBackend> backend;
    std::vector<HidDeviceProperties> devices;
};

// hidraw expects the report number as the first byte written. ID 0 gets a zero put in front of the
// data, while for ID 9 the caller's data already begins with 9 and goes out unchanged.
TEST_F(HidLinuxNode, AnUnnumberedReportGetsHidrawsLeadingZero)
{
    auto device = backend->OpenDevice(devices[2]);
    ASSERT_TRUE(device->IsOpen());
    const std::uint8_t data[3] = {1, 2, 3};
    ASSERT_TRUE(device->SetReport(0, data, 3));
    EXPECT_EQ(Drain("hidraw2"), (std::vector<std::uint8_t>{0, 1, 2, 3}));

    const std::uint8_t numbered[3] = {9, 7, 8};
    ASSERT_TRUE(device->SetReport(9, numbered, 3));
    EXPECT_EQ(Drain("hidraw2"), (std::vector<std::uint8_t>{9, 7, 8}));
}

TEST_F(HidLinuxNode, InputReportsReachTheHandlerUntilItIsRemoved)
{
    auto device = backend->OpenDevice(devices[0]);
    ASSERT_TRUE(device->IsOpen());
    Recorder recorder;
    device->SetInputHandler(&recorder);

    // A non-blocking open for writing fails on a FIFO that nobody has open for reading, so this
    // also shows that the device holds its node open for input.
    const int writer = ::open((devRoot + "/hidraw0").c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    std::array<std::uint8_t, 64> report{};
    report[0] = 9;
    report[1] = 0x42;
    ASSERT_EQ(::write(writer, report.data(), report.size()), 64);
    // Delivery may take more than one pass, so events are run until the first report arrives, at
    // most 50 times.
    for (int i = 0; i < 50 && recorder.count == 0; ++i)
        backend->RunEvents(20);
    EXPECT_EQ(recorder.count, 1);
    EXPECT_EQ(recorder.reportId, 9);
    ASSERT_EQ(recorder.bytes.size(), 64u);
    // The ID stays at index 0 of the delivered bytes, so the payload starts at index 1.
    EXPECT_EQ(recorder.bytes[1], 0x42);

    device->SetInputHandler(nullptr);
    ASSERT_EQ(::write(writer, report.data(), report.size()), 64);
    backend->RunEvents(20);
    EXPECT_EQ(recorder.count, 1);
    ::close(writer);
}

TEST_F(HidLinuxNode, ANodeThatCannotBeOpenedIsReportedClosed)
{
    auto props = devices[0];
    props.path = devRoot + "/missing";
    // The descriptor's size sizes the read buffer: a device claiming a huge report must not make the
    // back-end try to allocate it.
    props.maxInputReportSize = std::size_t(1) << 40;
    auto device = backend->OpenDevice(props);
    // A failed open still yields an object, so callers have to ask IsOpen instead of testing for
    // null.
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->IsOpen());
    const std::uint8_t data[1] = {1};
    EXPECT_FALSE(device->SetReport(0, data, 1));
}

} // namespace
