#pragma once
// The firmware window: a plain DocumentWindow holding a FirmwareUpdateComponent. The main component builds
// it once and calls Show from its menu; it closes only through the component's "Close".

#include "core/Clock.h"
#include "core/Property.h"
#include "ui/toolkit/KeyboardFocus.h"
#include "core/Signals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class FirmwareDataOTA;
class FirmwareUpdateComponent;
class FirmwareUpdater;
class HidDevices;
class Session;
class Wexo2BackUp;
class Wexo2FactoryResetter;

class FirmwareUpdateWindow : public juce::DocumentWindow
{
public:
    FirmwareUpdateWindow(Session& session, HidDevices& hid, FirmwareUpdater& updater, Wexo2BackUp& backUp,
                         Wexo2FactoryResetter& factoryResetter, FirmwareDataOTA& firmwareData,
                         const plexo::Clock& clock = plexo::Clock::System());
    ~FirmwareUpdateWindow() override;

    Property<bool> Shown { false };
    Property<bool> Busy { false };

    /** Puts the window on the desktop centred over the component unless it shows, brings it to the front
        and sets Shown. */
    void Show(juce::Component& centreOver);

    int getDesktopWindowStyleFlags() const override;
    void closeButtonPressed() override {}
    /** A click on what takes no keys leaves the focus with the window (plexo::AimedFocusTraverser). */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override
    {
        return plexo::AimedKeyboardFocus();
    }

    FirmwareUpdateComponent& Content() noexcept { return *component; }

private:
    std::unique_ptr<FirmwareUpdateComponent> component;
    sigslot::scoped_connection closeConnection;
};
