#pragma once
// The recordings library: one item per recording folder inside the recordings folder, newest first, each
// described by the folder's "Meta.xml".

#include "core/Property.h"
#include "core/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <vector>

/**
    The folder list is scanned on the given time-slice thread; every change report of the scan rebuilds the
    whole item list on the message thread. A folder counts as a recording when it holds a "Meta.xml" or the
    stereo mix WAV (named by the translation of "STEREO_MIX_RECORDING_NAME"). A folder whose "Meta.xml" is
    missing or unreadable gets a new one built from its stereo file, numbered from the session's recording
    counter and coloured from the palette.

    All members are used on the message thread.
*/
class PodcastsContent : private juce::ChangeListener
{
public:
    struct Item
    {
        int32_t uid = 0;
        juce::String name;
        juce::String path;   // full path of the stereo file, inside the recording folder
        int32_t colour = 0;  // ARGB
        float duration = 0.0f;
        bool multichannel = false;
        int64_t creation = 0; // milliseconds since 1970
        juce::String folder;  // the recording folder the item was read from (not saved)

        /** Writes the item as "Meta.xml" text to the path, through a temporary file renamed into place.
            False, with the old file unchanged, when anything fails. */
        bool Save(const juce::String& metaPath) const;
        /** Reads a "Meta.xml" file; false (item unchanged) when it is missing, too large or incomplete. */
        bool Load(const juce::File& metaFile);
        /** The "Meta.xml" text of the item. */
        std::string ToXml() const;
    };

    static constexpr int32_t allItems = 2147483647;
    static constexpr int64_t maxMetaBytes = 1 << 20;
    static constexpr int maxMetaDepth = 16;
    static const std::array<uint32_t, 12> palette;

    PodcastsContent(juce::AudioFormatManager& formats, Property<int32_t>& numTotalRecordings,
                    juce::TimeSliceThread& thread, juce::File recordingsFolder);
    ~PodcastsContent() override;

    /** Rebuilds the item list from the folder list (message thread). The selection follows its recording's
        path; it becomes -1 when the finished scan no longer lists it. */
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    /** Names item index and saves it; other indexes do nothing. */
    void SetItemName(int32_t index, const juce::String& newName);
    /** Recolours item index and saves it; other indexes do nothing. */
    void SetItemColour(int32_t index, int32_t argb);

    /** The "Meta.xml" file of an item: in the folder the item was read from. */
    static juce::File MetaFileOf(const Item& item);

    sigslot::signal_st<int32_t> itemsChanged;
    Property<int32_t> selected { -1 };
    juce::AudioFormatManager& formats;
    Property<int32_t>& recordingCounter;
    juce::WildcardFileFilter filter;
    juce::DirectoryContentsList contents;
    std::vector<Item> items;
    /** Whether items was read from a finished scan; false while the scan is still listing folders. */
    bool listComplete = true;

private:
    bool ReadFolder(const juce::File& folder, int32_t& next, Item& item);
    /** After a repair: the folder's Meta.xml, when it has one, takes the repaired stereo file's duration. */
    void RefreshDuration(const juce::File& folder);
    /** Changes item index, saves it and reports it; other indexes do nothing. */
    template <typename Change>
    void UpdateItem(int32_t index, Change&& change);

    juce::String pendingSelection; // the selected recording, while a scan in progress has not listed it yet
};
