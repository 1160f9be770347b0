/*
 * Loads libX11 at run time and replaces Xlib's process-wide error handler with one that returns,
 * so a protocol error no longer ends the program.
 */
#include "XErrors.h"

#include <dlfcn.h>

namespace plexo::test {
namespace {

using ErrorHandler = int (*)(void*, void*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);

int IgnoreXError(void*, void*)
{
    return 0;
}

} // namespace

bool IgnoreXErrors()
{
    if (void* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto set = reinterpret_cast<SetErrorHandler>(::dlsym(x11, "XSetErrorHandler")))
        {
            set(&IgnoreXError);
            return true;
        }
    return false;
}

} // namespace plexo::test
