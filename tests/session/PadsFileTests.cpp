/*
 * Checks the pads XML reader and writer against two stored texts, default.pads and full.pads, and
 * against the same records built in code. Faulty input is made by editing the stored text, so the
 * edits depend on its exact tabs, element names and values. One group of cases shows that an
 * unusable value is replaced on its own, another that a structural fault drops the whole read. The
 * last tests take records from a live bank through SnapshotPads.
 */
#include "FakePads.h"
#include "SessionTestSupport.h"

#include "pads/TaloPlexoKadraPads.h"

#include "session/PadsFile.h"
#include "session/SessionStartup.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <functional>

using plexo::KadraPadsData;
using plexo::test::Fixture;
using plexo::test::ReadText;

namespace {

std::string PadsGolden(const char* name) { return ReadText(Fixture(juce::String("pads/") + name)); }

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

/** Replaces, inside pad element `pad`, the first `from` by `to`. */
std::string EditPad(std::string text, int pad, const std::string& from, const std::string& to)
{
    // The pads lie two tabs deep, which tells pad 0 from the one-tab element around them that is
    // also named value0. The closing bracket keeps value1 from matching value10.
    const std::string open = "\t\t<value" + std::to_string(pad) + ">";
    const auto start = text.find(open);
    const auto at = text.find(from, start);
    // The search is not bounded by the end of the pad, so `from` must occur in the pad itself. If
    // it is not found at all, this reports it and replace then throws std::out_of_range, which
    // keeps the test from going on with unedited text.
    EXPECT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    return text;
}

std::unique_ptr<KadraPadsData> Read(const std::string& text, bool expectRead = true)
{
    auto pads = std::make_unique<KadraPadsData>();
    EXPECT_EQ(plexo::ReadPadsXml(text, *pads), expectRead);
    return pads;
}

} // namespace

TEST(PadsFile, DefaultRecordsWriteTheFixtureBytes)
{
    const auto pads = std::make_unique<KadraPadsData>();
    EXPECT_EQ(plexo::WritePadsXml(*pads), PadsGolden("default.pads"));
}

TEST(PadsFile, FullRecordsWriteTheFixtureBytes)
{
    const auto pads = std::make_unique<KadraPadsData>(plexo::test::FullPadsRecords());
    EXPECT_EQ(plexo::WritePadsXml(*pads), PadsGolden("full.pads"));
}

TEST(PadsFile, FixturesReadAsTheirRecords)
{
    // Reading is compared with records made in code, because a mere round trip would miss a
    // mistake shared by the reader and the writer.
    const auto full = std::make_unique<KadraPadsData>(plexo::test::FullPadsRecords());
    EXPECT_TRUE(*Read(PadsGolden("full.pads")) == *full);
    const auto defaults = std::make_unique<KadraPadsData>();
    EXPECT_TRUE(*Read(PadsGolden("default.pads")) == *defaults);
}

TEST(PadsFile, SavesThroughTheFile)
{
    const juce::TemporaryFile temp(".pads");
    const auto full = std::make_unique<KadraPadsData>(plexo::test::FullPadsRecords());
    ASSERT_TRUE(SavePadsFile(*full, temp.getFile().getFullPathName().toStdString()));
    EXPECT_EQ(ReadText(temp.getFile()), PadsGolden("full.pads"));
    auto back = std::make_unique<KadraPadsData>();
    ASSERT_TRUE(plexo::ReadPadsFile(temp.getFile(), *back));
    EXPECT_TRUE(*back == *full);
}

TEST(PadsFile, EffectsWithoutVersionHoldNormalisedFilters)
{
    std::string text = PadsGolden("default.pads");
    for (const char* effect : { "<reverb>", "<echo>" })
    {
        const auto start = text.find(effect, text.find("\t\t<value5>"));
        text.erase(text.find("<version>1</version>", start), std::string("<version>1</version>").size());
        const auto low = text.find("<lowCut>0</lowCut>", start);
        text.replace(low, std::string("<lowCut>0</lowCut>").size(), "<lowCut>0.5</lowCut>");
        const auto high = text.find("<highCut>0</highCut>", start);
        text.replace(high, std::string("<highCut>0</highCut>").size(), "<highCut>0.5</highCut>");
    }
    const auto pads = Read(text);
    const KadraPadData& pad = (*pads)[5];
    // Without a version the stored 0.5 is taken as normalised and converted, to 140 for the low
    // cut and 5750 for the high cut. The record then carries version 1, whose cuts are read as
    // stored, so a saved copy is not converted a second time.
    EXPECT_EQ(pad.reverb.lowCut, 140.0f);
    EXPECT_EQ(pad.reverb.highCut, 5750.0f);
    EXPECT_EQ(pad.echo.lowCut, 140.0f);
    EXPECT_EQ(pad.echo.highCut, 5750.0f);
    EXPECT_EQ(pad.reverb.version, 1);
    EXPECT_EQ(pad.echo.version, 1);
    EXPECT_EQ((*pads)[4].reverb.lowCut, 0.0f); // version 1: as stored
}

