// Start-up of the real program: from starting the binary of this build to its first window (of the class
// "TALO Plexo") mapped on the display, for a user who has started it before (the home folder an untimed first start left)
// with the brand fonts where the install script puts them. Each start ends with SIGTERM (not timed). Run it
// with a display (xvfb-run -a); the machine's load at the end is reported beside the figure.
//
// budget: BM_FirstWindow time <= 400 ms

#include "BenchmarkMain.h"

#include <juce_core/juce_core.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kTitle = "TALO Plexo";

juce::File Binary()
{
    // PLEXO_STARTUP_PROGRAM names another build's program (for side-by-side figures); otherwise
    // build/bench/bench_startup -> build/src/TALO Plexo.
    if (const char* other = std::getenv("PLEXO_STARTUP_PROGRAM"); other != nullptr && *other == '/')
        return juce::File(other);
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile)
        .getParentDirectory()
        .getParentDirectory()
        .getChildFile("src")
        .getChildFile(kTitle);
}

/** Watches the root window for top-level windows being mapped. */
class MapWatch
{
public:
    MapWatch() : display(XOpenDisplay(nullptr))
    {
        if (display != nullptr)
        {
            XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
            XSync(display, False);
        }
    }
    ~MapWatch()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    bool Ready() const { return display != nullptr; }

    /** Drops the events seen so far. */
    void Drain()
    {
        XSync(display, False);
        while (XPending(display) > 0)
        {
            XEvent e;
            XNextEvent(display, &e);
        }
    }

    /** Waits until a window of the program (its class is the program's name) is mapped; false after
        `timeoutMs`. */
    bool WaitForMapped(const char* program, int timeoutMs)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            while (XPending(display) > 0)
            {
                XEvent e;
                XNextEvent(display, &e);
                if (e.type == MapNotify && OfProgram(e.xmap.window, program))
                    return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p { ConnectionNumber(display), POLLIN, 0 };
            ::poll(&p, 1, static_cast<int>(left.count()));
        }
    }

private:
    bool OfProgram(Window w, const char* program)
    {
        XClassHint hint {};
        if (XGetClassHint(display, w, &hint) == 0)
            return false;
        const bool same = hint.res_class != nullptr && std::string(hint.res_class) == program;
        if (hint.res_name != nullptr)
            XFree(hint.res_name);
        if (hint.res_class != nullptr)
            XFree(hint.res_class);
        return same;
    }

    Display* display;
};

/** The program, started with its own home folder and the rest of this process's environment. */
class Program
{
public:
    explicit Program(const juce::File& home)
    {
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry(*e);
            const auto name = entry.substr(0, entry.find('='));
            if (name != "HOME" && name != "XDG_CONFIG_HOME" && name != "XDG_DATA_HOME" && name != "XDG_RUNTIME_DIR"
                && name != "JUCE_FONT_PATH")
                env.push_back(entry);
        }
        env.push_back("HOME=" + home.getFullPathName().toStdString());
        env.push_back("XDG_RUNTIME_DIR=" + home.getChildFile("run").getFullPathName().toStdString());
        home.getChildFile("run").createDirectory();
    }

    bool Start()
    {
        std::string path = Binary().getFullPathName().toStdString();
        std::vector<char*> argv { path.data(), nullptr };
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        if (failed != 0)
            pid = 0;
        return pid > 0;
    }

    /** SIGTERM, then waits (bounded) for the end; SIGKILL when it does not come. */
    void Stop()
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 1500 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (::waitpid(pid, &status, WNOHANG) == 0)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        pid = 0;
    }

    ~Program() { Stop(); }

private:
    std::vector<std::string> env;
    pid_t pid = 0;
};

double LoadAverage()
{
    std::ifstream f("/proc/loadavg");
    double load = 0;
    f >> load;
    return load;
}

void BM_FirstWindow(benchmark::State& state)
{
    if (!Binary().existsAsFile())
        return plexo::bench::SkipCase(state, "the program is not built");
    MapWatch watch;
    if (!watch.Ready())
        return plexo::bench::SkipCase(state, "no display (run under xvfb-run -a)");

    juce::TemporaryFile homeFolder;
    const auto home = homeFolder.getFile();
    home.createDirectory();
    Program program(home);

    // The first start makes the user's files; it is not timed.
    watch.Drain();
    if (!program.Start() || !watch.WaitForMapped(kTitle, 60000))
        return plexo::bench::SkipCase(state, "the first start showed no window");
    program.Stop();

    double worst = 0;
    for (auto _ : state)
    {
        watch.Drain();
        const auto start = std::chrono::steady_clock::now();
        if (!program.Start() || !watch.WaitForMapped(kTitle, 30000))
        {
            state.SkipWithError("no window within 30 s");
            break;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds * 1000.0);
        program.Stop();
    }
    home.deleteRecursively();
    state.counters["worst_ms"] = worst;
    state.counters["load"] = LoadAverage();
}
BENCHMARK(BM_FirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

PLEXO_BENCHMARK_MAIN()
