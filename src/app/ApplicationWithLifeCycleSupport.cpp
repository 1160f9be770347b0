/*
 * Turns sleep and wake messages from a power source into the Suspended property, and rebuilds the
 * application in place on request. Power messages are answered at once, while their effect on
 * Suspended is posted to the message loop. A nonzero rootConnection marks a live registration, and
 * each path that deregisters checks it first. Restart reuses shutdown and initialise, so both must
 * be able to run more than once per process.
 */
#include "app/ApplicationWithLifeCycleSupport.h"

namespace {

/** Posts a call to the running application; it does nothing when none runs by then. */
void PostToApplication(void (juce::JUCEApplicationBase::*call)())
{
    juce::MessageManager::callAsync([call] {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            (app->*call)();
    });
}

} // namespace

ApplicationWithLifeCycleSupport::ApplicationWithLifeCycleSupport()
{
    // The request usually comes from a control inside a window that the restart deletes, so the restart
    // runs once that control's handler has returned.
    restartConnection = RestartRequested.connect([this] {
        // The weak pointer expires with this object's alive member, so a restart still queued at
        // destruction does nothing instead of using a dead this.
        std::weak_ptr<bool> weak = alive;
        juce::MessageManager::callAsync([this, weak] {
            if (weak.lock())
                Restart();
        });
    });
}

ApplicationWithLifeCycleSupport::~ApplicationWithLifeCycleSupport()
{
    if (power != nullptr && rootConnection != 0)
        power->Deregister();
}

void ApplicationWithLifeCycleSupport::SetPowerSource(std::unique_ptr<plexo::PowerSource> source)
{
    if (power != nullptr && rootConnection != 0)
        power->Deregister();
    // The new source starts unregistered and is registered only by the next initialise, so set it
    // before that call.
    rootConnection = 0;
    power = std::move(source);
}

void ApplicationWithLifeCycleSupport::initialise(const juce::String&)
{
    if (power == nullptr)
        return;
    rootConnection = power->Register(
        [this](uint32_t type, intptr_t argument) { SystemPowerCallBack(type, argument); });
}

void ApplicationWithLifeCycleSupport::shutdown()
{
    if (rootConnection == 0)
        return;
    power->Deregister();
    rootConnection = 0;
}

void ApplicationWithLifeCycleSupport::SystemPowerCallBack(uint32_t messageType, intptr_t argument)
{
    using plexo::PowerSource;
    switch (messageType)
    {
    case PowerSource::canSystemSleep:
        power->AllowPowerChange(argument);
        break;
    case PowerSource::systemWillSleep:
        PostToApplication(&juce::JUCEApplicationBase::suspended);
        power->AllowPowerChange(argument);
        break;
    case PowerSource::systemHasPoweredOn:
        PostToApplication(&juce::JUCEApplicationBase::resumed);
        break;
    default:
        break;
    }
}

void ApplicationWithLifeCycleSupport::suspended()
{
    Suspended.Set(true);
}

void ApplicationWithLifeCycleSupport::resumed()
{
    Suspended.Set(false);
}

void ApplicationWithLifeCycleSupport::Restart()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i))
            c->setVisible(false);
    juce::PopupMenu::dismissAllActiveMenus();
    // A virtual call, so a derived shutdown runs too, before the fonts and look-and-feel its
    // windows may use are dropped.
    shutdown();
    juce::Typeface::clearTypefaceCache();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    initialise({});
}
