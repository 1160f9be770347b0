// Speech brought to the publishing platforms' loudness targets by the exporter as the engine runs it (on a
// time-slice thread of its own, at the pace it runs), held to its target and ceiling by ffmpeg's meter: the
// limiter takes the peaks down, not the voice, and the codec's shift is found before the first write.

#include "RecordingTestSupport.h"

#include "support/CleanLimiting.h"
#include "support/LoudnessMaterial.h"
#include "support/ProgrammeMaterial.h"
#include "support/SpeechMaterial.h"

#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <thread>

namespace {

using namespace plexo::test;
using State = AudioExporter::State;

struct Format
{
    const char* extension;
    double rate;
    int kbps;
};

const Format formatsTried[] = { { ".mp3", 44100.0, 128 }, { ".mp3", 44100.0, 192 }, { ".mp3", 48000.0, 320 }, { ".wav", 48000.0, 0 } };

struct Row
{
    speech::Kind kind;
    int channels;
    int lufs;
    Format format;
    juce::File source;
    juce::File destination;
    // What the export did.
    int state = -1;
    juce::String reason;
    AudioExporter::ItemReport report;
    double seconds = 0.0;
    loudness::MeasuredLoudness measured;
    juce::String what; // the source in words, when it is not one of the speech kinds
    bool low = false;  // a sound that lies mostly below 300 Hz
    clean::Figures clean;

    juce::String Name() const
    {
        return (what.isNotEmpty() ? what : juce::String(speech::NameOf(kind)) + (channels == 1 ? ", mono" : ", stereo"))
               + ", " + juce::String(lufs)
               + " LUFS, " + (juce::String(format.extension) == ".wav" ? juce::String("WAV")
                                                                      : "MP3 " + juce::String(format.rate / 1000.0, 1) + " kHz "
                                                                            + juce::String(format.kbps) + " kbit/s");
    }
};

/** One export on its own thread with its own exporter, as the engine runs its exporter. */
struct Running
{
    explicit Running(juce::AudioFormatManager& formats) : exporter(thread, formats) { thread.startThread(); }
    ~Running() { thread.stopThread(4000); }
    juce::TimeSliceThread thread { "test export" };
    AudioExporter exporter;
    sigslot::scoped_connection end;
    Row* row = nullptr;
    double started = 0.0;
    bool over = false;
};

class SpeechTable : public ::testing::Test
{
protected:
    /** Every row of the table: the three kinds of speech, mono and stereo, at -14 and -16 LUFS, to the three
        MP3 settings and WAV. */
    std::vector<Row> MakeTable()
    {
        std::vector<Row> rows;
        for (const auto kind : { speech::Kind::Plain, speech::Kind::QuietInterview, speech::Kind::Dialogue })
            for (const int channels : { 1, 2 })
            {
                const auto source = folder[juce::String(speech::NameOf(kind)).replace(" ", "-") + "-" + juce::String(channels) + ".wav"];
                if (!speech::Make(source, kind, channels))
                    return {};
                for (const int lufs : { -14, -16 })
                    for (const auto& f : formatsTried)
                    {
                        Row r { kind, channels, lufs, f, source, {} };
                        r.destination = folder["out-" + juce::String(rows.size()) + f.extension];
                        rows.push_back(r);
                    }
            }
        return rows;
    }

