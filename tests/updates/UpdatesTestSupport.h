#pragma once
// Shared pieces of the update tests: a scratch cache folder, manifests made from the fixtures for a host,
// and a driver that steps the package machine until it is idle again.

#include "updates/packages/EmbeddedFirmware.h"
#include "updates/packages/FirmwareDataOTA.h"

#include "Fixtures.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

namespace plexo::test {

inline juce::String Manifest(const juce::String& name, const juce::String& host)
{
    return Fixture("manifests/" + name).loadFileAsString().replace("{host}", host);
}

inline std::optional<HidDeviceInfo> Device(std::uint16_t productId)
{
    HidDeviceInfo info;
    info.vendorId = 0xF0A5;
    info.productId = productId;
    return info;
}

inline juce::String ReadAll(juce::InputStream& in) { return in.readEntireStreamAsString(); }

/** A stream's bytes, binary-safe, as base64; "<null>" for no stream. */
inline juce::String ReadBytes(std::unique_ptr<juce::InputStream> in)
{
    if (in == nullptr)
        return "<null>";
    juce::MemoryBlock block;
    in->readIntoMemoryBlock(block);
    return block.toBase64Encoding();
}

class UpdatesTest : public ::testing::Test
{
protected:
    UpdatesTest() { AllowPlaceholderFirmware(true); }
    ~UpdatesTest() override { cache.deleteRecursively(); }

    /** Steps the machine until it is idle; `wait` lets real downloads progress between steps. */
    void RunToIdle(FirmwareDataOTA& data, bool wait = false)
    {
        // Real downloads are bounded by time, since a loaded machine can need many more steps than usual.
        const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 60000.0;
        for (int i = 0; data.GetState() != FirmwareDataOTA::Idle
                        && (wait ? juce::Time::getMillisecondCounterHiRes() < giveUpAt : i < 4000);
             ++i)
        {
            data.useTimeSlice();
            if (wait)
                juce::Thread::sleep(2);
        }
        RunMessageLoopFor(20);
    }

    juce::File cache = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("plexo-cache-" + juce::Uuid().toString());
    ManualClock clock { 1000.0 };
};

} // namespace plexo::test
