#pragma once
// The engine exactly as the application builds it: TALOPlexoApplication::initialise, the path the program's
// entry point takes, with a temporary home and XDG folders and the system's own audio layer, HID bus and
// aggregate device type. Only what lies outside the program (locks, fonts, boxes, quitting, power) is the
// shell fixture's. Tests read what a user would meet through Engine().

#include "ShellFixture.h"

#include "MessageLoop.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace plexo::test {

class ApplicationEngineFixture : public ShellFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.getFile().createDirectory());
        const std::pair<const char*, const char*> folders[] = {
            {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}, {"XDG_RUNTIME_DIR", "run"}};
        for (const auto& [name, child] : folders)
        {
            const char* before = std::getenv(name);
            savedEnvironment.push_back({name, before != nullptr ? std::optional<std::string>(before) : std::nullopt});
            const auto folder = root.getFile().getChildFile(child);
            folder.createDirectory();
            ::setenv(name, folder.getFullPathName().toRawUTF8(), 1);
        }
        ShellFixture::SetUp();
    }

    void TearDown() override
    {
        ShellFixture::TearDown();
        for (const auto& [name, value] : savedEnvironment)
        {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }

    /** Starts the application; the engine it built, with the first start's factory sounds in place. */
    TaloPlexoEngine& Start()
    {
        app->initialise({});
        auto* engine = app->GetEngine();
        EXPECT_NE(engine, nullptr) << "start-up stopped before the engine";
        if (engine == nullptr)
            throw std::runtime_error("no engine");
        RunMessageLoopUntil([engine] { return !engine->factorySoundsAssigner->running.Get(); });
        return *engine;
    }

    juce::File Documents() const { return root.getFile().getChildFile("Documents"); }
    juce::File AppFolder() const { return Documents().getChildFile("TALO Plexo"); }
    juce::File SoundsFolder() const { return AppFolder().getChildFile("Sounds"); }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> savedEnvironment;
};

} // namespace plexo::test
