#include "platform/display/DisplayLoss.h"

#include <dlfcn.h>
#include <unistd.h>

#include <utility>

namespace plexo {

namespace {

using IOErrorHandler = int (*)(void* display);
using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);

std::function<void()>& LostCall()
{
    static std::function<void()> call;
    return call;
}

int OnDisplayLost(void*)
{
    // Xlib ends the process once this returns; whatever must be kept is kept before that.
    if (auto& call = LostCall())
        call();
    ::_exit(1);
}

SetIOErrorHandler FindSetter()
{
    // The toolkit's own Xlib, only when it is loaded already: nothing is loaded or connected here.
    void* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (x11 == nullptr)
        return nullptr;
    auto set = reinterpret_cast<SetIOErrorHandler>(::dlsym(x11, "XSetIOErrorHandler"));
    ::dlclose(x11); // the toolkit keeps it loaded
    return set;
}

} // namespace

DisplayLoss::DisplayLoss(std::function<void()> onLost)
{
    auto set = FindSetter();
    if (set == nullptr)
        return;
    LostCall() = std::move(onLost);
    previous = set(&OnDisplayLost);
    installed = true;
}

DisplayLoss::~DisplayLoss()
{
    if (!installed)
        return;
    if (auto set = FindSetter())
        set(previous);
    LostCall() = nullptr;
}

} // namespace plexo
