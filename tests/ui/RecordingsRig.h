#pragma once
// A recordings library over a temporary folder with English texts, a fixed clock and a time-text service
// whose short date and time hold non-ASCII characters, for the recordings view's tests.

#include "audio/streams/FilePlayer.h"
#include "platform/timetext/FakeTimeText.h"
#include "recording/PodcastsContent.h"
#include "support/MessageLoop.h"
#include "ui/recordings/Recordings.h"

#include <gtest/gtest.h>

namespace plexo::test {


inline const char* const englishTable = "language: English\n"
                                 "\"RECORDING\" = \"Recording\"\n"
                                 "\"TODAY\" = \"Today\"\n"
                                 "\"STEREO\" = \"Stereo\"\n"
                                 "\"MULTI_TRACK\" = \"Multi-channel\"\n"
                                 "\"STEREO_MIX_RECORDING_NAME\" = \"Stereo Mix\"\n";

/** Fixed zone (UTC); the short time puts U+202F before the AM/PM mark and the short date ends in a no-break
    space and a letter, as some locales' patterns do. */
class NarrowSpaceTimeText final : public plexo::timetext::TimeTextPlatform
{
public:
    plexo::timetext::LocalDateTime ToLocal(std::int64_t ms) const override { return fake.ToLocal(ms); }
    juce::String ShortDate(const plexo::timetext::LocalDateTime& t) const override
    {
        return fake.ShortDate(t) + juce::String(juce::CharPointer_UTF8("\xc2\xa0")) + "y";
    }
    juce::String ShortTime(const plexo::timetext::LocalDateTime& t) const override
    {
        return fake.ShortTime(t) + juce::String(juce::CharPointer_UTF8("\xe2\x80\xaf")) + "AM";
    }

private:
    plexo::timetext::FakeTimeText fake;
};


class RecordingsRig : public ::testing::Test
{
public:
    static constexpr int64_t day = 86400000;
    static constexpr int64_t now = 20000 * day + 10 * 3600000; // 10:00 UTC

protected:
    RecordingsRig()
    {
        juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(englishTable, false));
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("recordings-" + juce::Uuid().toString());
        folder.createDirectory();
        thread.startThread();
    }

    ~RecordingsRig() override
    {
        list.reset();
        library.reset();
        thread.stopThread(2000);
        folder.deleteRecursively();
        juce::LocalisedStrings::setCurrentMappings(nullptr);
    }

    void Make(const juce::String& folderName, const juce::String& name, int32_t uid, int64_t creation,
              bool multi = false, int32_t colour = static_cast<int32_t>(0xFFFF7A00u))
    {
        const auto dir = folder.getChildFile(folderName);
        ASSERT_TRUE(dir.createDirectory());
        PodcastsContent::Item item;
        item.uid = uid;
        item.name = name;
        item.path = dir.getChildFile("Stereo Mix.wav").getFullPathName();
        item.creation = creation;
        item.duration = 205.5f;
        item.multichannel = multi;
        item.colour = colour;
        ASSERT_TRUE(item.Save(dir.getChildFile("Meta.xml").getFullPathName()));
    }

    /** Builds library and list, shows the list and waits for the first scan. */
    void Open(int width = 341, int height = 400)
    {
        library = std::make_unique<PodcastsContent>(formats, counter, thread, folder);
        list = std::make_unique<Recordings>(*library, player);
        list->now = [] { return now; };
        list->setSize(width, height);
        list->active.Set(true);
        Rescan();
    }

    void Rescan()
    {
        library->contents.refresh();
        ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return !library->contents.isStillLoading(); }));
        library->changeListenerCallback(&library->contents);
    }

    /** A press and release on the list's content at a point, the release moved by dy. */
    void Click(juce::Point<int> atContent, int dy = 0)
    {
        auto& content = *list->GetViewport().getViewedComponent();
        auto* target = content.getComponentAt(atContent);
        if (target == nullptr)
            target = &content;
        const auto down = target->getLocalPoint(&content, atContent).toFloat();
        const auto up = down.translated(0.0f, static_cast<float>(dy));
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto t = juce::Time::getCurrentTime();
        juce::MouseEvent e(source, up, {}, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, target,
                           target, t, down, t, 1, false);
        list->mouseUp(e);
    }

    juce::String Meta(const juce::String& folderName) const
    {
        return folder.getChildFile(folderName).getChildFile("Meta.xml").loadFileAsString();
    }

    NarrowSpaceTimeText timeText;
    plexo::timetext::ScopedTimeTextPlatform timeTextInUse { timeText };
    juce::AudioFormatManager formats;
    juce::TimeSliceThread thread { "recordings scan" };
    Property<int32_t> counter { 10 };
    juce::File folder;
    FilePlayer player { thread, formats, 0 };
    std::unique_ptr<PodcastsContent> library;
    std::unique_ptr<Recordings> list;
};

} // namespace plexo::test
