#pragma once
// Stand-ins for the parts of the window that other subsystems build: the scalable window (shown at
// scale 1), the look-and-feel (JUCE's, with the brand font), the main component (an empty 990 × 519
// panel) and the session-edit window's three properties.

#include "app/EngineStandIn.h"
#include "app/TaloPlexoKeyListener.h"
#include "core/Property.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace plexo::standin {

class ScalableWindow : public juce::DocumentWindow, public juce::ComponentListener
{
public:
    ScalableWindow(const juce::String& name, juce::Colour background, int requiredButtons);
    ~ScalableWindow() override;

    /** Shows the component (not owned) at scale 1 and sizes the window to it. */
    void SetScaledContent(juce::Component* content);
};

class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit LookAndFeel(Property<juce::String>& language);
};

class SessionEditWindow
{
public:
    Property<int> firstStep{1};
    Property<int> lastStep{1};
    Property<bool> shown{false};
};

class MainComponent : public juce::Component
{
public:
    MainComponent(KeyListenerModel& engine, ApplicationSettings& settings, TaloPlexoKeyListener& keyListener,
                  Property<bool>& active, sigslot::signal_st<>& restartRequested,
                  sigslot::signal_st<>& deleteKeyPressed);

    void paint(juce::Graphics& g) override;

    SessionEditWindow sessionEditWindow;
    /** The application-update prompt's show signal. */
    sigslot::signal_st<bool> showUpdatePrompt;

private:
    KeyListenerModel& engine;
};

} // namespace plexo::standin
