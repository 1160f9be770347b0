#pragma once
// The cards of the channel assignment page, made from a channel or read back from the description a dragged
// card carries, and the white frame of the list entries. Shared by the page, its rows and its list entries.

#include "devices/hid/BaseSessionInfo.h"
#include "session/SessionData.h"
#include "ui/session_edit/AudioDevice.h"
#include "ui/session_edit/VirtualDevice.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class FirmwareUpdater;
class FirmwareWatcher;
class HidDevices;
class TaloPlexoSession;

struct ChannelCards
{
    static std::unique_ptr<AudioDevice> MakeAudioDeviceCard(ChannelUID u, HidDevices& hidDevices,
                                                            FirmwareUpdater& firmwareUpdater,
                                                            FirmwareWatcher& firmwareWatcher,
                                                            TaloPlexoSession& session);
    static std::unique_ptr<VirtualDevice> MakeVirtualDeviceCard(BaseSessionInfo::UID uid, int inputChannelBitmap,
                                                                TaloPlexoSession& session);
    /** The card a device description names; missing or malformed fields read as 0 or empty text. */
    static std::unique_ptr<AudioDevice> CreateAudioDeviceFromDescription(const juce::String& description,
                                                                         HidDevices& hidDevices,
                                                                         FirmwareUpdater& firmwareUpdater,
                                                                         FirmwareWatcher& firmwareWatcher,
                                                                         TaloPlexoSession& session);
    static std::unique_ptr<VirtualDevice> CreateVirtualDeviceFromDescription(const juce::String& description);
    /** The source row position of a description written by a card in a row (0 when missing or malformed);
        -1 for any other description. */
    static int SourcePositionOf(const juce::String& description);
    /** The white frame behind a list entry's card. */
    static void PaintEntryFrame(juce::Component& c, juce::Graphics& g);
};
