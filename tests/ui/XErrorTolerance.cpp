// JUCE ignores X protocol errors only in a real application (START_JUCE_APPLICATION); in a test program
// Xlib's default handler would end the process on the first one, for example when a window-manager atom
// does not exist on a bare Xvfb. The tests ignore them as the application does.

#include <dlfcn.h>

namespace {

using ErrorHandler = int (*)(void*, void*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);

int IgnoreXError(void*, void*)
{
    return 0;
}

const bool installed = [] {
    if (void* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto set = reinterpret_cast<SetErrorHandler>(::dlsym(x11, "XSetErrorHandler")))
        {
            set(&IgnoreXError);
            return true;
        }
    return false;
}();

} // namespace
