#pragma once
// The recordings list of the recordings view: one row per recording of the library, newest first, with
// its name (renamed by a double click), kind, date and length.

#include "audio/streams/FilePlayer.h"
#include "core/Property.h"
#include "recording/PodcastsContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** Library entry index, or an empty item when the index is outside the library. */
const PodcastsContent::Item& GetLibraryItem(const PodcastsContent& library, int index);

/** The stored name, or "Recording <uid>" (translated) when it is empty. */
juce::String GetRecordingDisplayName(const juce::String& name, int32_t uid);

/** The date text of a moment (ms since 1970) in the time style of FormatDateTime, today's date reading
    "Today"; when asciiOnly, every character outside 7-bit ASCII becomes one blank. */
juce::String GetRecordingDateText(int64_t creation, int64_t nowMillis, std::uint8_t timeStyle, bool asciiOnly);

class Recordings : public juce::Component
{
public:
    class Item : public juce::Component, private juce::Label::Listener
    {
    public:
        explicit Item(int32_t uid);

        void paint(juce::Graphics& g) override;
        void resized() override;

        Property<bool> selected { false };
        Property<juce::String> name;
        Property<juce::Colour> colour { juce::Colour(0x00000000u) };
        int32_t uid;

        juce::Label nameLabel, kindLabel, dateLabel, durationLabel;

    private:
        void editorShown(juce::Label* label, juce::TextEditor& editor) override;
        void editorHidden(juce::Label* label, juce::TextEditor& editor) override;
        void labelTextChanged(juce::Label*) override {}

        sigslot::scoped_connection selectedConnection, nameConnection, colourConnection, renameConnection;
        friend class Recordings;
    };

    static constexpr int rowHeight = 77;
    static constexpr int clickSlop = 10;

    Recordings(PodcastsContent& library, FilePlayer& player);
    ~Recordings() override;

    void OnActiveChanged(bool v);
    void OnContentChanged(int index);
    void OnSelectionChanged(int index);
    void RenameItem(int index);

    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    Item* GetItem(int index) const;
    int GetNumItems() const { return static_cast<int>(items.size()); }
    juce::Viewport& GetViewport() { return viewport; }

    Property<bool> active { false };

    /** The clock the date texts compare with (ms since 1970); tests replace it. */
    std::function<int64_t()> now = [] { return juce::Time::currentTimeMillis(); };

private:
    PodcastsContent& library;
    FilePlayer& player;
    std::vector<std::unique_ptr<Item>> items;
    juce::Viewport viewport;
    juce::Component content;
    sigslot::scoped_connection itemsConnection, selectionConnection, activeConnection;
};
