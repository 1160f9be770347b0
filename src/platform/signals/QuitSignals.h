#pragma once
// SIGINT (Ctrl+C), SIGTERM (a service manager) and SIGHUP (a logout) end the application the same way: the
// quit runs on the message thread, so everything is saved as on a normal quit.

#include <functional>

namespace plexo {

class QuitSignals
{
public:
    /** Installs the handlers; quit is called on the message thread once per signal received. */
    explicit QuitSignals(std::function<void()> quit);
    /** Restores the default handlers. */
    ~QuitSignals();

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    std::function<void()> quit;
    int pipe[2] = { -1, -1 };
};

} // namespace plexo
