// A box shown over a component closes, unanswered, when the component goes first; a box answered first lets
// the component go later without touching it.

#include "ui/toolkit/AlertOwner.h"

#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(AlertOwner, TheBoxGoesWithItsOwnerUnlessAnsweredFirst)
{
    for (const bool answerFirst : { false, true })
    {
        SCOPED_TRACE(answerFirst ? "answered, then the owner goes" : "the owner goes first");
        auto owner = std::make_unique<juce::Component>();
        int answer = -1;
        juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                         .withTitle("Question")
                                         .withButton("Yes")
                                         .withButton("No")
                                         .withAssociatedComponent(owner.get()),
                                     [&answer](int result) { answer = result; });
        plexo::CloseAlertWithOwner(*owner);
        auto* shown = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
        ASSERT_NE(shown, nullptr);
        juce::Component::SafePointer<juce::AlertWindow> box(shown);
        if (answerFirst)
        {
            box->triggerButtonClick("Yes");
            ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return box == nullptr; }));
        }

        owner.reset();
        EXPECT_EQ(box, nullptr);
        EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0);
        ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return answer != -1; }));
        EXPECT_EQ(answer, answerFirst ? 1 : 0);
        // What crashed with the box left open: a look-and-feel change lays every window out again.
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }
}

} // namespace