// `from` and `to` run up to the first bracket of the closing tag, so a 0 matches as the whole
// number and not as the start of a longer one. `field` picks the member to compare from the record
// that was read.
struct PadValueCase
{
    const char* name;
    const char* from;
    const char* to;
    std::function<int32_t(const KadraPadData&)> field;
    int32_t expected;
};

class PadsFileValues : public ::testing::TestWithParam<PadValueCase>
{
};

TEST_P(PadsFileValues, OutOfRangeValuesBecomeUsable)
{
    const PadValueCase& c = GetParam();
    const auto pads = Read(EditPad(PadsGolden("default.pads"), 9, c.from, c.to));
    EXPECT_EQ(c.field((*pads)[9]), c.expected);
}

// The fallback depends on the member. pressMode goes to the nearer end of its range, so 7 gives 2
// and -3 gives 0, while unknown values of mode, triggerMode and mixerAction become 0. An unusable
// fxInput becomes -1: 7 is refused and 8 is kept. The names turn into test names, where googletest
// takes no minus sign, hence the spelled-out Minus.
INSTANTIATE_TEST_SUITE_P(
    Cases, PadsFileValues,
    ::testing::Values(
        PadValueCase{ "PressMode7", "<pressMode>0<", "<pressMode>7<", [](const auto& p) { return p.pressMode; }, 2 },
        PadValueCase{ "PressModeMinus3", "<pressMode>0<", "<pressMode>-3<", [](const auto& p) { return p.pressMode; },
                      0 },
        PadValueCase{ "PressMode1", "<pressMode>0<", "<pressMode>1<", [](const auto& p) { return p.pressMode; }, 1 },
        PadValueCase{ "Mode9", "<mode>0<", "<mode>9<", [](const auto& p) { return p.mode; }, 0 },
        PadValueCase{ "Mode4", "<mode>0<", "<mode>4<", [](const auto& p) { return p.mode; }, 4 },
        PadValueCase{ "TriggerMode2", "<triggerMode>0<", "<triggerMode>2<", [](const auto& p) { return p.triggerMode; },
                      0 },
        PadValueCase{ "MixerAction5", "<mixerAction>0<", "<mixerAction>5<",
                      [](const auto& p) { return p.mixerAction; }, 0 },
        PadValueCase{ "MixerActionMinus1", "<mixerAction>0<", "<mixerAction>-1<",
                      [](const auto& p) { return p.mixerAction; }, 0 },
        PadValueCase{ "FxInput7", "<fxInput1>0<", "<fxInput1>7<", [](const auto& p) { return p.fxInput1; }, -1 },
        PadValueCase{ "FxInput8", "<fxInput1>0<", "<fxInput1>8<", [](const auto& p) { return p.fxInput1; }, 8 },
        PadValueCase{ "FxInputMinus1", "<fxInput2>0<", "<fxInput2>-1<", [](const auto& p) { return p.fxInput2; }, -1 },
        PadValueCase{ "FxInputMinus5", "<fxInput4>0<", "<fxInput4>-5<", [](const auto& p) { return p.fxInput4; }, -1 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PadsFile, BadNumbersCostOnlyTheirOwnValue)
{
    std::string text = PadsGolden("full.pads");
    text = EditPad(std::move(text), 0, "<colour>4294901760<", "<colour>red<");
    text = EditPad(std::move(text), 0, "<fadeInSeconds>1.5<", "<fadeInSeconds>nan<");
    text = EditPad(std::move(text), 0, "<semitones>7<", "<semitones>1e308<");
    const auto pads = Read(text);

    // Each unusable number falls back to its member's default, while the rest of pad 0 and the
    // other 63 pads keep the full values.
    auto expected = std::make_unique<KadraPadsData>(plexo::test::FullPadsRecords());
    (*expected)[0].colour = KadraPadData().colour;
    (*expected)[0].fadeInSeconds = KadraPadData().fadeInSeconds;
    (*expected)[0].pitchShift.semitones = PitchShiftParametersData().semitones;
    EXPECT_TRUE(*pads == *expected);
}

struct PadFailureCase
{
    const char* name;
    std::function<std::string(std::string)> edit;
};

class PadsFileFailures : public ::testing::TestWithParam<PadFailureCase>
{
};

TEST_P(PadsFileFailures, DropTheWholeRead)
{
    // Starts from the full records, so that the comparison with defaults proves a failed read also
    // clears what was there before.
    auto pads = std::make_unique<KadraPadsData>(plexo::test::FullPadsRecords());
    EXPECT_FALSE(plexo::ReadPadsXml(GetParam().edit(PadsGolden("full.pads")), *pads));
    const auto defaults = std::make_unique<KadraPadsData>();
    EXPECT_TRUE(*pads == *defaults);
}

std::string WithoutLastPad(std::string text)
{
    const auto from = text.find("\t\t<value63>");
    // Takes the closing tag and its line end along, so the rest stays well-formed and the number
    // of pads is the only thing wrong.
    const auto to = text.find("\t\t</value63>\n") + std::string("\t\t</value63>\n").size();
    return text.erase(from, to - from);
}

// A missing element fails the read, unlike an unusable number, which costs just its own value. An
// effect's version is an exception and may be absent, as the test on normalised filters shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, PadsFileFailures,
    ::testing::Values(
        PadFailureCase{ "SixtyThreePads", WithoutLastPad },
        PadFailureCase{ "MissingPadKey", [](std::string t) { return EditPad(std::move(t), 3, "<loop>false</loop>", ""); } },
        PadFailureCase{ "MissingEffectOn", [](std::string t) { return EditPad(std::move(t), 3, "<on>false</on>", ""); } },
        PadFailureCase{ "MissingEffectParameter",
                        [](std::string t) { return EditPad(std::move(t), 3, "<semitones>0</semitones>", ""); } },
        PadFailureCase{ "Truncated", [](std::string t) { return t.substr(0, t.size() / 2); } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PadsFile, PadsAreTakenInDocumentOrderWhateverTheirNamesAndExtrasIgnored)
{
    std::string text = PadsGolden("full.pads");
    // Rename the first pad and add a 65th element.
    text.replace(text.find("\t\t<value0>"), 10, "\t\t<first>");
    // This has to come before the insertion: the closing tag of pad 0 contains the one-tab text
    // searched for next, and the extra element would land inside the pad instead of after the last
    // one.
    text.replace(text.find("\t\t</value0>"), 11, "\t\t</first>");
    text.insert(text.find("\t</value0>"), "\t\t<extra><broken/></extra>\n");
    const auto full = std::make_unique<KadraPadsData>(plexo::test::FullPadsRecords());
    EXPECT_TRUE(*Read(text) == *full);
}

TEST(PadsFile, WrittenRecordsCarryVersion0AndEffectVersion1)
{
    TaloPlexoKadraPads bank;
    bank.pads[2].reverbOn.Set(true);
    bank.pads[2].name.Set("Pad 3");
    const auto records = std::make_unique<KadraPadsData>(plexo::SnapshotPads(bank));
    const std::string text = plexo::WritePadsXml(*records);
    // A pad's own version lies three tabs deep and an effect's four. The three-tab pattern would
    // also fit the end of four tabs, so the differing values 0 and 1 keep the counts apart: 64
    // pads plus 64 times 6 effects make 448 versions.
    EXPECT_EQ(Count(text, "\t\t\t<version>0</version>"), 64u);
    EXPECT_EQ(Count(text, "\t\t\t\t<version>1</version>"), 64u * 6u);
    EXPECT_EQ(Count(text, "<version>"), 64u * 7u);
}

TEST(PadsFile, SnapshotCopiesEveryStoredMember)
{
    // A plain bank: the real one derives names and inputs from a pad's mode while records are applied.
    plexo::test::FakeBank bank;
    const auto full = std::make_unique<KadraPadsData>(plexo::test::FullPadsRecords());
    plexo::ApplyPadsData(bank, *full);
    const auto snapshot = std::make_unique<KadraPadsData>(plexo::SnapshotPads(bank));
    EXPECT_TRUE(*snapshot == *full);
}

TEST(PadsFile, SnapshotBeyondThePadCountTakesTheDefaultPad)
{
    TaloPlexoKadraPads bank;
    bank.pads[40].name.Set("hidden");
    auto range = bank.range.Get();
    range.padCount = 32;
    bank.range.Set(range);
    const auto snapshot = std::make_unique<KadraPadsData>(plexo::SnapshotPads(bank));
    EXPECT_EQ((*snapshot)[40].name, "");
    // The default here is that of a live pad, not of a default record, whose highCut is 0 as in
    // default.pads. With a padCount of 32 the last pad taken from the bank is 31, so pad 40 loses
    // its name as well.
    EXPECT_EQ((*snapshot)[40].echo.highCut, 5750.0f);
}