    /** Runs every row's export, a few at once, and measures each output with ffmpeg. */
    void RunTable(std::vector<Row>& rows)
    {
        const int atOnce = std::max(2, (int) std::thread::hardware_concurrency());
        std::vector<std::unique_ptr<Running>> running;
        size_t next = 0, ended = 0;
        const auto startNext = [&] {
            if (next >= rows.size())
                return;
            auto r = std::make_unique<Running>(formats.formats);
            auto* run = r.get();
            run->row = &rows[next++];
            const auto& row = *run->row;
            run->exporter.settings.Set({ row.format.extension, row.format.rate, row.format.kbps, 24, row.lufs });
            run->end = run->exporter.finished.connect([run, &ended](State s) {
                run->row->state = (int) s;
                run->row->reason = run->exporter.failureReason;
                if (!run->exporter.reports.empty())
                    run->row->report = run->exporter.reports[0];
                run->row->seconds = juce::Time::getMillisecondCounterHiRes() / 1000.0 - run->started;
                run->over = true;
                ++ended;
            });
            run->started = juce::Time::getMillisecondCounterHiRes() / 1000.0;
            run->exporter.Export({ { juce::StringArray(row.source.getFullPathName()), row.destination.getFullPathName(), true } });
            running.push_back(std::move(r));
        };
        for (int i = 0; i < atOnce; ++i)
            startNext();
        // The wait goes on while the exports move: the ended ones and the bars of those under way.
        ASSERT_TRUE(RunMessageLoopWhileProgressing(
            [&] {
                // By index: a start adds to the list, which may move it.
                for (size_t i = 0; i < running.size(); ++i)
                    if (running[i] != nullptr && running[i]->over && running[i]->exporter.state.load() == State::Idle)
                    {
                        running[i].reset(); // its thread has left it
                        startNext();
                    }
                return ended == rows.size();
            },
            [&] {
                double moved = (double) ended;
                for (const auto& r : running)
                    if (r != nullptr)
                        moved += r->exporter.progress.Get();
                return moved;
            }));
        running.clear();

        // The outside meter, a few files at once.
        std::vector<std::future<void>> measured;
        for (auto& row : rows)
            measured.push_back(std::async(std::launch::async, [&row] {
                if (row.state == State::Done)
                    row.measured = loudness::MeasureWithFfmpeg(row.destination);
            }));
        for (auto& m : measured)
            m.get();
    }

    /** Exports the list to the format at -16 LUFS as the engine runs its exporter, to its end (the dialogue
        the lists hold reaches -14 at MP3 128 kbit/s only with the limiter at the edge of what it does cleanly). */
    struct ListEnd
    {
        int state = -1;
        juce::String reason;
        std::vector<AudioExporter::ItemReport> reports;
    };
    ListEnd ExportList(const std::vector<AudioExporter::ExportItem>& items, const juce::String& ext)
    {
        Running run(formats.formats);
        run.exporter.settings.Set({ ext, 44100.0, 128, 24, -16 });
        ListEnd end;
        run.end = run.exporter.finished.connect([&](State s) { end.state = (int) s; });
        run.exporter.Export(items);
        EXPECT_TRUE(RunMessageLoopWhileProgressing([&] { return end.state >= 0; }, [&] { return run.exporter.progress.Get(); }));
        end.reason = run.exporter.failureReason;
        end.reports = run.exporter.reports;
        return end;
    }

    /** The names in a folder, sorted, joined by ", ". */
    static juce::String Listing(const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
            names.add(f.getFileName());
        names.sort(false);
        return names.joinIntoString(", ");
    }

    RecordingFormats formats;
    TempFolder folder;
};

class VoiceReachesItsTarget : public SpeechTable
{
};

// Every row ends Done within half a LU of its target and at or under -1 dBTP by ffmpeg; the gain the limiter
// costs (beyond the plain normalising gain) is reported and stays within the bound the exporter keeps: a limiter
// that rides the voice (rather than each cycle) holds it down through its syllables, and that costs loudness.
TEST_F(VoiceReachesItsTarget, SpeechMonoAndStereoAtEveryPlatformSetting)
{
    auto rows = MakeTable();
    ASSERT_FALSE(rows.empty()) << "espeak-ng and sox (scripts/install-deps) could not make the speech";
    RunTable(rows);
    double worstExtra = 0.0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.Name());
        const auto& r = row.report;
        std::printf("[ voice     ] %-52s %s  %.2f LUFS in, plain gain %+.2f dB, gain %+.2f dB (%+.2f beyond), codec "
                    "shift %+.2f LU, %d rewrites, %.1f s; ffmpeg %.2f LUFS %.2f dBTP; limiter's figure %.1f dB\n",
                    row.Name().toRawUTF8(), row.state == State::Done ? "Done  " : "FAILED", r.integrated, r.plainGain,
                    r.gain, r.gain - r.plainGain, r.codecShift, r.rewrites, row.seconds, row.measured.integrated,
                    row.measured.truePeak, r.unscaledDb);
        EXPECT_EQ(row.state, State::Done) << row.reason;
        if (row.state != State::Done)
            continue;
        ASSERT_TRUE(row.measured.ok) << "ffmpeg (scripts/install-deps) could not measure " << row.destination.getFullPathName();
        EXPECT_NEAR(row.measured.integrated, row.lufs, AudioExporter::targetTolerance);
        EXPECT_LE(row.measured.truePeak, AudioExporter::ceilingDbtp);
        EXPECT_TRUE(r.normalised);
        EXPECT_LE(r.gain - r.plainGain, AudioExporter::maxCorrection) << "the limiter holds the voice down";
        worstExtra = std::max(worstExtra, r.gain - r.plainGain);
    }
    std::printf("[ voice     ] the most gain beyond the plain normalising gain: %.2f dB\n", worstExtra);
}

