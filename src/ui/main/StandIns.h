#pragma once
// Stand-ins for the parts of the window that other subsystems build: the main component (an empty
// 990 × 519 panel) and the session-edit window's three properties.

#include "app/EngineStandIn.h"
#include "app/TaloPlexoKeyListener.h"
#include "core/Property.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace plexo::standin {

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
