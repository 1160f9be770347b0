/*
 * Keeps a borrowed component, its scale and the window's size in agreement, in both directions. A
 * new content or scale goes through ApplyScale, which transforms the content and sizes the wrapper
 * around it; resized goes the other way and divides the wrapper's size by the scale to get the
 * content's own size.
 */
#include "ui/toolkit/ScalableWindow.h"

#include "platform/display/PeerThatSleeps.h"
#include "ui/toolkit/KeyboardFocus.h"

#include <cmath>

namespace {

int RoundHalfAway(float v)
{
    return static_cast<int>(std::lround(v));
}

} // namespace

void plexo::KeepTitleBarButtonsEnabled(juce::DocumentWindow& window)
{
    // A button the window was not asked to have is null.
    for (auto* button : {window.getCloseButton(), window.getMinimiseButton(), window.getMaximiseButton()})
        if (button != nullptr)
            button->setEnabled(true);
}

ScalableWindow::ScalableWindow(const juce::String& name, juce::Colour background, int requiredButtons)
    : juce::DocumentWindow(name, background, requiredButtons, false)
{
    setResizable(false, false);
    // The window takes its size from the wrapper, so the wrapper needs one before any content is
    // set.
    contentWrapper.setBounds(contentWrapper.getX(), contentWrapper.getY(), 1, 1);
    setContentNonOwned(&contentWrapper, true);
    centreWithSize(getWidth(), getHeight());
    scaleConnection = scale.Changed.connect(&ScalableWindow::OnScaleChanged, this);
}

ScalableWindow::~ScalableWindow()
{
    scaleConnection.disconnect();
    if (scaledContent != nullptr)
    {
        scaledContent->removeComponentListener(this);
        contentWrapper.removeChildComponent(scaledContent);
        scaledContent = nullptr;
    }
    // The wrapper is a member and is destroyed before the base class, so the base must let go of
    // it here.
    clearContentComponent();
}

void ScalableWindow::OnScaleChanged(const float& factor)
{
    // A factor of 0, below 0 or not a number would collapse the content and divide by it on the next resize.
    if (!std::isfinite(factor) || factor <= 0.0f)
    {
        // Any change signal this raises carries a factor that passes the test above, so it goes
        // round only once.
        scale.Set(lastValidScale);
        return;
    }
    lastValidScale = factor;
    ApplyScale(factor);
}

void ScalableWindow::ApplyScale(float factor)
{
    if (scaledContent == nullptr)
        return;
    scaledContent->setTransform(juce::AffineTransform::scale(factor));
    contentWrapper.setBounds(contentWrapper.getX(), contentWrapper.getY(), RoundHalfAway(contentSize.x * factor),
                             RoundHalfAway(contentSize.y * factor));
    sendLookAndFeelChange();
}

void ScalableWindow::SetScaledContent(juce::Component* content)
{
    if (scaledContent != nullptr)
    {
        contentSize = {};
        scaledContent->removeComponentListener(this);
        contentWrapper.removeChildComponent(scaledContent);
    }

    scaledContent = content;
    if (content == nullptr)
        return;

    // The size the content has now counts as its unscaled size, so the caller must size it before
    // handing it over.
    contentSize = {static_cast<float>(content->getWidth()), static_cast<float>(content->getHeight())};
    content->addComponentListener(this); // JUCE's listener list adds each listener once
    contentWrapper.addAndMakeVisible(content);
    ApplyScale(scale.Get());
}

void ScalableWindow::resized()
{
    juce::DocumentWindow::resized();
    if (scaledContent == nullptr)
        return;
    const float factor = scale.Get();
    // The fraction is kept here and rounded only for the bounds: a content 333 wide at scale 1.25
    // has a wrapper of 416, and 416 / 1.25 = 332.8 rounds to 333 again.
    contentSize = {static_cast<float>(contentWrapper.getWidth()) / factor,
                   static_cast<float>(contentWrapper.getHeight()) / factor};
    scaledContent->setBounds(scaledContent->getX(), scaledContent->getY(), RoundHalfAway(contentSize.x),
                             RoundHalfAway(contentSize.y));
}

void ScalableWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();
    plexo::KeepTitleBarButtonsEnabled(*this);
}

void ScalableWindow::componentBeingDeleted(juce::Component& component)
{
    if (&component == scaledContent)
        scaledContent = nullptr;
}

std::unique_ptr<juce::ComponentTraverser> ScalableWindow::createKeyboardFocusTraverser()
{
    return plexo::AimedKeyboardFocus();
}

juce::ComponentPeer* ScalableWindow::createNewPeer(int styleFlags, void* nativeWindowToAttachTo)
{
    return plexo::CreatePeerThatSleeps(*this, styleFlags, nativeWindowToAttachTo);
}