class FewerRewrites : public SpeechTable
{
};

// The codec's shift is found before the first write: most exports of the table are written once, and none
// needs more than one rewrite.
TEST_F(FewerRewrites, MostExportsAreWrittenOnce)
{
    auto rows = MakeTable();
    ASSERT_FALSE(rows.empty()) << "espeak-ng and sox (scripts/install-deps) could not make the speech";
    RunTable(rows);
    std::map<int, int> byRewrites;
    int mp3 = 0, mp3Once = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.Name());
        ASSERT_EQ(row.state, State::Done) << row.reason;
        ++byRewrites[row.report.rewrites];
        std::printf("[ rewrites  ] %-52s %d rewrites, codec shift %+.2f LU found before the first write: %s\n",
                    row.Name().toRawUTF8(), row.report.rewrites, row.report.codecShift, row.report.predicted ? "yes" : "no");
        EXPECT_LE(row.report.rewrites, 1);
        if (juce::String(row.format.extension) == ".mp3")
        {
            ++mp3;
            mp3Once += row.report.rewrites == 0 ? 1 : 0;
            EXPECT_TRUE(row.report.predicted);
        }
    }
    for (const auto& [n, count] : byRewrites)
        std::printf("[ rewrites  ] %d of %zu exports with %d rewrites\n", count, rows.size(), n);
    EXPECT_GE(byRewrites[0] * 4, (int) rows.size() * 3) << "most exports need no rewrite";
    EXPECT_GE(mp3Once * 4, mp3 * 3) << "most MP3 exports are written once";
}

class FailedListNamesItsItems : public SpeechTable
{
};

// A list of five items at -16 LUFS where two cannot reach the target (a click in silence: whatever gain brings
// it there the limiter takes back): the export fails naming both and how far each stays; the three others are
// written at their targets, and nothing of the two (nor anything hidden) is left.
TEST_F(FailedListNamesItsItems, TheReasonNamesEachItemThatMissedAndTheOthersAreKept)
{
    const auto voice = folder["voice.wav"];
    ASSERT_TRUE(speech::Make(voice, speech::Kind::Dialogue, 2)) << "espeak-ng and sox (scripts/install-deps) could not make the speech";
    const auto click = plexo::test::WriteWav(folder["click.wav"], 48000.0, 5 * 48000, 2,
                                             [](int64_t i, int) { return i == 48000 ? 0.9f : 0.0f; });
    const auto exports = folder["exports"];
    ASSERT_TRUE(exports.createDirectory());
    for (const juce::String ext : { ".mp3", ".wav" })
    {
        SCOPED_TRACE(ext);
        const auto dest = [&](const char* name) { return exports.getChildFile(juce::String(name) + ext).getFullPathName(); };
        const std::vector<AudioExporter::ExportItem> items {
            { juce::StringArray(voice.getFullPathName()), dest("Voice A"), true },
            { juce::StringArray(click.getFullPathName()), dest("Click A"), true },
            { juce::StringArray(voice.getFullPathName()), dest("Track"), false },
            { juce::StringArray(click.getFullPathName()), dest("Click B"), true },
            { juce::StringArray(voice.getFullPathName()), dest("Voice B"), true },
        };
        const auto end = ExportList(items, ext);
        const int result = end.state;
        const auto& reason = end.reason;
        std::printf("[ list      ] %s: %s\n", ext.toRawUTF8(), reason.toRawUTF8());
        ASSERT_EQ(result, State::Failed);
        EXPECT_TRUE(reason.contains("\"Click A" + ext + "\"")) << reason;
        EXPECT_TRUE(reason.contains("\"Click B" + ext + "\"")) << reason;
        EXPECT_TRUE(reason.contains("-16 LUFS")) << reason;
        EXPECT_FALSE(reason.contains("Voice")) << reason;
        EXPECT_FALSE(reason.contains("Track")) << reason;
        // Why each stays off: how far (a number of LU), or what the limiter would do to reach it (a number of dB).
        for (const char* click : { "Click A", "Click B" })
        {
            const auto line = reason.fromFirstOccurrenceOf(click, false, false).upToFirstOccurrenceOf("\n", false, false);
            EXPECT_TRUE(line.contains(" LU ") || line.contains(" dB")) << reason;
        }
        ASSERT_EQ(end.reports.size(), items.size());
        EXPECT_TRUE(end.reports[1].missed.isNotEmpty());
        EXPECT_TRUE(end.reports[3].missed.isNotEmpty());
        EXPECT_EQ(Listing(exports), "Track" + ext + ", Voice A" + ext + ", Voice B" + ext)
            << "the items that met their target are kept, nothing of the others";
        for (const char* name : { "Voice A", "Voice B" })
        {
            const auto m = loudness::MeasureWithFfmpeg(exports.getChildFile(juce::String(name) + ext));
            ASSERT_TRUE(m.ok) << "ffmpeg (scripts/install-deps) could not measure " << name;
            EXPECT_NEAR(m.integrated, -16.0, AudioExporter::targetTolerance) << name;
            EXPECT_LE(m.truePeak, AudioExporter::ceilingDbtp) << name;
        }
        for (const auto& f : exports.findChildFiles(juce::File::findFiles, false, "*"))
            f.deleteFile();
    }
}

