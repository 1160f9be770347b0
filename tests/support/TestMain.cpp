// The main of every test program: JUCE is initialised on the test thread, which becomes the message thread.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <pthread.h>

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

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestThreadScheduling);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
