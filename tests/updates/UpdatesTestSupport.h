#pragma once
// Shared pieces of the update tests: a scratch cache folder, manifests made from the fixtures for a host,
// and a driver that steps the package machine until it is idle again.

#include "support/HangBound.h"
#include "updates/packages/EmbeddedFirmware.h"
#include "updates/packages/FirmwareDataOTA.h"

#include "platform/net/FakeHttpClient.h"

#include "Fixtures.h"
#include "MessageLoop.h"
#include "ManualClock.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

namespace plexo::test {

inline juce::String Manifest(const juce::String& name, const juce::String& host)
{
    return Fixture("manifests/" + name).loadFileAsString().replace("{host}", host);
}

/** Scripted answers on the host "updates.test", packages in `cache`, the package machine stepped by the test. */
inline UpdateNetwork ScriptedNetwork(HttpClient& client, const juce::File& cache)
{
    UpdateNetwork network;
    network.client = &client;
    network.host = "updates.test";
    network.cacheFolder = cache;
    network.stepManually = true;
    return network;
}

/** A devices-manifest member offering `version` of a product's firmware from "updates.test/<folder>/". */
inline juce::String ManifestEntry(const juce::String& object, const juce::String& channel, const juce::String& version,
                                  const juce::String& folder)
{
    return "\"" + object + "\": { \"" + channel + "\": { \"update-version\": \"" + version
           + "\", \"firmware-URL\": \"updates.test/" + folder + "/archive.tar.gz\", \"firmware-md5\": \"updates.test/"
           + folder + "/archive.md5\" } }";
}

/** Serves a package and its digest (in capitals, as some servers write it) from "updates.test/<folder>/". */
inline void ServePackage(FakeHttpClient& client, const juce::String& folder, const juce::MemoryBlock& package)
{
    client.SetAnswer("https://updates.test/" + folder + "/archive.md5", juce::MD5(package).toHexString().toUpperCase());
    client.SetAnswer("https://updates.test/" + folder + "/archive.tar.gz", package);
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
        const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + plexo::test::HangBoundMs();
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
