#pragma once
// The "+" after the last strip and the list it opens in a call-out box: one row per channel of every
// connected and ready TALO device, then the system, virtual and sounds channels. Rows that cannot be added
// are disabled; choosing a row adds the channel and emits `added`. A device arriving or leaving, a change of
// the session's channels, or of the pads' device or sync state closes an open list.

#include "core/Property.h"
#include "core/Signals.h"
#include "session/TaloPlexoSession.h"
#include "ui/toolkit/KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

#include <memory>
#include <vector>

class HidDevices;
class TaloPlexoKadraPads;

class NewStripPopover : public juce::Component
{
public:
    static constexpr int kRowHeight = 40;
    static constexpr int kMinWidth = 180;

    class Item : public plexo::Keyless<juce::Button>
    {
    public:
        Item(std::unique_ptr<juce::Drawable> icon, const juce::String& text);
        ~Item() override;

        void enablementChanged() override;
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

        std::unique_ptr<juce::Drawable> icon;
        std::unique_ptr<juce::Drawable> highlightedIcon;
        juce::String text;
    };

    NewStripPopover(HidDevices& hid, TaloPlexoSession& session, TaloPlexoKadraPads& pads,
                    sigslot::signal_st<>& added);
    ~NewStripPopover() override;

    /** Rebuilds the rows for the button's current screen bounds and opens them in a call-out box. The rows
        never wait on a device: a device still asked about its firmware gets its rows when it answers (the
        open list is rebuilt then). */
    void Update(juce::Rectangle<int> buttonScreenBounds);
    /** Closes the call-out box that shows the list, if any. */
    void Close();

    void paint(juce::Graphics& g) override;
    void resized() override;

    HidDevices& hid;
    TaloPlexoSession& session;
    TaloPlexoKadraPads& pads;
    sigslot::signal_st<>& added;
    std::vector<std::unique_ptr<Item>> items;
    /** Where the last box pointed (screen coordinates). */
    juce::Rectangle<int> targetArea;

private:
    void AddRow(std::unique_ptr<juce::Drawable> icon, const juce::String& text, bool enabled, ChannelUID uid);
    void AddDeviceRows(int assignedDeviceChannels);

    std::array<sigslot::scoped_connection, 3> connections;
    juce::Rectangle<int> buttonBounds; // of the last opening
};

class NewStripButton : public plexo::Keyless<juce::Button>
{
public:
    NewStripButton(HidDevices& hid, TaloPlexoSession& session, TaloPlexoKadraPads& pads);
    ~NewStripButton() override;

    void enablementChanged() override;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    /** Emitted after a row added a channel. */
    sigslot::signal_st<> added;
    HidDevices& hid;
    TaloPlexoSession& session;
    std::unique_ptr<juce::Drawable> icon;
    NewStripPopover popover;

private:
    std::array<sigslot::scoped_connection, 3> connections;
};
