/*
 * Lets a test plug input devices into the fake audio layer, build a strip over the engine's list
 * of them and play the user at its menus. Adding or removing a device ends in a poll that waits
 * for the list to follow. A press on a strip's picker shows nothing on screen: the menu's rows
 * land in shownMenu and its callback in pendingAnswer, where Answer fetches it. So an Answer needs
 * a press before it that offered a menu.
 */
#pragma once
// Another maker's input devices on the fake audio layer, and menus answered through the pickers' seam.

#include "MixerViewRig.h"
#include "support/MessageLoop.h"
#include "ui/mixer/NonTaloStrip.h"

namespace plexo::test {

class NonTaloRig : public MixerViewRig
{
protected:
    struct MenuRow
    {
        int id;
        juce::String text;
        bool enabled, ticked;
        std::vector<MenuRow> sub;
    };

    AudioIODevices& Devices() { return *rig.engine->audioIODevices; }

    /** Adds input devices and waits until the list has them. */
    void AddInputs(std::initializer_list<std::tuple<const char*, const char*, int>> devices)
    {
        for (const auto& [uid, name, inputs] : devices)
            added[uid] = rig.AddDevice(uid, name, inputs, 0);
        Poll();
    }

    void RemoveInput(const juce::String& uid)
    {
        rig.hal.RemoveDevice(added.at(uid));
        added.erase(uid);
        Poll();
    }

    void Poll()
    {
        Devices().hiResTimerCallback();
        RunMessageLoopUntil([this] {
            const auto& list = Devices().inputDevices;
            for (const auto& entry : added) // a lambda may not capture a structured binding before C++20
                if (std::none_of(list.begin(), list.end(), [&](const auto& d) { return d.uid == entry.first; }))
                    return false;
            // The count must match the list itself, not the size of added, which holds the rig's
            // own devices alone.
            return int(list.size()) == Devices().numInputDevices.Get();
        });
        RunMessageLoopFor(20);
    }

    /** The menu item id of a listed device in the device picker. */
    int ItemOf(const juce::String& uid)
    {
        const auto& list = Devices().inputDevices;
        // Ids start at 2, since 0 is a dismissed menu and 1 the row of the current device: the
        // third listed device has id 4.
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].uid == uid)
                return int(i) + 2;
        ADD_FAILURE() << "not listed: " << uid;
        return -1;
    }

    /** Another maker's channel in slot `slot`, with a device and mask already chosen (or none). */
    TaloPlexoSession::AudioDeviceChannel& PlaceOther(int slot, int position, const juce::String& device = {},
                                                     unsigned int mask = 0)
    {
        auto& c = PlaceDevice(slot, position, slot, 0);
        // The mask goes in before the uid, so a listener to the uid's change already finds the
        // mask that belongs to it.
        c.nonTaloChannelsMask.Set(mask);
        c.nonTaloDeviceUID.Set(device);
        return c;
    }

    std::unique_ptr<NonTaloStrip> MakeOtherStrip(TaloPlexoSession::AudioDeviceChannel& c)
    {
        auto s = std::make_unique<NonTaloStrip>(c, MetersOf(c.mixerChannelType), TheMixer(), Recorder(), Session(),
                                                c.mixerChannelType, Devices());
        s->setSize(Strip::kWidth, 425);
        // Both pickers share one slot for rows and callback, so a later press replaces what an
        // earlier one left. The lambda holds the rig, which must outlive the strip.
        for (auto* picker : { static_cast<NonTaloStrip::Picker*>(s->deviceSelector.get()),
                              static_cast<NonTaloStrip::Picker*>(s->channelsSelector.get()) })
            picker->showMenu = [this](juce::PopupMenu& menu, const juce::PopupMenu::Options&,
                                      std::function<void(int)> answer) {
                shownMenu = Rows(menu);
                pendingAnswer = std::move(answer);
            };
        return s;
    }

    static std::vector<MenuRow> Rows(const juce::PopupMenu& menu)
    {
        std::vector<MenuRow> rows;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const auto& item = it.getItem();
            MenuRow row { item.itemID, item.text, item.isEnabled, item.isTicked, {} };
            if (item.subMenu != nullptr)
                row.sub = Rows(*item.subMenu);
            rows.push_back(row);
        }
        return rows;
    }

    // Calls mouseDown directly, so whether a disabled picker offers a menu is up to the picker's
    // own code.
    void Press(juce::Component& picker) { picker.mouseDown(MixerViewRig::Press(picker, { 5.0f, 5.0f })); }

    void Answer(int result)
    {
        ASSERT_TRUE(pendingAnswer);
        // The slot is emptied before the call, so one press is answered once and a menu the
        // callback opens can store its own.
        auto answer = std::move(pendingAnswer);
        pendingAnswer = nullptr;
        answer(result);
    }

    std::map<juce::String, AudioObjectID> added;
    std::vector<MenuRow> shownMenu;
    std::function<void(int)> pendingAnswer;
};

} // namespace plexo::test
