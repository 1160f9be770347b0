// What the pads delete: a pad's delete, the replacement of its sound by an import and the censor panel's Clear
// remove only the files the pad stored in its own folder, whatever the paths they were handed say.

#include "AssignerTestSupport.h"
#include "FileTree.h"
#include "pads/PadFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace plexo::test {
namespace {

struct Layout
{
    const char* name;
    bool censor; // the path is the pad's custom censor sound, else its sound
    /** Builds the layout in root (which holds "Sounds") and returns the path the pad is given. */
    std::function<juce::String(const juce::File& root)> arrange;
    std::vector<const char*> filesGo;   // what every way of deleting removes
    std::vector<const char*> foldersGo; // and what a delete (not a replacement) removes once it is empty
};

juce::String Make(const juce::File& root, const char* relative, int frames = 4800)
{
    const auto f = root.getChildFile(relative);
    f.getParentDirectory().createDirectory();
    return WriteWav(f, 48000, frames, 1).getFullPathName();
}

/** Makes root/relative a symbolic link to root/target. */
void Link(const juce::File& root, const char* relative, const char* target)
{
    root.getChildFile(relative).getParentDirectory().createDirectory();
    ASSERT_TRUE(root.getChildFile(target).createSymbolicLink(root.getChildFile(relative), true)) << relative;
    ASSERT_TRUE(root.getChildFile(relative).isSymbolicLink()) << relative;
}

const Layout layouts[] = {
    { "the pad's own sound", false, [](const juce::File& r) { return Make(r, "Sounds/1/Sound/Airhorn.wav"); },
      { "Sounds/1/Sound/Airhorn.wav" }, { "Sounds/1/Sound/", "Sounds/1/" } },
    { "the pad's own censor sound", true, [](const juce::File& r) { return Make(r, "Sounds/1/Censor/Bleep.wav"); },
      { "Sounds/1/Censor/Bleep.wav" }, { "Sounds/1/Censor/", "Sounds/1/" } },
    { "a user's file beside the pad's", false,
      [](const juce::File& r) {
          Make(r, "Sounds/1/Sound/My Take.wav", 960);
          return Make(r, "Sounds/1/Sound/Airhorn.wav");
      },
      { "Sounds/1/Sound/Airhorn.wav" }, {} },
    { "dot-dot into another pad's folder", false,
      [](const juce::File& r) {
          Make(r, "Sounds/5/Sound/Airhorn.wav");
          r.getChildFile("Sounds/1/Sound").createDirectory();
          return r.getChildFile("Sounds").getFullPathName() + "/1/Sound/../../5/Sound/Airhorn.wav";
      },
      {}, {} },
    { "dot-dot out of the censor folder", true,
      [](const juce::File& r) {
          Make(r, "Sounds/2/Censor/Bleep.wav");
          r.getChildFile("Sounds/1/Censor").createDirectory();
          return r.getChildFile("Sounds").getFullPathName() + "/1/Censor/../../2/Censor/Bleep.wav";
      },
      {}, {} },
    { "another pad's folder", false, [](const juce::File& r) { return Make(r, "Sounds/5/Sound/Airhorn.wav"); }, {}, {} },
    { "an absolute path outside", false, [](const juce::File& r) { return Make(r, "Outside/Mine.wav"); }, {}, {} },
    { "the pad's Sound folder itself", false,
      [](const juce::File& r) {
          Make(r, "Sounds/1/Sound/My Take.wav");
          return r.getChildFile("Sounds/1/Sound").getFullPathName();
      },
      {}, {} },
    { "a link to a file outside", false,
      [](const juce::File& r) {
          Make(r, "Outside/Mine.wav");
          Link(r, "Sounds/1/Sound/Airhorn.wav", "Outside/Mine.wav");
          return r.getChildFile("Sounds/1/Sound/Airhorn.wav").getFullPathName();
      },
      {}, {} },
    { "a link to a folder outside", false,
      [](const juce::File& r) {
          Make(r, "Outside/Airhorn.wav");
          Link(r, "Sounds/1/Sound", "Outside");
          return r.getChildFile("Sounds/1/Sound/Airhorn.wav").getFullPathName();
      },
      {}, {} },
    { "a link in the middle of the path", true,
      [](const juce::File& r) {
          Make(r, "Outside/Pad/Censor/Bleep.wav");
          Link(r, "Sounds/1", "Outside/Pad");
          return r.getChildFile("Sounds/1/Censor/Bleep.wav").getFullPathName();
      },
      {}, {} },
};

using Tree = std::map<juce::String, FileBytes>;

Tree Without(Tree tree, const std::vector<const char*>& files, const std::vector<const char*>& folders = {})
{
    for (const auto* f : files)
        EXPECT_EQ(tree.erase(f), 1u) << f;
    for (const auto* f : folders)
        EXPECT_EQ(tree.erase(f), 1u) << f;
    return tree;
}

KadraPad& GivePad(AssignerEnvironment& env, const Layout& layout, const juce::String& path)
{
    auto& pad = env.bank.GetPad(0);
    if (layout.censor)
    {
        pad.mode.Set(KadraPad::ModeType::Mixer);
        pad.censorCustom.Set(true);
        pad.censorPath.Set(path);
    }
    else
    {
        pad.mode.Set(KadraPad::ModeType::Sound);
        pad.soundPath.Set(path);
    }
    return pad;
}

TEST(PadFiles, DeletesStayInTheirFolder)
{
    for (const auto& layout : layouts)
    {
        SCOPED_TRACE(layout.name);
        {
            // Deleting the pad, as the pad editor's Delete does.
            AssignerEnvironment env;
            const auto path = layout.arrange(env.folder.Get());
            const auto before = TreeOf(env.folder.Get());
            auto& pad = GivePad(env, layout, path);
            pad.Clear(false);
            EXPECT_TRUE(pad.soundPath.Get().isEmpty() && pad.censorPath.Get().isEmpty());
            EXPECT_EQ(TreeOf(env.folder.Get()), Without(before, layout.filesGo, layout.foldersGo)) << "delete";
        }
        {
            // Replacing the pad's sound by an import: the previous file goes, nothing else.
            AssignerEnvironment env;
            const auto path = layout.arrange(env.folder.Get());
            const auto source = Make(env.folder.Get(), "Music/New.wav");
            const auto before = TreeOf(env.folder.Get());
            auto& pad = GivePad(env, layout, path);
            int told = 0;
            sigslot::scoped_connection failed = env.assigner.ImportFailed.connect(
                [&](SoundPadAssigner::ErrorType, const juce::String&) { ++told; });
            env.assigner.padIndex.Set(0);
            env.assigner.AssignFile(source);
            env.RunJob();
            const juce::String now = layout.censor ? pad.censorPath.Get() : pad.soundPath.Get();
            EXPECT_TRUE(now.endsWith("New.wav") || told == 1) << "an import that makes no copy says so";
            // The copy, and the pad's folders when the import made them, are the import's own.
            auto after = TreeOf(env.folder.Get());
            const juce::String own = juce::String("Sounds/1/") + (layout.censor ? "Censor/" : "Sound/");
            for (const auto& made : { own + "New.wav", own, juce::String("Sounds/1/") })
                if (before.count(made) == 0)
                    after.erase(made);
            EXPECT_EQ(after, Without(before, layout.filesGo)) << "replace";
        }
        if (layout.censor)
        {
            // The censor panel's Clear.
            AssignerEnvironment env;
            const auto path = layout.arrange(env.folder.Get());
            const auto before = TreeOf(env.folder.Get());
            EXPECT_EQ(DeleteCensorFile(env.sounds, 0, KadraPads::numPads, path), !layout.filesGo.empty());
            EXPECT_EQ(TreeOf(env.folder.Get()), Without(before, layout.filesGo, layout.foldersGo)) << "clear";
        }
    }
}

// A pad's stored path that named a file of the pads' folders at the place they then had (a home moved or copied
// since, a Documents folder moved) is found again where the Sounds folder is now; anything else stays as stored.
TEST(PadFiles, StoredPathsFoundAgainWhereTheSoundsFolderIsNow)
{
    TempFolder root;
    const auto sounds = root["new home/Docs/TALO Plexo/Sounds"];
    const auto old = root.Get().getFullPathName() + "/old home/Documents/TALO Plexo/Sounds";
    for (const char* file : { "1/Sound/Airhorn.mp3", "3/Censor/Bleep.wav", "4/Device.wav", "12/Sound/épisode über.wav" })
        Make(sounds, file);
    Make(root["old home/Documents/TALO Plexo/Sounds"], "1/Sound/Airhorn.mp3"); // the original of a copy, kept
    Make(root.Get(), "Outside/Pad/Sound/Linked.wav");
    Link(sounds, "6", "../../../../Outside/Pad");

    struct Case
    {
        const char* name;
        juce::String stored;
        const char* now; // below the Sounds folder; nullptr: the stored path stays
    };
    const Case cases[] = {
        { "a sound whose original is kept", old + "/1/Sound/Airhorn.mp3", "1/Sound/Airhorn.mp3" },
        { "a custom censor sound", old + "/3/Censor/Bleep.wav", "3/Censor/Bleep.wav" },
        { "a device's pad", old + "/4/Device.wav", "4/Device.wav" },
        { "a name beyond ASCII", old + "/12/Sound/épisode über.wav", "12/Sound/épisode über.wav" },
        { "a Documents folder of another name", "/home/u/Dokumente/TALO Plexo/Sounds/1/Sound/Airhorn.mp3",
          "1/Sound/Airhorn.mp3" },
        { "already where it is", sounds.getFullPathName() + "/1/Sound/Airhorn.mp3", nullptr },
        { "no longer in the folder", old + "/2/Sound/Gone.wav", nullptr },
        { "a file outside the pads' folders", "/home/u/Music/Airhorn.mp3", nullptr },
        { "another program's Sounds folder", "/home/u/Other/Sounds/1/Sound/Airhorn.mp3", nullptr },
        { "a dot-dot step", old + "/1/Sound/../Sound/Airhorn.mp3", nullptr },
        { "an empty step", old + "/1//Sound/Airhorn.mp3", nullptr },
        { "not a pad's number", old + "/x/Sound/Airhorn.mp3", nullptr },
        { "a number past the pads", old + "/65/Sound/Airhorn.mp3", nullptr },
        { "not a pad's folder", old + "/1/Other/Airhorn.mp3", nullptr },
        { "through a link out of the folder", old + "/6/Sound/Linked.wav", nullptr },
        { "a relative path", "TALO Plexo/Sounds/1/Sound/Airhorn.mp3", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::File found = PadFileFoundAgain(c.stored, sounds);
        EXPECT_EQ(found, c.now == nullptr ? juce::File() : sounds.getChildFile(c.now));
    }
}

} // namespace
} // namespace plexo::test
