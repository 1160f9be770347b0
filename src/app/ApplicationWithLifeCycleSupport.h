#pragma once
// The base of the application object: the sleep flag that follows the system's sleep and wake, the
// restart-in-place request, the power notification registration that feeds them, and the one tick that the
// engine's polls and the power watcher share.

#include "core/PollTick.h"
#include "core/Property.h"
#include "platform/power/PowerSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ApplicationWithLifeCycleSupport : public juce::JUCEApplication
{
public:
    ApplicationWithLifeCycleSupport();
    ~ApplicationWithLifeCycleSupport() override;

    /** True while the computer sleeps. */
    Property<bool> Suspended{false};
    /** Emitting it restarts the application in place, once the emitter has returned. */
    sigslot::signal_st<> RestartRequested;

    /** Registers for sleep and wake notifications. */
    void initialise(const juce::String& commandLine) override;
    /** Deregisters them when registered. */
    void shutdown() override;

    void suspended() override;
    void resumed() override;
    void memoryWarningReceived() override {}
    bool backButtonPressed() override { return false; }

    /** Hides the windows, runs shutdown, forgets fonts and the look-and-feel, and runs initialise again. */
    void Restart();

    /** The source of sleep and wake notifications (by default none until one is given). */
    void SetPowerSource(std::unique_ptr<plexo::PowerSource> source);
    bool IsPowerRegistered() const noexcept { return rootConnection != 0; }

    /** Handles one power message on the message thread. */
    void SystemPowerCallBack(uint32_t messageType, intptr_t argument);

    /** The tick of the application's periodic polls (the HID scan, the audio device lists, the power
        watcher); it outlives the power source and the engine. */
    plexo::PollTick& GetPollTick() noexcept { return pollTick; }

private:
    plexo::PollTick pollTick;
    std::unique_ptr<plexo::PowerSource> power;
    uint32_t rootConnection = 0;
    sigslot::scoped_connection restartConnection;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
