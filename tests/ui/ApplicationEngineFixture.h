#pragma once
// The engine exactly as the application builds it: TALOPlexoApplication::initialise, the path the program's
// entry point takes, with a temporary home and XDG folders and the system's own audio layer, HID bus and
// aggregate device type. Only what lies outside the program (locks, fonts, boxes, quitting, power) is the
// shell fixture's. Tests read what a user would meet through Engine().

#include "ShellFixture.h"

#include "MessageLoop.h"

#include "ComponentSearch.h"
#include "recording/PodcastsContent.h"
#include "ui/recordings/ExportPanel.h"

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

    /** Makes the stereo mix a recording of the library, with its "Meta.xml" beside it as the recorder leaves it. */
    static bool SaveAsRecording(const juce::File& mix, const juce::String& name, int32_t uid, juce::int64 creation)
    {
        PodcastsContent::Item item;
        item.uid = uid;
        item.name = name;
        item.path = mix.getFullPathName();
        item.creation = creation;
        return item.Save(mix.getSiblingFile("Meta.xml").getFullPathName());
    }

    /** The main window's export panel, made active, once the library lists its one recording and that is
        picked; null (and the test fails) when either is missing. The session editor is put away first. */
    ExportPanel* ExportPanelOnTheOneRecording(TaloPlexoEngine& engine)
    {
        app->GetMainWindow()->GetContent().GetSessionEditWindow().shown.Set(false);
        RunMessageLoopFor(20);
        auto* panel = FindIn<ExportPanel>(*app->GetMainWindow());
        EXPECT_NE(panel, nullptr);
        const bool listed = RunMessageLoopUntil([&] { return engine.podcastsContent->items.size() == 1; });
        EXPECT_TRUE(listed) << "the library does not list the recording";
        if (panel == nullptr || !listed)
            return nullptr;
        panel->active.Set(true);
        engine.podcastsContent->selected.Set(0);
        RunMessageLoopFor(20);
        return panel;
    }

    juce::File Documents() const { return root.getFile().getChildFile("Documents"); }
    juce::File AppFolder() const { return Documents().getChildFile("TALO Plexo"); }
    juce::File SoundsFolder() const { return AppFolder().getChildFile("Sounds"); }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> savedEnvironment;
};

} // namespace plexo::test
