#pragma once
// The recordings library: one item per recording folder inside the recordings folder, newest first, each
// described by the folder's "Meta.xml".

#include "core/FolderListing.h"
#include "core/Property.h"
#include "core/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <cstdint>
#include <vector>

/**
    The recordings folder is scanned on the given time-slice thread, a few milliseconds at a time: one pass
    lists its sub-folders, sorts them by name and reads each one, and hands the finished item list to the
    message thread, which only swaps it in. A folder counts as a recording when it holds a "Meta.xml" or the
    stereo mix WAV (named by the translation of "STEREO_MIX_RECORDING_NAME"), unless it is a folder the
    program keeps for another purpose (the test the library is built with): a folder is the program's own
    by where the program put it, never by a file anyone can put there. A folder whose "Meta.xml" is
    missing or unreadable gets a new one built from its stereo file, numbered from the session's recording
    counter, or above every number the library holds when the counter has fallen behind (a quit whose save
    failed), and coloured from the palette.

    All members are used on the message thread; the scan's own state lives in `contents`.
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
        /** Whether Load would read the item back from the text Save writes (it is within maxMetaBytes). */
        bool ReadsBack() const;
        /** The "Meta.xml" text of the item. */
        std::string ToXml() const;
    };

    /** The scan of the recordings folder: it lists the folders and reads them in one pass on the thread, in
        steps of at most stepMs, and reports each finished pass as a change (once per pass). */
    class FolderScan : public juce::ChangeBroadcaster, private juce::TimeSliceClient, private juce::AsyncUpdater
    {
    public:
        FolderScan(PodcastsContent& owner, juce::TimeSliceThread& thread, juce::File root);
        ~FolderScan() override;

        /** Scans the folder again from the start; a pass under way is dropped. The pass begins once the
            current message has been handled, so what the caller changes next (the recording counter after a
            recording) is what the pass sees. */
        void refresh();
        /** True from refresh until its pass has been handed to the library. */
        bool isStillLoading() const noexcept { return loading; }
        const juce::File& getDirectory() const noexcept { return root; }

        /** Largest piece of work one call on the thread does before it lets the thread's other clients run. */
        static constexpr double stepMs = 4.0;
        /** Called on the scanning thread after each folder has been read (tests). */
        std::function<void(const juce::File&)> onFolderRead;

    private:
        friend class PodcastsContent;
        enum class Phase { idle, listing, reading, numbering, finished };

        int useTimeSlice() override;
        void handleAsyncUpdate() override;
        bool Step();

        PodcastsContent& owner;
        juce::TimeSliceThread& thread;
        const juce::File root;
        bool loading = false;
        uint64_t generation = 0;

        // The pass under way: set up on the message thread while the pass is off the thread, then the thread's.
        Phase phase = Phase::idle;
        uint64_t passGeneration = 0;
        juce::String stereoName;
        int32_t next = 0;
        std::unique_ptr<plexo::FolderListing> listing;
        std::vector<juce::File> folders;
        size_t reading = 0;
        std::vector<Item> found;
        std::vector<Item> unnumbered; // read from folders without a usable "Meta.xml"; numbered at the end
        size_t numbering = 0;
        std::set<int32_t> held;       // the numbers of the recordings that have one

        // A finished pass, waiting for the message thread.
        std::mutex resultLock;
        bool resultReady = false;
        uint64_t resultGeneration = 0;
        std::vector<Item> result;
    };

    static constexpr int32_t allItems = 2147483647;
    static constexpr int64_t maxMetaBytes = 1 << 20;
    static constexpr int maxMetaDepth = 16;
    static const std::array<uint32_t, 12> palette;

    /** Tells the folders inside the recordings folder that the program keeps for another purpose (its sounds,
        what it kept aside, its caches): never a recording, whatever files they hold. Called on the scanning
        thread as well as on the message thread. */
    using OtherUseTest = std::function<bool(const juce::File& folder)>;
    /** Moves a file aside within its folder, so that nothing written to its path replaces it; true when it
        was moved. Called on the scanning thread. */
    using KeepAsideFunction = std::function<bool(const juce::File& file)>;

    /** Hands on what the user is to be told of a file kept under another name (message thread, while the
        constructor runs). */
    using TellFunction = std::function<void(const juce::String& text)>;

    /** A folder's "Meta.xml" that cannot be read is kept aside through keepAside before the folder gets a new
        one; without keepAside it is never written over. Recordings a crash cut short are completed first, and
        a markers file their tracks cannot hold in full is told through tellKept. */
    PodcastsContent(juce::AudioFormatManager& formats, Property<int32_t>& numTotalRecordings,
                    juce::TimeSliceThread& thread, juce::File recordingsFolder, OtherUseTest keptForOtherUse = {},
                    KeepAsideFunction keepAside = {}, const TellFunction& tellKept = {});
    ~PodcastsContent() override;

    /** Rebuilds the item list from the folder list (message thread). The selection follows its recording's
        path; it becomes -1 when the finished scan no longer lists it. */
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    /** Names item index and saves it; other indexes do nothing. A name its "Meta.xml" could not give back
        (longer than the file may be) is refused, said on stderr, and the item keeps its name. */
    void SetItemName(int32_t index, const juce::String& newName);
    /** Recolours item index and saves it; other indexes do nothing. */
    void SetItemColour(int32_t index, int32_t argb);

    /** Whether the folder (links followed) is one the program keeps for another purpose: never listed, never
        repaired, never deleted as a recording. */
    bool IsKeptForOtherUse(const juce::File& folder) const;

    /** The "Meta.xml" file of an item: in the folder the item was read from. */
    static juce::File MetaFileOf(const Item& item);

    sigslot::signal_st<int32_t> itemsChanged;
    Property<int32_t> selected { -1 };
    juce::AudioFormatManager& formats;
    Property<int32_t>& recordingCounter;
    FolderScan contents;
    std::vector<Item> items;

    /** The number a new recording gets: the counter, or above every number the library holds when the
        counter is not, and never one that is held. */
    static int32_t FirstFreeNumber(int32_t counter, const std::set<int32_t>& held);

private:
    /** Reads one folder into item (scanning thread); false when the folder is not a recording. numbered
        says whether the item came from the folder's own "Meta.xml"; one that did not still needs its number
        (NumberItem), given once every folder has been read. */
    bool ReadFolder(const juce::File& folder, const juce::String& stereoName, Item& item, bool& numbered) const;
    /** Gives a new item its number and colour and saves its "Meta.xml" (scanning thread). */
    void NumberItem(Item& item, int32_t number) const;
    /** After a repair: the folder's Meta.xml, when it has one, takes the repaired stereo file's duration. */
    void RefreshDuration(const juce::File& folder);
    /** Changes item index, saves it and reports it; other indexes do nothing. */
    template <typename Change>
    void UpdateItem(int32_t index, Change&& change);

    /** Names and colours changed while a pass was under way, by folder: the pass may have read the folder
        before the change, so they are laid over its result. */
    std::map<juce::String, Item> editsDuringScan;
    const OtherUseTest keptForOtherUse;
    const KeepAsideFunction keepAside;
};
