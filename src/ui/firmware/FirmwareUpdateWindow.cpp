/*
 * Hosts the firmware content in a desktop window and lends it the window's Busy and Shown
 * properties by reference, so both sides watch the same state. Show sets Shown, and the content's
 * CloseRequested clears it after the window has left the desktop.
 */
#include "ui/firmware/FirmwareUpdateWindow.h"

#include "ui/firmware/FirmwareUpdateComponent.h"

FirmwareUpdateWindow::FirmwareUpdateWindow(Session& session, HidDevices& hid, FirmwareUpdater& updater,
                                           Wexo2BackUp& backUp, Wexo2FactoryResetter& factoryResetter,
                                           FirmwareDataOTA& firmwareData, const plexo::Clock& clock)
    : juce::DocumentWindow({}, juce::Colour(0x00000000u), 0, false)
{
    component = std::make_unique<FirmwareUpdateComponent>(session, hid, updater, backUp, factoryResetter, Busy,
                                                          firmwareData, Shown, clock);
    setTitleBarHeight(21);
    setContentNonOwned(component.get(), true);
    closeConnection = component->CloseRequested.connect([this] {
        removeFromDesktop();
        Shown.Set(false);
    });
}

FirmwareUpdateWindow::~FirmwareUpdateWindow()
{
    // The window holds the content without owning it, so it must let go of the pointer before the
    // component is destroyed.
    clearContentComponent();
    component.reset();
}

int FirmwareUpdateWindow::getDesktopWindowStyleFlags() const
{
    return juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow;
}

void FirmwareUpdateWindow::Show(juce::Component& centreOver)
{
    // Closing takes the window off the desktop without hiding it, so visibility alone would not
    // tell that it must be added and centred again.
    if (!isOnDesktop() || !isVisible())
    {
        addToDesktop(getDesktopWindowStyleFlags());
        setAlwaysOnTop(true);
        centreAroundComponent(&centreOver, getWidth(), getHeight());
        setVisible(true);
    }
    toFront(true);
    Shown.Set(true);
}
