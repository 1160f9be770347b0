#pragma once
// The base of the application's top-level windows: shows one component it does not own, scaled by
// `scale`, inside a wrapper that is the window's content. The window sizes itself from the content (times
// the scale); resizing a resizable window hands the content the new size (divided by the scale).

#include "core/Property.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace plexo {

/** Enables the window's own title-bar buttons. juce::DocumentWindow disables them whenever the window is not
    the active one, so the click that makes the window active again (after a box it showed has closed, or
    from another application) would land on a disabled button and do nothing: a window keeps them enabled,
    as a desktop's title bars are. Call after juce::DocumentWindow::activeWindowStatusChanged. */
void KeepTitleBarButtonsEnabled(juce::DocumentWindow& window);

} // namespace plexo

class ScalableWindow : public juce::DocumentWindow, public juce::ComponentListener
{
public:
    /** requiredButtons: juce::DocumentWindow's flags (minimise 1, maximise 2, close 4). The window is not
        resizable and centred at its size. It goes on the desktop only when it is shown (addToDesktop): every
        window on the desktop keeps a repaint timer of its own, which runs only while it has something to paint. */
    ScalableWindow(const juce::String& name, juce::Colour background, int requiredButtons);
    ~ScalableWindow() override;

    /** Shows the component (the caller keeps it alive, or deletes it, which the window notices), or nothing
        when null; the previous one is detached. */
    void SetScaledContent(juce::Component* content);

    /** The content's scale factor. Only finite values above 0 are kept; any other is put back. */
    Property<float> scale{1.0f};

    void resized() override;
    /** juce::DocumentWindow's handling (the title bar follows the state), with the title-bar buttons kept
        enabled (plexo::KeepTitleBarButtonsEnabled). */
    void activeWindowStatusChanged() override;
    void componentBeingDeleted(juce::Component& component) override;
    /** Names no default control: a click on what takes no keys leaves the focus with the window
        (plexo::AimedFocusTraverser). */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    juce::Component& GetContentWrapper() noexcept { return contentWrapper; }
    juce::Component* GetScaledContent() const noexcept { return scaledContent; }
    /** The content's unscaled size, as last set or computed. */
    juce::Point<float> GetContentSize() const noexcept { return contentSize; }

protected:
    /** A peer whose repaint clock runs only while something is to be painted (plexo::CreatePeerThatSleeps). */
    juce::ComponentPeer* createNewPeer(int styleFlags, void* nativeWindowToAttachTo) override;

private:
    void OnScaleChanged(const float& factor);
    void ApplyScale(float factor);

    juce::Component contentWrapper;
    juce::Component* scaledContent = nullptr;
    juce::Point<float> contentSize;
    float lastValidScale = 1.0f;
    sigslot::scoped_connection scaleConnection;
};
