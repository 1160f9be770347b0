// Compiled after JUCE's gui_basics module, in its unit, where JUCE's X11 window system is defined (see
// XEventFlow.h). Written against JUCE 7.0.5.

#include "XEventFlow.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <cstdint>
#include <dlfcn.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace juce {
namespace plexo_events {

// Xlib turns each event it reads off the wire into an XEvent with the converter registered for its type; every
// reading path goes through it, whoever called Xlib. The wire form is only passed on.
using Converter = int (*)(::Display*, XEvent*, void*);
using SetConverter = Converter (*)(::Display*, int, Converter);

constexpr int firstEventType = 2; // 0 and 1 are errors and replies
constexpr int eventTypes = 128;   // Xlib's table of converters

Converter originals[eventTypes] = {};
int wakeFd = -1;
std::atomic<bool> wakePending { false };
bool installed = false;

// Runs with the display locked, on whichever thread read the event: it only writes to the wake descriptor.
int Converted(::Display* display, XEvent* event, void* wire)
{
    const int type = static_cast<const unsigned char*>(wire)[0] & 0x7f;
    const Converter original = originals[type];
    const int kept = original != nullptr ? original(display, event, wire) : 0;
    if (kept != 0 && !wakePending.exchange(true))
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof one);
    }
    return kept;
}

} // namespace plexo_events
} // namespace juce

bool plexo::DispatchEveryXEvent()
{
    using namespace juce::plexo_events;
    if (installed)
        return true;
    auto* x = juce::XWindowSystem::getInstance(); // connects, as the first window would
    ::Display* display = x != nullptr ? x->getDisplay() : nullptr;
    if (display == nullptr || !x->isX11Available())
        return false;
    // The toolkit's own Xlib, loaded already; nothing is loaded here.
    void* lib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (lib == nullptr)
        return false;
    auto set = reinterpret_cast<SetConverter>(::dlsym(lib, "XESetWireToEvent"));
    ::dlclose(lib); // the toolkit keeps it loaded
    if (set == nullptr)
        return false;
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0)
        return false;

    const int xFd = juce::X11Symbols::getInstance()->xConnectionNumber(display);
    juce::LinuxEventLoop::registerFdCallback(wakeFd, [xFd](int fd) {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read(fd, &count, sizeof count);
        wakePending = false; // what is read from here on wakes the loop again
        // JUCE's own X event handling: it dispatches every event Xlib holds, and returns when none is left.
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(xFd);
    });
    for (int type = firstEventType; type < eventTypes; ++type)
        originals[type] = set(display, type, &Converted);
    installed = true;
    return true;
}

bool plexo::IsDispatchingEveryXEvent()
{
    return juce::plexo_events::installed;
}

bool plexo::RecogniseWindowManagerRequests()
{
    auto* x = juce::XWindowSystem::getInstance(); // connects, as the first window would
    ::Display* display = x != nullptr ? x->getDisplay() : nullptr;
    if (display == nullptr || !x->isX11Available())
        return false;
    // The toolkit keeps its atoms for the life of its connection and reads them each time it makes a window
    // or handles a client message; they are set once, before any window is made.
    auto& atoms = const_cast<juce::XWindowSystemUtilities::Atoms&>(x->getAtoms());
    using juce::XWindowSystemUtilities::Atoms;
    auto make = [display](const char* name) { return Atoms::getCreating(display, name); };
    atoms.protocols = make("WM_PROTOCOLS");
    atoms.protocolList[Atoms::TAKE_FOCUS] = make("WM_TAKE_FOCUS");
    atoms.protocolList[Atoms::DELETE_WINDOW] = make("WM_DELETE_WINDOW");
    atoms.protocolList[Atoms::PING] = make("_NET_WM_PING");
    return true;
}

bool plexo::ReportHeldKeysWithoutReleases()
{
    auto* x = juce::XWindowSystem::getInstance(); // connects, as the first window would
    ::Display* display = x != nullptr ? x->getDisplay() : nullptr;
    if (display == nullptr || !x->isX11Available())
        return false;
    // The toolkit's own Xlib, loaded already; nothing is loaded here.
    using SetDetectable = int (*)(::Display*, int, int*);
    void* lib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (lib == nullptr)
        return false;
    auto set = reinterpret_cast<SetDetectable>(::dlsym(lib, "XkbSetDetectableAutoRepeat"));
    ::dlclose(lib); // the toolkit keeps it loaded
    if (set == nullptr)
        return false;
    int supported = 0;
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    return set(display, 1, &supported) != 0 && supported != 0;
}
