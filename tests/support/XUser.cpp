/*
 * Drives another process's windows through the X server. The Xlib and XTEST functions sit in one
 * table, filled on first use, and an operation opens its own connection, whose display is null
 * when the server cannot be reached or lacks XTEST; callers test that before going on. Input steps
 * are synced before each pause, so that the server sees the pauses between them. The drag source
 * runs its protocol on a thread with a connection of its own and shares just atomic flags and
 * counters with the test. The close button is found from screen pixels instead.
 */
#include "XUser.h"

#include "ScreenCapture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <dlfcn.h>
#include <thread>

namespace plexo::test {
namespace {

// libX11 and libXtst are loaded at run time, as JUCE loads Xlib, so the test programs link no X library.
struct X11
{
    // decltype takes the type from the Xlib headers without using the function, so the compiler
    // checks the calls and the linker needs no X library.
    decltype(&::XOpenDisplay) openDisplay = nullptr;
    decltype(&::XCloseDisplay) closeDisplay = nullptr;
    decltype(&::XDefaultRootWindow) defaultRoot = nullptr;
    decltype(&::XQueryTree) queryTree = nullptr;
    decltype(&::XFree) free = nullptr;
    decltype(&::XGetWindowAttributes) attributes = nullptr;
    decltype(&::XTranslateCoordinates) translate = nullptr;
    decltype(&::XGetWMName) wmName = nullptr;
    decltype(&::XInternAtom) internAtom = nullptr;
    decltype(&::XSendEvent) sendEvent = nullptr;
    decltype(&::XSync) sync = nullptr;
    decltype(&::XKeysymToKeycode) keycode = nullptr;
    decltype(&::XGetWMProtocols) protocols = nullptr;
    decltype(&::XGetAtomName) atomName = nullptr;
    // These XTEST signatures are written by hand, as its header is not included; they must match
    // the library's, for the cast in Bind checks nothing.
    int (*fakeMotion)(Display*, int, int, int, unsigned long) = nullptr;
    int (*fakeButton)(Display*, unsigned int, int, unsigned long) = nullptr;
    int (*fakeKey)(Display*, unsigned int, int, unsigned long) = nullptr;
    int (*queryExtension)(Display*, int*, int*, int*, int*) = nullptr;
    decltype(&::XCreateSimpleWindow) createSimpleWindow = nullptr;
    decltype(&::XDestroyWindow) destroyWindow = nullptr;
    decltype(&::XSetSelectionOwner) setSelectionOwner = nullptr;
    decltype(&::XChangeProperty) changeProperty = nullptr;
    decltype(&::XNextEvent) nextEvent = nullptr;
    decltype(&::XPending) pending = nullptr;
    decltype(&::XFlush) flush = nullptr;
    decltype(&::XSelectInput) selectInput = nullptr;
    decltype(&::XAutoRepeatOn) autoRepeatOn = nullptr;

    X11()
    {
        void* x = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
        void* t = ::dlopen("libXtst.so.6", RTLD_LAZY | RTLD_GLOBAL);
        if (x == nullptr || t == nullptr)
            return;
        Bind(x, openDisplay, "XOpenDisplay");
        Bind(x, closeDisplay, "XCloseDisplay");
        Bind(x, defaultRoot, "XDefaultRootWindow");
        Bind(x, queryTree, "XQueryTree");
        Bind(x, free, "XFree");
        Bind(x, attributes, "XGetWindowAttributes");
        Bind(x, translate, "XTranslateCoordinates");
        Bind(x, wmName, "XGetWMName");
        Bind(x, internAtom, "XInternAtom");
        Bind(x, sendEvent, "XSendEvent");
        Bind(x, sync, "XSync");
        Bind(x, keycode, "XKeysymToKeycode");
        Bind(x, protocols, "XGetWMProtocols");
        Bind(x, atomName, "XGetAtomName");
        Bind(x, createSimpleWindow, "XCreateSimpleWindow");
        Bind(x, destroyWindow, "XDestroyWindow");
        Bind(x, setSelectionOwner, "XSetSelectionOwner");
        Bind(x, changeProperty, "XChangeProperty");
        Bind(x, nextEvent, "XNextEvent");
        Bind(x, pending, "XPending");
        Bind(x, flush, "XFlush");
        Bind(x, selectInput, "XSelectInput");
        Bind(x, autoRepeatOn, "XAutoRepeatOn");
        Bind(t, fakeMotion, "XTestFakeMotionEvent");
        Bind(t, fakeButton, "XTestFakeButtonEvent");
        Bind(t, fakeKey, "XTestFakeKeyEvent");
        Bind(t, queryExtension, "XTestQueryExtension");
    }

