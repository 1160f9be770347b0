// What the program costs with its main window shown and nothing changing: the application as its entry point
// starts it (TALOPlexoApplication::initialise: settings, look-and-feel, engine on this machine's audio and HID
// layers, the main window, tooltips), as a new user with no device of ours, in a temporary home. After 3 s of
// start-up it measures 10 s of idle (IdleMeasure.h): wake-ups a second per thread and in total (the audio
// clock apart), and the process's CPU in percent of one core. Goals: at most 100 wake-ups a second and under
// 1 % of a core. Run it with a display (xvfb-run -a).
//
// budget: IdleWindow wakeups_per_s <= 100
// budget: IdleWindow cpu_percent_of_core < 1 %

#include "platform/power/LogindPowerSource.h"
#include "ui/main/MainWindow.h"
#include "ui/main/TALOPlexoApplication.h"
#include "XErrors.h"

#include "IdleMeasure.h"
#include "JuceBenchmarkMain.h"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

/** HOME and the XDG folders in a temporary folder for as long as it lives; the old values come back after. */
class NewUserHome
{
public:
    NewUserHome()
    {
        root.createDirectory();
        const std::pair<const char*, juce::String> folders[] = {
            { "HOME", {} }, { "XDG_CONFIG_HOME", "config" }, { "XDG_DATA_HOME", "data" }, { "XDG_RUNTIME_DIR", "run" }
        };
        for (const auto& [name, child] : folders)
        {
            const char* was = std::getenv(name);
            saved.push_back({ name, was != nullptr ? std::optional<std::string>(was) : std::nullopt });
            const auto folder = child.isEmpty() ? root : root.getChildFile(child);
            folder.createDirectory();
            ::setenv(name, folder.getFullPathName().toRawUTF8(), 1);
        }
    }

    ~NewUserHome()
    {
        for (const auto& [name, value] : saved)
            value ? (void) ::setenv(name, value->c_str(), 1) : (void) ::unsetenv(name);
        root.deleteRecursively();
    }

    const juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                .getChildFile("plexo-bench-window-" + juce::Uuid().toString());

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

} // namespace

static void IdleWindow(benchmark::State& state)
{
    plexo::test::IgnoreXErrors();
    NewUserHome home;
    {
        // The program's own services, but for what lies outside the process: the lock and settings folders
        // in the temporary home, and a quit that only notes it.
        auto services = TALOPlexoApplication::Services::Real();
        services.lockFolders = { home.root.getChildFile("run/TALO") };
        services.settingsFolder = home.root.getChildFile("config/TALO");
        services.showErrorBox = [](const juce::String& title, const juce::String& message, std::function<void()>) {
            std::cerr << title << ": " << message << std::endl;
        };
        bool quit = false;
        services.quit = [&quit] { quit = true; };
        TALOPlexoApplication app(std::move(services));
        app.SetPowerSource(std::make_unique<plexo::LogindPowerSource>(juce::String(), &app.GetPollTick()));
        app.initialise({});
        if (app.GetMainWindow() == nullptr || !app.GetMainWindow()->isShowing())
            state.SkipWithError("the main window is not shown");
        else
            for (auto _ : state)
                plexo::bench::MeasureIdle(state, 10.0, 3000);
        state.counters["tooltips"] = app.GetTooltipWindow() != nullptr ? 1.0 : 0.0;
        app.shutdown();
        if (quit)
            std::cerr << "the application asked to quit" << std::endl;
    }
}
BENCHMARK(IdleWindow)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
