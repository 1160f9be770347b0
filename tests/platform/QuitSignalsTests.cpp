// SIGINT, SIGTERM and SIGHUP reach the message thread as a quit.

#include "platform/signals/QuitSignals.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>

namespace {

class QuitOnSignal : public ::testing::TestWithParam<int>
{
};

} // namespace

TEST_P(QuitOnSignal, TheSignalQuitsOnTheMessageThread)
{
    juce::ScopedJuceInitialiser_GUI juce;
    int quits = 0;
    bool onMessageThread = false;
    {
        plexo::QuitSignals signals([&] {
            ++quits;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        });
        ASSERT_EQ(::raise(GetParam()), 0); // the process lives on: the handler took it
        // The pipe wakes the loop; bounded wait for that one event.
        for (int i = 0; i < 50 && quits == 0; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        EXPECT_EQ(quits, 1);
        EXPECT_TRUE(onMessageThread);
    }
    struct sigaction now {};
    ::sigaction(GetParam(), nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL); // restored when the owner goes
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitOnSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP), [](const auto& info) {
    return std::string(info.param == SIGINT ? "SIGINT" : info.param == SIGTERM ? "SIGTERM" : "SIGHUP");
});
