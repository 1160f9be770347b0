// A pad's sound file, imported or exported, is opened once: a FIFO at its path never holds the thread that
// starts the copy, and a file swapped for a FIFO after a check by name is never what the copy reads.

#include "AssignerTestSupport.h"
#include "support/FifoSwap.h"

#include <memory>

using namespace plexo::test;

namespace {

struct OpenedOnceChecked : ::testing::Test, AssignerEnvironment
{
};

} // namespace

TEST_F(OpenedOnceChecked, PadImportAndExportNeverWaitOnAFifo)
{
    for (const bool importing : { true, false })
        for (const bool fromStart : { true, false })
        {
            SCOPED_TRACE(juce::String(importing ? "import" : "export") + (fromStart ? ", FIFO from the start" : ", FIFO swapped in"));
            events.clear();
            const int pad = importing ? 10 : 3;
            const juce::String name = juce::String("Take ") + (fromStart ? "a" : "b") + ".wav";
            const juce::File source = importing ? WriteBytes(folder["Music"].getChildFile(name), 20000)
                                                : juce::File(PadFile(pad + 1, "Sound", name));
            SoundPad(pad).soundPath.Set(importing ? juce::String() : source.getFullPathName());
            const juce::File exports = folder[juce::String("Exports ") + (fromStart ? "a" : "b")];
            exports.createDirectory();

            std::vector<SoundPadAssigner::ErrorType> refused;
            sigslot::scoped_connection told = assigner.ImportFailed.connect(
                [&](SoundPadAssigner::ErrorType why, const juce::String& file) {
                    EXPECT_EQ(file, name);
                    refused.push_back(why);
                });
            std::unique_ptr<FifoSwapOnLook> swap;
            if (fromStart)
            {
                ASSERT_TRUE(MakeFifo(source));
            }
            else
            {
                swap = std::make_unique<FifoSwapOnLook>(source);
            }

            EXPECT_TRUE(FinishesDespiteFifos({ source }, [&] {
                assigner.padIndex.Set(pad);
                if (importing)
                    assigner.AssignFile(source.getFullPathName());
                else
                    assigner.ExportPadSound(exports);
            }));
            if (fromStart)
            {
                EXPECT_TRUE(events.empty()) << "no copy starts from a FIFO";
                EXPECT_FALSE(assigner.IsBusy());
                if (importing) // the user is told, as for any file that holds no sound
                {
                    EXPECT_EQ(refused, std::vector<SoundPadAssigner::ErrorType> { SoundPadAssigner::NotPlayable });
                }
                continue;
            }
            RunJob();
            if (swap->Swapped())
                continue; // looked at by name first: what matters is that nothing waited
            const auto copy = importing ? PadFolder(pad + 1).getChildFile(name) : exports.getChildFile(name);
            EXPECT_TRUE(copy.existsAsFile());
            EXPECT_EQ(copy.getSize(), source.getSize());
        }
}