class LimitingStaysClean : public SpeechTable
{
};

// Speech, music, drums and low sounds, at -14 and -16 LUFS, to MP3 at 44.1 kHz 128 kbit/s and 48 kHz 320 kbit/s
// and to WAV. Every row that ends Done is at its target within half a LU and under -1 dBTP by ffmpeg, and what
// the limiter did is riding of the level, not shaping of the wave: in the tenth of 20 ms windows turned down
// most, what is not a scaled copy of the source is 20 dB or more under the output, and a low sound's share above
// 300 Hz rises by no more than 3 dB. Every other row is named with its reason and not written. Speech, mono and
// stereo, stays Done.
TEST_F(LimitingStaysClean, EverySourceAtBothTargetsToEveryFormat)
{
    const Format formatsHere[] = { { ".mp3", 44100.0, 128 }, { ".mp3", 48000.0, 320 }, { ".wav", 48000.0, 0 } };
    struct Source
    {
        juce::String what;
        juce::File file;
        bool low;
        bool speechMustHold;
    };
    std::vector<Source> sources;
    for (const auto& [kind, channels] : { std::pair { speech::Kind::Plain, 1 }, std::pair { speech::Kind::Plain, 2 },
                                          std::pair { speech::Kind::QuietInterview, 2 }, std::pair { speech::Kind::Dialogue, 2 } })
    {
        const auto file = folder[juce::String(speech::NameOf(kind)).replace(" ", "-") + "-" + juce::String(channels) + ".wav"];
        ASSERT_TRUE(speech::Make(file, kind, channels)) << "espeak-ng and sox (scripts/install-deps) could not make the speech";
        sources.push_back({ juce::String("speech, ") + speech::NameOf(kind) + (channels == 1 ? ", mono" : ", stereo"), file, false,
                            kind == speech::Kind::Plain });
    }
    for (const auto kind : { programme::Kind::SpeechOverMusic, programme::Kind::Music, programme::Kind::DrumLoop,
                             programme::Kind::KickAndBass, programme::Kind::Bursts100Hz, programme::Kind::Bursts55Hz })
    {
        const auto file = folder[juce::String(programme::NameOf(kind)).replace(" ", "-").replace(",", "") + ".wav"];
        ASSERT_TRUE(programme::Make(file, kind, 6.0)) << programme::NameOf(kind) << ": sox or espeak-ng could not make it";
        sources.push_back({ programme::NameOf(kind), file, programme::IsLow(kind), false });
    }
    std::vector<Row> rows;
    for (const auto& source : sources)
        for (const int lufs : { -14, -16 })
            for (const auto& f : formatsHere)
            {
                Row r { speech::Kind::Plain, 2, lufs, f, source.file, {} };
                r.destination = folder["out-" + juce::String(rows.size()) + f.extension];
                r.what = source.what;
                r.low = source.low;
                rows.push_back(r);
            }
    RunTable(rows);
    // A few rows at once: a child process for every row at the same time is more than a loaded machine starts.
    const size_t atOnce = std::max(2u, std::thread::hardware_concurrency());
    for (size_t first = 0; first < rows.size(); first += atOnce)
    {
        std::vector<std::future<void>> measured;
        for (size_t i = first; i < std::min(rows.size(), first + atOnce); ++i)
            measured.push_back(std::async(std::launch::async, [&rows, i, this] {
                auto& row = rows[i];
                if (row.state != State::Done)
                    return;
                // A lossy row is measured beside a plain encode at the same format of the sound the limiter
                // left (the same source's WAV export at the same target; the source itself when that was not
                // written), so that what the codec alone does to that sound is not counted as the limiter's: a
                // sound ridden down and made louder is denser, and the codec leaves more of it unscaled than of
                // the source at its own level.
                juce::File plain, limited = row.source;
                if (row.format.kbps > 0)
                {
                    for (const auto& other : rows)
                        if (other.source == row.source && other.lufs == row.lufs && other.format.kbps == 0
                            && other.state == State::Done)
                            limited = other.destination;
                    plain = folder["plain-" + juce::String((int) i) + row.format.extension];
                    const auto lame = RunTool({ "lame", "--silent", "-b", juce::String(row.format.kbps), "--resample",
                                                juce::String(row.format.rate / 1000.0), limited.getFullPathName(),
                                                plain.getFullPathName() });
                    if (!lame.succeeded)
                    {
                        row.clean.problem = "lame encoding " + limited.getFullPathName().toStdString() + " (" + lame.ending
                                            + "): " + lame.output;
                        return;
                    }
                }
                row.clean = clean::Measure(row.source, row.destination, folder["decoded-" + juce::String((int) i) + ".wav"], plain,
                                           limited);
            }));
        for (auto& m : measured)
            m.get();
    }

    std::printf("[ clean     ] %-58s %-6s %7s %7s %9s %7s %8s %7s %8s %8s  %s\n", "row", "end", "LUFS", "dBTP", "unscaled",
                "codec", "HF rise", "beyond", "limiter", "lim. HF", "reason");
    int done = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.Name());
        const auto& r = row.report;
        const bool isDone = row.state == State::Done;
        std::printf("[ clean     ] %-58s %-6s %7.2f %7.2f %9.1f %7.1f %8.1f %+7.2f %8.1f %8.1f  %s\n", row.Name().toRawUTF8(),
                    isDone ? "Done" : "named", row.measured.integrated, row.measured.truePeak, row.clean.unscaledDb,
                    row.clean.codecDb, row.clean.highRiseDb, r.gain - r.plainGain, r.unscaledDb, r.highRiseDb,
                    isDone ? "" : r.missed.toRawUTF8());
        if (!isDone)
        {
            // Named with its reason, and nothing of it written.
            EXPECT_EQ(row.state, State::Failed);
            EXPECT_TRUE(row.reason.contains("\"" + row.destination.getFileName() + "\"")) << row.reason;
            EXPECT_TRUE(r.missed.isNotEmpty());
            EXPECT_FALSE(row.destination.exists());
            continue;
        }
        ++done;
        ASSERT_TRUE(row.measured.ok) << "ffmpeg (scripts/install-deps) could not measure " << row.destination.getFullPathName();
        ASSERT_TRUE(row.clean.ok) << "not measured: " << row.clean.problem;
        EXPECT_NEAR(row.measured.integrated, row.lufs, AudioExporter::targetTolerance);
        EXPECT_LE(row.measured.truePeak, AudioExporter::ceilingDbtp);
        EXPECT_LE(row.clean.unscaledDb, -20.0) << "the limiter shapes the wave";
        if (row.low)
        {
            EXPECT_LE(row.clean.highRiseDb, 3.0) << "the limiter lifts what lies above 300 Hz";
        }
    }
    for (const auto& source : sources)
        if (source.speechMustHold)
            for (const auto& row : rows)
                if (row.source == source.file)
                {
                    EXPECT_EQ(row.state, State::Done) << row.Name() << ": " << row.reason;
                }
    std::printf("[ clean     ] %d of %zu rows Done, the others named\n", done, rows.size());
}

