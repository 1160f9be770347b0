#include "audio/formats/CFile.h"
#include "audio/formats/LAMEEncoderAudioFormat.h"
#include "audio/formats/ProgramFormats.h"
#include "audio/formats/RecordingMarkers.h"
#include "audio/formats/SafeWavAudioFormat.h"

#include "FormatsTestSupport.h"
#include "support/FifoSwap.h"
#include "support/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace plexo::test;

namespace {

/** A recording folder as the recorder leaves it: a WAV take, an MP3 take with its seek-table sidecar, and
    the markers file. */
struct TakeFolder
{
    ScratchFolder scratch;
    juce::AudioFormatManager formats;
    juce::File wav = scratch.File("take.wav");
    juce::File mp3 = scratch.File("take.mp3");
    juce::File sidecar = scratch.File("take.rsk");
    juce::File markers = scratch.File(plexo::markersFileName);

    TakeFolder()
    {
        plexo::RegisterProgramFormats(formats);
        const auto tone = [](int, juce::int64 i) { return 0.5f * std::sin(0.05f * static_cast<float>(i)); };
        EXPECT_TRUE(WriteTestWav(wav, 48000.0, 1, 4800, tone));
        {
            talo::LAMEEncoderAudioFormat format;
            auto* out = new juce::FileOutputStream(mp3);
            std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(out, 48000.0, 1, 16, {}, 1));
            EXPECT_NE(writer, nullptr);
            juce::AudioBuffer<float> block(1, 4800);
            for (int i = 0; i < 4800; ++i)
                block.setSample(0, i, tone(0, i));
            EXPECT_TRUE(writer != nullptr && writer->writeFromAudioSampleBuffer(block, 0, 4800));
        }
        EXPECT_TRUE(sidecar.existsAsFile());
        EXPECT_TRUE(markers.replaceWithText("rate 48000.000\n100.0\n"));
    }
};

struct Place
{
    const char* name;
    juce::File TakeFolder::*path;              // what is a FIFO
    std::function<bool(TakeFolder&)> read;     // true when it read what it should
    bool readsWithFifoFromStart;               // what `read` gives with the FIFO at the path from the start
};

const std::vector<Place>& Places()
{
    static const std::vector<Place> places = {
        { "seek-table sidecar", &TakeFolder::sidecar,
          [](TakeFolder& t) { return plexo::CreateAudioReader(t.formats, t.mp3) != nullptr; }, true },
        { "audio reader, WAV", &TakeFolder::wav,
          [](TakeFolder& t) { return plexo::CreateAudioReader(t.formats, t.wav) != nullptr; }, false },
        { "audio reader, MP3", &TakeFolder::mp3,
          [](TakeFolder& t) { return plexo::CreateAudioReader(t.formats, t.mp3) != nullptr; }, false },
        { "markers file", &TakeFolder::markers,
          [](TakeFolder& t) {
              RecordingMarkers m;
              return plexo::LoadMarkersFile(t.scratch.Folder(), m);
          },
          false },
        { "recording markers", &TakeFolder::wav,
          [](TakeFolder& t) {
              RecordingMarkers m;
              ReadRecordingMarkers(juce::StringArray { t.wav.getFullPathName() }, m, t.formats);
              return m.sampleRate > 0.0;
          },
          false },
        { "wave structure", &TakeFolder::wav,
          [](TakeFolder& t) { return plexo::CheckWaveStructure(t.wav).sound && plexo::LooksLikeRiff(t.wav); }, false },
        { "float header completion", &TakeFolder::wav,
          [](TakeFolder& t) { return !plexo::CompleteFloatWaveHeader(t.wav); }, true },
        { "C file", &TakeFolder::wav,
          [](TakeFolder& t) {
              CFile file;
              return file.Open(t.wav.getFullPathName(), "rb") == CFile::resultOk;
          },
          false },
    };
    return places;
}

} // namespace

// Each place that reads a file from outside opens it once, without waiting, and reads only a regular file:
// a FIFO at the path from the start, or one swapped in the moment the path is first looked at (between any
// check by name and an open by name), never holds the thread.
TEST(OpenedOnceChecked, AFifoNeverHoldsAFormatRead)
{
    for (const auto& place : Places())
    {
        SCOPED_TRACE(place.name);
        {
            TakeFolder t;
            const juce::File fifo = t.*place.path;
            ASSERT_TRUE(MakeFifo(fifo));
            bool result = !place.readsWithFifoFromStart;
            EXPECT_TRUE(FinishesDespiteFifos({ fifo }, [&] { result = place.read(t); })) << "held by a FIFO from the start";
            EXPECT_EQ(result, place.readsWithFifoFromStart);
        }
        {
            TakeFolder t;
            const juce::File path = t.*place.path;
            FifoSwapOnLook swap(path);
            EXPECT_TRUE(FinishesDespiteFifos({ path }, [&] { place.read(t); })) << "held by a FIFO swapped in";
        }
    }
}
