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
#include "UpdateServer.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <functional>
#include <future>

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

/** The local TLS server at `host` with the test authority, packages in `cache`, the package machine stepped by
    the test, and time limits no transfer that goes on ever meets, however slowly a loaded machine runs it. */
inline UpdateNetwork TestServerNetwork(HttpClient& client, const juce::String& host, const juce::File& cache)
{
    UpdateNetwork network;
    network.client = &client;
    network.host = host;
    network.caFile = UpdateServer::CaFile().getFullPathName();
    network.cacheFolder = cache;
    network.stepManually = true;
    network.connectTimeoutMs = 60000;
    network.stallTimeoutMs = 60000;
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

/** Runs one step of an update on another thread; true when it came back within the hang bound. A step that
    did not is freed by `release` (a cancel, say) and then awaited, so the test fails instead of hanging. */
inline bool StepReturns(const std::function<void()>& step, const std::function<void()>& release)
{
    auto running = std::async(std::launch::async, step);
    if (running.wait_for(hangBound) == std::future_status::ready)
        return true;
    release();
    running.wait();
    return false;
}

/** Steps until `done` holds, each step bounded as StepReturns bounds it, pausing briefly between steps so
    transfers progress; false when a step did not come back or `done` did not hold within the hang bound. */
inline bool StepUntil(const std::function<void()>& step, const std::function<void()>& release,
                      const std::function<bool()>& done)
{
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + HangBoundMs();
    while (!done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > giveUpAt || !StepReturns(step, release))
            return false;
        juce::Thread::sleep(2);
    }
    return true;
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
