// A box shown over a component is placed over it, may outlive it, and still delivers its answer; a
// look-and-feel change after the component has gone lays the box out without it.

#include "ui/toolkit/AlertOver.h"

#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(AlertOver, TheBoxIsPlacedOverItsOwnerAndOutlivesIt)
{
    auto owner = std::make_unique<juce::Component>();
    owner->setBounds(300, 200, 94, 94);
    owner->addToDesktop(0);
    int answer = -1;
    plexo::ShowAlertOver(*owner, juce::MessageBoxOptions().withTitle("Question").withButton("Yes").withButton("No"),
                         [&answer](int result) { answer = result; });
    auto* shown = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    ASSERT_NE(shown, nullptr);
    juce::Component::SafePointer<juce::AlertWindow> box(shown);
    EXPECT_EQ(box->getScreenBounds().getCentre(), owner->getScreenBounds().getCentre());

    owner.reset();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr); // lays every window out again
    ASSERT_NE(box, nullptr) << "the box stays until it is answered";
    box->triggerButtonClick("Yes");
    ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return box == nullptr && answer != -1; }));
    EXPECT_EQ(answer, 1);
}

} // namespace
