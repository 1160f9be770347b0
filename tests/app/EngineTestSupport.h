#pragma once
// An engine on fakes: the fake audio layer with the virtual driver's devices, the fake device type, a fake
// HID bus and a temporary home folder (so Documents and the settings are the test's own).

#include "app/TaloPlexoEngine.h"
#include "audio/streams/StreamTestSupport.h"
#include "platform/audio/FakeAudioHal.h"
#include "platform/audio/FakeAudioIODeviceType.h"
#include "platform/audio/MakerAudioIdentity.h"
#include "platform/audio/VirtualAudioDriver.h"
#include "platform/hid/FakeHidBackend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace plexo::test {

/** Points HOME (and so Documents) at a fresh folder for the lifetime of the object. */
class TemporaryHome
{
public:
    TemporaryHome()
    {
        if (const char* h = std::getenv("HOME"))
            previous = h;
        ::setenv("HOME", folder.Get().getFullPathName().toRawUTF8(), 1);
        // The XDG documents folder is the one JUCE resolves for the user's Documents.
        folder["Documents"].createDirectory();
        folder[".config"].createDirectory();
        folder[".config"].getChildFile("user-dirs.dirs").replaceWithText("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
    }
    ~TemporaryHome() { ::setenv("HOME", previous.toRawUTF8(), 1); }

    juce::File Documents() const { return folder["Documents"]; }
    juce::File AppFolder() const { return Documents().getChildFile("TALO Plexo"); }
    const juce::File& Get() const { return folder.Get(); }

private:
    TempFolder folder;
    juce::String previous;
};

/** The UID of a maker device of a product with a serial. */
inline juce::String MakerUID(std::uint16_t product, const char* serial)
{
    return MakerAudioDeviceUID(product, serial);
}

struct EngineRig
{
    EngineRig()
    {
        settingsFolder.Get();
        script.deviceNames = { "TALO Plexo" };
        script.bufferSizes = { 64, 128 };
        script.numInputChannels = 16;
        script.numOutputChannels = 16;
        AddVirtualDevices();
    }

    ~EngineRig() { engine.reset(); }

    void AddVirtualDevices()
    {
        for (const auto& v : VirtualAudioDevices())
        {
            FakeAudioHal::Device d { v.uid, v.name, {}, {} };
            if (v.inputs > 0)
                d.inputStreams = { v.inputs };
            if (v.outputs > 0)
                d.outputStreams = { v.outputs };
            virtualIds.push_back(hal.AddDevice(d));
        }
    }

    void RemoveVirtualDevices()
    {
        for (auto id : virtualIds)
            hal.RemoveDevice(id);
        virtualIds.clear();
    }

    AudioObjectID AddDevice(const juce::String& uid, const juce::String& name, int inputs, int outputs)
    {
        FakeAudioHal::Device d { uid, name, {}, {} };
        if (inputs > 0)
            d.inputStreams = { inputs };
        if (outputs > 0)
            d.outputStreams = { outputs };
        return hal.AddDevice(d);
    }

    TaloPlexoEngine::Services Services()
    {
        TaloPlexoEngine::Services s;
        s.audioHal = &hal;
        s.makeDeviceType = [this](plexo::AudioHal&) {
            auto t = std::make_unique<FakeAudioIODeviceType>(script);
            deviceType = t.get();
            return t;
        };
        s.hidBackend = &hid;
        s.factorySounds = factorySounds;
        return s;
    }

    TaloPlexoEngine& Build()
    {
        engine = std::make_unique<TaloPlexoEngine>(settings, suspended, appUpdater, firmwareData, Services());
        return *engine;
    }

    FakeAudioIODevice* Device() const { return deviceType != nullptr ? deviceType->GetLastDevice() : nullptr; }

    TemporaryHome home;
    TempFolder settingsFolder;
    ApplicationSettings settings { settingsFolder.Get() };
    Property<bool> suspended { false };
    PlexoAppUpdater appUpdater { {}, {}, Clock::System() };
    FirmwareDataOTA firmwareData { {}, {}, {}, false, {}, Clock::System() };
    FakeAudioHal hal;
    FakeHidBackend hid;
    FakeAudioDeviceScript script;
    FakeAudioIODeviceType* deviceType = nullptr;
    FactorySoundLookup factorySounds = nullptr;
    std::vector<AudioObjectID> virtualIds;
    std::unique_ptr<TaloPlexoEngine> engine;
};

} // namespace plexo::test