    // Looks the symbol up and casts it to the member's own type. One missing symbol leaves
    // `complete` false whatever is bound after it, and Connection then opens no display.
    template <typename F>
    void Bind(void* lib, F& f, const char* name)
    {
        f = reinterpret_cast<F>(::dlsym(lib, name));
        complete = complete && f != nullptr;
    }

    bool complete = true;
};

// A local static is initialised once even when two threads arrive together, which matters because
// the drag thread uses the table as well as the test's thread.
X11& Lib()
{
    static X11 x11;
    return x11;
}

/** A connection of its own for one call, closed when it goes. */
class Connection
{
public:
    Connection()
    {
        auto& x = Lib();
        if (x.complete)
            display = x.openDisplay(nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        // A display without XTEST is closed again at once, so callers have a single condition to
        // test: a null display.
        if (display != nullptr && x.queryExtension(display, &event, &error, &major, &minor) == 0)
        {
            x.closeDisplay(display);
            display = nullptr;
        }
    }
    ~Connection()
    {
        if (display != nullptr)
        {
            // Sends the requests still buffered and waits until the server has handled them.
            // MoveTo and RequestClose do no sync of their own and rely on this.
            Lib().sync(display, False);
            Lib().closeDisplay(display);
        }
    }
    // A copy would close the same display twice.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* display = nullptr;
};

void Pause(std::chrono::milliseconds time)
{
    std::this_thread::sleep_for(time);
}

} // namespace

bool XUser::Available()
{
    return Connection().display != nullptr;
}

// Lists the root window's direct children in the server's stacking order, lowest first. Under a
// window manager that wraps windows in frames, these are the frames, so id, name and bounds are
// the frame's.
std::vector<XUser::Window> XUser::TopWindows()
{
    std::vector<Window> windows;
    Connection c;
    if (c.display == nullptr)
        return windows;
    auto& x = Lib();
    ::Window root = x.defaultRoot(c.display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (x.queryTree(c.display, root, &root, &parent, &children, &count) == 0)
        return windows;
    for (unsigned int i = 0; i < count; ++i)
    {
        // A window may go away between the query and this call, which then returns 0 and the
        // window is skipped. That needs an error handler that returns, such as the one
        // IgnoreXErrors sets; Xlib's default one ends the process.
        XWindowAttributes a{};
        if (x.attributes(c.display, children[i], &a) == 0 || a.map_state != IsViewable)
            continue;
        int sx = 0, sy = 0;
        ::Window child = 0;
        // Gives the window's inner corner on the screen, which fits a.width and a.height, as both
        // leave out the border. A window placed at x 100 with a border of 2 gives sx 102.
        x.translate(c.display, children[i], root, 0, 0, &sx, &sy, &child);
        Window w;
        w.id = children[i];
        w.bounds = {sx, sy, a.width, a.height};
        XTextProperty name{};
        if (x.wmName(c.display, children[i], &name) != 0 && name.value != nullptr)
        {
            // The toolkit writes its titles as UTF-8 (or plain Latin text, the same for these names).
            w.name = juce::String::fromUTF8(reinterpret_cast<const char*>(name.value), static_cast<int>(name.nitems));
            x.free(name.value);
        }
        windows.push_back(w);
    }
    if (children != nullptr)
        x.free(children);
    return windows;
}

bool XUser::MoveTo(juce::Point<int> screen)
{
    Connection c;
    if (c.display == nullptr)
        return false;
    // Screen -1 is the one the pointer is on. The last argument is a delay in milliseconds, for
    // which CurrentTime, being 0, means none; the other fake events use it the same way.
    Lib().fakeMotion(c.display, -1, screen.x, screen.y, CurrentTime);
    return true;
}

bool XUser::Click(juce::Point<int> screen, std::chrono::milliseconds held, unsigned int button,
                  std::chrono::steady_clock::time_point* pressedAt)
{
    Connection c;
    if (c.display == nullptr)
        return false;
    auto& x = Lib();
    // Two moves, as a hand arrives: the second is a motion inside the target.
    x.fakeMotion(c.display, -1, screen.x - 1, screen.y, CurrentTime);
    // Without the sync the move would wait in the client's buffer during the pause and reach the
    // server together with the next one. For a click at (200, 50) the pointer is at (199, 50) for
    // 40 ms, then at (200, 50) for 80 ms before the press.
    x.sync(c.display, False);
    Pause(std::chrono::milliseconds(40));
    x.fakeMotion(c.display, -1, screen.x, screen.y, CurrentTime);
    x.sync(c.display, False);
    Pause(std::chrono::milliseconds(80));
    // Taken before the press is sent, so a delay measured from it includes the way to the server
    // and cannot come out too short.
    if (pressedAt != nullptr)
        *pressedAt = std::chrono::steady_clock::now();
    x.fakeButton(c.display, button, True, CurrentTime);
    x.sync(c.display, False);
    Pause(held);
    x.fakeButton(c.display, button, False, CurrentTime);
    x.sync(c.display, False);
    return true;
}

bool XUser::PressKey(unsigned long keysym, std::chrono::milliseconds held)
{
    Connection c;
    if (c.display == nullptr)
        return false;
    auto& x = Lib();
    // A keysym names a symbol, a keycode a key; 0 means that the keyboard map has no key for it.
    // Shift is not added: the keysym of "A" finds the same key as "a" and types "a" on a usual
    // layout.
    const auto code = x.keycode(c.display, keysym);
    if (code == 0)
        return false;
    x.fakeKey(c.display, code, True, CurrentTime);
    x.sync(c.display, False);
    Pause(held);
    x.fakeKey(c.display, code, False, CurrentTime);
    x.sync(c.display, False);
    return true;
}

bool XUser::TypeText(const std::string& text, std::chrono::milliseconds held)
{
    Connection c;
    if (c.display == nullptr)
        return false;
    auto& x = Lib();
    const auto shift = x.keycode(c.display, 0xffe1); // Shift_L
    // The characters that need Shift on a US layout; under another layout the key found may give a
    // different character.
    const std::string shifted = "ABCDEFGHIJKLMNOPQRSTUVWXYZ~!@#$%^&*()_+{}|:\"<>?";
    for (const char ch : text)
    {
        // For printable ASCII the keysym equals the character code, so "a" is 0x61. When a
        // character has no key the call returns false, with the text before it already typed.
        const auto code = x.keycode(c.display, static_cast<unsigned char>(ch));
        if (code == 0 || shift == 0)
            return false;
        const bool withShift = shifted.find(ch) != std::string::npos;
        // Shift goes down before the key and comes up after it, so that both the press and the
        // release of the key fall within it.
        if (withShift)
            x.fakeKey(c.display, shift, True, CurrentTime);
        x.fakeKey(c.display, code, True, CurrentTime);
        x.sync(c.display, False);
        Pause(held);
        x.fakeKey(c.display, code, False, CurrentTime);
        if (withShift)
            x.fakeKey(c.display, shift, False, CurrentTime);
        x.sync(c.display, False);
    }
    return true;
}

// Returns 0, not -1, when the keys went out but the watched window heard none of them. Auto-repeat
// is a setting of the whole server and is left on afterwards.
int XUser::HoldKeys(const std::vector<unsigned long>& keysyms, std::chrono::milliseconds held, unsigned long watched)
{
    Connection c, watch;
    if (c.display == nullptr || watch.display == nullptr || keysyms.empty())
        return -1;
    auto& x = Lib();
    std::vector<unsigned int> codes;
    // Every keysym is resolved before a key is pressed, so a failure here leaves no key held down.
    for (const auto keysym : keysyms)
    {
        const auto code = x.keycode(c.display, keysym);
        if (code == 0)
            return -1;
        codes.push_back(code);
    }
    // The server repeats a held key, as a desktop's keyboard settings have it by default.
    x.autoRepeatOn(c.display);
    // A second client hears the keys the window gets, as the server sends them to a client that asked nothing
    // of the keyboard extension: a release and a press for every repeat.
    x.selectInput(watch.display, watched, KeyPressMask | KeyReleaseMask);
    // The server keeps no order between two connections, so the watcher's request must be handled
    // before the other one presses, or the first press could be missed.
    x.sync(watch.display, False);
    for (const auto code : codes)
    {
        x.fakeKey(c.display, code, True, CurrentTime);
        x.sync(c.display, False);
        Pause(std::chrono::milliseconds(30));
    }
    Pause(held);
    // Releasing in reverse keeps modifiers down until the key they modify is up: Ctrl, Z is
    // released as Z, Ctrl.
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
    {
        x.fakeKey(c.display, *it, False, CurrentTime);
        x.sync(c.display, False);
        Pause(std::chrono::milliseconds(30));
    }
    // Once the server has answered, the key events it sent the watcher before that are in the
    // local queue; False keeps them there for the loop below.
    x.sync(watch.display, False);
    int presses = 0;
    while (x.pending(watch.display) > 0)
    {
        XEvent e{};
        x.nextEvent(watch.display, &e);
        // Modifiers pressed earlier are left out, as are the releases. One press and five repeats
        // of the last key give 6.
        if (e.type == KeyPress && e.xkey.keycode == codes.back())
            ++presses;
    }
    x.selectInput(watch.display, watched, NoEventMask);
    return presses;
}

bool XUser::RequestClose(unsigned long window)
{
    Connection c;
    if (c.display == nullptr)
        return false;
    auto& x = Lib();
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = x.internAtom(c.display, "WM_PROTOCOLS", False);
    // Format 32 makes Xlib read the data as longs: first the protocol asked for, then the time.
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(x.internAtom(c.display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window. A true result
    // means that the event was sent, not that the window has closed.
    return x.sendEvent(c.display, window, False, NoEventMask, &e) != 0;
}

juce::StringArray XUser::Protocols(unsigned long window)
{
    juce::StringArray names;
    Connection c;
    if (c.display == nullptr)
        return names;
    auto& x = Lib();
    Atom* atoms = nullptr;
    int count = 0;
    // Also fails when the window has no WM_PROTOCOLS property, so an empty list can mean that or
    // no display.
    if (x.protocols(c.display, window, &atoms, &count) == 0)
        return names;
    for (int i = 0; i < count; ++i)
        if (char* name = x.atomName(c.display, atoms[i]))
        {
            names.add(name);
            x.free(name);
        }
    if (atoms != nullptr)
        x.free(atoms);
    return names;
}

// XDragSource --------------------------------------------------------------------------------------------------

XDragSource::XDragSource(unsigned long target, juce::Point<int> screen, std::string uriList)
{
    // The list is moved into the thread's own closure, so the reference that Run takes stays valid
    // after the constructor has returned.
    worker = std::thread([this, target, screen, list = std::move(uriList)] { Run(target, screen, list); });
}

XDragSource::~XDragSource()
{
    // Set before the join: the loop in Run looks at it about every 20 ms, whereas without it the
    // join could last until Run's 20 second deadline.
    stop = true;
    if (worker.joinable())
        worker.join();
}

// The source's side of the drag: it takes the selection, enters the target, then in each round
// answers waiting events and sends either a move or, once, the drop. After the drop it goes on
// serving data until the target reports the finish. A status message counts whether the target
// accepts or refuses, so Answered() shows a reply, not consent.
void XDragSource::Run(unsigned long target, juce::Point<int> screen, const std::string& uriList)
{
    Connection c;
    if (c.display == nullptr)
        return;
    auto& x = Lib();
    Display* d = c.display;
    auto atom = [&](const char* name) { return x.internAtom(d, name, False); };
    const Atom selection = atom("XdndSelection"), enter = atom("XdndEnter"), position = atom("XdndPosition"),
               status = atom("XdndStatus"), drop = atom("XdndDrop"), finished = atom("XdndFinished"),
               copy = atom("XdndActionCopy"), uriType = atom("text/uri-list");
    // Never mapped, so it does not show; it owns the selection and is the address for the target's
    // replies. The selection is taken before the enter message, so the target can ask for the data
    // from then on.
    const ::Window source = x.createSimpleWindow(d, x.defaultRoot(d), 0, 0, 1, 1, 0, 0, 0);
    x.setSelectionOwner(d, selection, source, CurrentTime);

    // The first field names the source window in each message, so that the target knows whom to
    // answer; the other four depend on the type. For the enter message l1 holds the version in its
    // top byte, 3 << 24 = 0x03000000, and its clear lowest bit says that l2 to l4 hold the
    // complete list of types.
    auto send = [&](Atom type, long l1, long l2, long l3, long l4) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = target;
        e.xclient.message_type = type;
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(source);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        x.sendEvent(d, target, False, NoEventMask, &e);
        x.flush(d);
    };

    // Version 3 of the protocol, offering one type: the list of the dragged files' addresses.
    send(enter, 3L << 24, static_cast<long>(uriType), 0, 0);
    bool dropped = false;
    int step = 0;
    // Bounds the whole drag, so a target that never reports the finish cannot keep the thread
    // alive.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!stop && !finishedSeen && std::chrono::steady_clock::now() < deadline)
    {
        while (x.pending(d) > 0)
        {
            XEvent e{};
            x.nextEvent(d, &e);
            if (e.type == SelectionRequest)
            {
                // The target asks for the data: it is written on its window, and the target told.
                const auto& r = e.xselectionrequest;
                XEvent answer{};
                answer.xselection.type = SelectionNotify;
                answer.xselection.requestor = r.requestor;
                answer.xselection.selection = r.selection;
                answer.xselection.target = r.target;
                answer.xselection.time = r.time;
                // None refuses the request. It stands for types other than the URI list, and those
                // requests are not counted in DataRead().
                answer.xselection.property = None;
                if (r.target == uriType)
                {
                    // The data must be on the requestor's window before the notification below,
                    // since the target reads the property when that arrives.
                    x.changeProperty(d, r.requestor, r.property, uriType, 8, PropModeReplace,
                                     reinterpret_cast<const unsigned char*>(uriList.data()),
                                     static_cast<int>(uriList.size()));
                    answer.xselection.property = r.property;
                    ++requests;
                }
                x.sendEvent(d, r.requestor, False, NoEventMask, &answer);
                x.flush(d);
            }
            else if (e.type == ClientMessage && e.xclient.message_type == status)
                ++statuses;
            else if (e.type == ClientMessage && e.xclient.message_type == finished)
                finishedSeen = true;
        }
        if (dropRequested && !dropped)
        {
            send(drop, 0, CurrentTime, 0, 0);
            dropped = true;
        }
        else if (!dropped)
        {
            // The pointer moves on over the target, one pixel back and forth, as a hand holds it there.
            const long px = screen.x + (step++ % 2), py = screen.y;
            // The point is packed with x in the high and y in the low 16 bits: (300, 200) becomes
            // 300 * 65536 + 200 = 19661000, and the next round sends x 301. Neither may be
            // negative, as the sign bits of y would overwrite x.
            send(position, 0, (px << 16) | py, CurrentTime, static_cast<long>(copy));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Destroying the owner also gives up the selection, so the data can no longer be requested
    // after this.
    x.destroyWindow(d, source);
}

std::optional<juce::Point<int>> FindCloseButton(const juce::Rectangle<int>& window, int titleBarHeight)
{
    // The right end of the title bar, where the cross is drawn in white on the bar's dark grey.
    const int width = std::min(window.getWidth(), 80);
    const auto area = juce::Rectangle<int>(window.getRight() - width, window.getY(), width, titleBarHeight);
    const auto pixels = CaptureScreen(area.getX(), area.getY(), area.getWidth(), area.getHeight());
    if (pixels.IsEmpty())
        return std::nullopt;
    // White means above 200 in all three channels: 0xF0F0F0 (240 each) counts, 0x303030 (48 each)
    // does not.
    auto white = [&](int px, int py) {
        const auto p = pixels.rgb[static_cast<size_t>(py * pixels.width + px)];
        return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200;
    };
    int right = -1;
    // Goes column by column from the right edge. The break leaves just the inner loop; `right < 0`
    // in the outer condition then ends the search.
    for (int px = pixels.width; --px >= 0 && right < 0;)
        for (int py = 0; py < pixels.height; ++py)
            if (white(px, py))
            {
                right = px;
                break;
            }
    if (right < 0)
        return std::nullopt;
    // The cross is 14 pixels wide: its white pixels within that reach of its right edge.
    juce::Rectangle<int> cross;
    // Takes in 14 columns: with right at 60 these are 47 to 60, so white title text further left
    // does not widen the box.
    for (int py = 0; py < pixels.height; ++py)
        for (int px = std::max(0, right - 13); px <= right; ++px)
            if (white(px, py))
                cross = cross.isEmpty() ? juce::Rectangle<int>(px, py, 1, 1) : cross.getUnion({px, py, 1, 1});
    // The box is relative to the captured strip, so the strip's corner is added. For a window
    // ending at x 1000 with its top at 40, the strip starts at (920, 40); a cross over columns 47
    // to 60 and rows 8 to 21 has its centre at (54, 15), which gives (974, 55).
    return area.getPosition() + cross.getCentre();
}

} // namespace plexo::test
