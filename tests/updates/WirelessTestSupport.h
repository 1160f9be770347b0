#pragma once
// Set-up of the wireless engine tests: simulated receivers and transmitters that take firmware, engines whose
// long pauses step the test clock instead of waiting, zip archives and Intel HEX texts made in memory.

#include "updates/engines/WirelessFirmwareUpdater.h"

#include "EngineTestSupport.h"
#include "sim/DeliveringClock.h"
#include "sim/SimulatedWirelessUpdateDevice.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace plexo::test {

/** A zip archive (entries stored) of named texts or byte strings. */
inline juce::MemoryBlock MakeArchive(const std::vector<std::pair<juce::String, std::string>>& entries)
{
    // A fixed time in the zip format's range (1980 on): JUCE writes an earlier year by shifting a negative number.
    const juce::Time stamp(2026, 0, 1, 12, 0, 0, 0, false);
    juce::ZipFile::Builder builder;
    for (const auto& [name, bytes] : entries)
        builder.addEntry(new juce::MemoryInputStream(bytes.data(), bytes.size(), true), 0, name, stamp);
    juce::MemoryOutputStream out;
    builder.writeToStream(out, nullptr);
    return out.getMemoryBlock();
}

/** Intel HEX text of `bytes` at `start`: 16-byte data records, extended linear address records where the
    upper address changes, and the end-of-file record. */
inline std::string HexText(std::uint32_t start, const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    char line[64];
    const auto record = [&](std::uint8_t type, std::uint16_t offset, const std::uint8_t* data, std::size_t n) {
        unsigned sum = unsigned(n) + (offset >> 8) + (offset & 0xFF) + type;
        std::snprintf(line, sizeof line, ":%02X%04X%02X", unsigned(n), unsigned(offset), unsigned(type));
        text += line;
        for (std::size_t i = 0; i < n; ++i)
        {
            sum += data[i];
            std::snprintf(line, sizeof line, "%02X", unsigned(data[i]));
            text += line;
        }
        std::snprintf(line, sizeof line, "%02X\n", unsigned((0x100 - (sum & 0xFF)) & 0xFF));
        text += line;
    };
    std::uint32_t upper = 0xFFFFFFFF;
    for (std::size_t at = 0; at < bytes.size();)
    {
        const std::uint32_t address = start + std::uint32_t(at);
        if (address >> 16 != upper)
        {
            upper = address >> 16;
            const std::uint8_t base[2] = { std::uint8_t(upper >> 8), std::uint8_t(upper) };
            record(4, 0, base, 2);
        }
        const std::size_t n = std::min<std::size_t>({ 16, bytes.size() - at, 0x10000 - (address & 0xFFFF) });
        record(0, std::uint16_t(address & 0xFFFF), bytes.data() + at, n);
        at += n;
    }
    record(1, 0, nullptr, 0);
    return text;
}

/** Whether the bytes hold the text somewhere. */
inline bool Contains(const std::vector<std::uint8_t>& bytes, const std::string& text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

/** An engine over an archive the test made: every listed device is supported; the OTA image is the entry
    holding "_ota", the Pemsa and nordic images the engine's usual names. */
class ArchiveUpdater final : public WirelessFirmwareUpdater
{
public:
    ArchiveUpdater(HidDevices& hid, juce::TimeSliceThread& thread, FirmwareDataOTA& data, const Clock& clock,
                   Sleep sleep, juce::MemoryBlock archiveBytes, bool ramLoader)
        : WirelessFirmwareUpdater(hid, thread, data, clock, std::move(sleep)), bytes(std::move(archiveBytes)),
          loader(ramLoader)
    {
    }
    ~ArchiveUpdater() override { thread.removeTimeSliceClient(this); }

    bool IsSupportedDevice(int target) override { return hid.GetDeviceInfo(target).has_value(); }
    juce::ZipFile* GetArchive() override { return archive.get(); }
    bool UsesVortanLoader() override { return loader; }
    juce::StringArray GetOtaImageNamesRx() override { return { "_ota" }; }
    juce::StringArray GetOtaImageNamesTx() override { return { "_ota" }; }
    bool OpenArchives(int) override
    {
        archive = std::make_unique<juce::ZipFile>(new juce::MemoryInputStream(bytes, false), true);
        return true;
    }

private:
    juce::MemoryBlock bytes;
    const bool loader;
    std::unique_ptr<juce::ZipFile> archive;
};

class WirelessTest : public EngineTest
{
protected:
    std::shared_ptr<sim::SimulatedWirelessUpdateDevice> PlugDevice(std::uint16_t product, const std::string& serial,
                                                                   std::uint16_t version)
    {
        return rig.PlugNew<sim::SimulatedWirelessUpdateDevice>(product, serial, version);
    }

    /** Sleeps of the engine step its clock. */
    template <typename SteppedClock>
    WirelessFirmwareUpdater::Sleep Sleeper(SteppedClock& clock)
    {
        return [&clock](int ms) { clock.Advance(ms); };
    }

    template <typename Engine, typename... Extra>
    std::unique_ptr<Engine> MakeEngine(Extra&&... extra)
    {
        auto engine = std::make_unique<Engine>(rig.Devices(), thread, *data, wirelessClock, Sleeper(wirelessClock),
                                               std::forward<Extra>(extra)...);
        Watch(*engine);
        return engine;
    }

    /** Targets the device, loads and starts, as the generic updater does. */
    void Begin(WirelessFirmwareUpdater& engine, const sim::SimulatedWirelessUpdateDevice& device)
    {
        engine.Target.Set(rig.TargetOf(device));
        RunMessageLoopFor(1);
        engine.Load(rig.TargetOf(device));
        engine.Start();
    }

    /** The engines' clock: a millisecond per read, once the bus has delivered what is due. */
    DeliveringClock wirelessClock { rig, 1.0 };

    /** Output payloads of one report id from a device's wire log (report id removed). */
    static std::vector<sim::Bytes> Sent(const sim::SimulatedWirelessUpdateDevice& device, std::uint8_t reportId)
    {
        std::vector<sim::Bytes> out;
        for (const auto& report : device.wire.Reports())
            if (!report.empty() && report[0] == reportId)
                out.emplace_back(report.begin() + 1, report.end());
        return out;
    }

    /** How often a report-1 letter went out. */
    static int Letters(const sim::SimulatedWirelessUpdateDevice& device, std::uint8_t letter)
    {
        int n = 0;
        for (const auto& payload : Sent(device, 1))
            n += payload[0] == letter ? 1 : 0;
        return n;
    }
};

} // namespace plexo::test
