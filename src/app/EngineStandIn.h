#pragma once
// Until the engine exists, the application shell and the main window run on this stand-in: it offers
// what they read of the engine (view mode, delete request, the keyboard's pads, the first-use test) with
// an empty session, 64 idle pads and no recordings player content.

#include "app/ApplicationSettings.h"
#include "app/KeyListenerModel.h"
#include "core/Property.h"

#include <array>

namespace plexo {

class EngineStandIn final : public KeyListenerModel
{
public:
    EngineStandIn(ApplicationSettings& settings, Property<bool>& suspended);
    ~EngineStandIn() override;

    /** The engine's first member: 0 the mixer view, 1 the recordings view. */
    Property<int> uiMode{0};
    /** The request to delete the selected recording. */
    sigslot::signal_st<> deleteKeyPressed;
    bool incompatibleDriverDetected = false;

    /** Whether the session's four device channels and two virtual channels are all unbound. */
    bool AreAssignableChannelsEmpty() const { return true; }
    /** Whether an application update counts as available (none is known yet). */
    bool IsAppUpdateAvailable() const { return false; }

    Property<int> padsPerBank{8};
    Property<int> bankIndex{0};
    Property<bool> keyboardBlocked{false};
    Property<bool> hasSoundsChannel{false};
    std::array<Property<bool>, 64> padPressed;

    int GetPadsPerBank() const override { return padsPerBank.Get(); }
    int GetBankIndex() const override { return bankIndex.Get(); }
    bool IsKeyboardBlocked() const override { return keyboardBlocked.Get(); }
    void SetPadPressed(int padIndex, bool pressed) override;
    bool HasSoundsChannel() const override { return hasSoundsChannel.Get(); }
    int GetViewMode() const override { return uiMode.Get(); }
    bool IsPlayerLoaded() const override { return false; }
    bool IsPlayerPlaying() const override { return false; }
    void StartPlayer() override {}
    void StopPlayer() override {}

    ApplicationSettings& settings;
    Property<bool>& suspended;

private:
    sigslot::scoped_connection connections[4];
};

} // namespace plexo