class NothingToMeasureIsNamed : public SpeechTable
{
};

// Items with a target (-16 LUFS) whose sound stays under the loudness meter's gates (silence, 20 s of noise at 0.00025 of
// full scale, a 5.1 file whose sound is only in its LFE channel, which the down-mix leaves out) are not written:
// the export's end names each, saying there is nothing to measure; the rest of the list is written.
TEST_F(NothingToMeasureIsNamed, SilentQuietAndLfeOnlyItemsAreNamedAndTheRestWritten)
{
    const auto voice = folder["voice.wav"];
    ASSERT_TRUE(speech::Make(voice, speech::Kind::Dialogue, 2)) << "espeak-ng and sox (scripts/install-deps) could not make the speech";
    const auto silent = plexo::test::WriteWav(folder["silent.wav"], 48000.0, 5 * 48000, 2, [](int64_t, int) { return 0.0f; });
    juce::Random random(9);
    const auto quiet = plexo::test::WriteWav(folder["quiet.wav"], 48000.0, 20 * 48000, 2,
                                             [&](int64_t, int) { return 0.00025f * (2.0f * random.nextFloat() - 1.0f); });
    const auto lfe = plexo::test::WriteWav(folder["lfe.wav"], 48000.0, 5 * 48000, 6, [](int64_t i, int ch) {
        return ch == 3 ? 0.5f * std::sin(2.0f * juce::MathConstants<float>::pi * 50.0f * (float) i / 48000.0f) : 0.0f;
    });
    const auto exports = folder["exports"];
    ASSERT_TRUE(exports.createDirectory());
    for (const juce::String ext : { ".wav", ".mp3" })
    {
        SCOPED_TRACE(ext);
        const auto dest = [&](const char* name) { return exports.getChildFile(juce::String(name) + ext).getFullPathName(); };
        const std::vector<AudioExporter::ExportItem> items {
            { juce::StringArray(voice.getFullPathName()), dest("Voice"), true },
            { juce::StringArray(silent.getFullPathName()), dest("Silent"), true },
            { juce::StringArray(quiet.getFullPathName()), dest("Quiet"), true },
            { juce::StringArray(lfe.getFullPathName()), dest("LFE only"), true },
            { juce::StringArray(silent.getFullPathName()), dest("Silent track"), false },
        };
        const auto end = ExportList(items, ext);
        const int result = end.state;
        const auto& reason = end.reason;
        std::printf("[ nothing   ] %s: %s\n", ext.toRawUTF8(), reason.toRawUTF8());
        ASSERT_EQ(result, State::Failed);
        for (const char* name : { "Silent", "Quiet", "LFE only" })
        {
            const auto line = reason.fromFirstOccurrenceOf("\"" + juce::String(name) + ext + "\"", false, false)
                                  .upToFirstOccurrenceOf("\n", false, false);
            EXPECT_TRUE(line.contains("nothing to measure")) << name << ": " << reason;
        }
        EXPECT_FALSE(reason.contains("\"Voice")) << reason;
        EXPECT_FALSE(reason.contains("Silent track")) << reason;
        EXPECT_EQ(Listing(exports), "Silent track" + ext + ", Voice" + ext) << "the rest of the list is written";
        const auto m = loudness::MeasureWithFfmpeg(exports.getChildFile("Voice" + ext));
        ASSERT_TRUE(m.ok) << "ffmpeg (scripts/install-deps) could not measure the voice";
        EXPECT_NEAR(m.integrated, -16.0, AudioExporter::targetTolerance);
        for (const auto& f : exports.findChildFiles(juce::File::findFiles, false, "*"))
            f.deleteFile();
    }
}

} // namespace
