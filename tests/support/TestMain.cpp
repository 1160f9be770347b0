// The main of every test program: JUCE is initialised on the test thread, which becomes the message thread.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

namespace {

/** Gives the test thread back the scheduling it started with after each test. A test that drives the engine's
    audio callback on this thread makes it a mixing thread (real-time priority where the rights allow), and a
    thread inherits its maker's scheduling: left so, every thread a later test in the same program starts
    (busy loops, decoders, helpers meant to run at normal priority) would start at the mixing thread's priority
    and starve the threads under test. */
class TestThreadScheduling : public ::testing::EmptyTestEventListener
{
public:
    TestThreadScheduling() { pthread_getschedparam(pthread_self(), &policy, &param); }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        int now = 0;
        sched_param current {};
        if (pthread_getschedparam(pthread_self(), &now, &current) == 0
            && (now != policy || current.sched_priority != param.sched_priority))
            pthread_setschedparam(pthread_self(), policy, &param);
    }

private:
    int policy = SCHED_OTHER;
    sched_param param {};
};

/** A test program that crashes says where, on stderr, before it ends as the signal would end it: a crash seen
    once on a loaded machine then names its place in the log. Frames read "module(+offset)"; `addr2line -e
    <module> <offset>` names the line. */
void SayWhereItCrashed(int signal)
{
    static const char heading[] = "\n*** the test program crashed; its stack:\n";
    [[maybe_unused]] const auto said = ::write(STDERR_FILENO, heading, sizeof heading - 1);
    void* frames[64];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void SayWhereCrashesHappen()
{
    // Its own stack, so that a thread that ran out of stack still says where.
    static char alternate[64 * 1024];
    stack_t stack {};
    stack.ss_sp = alternate;
    stack.ss_size = sizeof alternate;
    ::sigaltstack(&stack, nullptr);
    void* first[1];
    ::backtrace(first, 1); // loads what backtrace needs now, not inside the handler
    struct sigaction action {};
    action.sa_handler = SayWhereItCrashed;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : { SIGSEGV, SIGBUS, SIGFPE, SIGILL })
        ::sigaction(signal, &action, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    SayWhereCrashesHappen();
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestThreadScheduling);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
