/*
 * Copies a rectangle of the X root window into a plain pixel buffer and counts how far two such
 * buffers differ. CaptureScreen reaches Xlib through Lib, whose single X11 object looks up the
 * functions and opens the display on first use. When the library, a function or the display is
 * missing, that object's display stays null and the capture comes back empty.
 */
#include "ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>

namespace plexo::test {
namespace {

// libX11 is loaded at run time, as JUCE does, so the test programs link no X library.
struct X11
{
    decltype(&::XOpenDisplay) openDisplay = nullptr;
    decltype(&::XDefaultRootWindow) defaultRoot = nullptr;
    decltype(&::XGetImage) getImage = nullptr;
    decltype(&::XGetWindowAttributes) attributes = nullptr;
    decltype(&::XSync) sync = nullptr;
    Display* display = nullptr;

    X11()
    {
        void* lib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
        if (lib == nullptr)
            return;
        openDisplay = reinterpret_cast<decltype(openDisplay)>(::dlsym(lib, "XOpenDisplay"));
        defaultRoot = reinterpret_cast<decltype(defaultRoot)>(::dlsym(lib, "XDefaultRootWindow"));
        getImage = reinterpret_cast<decltype(getImage)>(::dlsym(lib, "XGetImage"));
        attributes = reinterpret_cast<decltype(attributes)>(::dlsym(lib, "XGetWindowAttributes"));
        sync = reinterpret_cast<decltype(sync)>(::dlsym(lib, "XSync"));
        // The display is opened only when all five functions were found, so a non-null display
        // also vouches for the pointers above.
        if (openDisplay != nullptr && defaultRoot != nullptr && getImage != nullptr && attributes != nullptr
            && sync != nullptr)
            display = openDisplay(nullptr); // a connection of its own, kept for the program's life
    }
};

X11& Lib()
{
    static X11 x11;
    return x11;
}

} // namespace

int ScreenPixels::CountDifferences(const ScreenPixels& o, int tolerance) const
{
    // Buffers of different shape have no pixels to pair, so the larger area is returned: 10x10
    // against 20x4 gives 100.
    if (width != o.width || height != o.height || rgb.size() != o.rgb.size())
        return std::max(width * height, o.width * o.height);
    const auto channel = [](std::uint32_t p, int shift) { return int((p >> shift) & 0xFFu); };
    int n = 0;
    for (size_t i = 0; i < rgb.size(); ++i)
        for (int shift : { 0, 8, 16 })
            if (std::abs(channel(rgb[i], shift) - channel(o.rgb[i], shift)) > tolerance)
            {
                ++n;
                // A pixel counts once, however many of its channels are off.
                break;
            }
    return n;
}

ScreenPixels CaptureScreen(int x, int y, int width, int height)
{
    auto& x11 = Lib();
    ScreenPixels out;
    if (x11.display == nullptr || width <= 0 || height <= 0)
        return out;
    const Window root = x11.defaultRoot(x11.display);
    XWindowAttributes a {};
    if (x11.attributes(x11.display, root, &a) == 0)
        return out;
    // XGetImage raises an X error for a rectangle that leaves the root window, so it is clipped
    // first and the result may be smaller than asked: x = -10 with width 50 gives left 0, right 40
    // and 40 columns.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + width, a.width), bottom = std::min(y + height, a.height);
    if (right <= left || bottom <= top)
        return out;
    x11.sync(x11.display, False);
    XImage* image = x11.getImage(x11.display, root, left, top, unsigned(right - left), unsigned(bottom - top),
                                 AllPlanes, ZPixmap);
    if (image == nullptr)
        return out;
    out.width = right - left;
    out.height = bottom - top;
    // Only the low 24 bits of each pixel are kept, so the top byte can't make equal colours
    // compare as different.
    out.rgb.resize(size_t(out.width) * size_t(out.height));
    for (int row = 0; row < out.height; ++row)
        for (int col = 0; col < out.width; ++col)
            out.rgb[size_t(row) * size_t(out.width) + size_t(col)] =
                std::uint32_t(XGetPixel(image, col, row)) & 0x00FFFFFFu;
    XDestroyImage(image);
    return out;
}

} // namespace plexo::test
