#pragma once
// A TALOPlexoApplication with its outside world in a temporary folder: locks, settings, fonts, the error
// box, quitting and the power source are all under the test's control.

#include "devices/hid/KnownProducts.h"
#include "devices/session/FirmwareOffer.h"
#include "platform/power/FakePowerSource.h"
#include "ui/main/MainWindow.h"
#include "ui/main/TALOPlexoApplication.h"

#include <gtest/gtest.h>

#include "support/OwnTime.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace plexo::test {

class ShellFixture : public ::testing::Test
{
protected:
    struct Box
    {
        juce::String title, message;
        std::function<void()> closed;
    };

    void SetUp() override
    {
        // Start-up fills the process-wide offer list and narrows the supported devices to it; later tests in
        // this process expect both as they were.
        savedOffers = plexo::FirmwareOfferList();
        savedSupported.clear();
        for (const auto& device : plexo::SupportedDevices())
            savedSupported.push_back(device.productId);
        ASSERT_TRUE(root.getFile().createDirectory());
        // The engine keeps its files in the user's Documents folder: the test's own home.
        previousHome = juce::SystemStats::getEnvironmentVariable("HOME", {});
        ::setenv("HOME", root.getFile().getFullPathName().toRawUTF8(), 1);
        TALOPlexoApplication::Services s;
        s.lockFolders = {root.getFile().getChildFile("run/TALO")};
        s.settingsFolder = root.getFile().getChildFile("config/TALO");
        s.installedFontFamilies = [this] { return fonts; };
        s.showErrorBox = [this](const juce::String& t, const juce::String& m, std::function<void()> closed) {
            boxes.push_back({t, m, std::move(closed)});
        };
        s.quit = [this] { ++quits; };
        s.keyState = {[](int) { return false; }, [] { return juce::ModifierKeys(); }};
        s.trace = [this](const char* step) { OnStep(step); };
        s.startupTrace = [this](const char* step) {
            startupSteps.push_back(step);
            startupTimes.push_back(std::chrono::steady_clock::now());
            startupReadyNs.push_back(plexo::test::ReadyWaitNs());
        };
        s.engineServices = [this] { return EngineServices(); };
        s.appOpener = [this](const juce::StringArray& argv) { return opened.push_back(argv), true; };
        AdjustServices(s);
        app = std::make_unique<TALOPlexoApplication>(std::move(s));
        auto source = std::make_unique<plexo::FakePowerSource>();
        power = source.get();
        app->SetPowerSource(std::move(source));
    }

    void TearDown() override
    {
        if (app != nullptr)
            app->shutdown();
        app.reset();
        ::setenv("HOME", previousHome.toRawUTF8(), 1);
        // Removed by bytes: JUCE's own removal lists the folder, which names that are no UTF-8 overrun.
        std::error_code ignored;
        std::filesystem::remove_all(root.getFile().getFullPathName().toStdString(), ignored);
        plexo::FirmwareOfferList() = savedOffers;
        plexo::RebuildSupportedDevices(savedSupported);
    }

    virtual void OnStep(const char* step) { steps.push_back(step); }
    /** Last word on what the application is built with, once the temporary home is in place. */
    virtual void AdjustServices(TALOPlexoApplication::Services&) {}
    /** What the engine is built with, asked for right before it is built. */
    virtual TaloPlexoEngine::Services EngineServices() { return {}; }

    plexo::NamedLock Lock(const juce::String& name) { return plexo::NamedLock(name, root.getFile().getChildFile("run/TALO")); }
    juce::File SettingsFile() const { return root.getFile().getChildFile("config/TALO/TALO Plexo.settings"); }

    juce::TemporaryFile root;
    juce::String previousHome;
    std::list<FirmwareOffer> savedOffers;
    std::vector<std::uint16_t> savedSupported;
    juce::StringArray fonts = TALOPlexoApplication::RequiredFontFamilies();
    std::vector<Box> boxes;
    int quits = 0;
    std::vector<juce::StringArray> opened;  ///< what the application update handed to the opener
    std::vector<std::string> steps;
    std::vector<std::string> startupSteps;
    std::vector<std::chrono::steady_clock::time_point> startupTimes; ///< when each of startupSteps was told
    std::vector<int64_t> startupReadyNs; ///< and how long the telling thread had waited for a processor by then
    plexo::FakePowerSource* power = nullptr;
    std::unique_ptr<TALOPlexoApplication> app;
};

} // namespace plexo::test
