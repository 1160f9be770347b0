/*
 * Supplies the real clock as one shared instance, built thread-safely on first use; its readings
 * are fractional milliseconds that changes to the system time don't move.
 */
#include "core/Clock.h"

#include <chrono>

namespace plexo {
namespace {

class SteadyClock final : public Clock
{
public:
    double NowMs() const noexcept override
    {
        using namespace std::chrono;
        return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
    }
};

} // namespace

Clock& Clock::System() noexcept
{
    static SteadyClock clock;
    return clock;
}

} // namespace plexo
