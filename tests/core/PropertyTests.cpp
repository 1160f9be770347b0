/*
 * Checks when a Property stores a value and what it announces. Set() compares first, emits
 * Changing with the new value while the old one is still stored, then stores it and emits Changed;
 * ForceSet() emits even for an equal value. The early tests watch one property, partly through a
 * Recorder that logs both signals. The later ones join two properties with Bind() or Link() and
 * count the emissions on each side, so their results depend on whether the links or the watching
 * slots were connected first. Equality is what stops a bound pair from passing a value round for
 * ever.
 */
#include "core/Property.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Records what each signal of a property announced.
template <typename T>
struct Recorder
{
    // Both slots capture this, so a Recorder has to stay where it was built: a moved one would
    // leave its slots writing to the old object. The connections are declared after the vectors
    // and so are destroyed before them, which ends the slots while their logs still exist.
    explicit Recorder(Property<T>& p)
    {
        changing = p.Changing.connect([this, &p](const T& v) {
            log.push_back("changing");
            changingArgs.push_back(v);
            // Reading the property inside the slot captures what is stored at that moment, to be
            // set against the value being announced.
            changingSawStored.push_back(p.Get());
        });
        changed = p.Changed.connect([this](const T& v) {
            log.push_back("changed");
            changedArgs.push_back(v);
        });
    }
    std::vector<std::string> log;
    std::vector<T> changingArgs, changingSawStored, changedArgs;
    sigslot::scoped_connection changing, changed;
};

struct SetCase
{
    const char* name;
    double initial;
    double next;
    bool force;
    // Counts both signals together: 2 is one Changing plus one Changed, 0 is silence.
    int expectedSignals;
};

// GoogleTest finds this through the argument's namespace and prints the case's name in a failure
// instead of the struct's raw bytes.
void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

class FloatSet : public ::testing::TestWithParam<SetCase> {};

TEST_P(FloatSet, EmitsOnlyWhenTheValueDiffers)
{
    const auto c = GetParam();
    Property<double> p(c.initial);
    Recorder<double> r(p);
    if (c.force)
        p.ForceSet(c.next);
    else
        p.Set(c.next);
    EXPECT_EQ(static_cast<int>(r.log.size()), c.expectedSignals) << c.name;
    if (c.expectedSignals > 0)
    {
        // The order counts as well as the number: Changing has to come before Changed.
        EXPECT_EQ(r.log, (std::vector<std::string>{ "changing", "changed" }));
    }
}

const double nan = std::numeric_limits<double>::quiet_NaN();

// A plain == would announce NaN over NaN, since NaN never equals itself, so that row needs a
// comparison of its own. The zeros need none: 0.0 == -0.0 holds, and a change of sign alone stays
// silent.
INSTANTIATE_TEST_SUITE_P(Values, FloatSet,
                         ::testing::Values(SetCase{ "unchanged", 1.5, 1.5, false, 0 },
                                           SetCase{ "changed", 1.5, 2.5, false, 2 },
                                           SetCase{ "force same value", 1.5, 1.5, true, 2 },
                                           SetCase{ "nan to nan", nan, nan, false, 0 },
                                           SetCase{ "value to nan", 1.0, nan, false, 2 },
                                           SetCase{ "plus zero to minus zero", 0.0, -0.0, false, 0 },
                                           SetCase{ "minus zero to plus zero", -0.0, 0.0, false, 0 }),
                         [](const auto& info) {
                             // GoogleTest accepts only ASCII letters, digits and underscores here,
                             // so "force same value" becomes "force_same_value". The results must
                             // also be unique in the suite, so two names that differ only in
                             // punctuation would clash. The cast keeps a negative char away from
                             // isalnum, where it is undefined.
                             std::string n = info.param.name;
                             for (auto& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST(Property, BoundFloatsSettleOnNaN)
{
    // NaN equals NaN for a property, so a bound pair takes it once instead of handing it back and forth.
    Property<float> first(1.0f), second(2.0f);
    // Bound before the counter is connected, so the 1.0 that second takes over here is not
    // counted. The first NaN reaches second, whose link back forces it into first; first announces
    // it again, finds second already at NaN and the round ends. The second Set() is equal and
    // emits nothing.
    Property<float>::Bind(first, second);
    int changed = 0;
    sigslot::scoped_connection c = second.Changed.connect([&] { ++changed; });
    first.Set(std::numeric_limits<float>::quiet_NaN());
    first.Set(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(second.Get()));
    EXPECT_EQ(changed, 1);
}

TEST(Property, StringComparesTextCaseSensitively)
{
    Property<juce::String> p(juce::String("Talo"));
    Recorder<juce::String> r(p);
    p.Set(juce::String(std::string("Talo"))); // another string object, same text
    EXPECT_TRUE(r.log.empty());
    p.Set("talo");
    ASSERT_EQ(r.changedArgs.size(), 1u);
    EXPECT_EQ(r.changedArgs[0], "talo");
}

// A text from outside that is no UTF-8 is stored by its bytes. JUCE's comparison decodes "\xC0 x" as "" and
// "ab\xE0c" as "ab": the property compares the bytes, so each such value is stored and announced.
TEST(Property, StringThatIsNoUtf8IsComparedByItsBytes)
{
    const auto bytes = [](const std::string& s) { return juce::String::fromUTF8(s.data(), int(s.size())); };
    // Some literals are split because a hex escape takes in every hex digit that follows: "\xE0c"
    // would be read as one escape, while "\xE0" "c" is two bytes. No value holds a zero byte,
    // which would cut short the C string read back below.
    const std::pair<std::string, std::string> cases[] = {
        { "", "\xC0 la plage" }, { "ab", "ab\xE0" "c" }, { "x", "x\xC0\x80\xC0\x80" }, { "\xF0x", "\xE0y" },
        { "A", "A\xC0\x80\xC0\xAF" }, { "", "\xF0##" }, { "caf\xE9" "ab", "caf\xE9" "cd" },
    };
    for (const auto& [before, after] : cases)
    {
        Property<juce::String> p(bytes(before));
        Recorder<juce::String> r(p);
        p.Set(bytes(after));
        ASSERT_EQ(r.changedArgs.size(), 1u) << after;
        // Compared as std::string, byte for byte. A juce::String comparison would decode both
        // sides and could pass two different values as equal.
        EXPECT_EQ(std::string(p.Get().toRawUTF8()), after);
        p.Set(bytes(after));
        EXPECT_EQ(r.changedArgs.size(), 1u) << "the same bytes again are no change";

        // The same rule has to hold for the texts inside an array: an array whose only element
        // differs in undecodable bytes must still be stored.
        Property<juce::StringArray> paths(juce::StringArray(bytes(before)));
        paths.Set(juce::StringArray(bytes(after)));
        EXPECT_EQ(std::string(paths.Get()[0].toRawUTF8()), after);
    }
}

TEST(Property, ChangingSeesOldValueAndReceivesNew)
{
    Property<int> p(3);
    Recorder<int> r(p);
    // With 3 stored and 7 set, Changing hands out 7 while Get() still returns 3; Get() returns 7
    // once the call is over.
    p.Set(7);
    ASSERT_EQ(r.changingArgs.size(), 1u);
    EXPECT_EQ(r.changingArgs[0], 7);
    EXPECT_EQ(r.changingSawStored[0], 3);
    EXPECT_EQ(r.changedArgs[0], 7);
    EXPECT_EQ(p.Get(), 7);
}

TEST(Property, BlockedSignalsStillStore)
{
    Property<int> p(1);
    Recorder<int> r(p);
    p.Changed.block();
    // A blocked signal is skipped without holding back the store or the other signal. The log
    // grows to 1 here through Changing alone, stays at 1 for the 3 with both blocked, and reaches
    // 3 when the 4 emits both again.
    p.Set(2);
    EXPECT_EQ(p.Get(), 2);
    EXPECT_EQ(r.log, (std::vector<std::string>{ "changing" }));
    p.Changing.block();
    p.Set(3);
    EXPECT_EQ(p.Get(), 3);
    EXPECT_EQ(r.log.size(), 1u);
    p.Changed.unblock();
    p.Changing.unblock();
    p.Set(4);
    EXPECT_EQ(r.log.size(), 3u);
}

TEST(Property, NotifyAnnouncesStoredValueWithoutStoring)
{
    Property<int> p(5);
    Recorder<int> r(p);
    // Emits the same pair as a real change, both carrying the stored 5, although no value differs.
    p.Notify();
    EXPECT_EQ(r.log, (std::vector<std::string>{ "changing", "changed" }));
    EXPECT_EQ(r.changingArgs[0], 5);
    EXPECT_EQ(r.changedArgs[0], 5);
}

TEST(Property, LaterSlotsSeeTheNewestValue)
{
    Property<int> p(0);
    std::vector<int> seen;
    // Connected before b, so it runs first in each emission. The test on v ends the recursion: the
    // nested emission carries 2 and sets nothing.
    sigslot::scoped_connection a = p.Changed.connect([&](const int& v) {
        if (v == 1)
            p.Set(2); // a slot changes the property again
    });
    sigslot::scoped_connection b = p.Changed.connect([&](const int& v) { seen.push_back(v); });
    p.Set(1);
    // The nested emission reaches b first with 2; the outer emission then hands b the stored value, also 2.
    EXPECT_EQ(seen, (std::vector<int>{ 2, 2 }));
}

TEST(Property, StoresTheValueGivenEvenWhenItsSourceChangesMeanwhile)
{
    // a follows b by reference; a slot on a's Changing puts b back, and that echo does not reach a (which
    // still holds its old value). a must still end with the value it announced.
    Property<bool> a(false), b(false);
    // b.Set(true) calls a.Set(v), where v may refer to b's own storage. Before a stores, its
    // Changing slot sets b to false, so that reference would now read false. The nested
    // a.Set(false) finds a still false and does nothing. Set() therefore has to keep its own copy
    // of the value it was given; reading the reference after Changing would store false in a.
    sigslot::scoped_connection follow = b.Changed.connect([&](const bool& v) { a.Set(v); });
    sigslot::scoped_connection echo = a.Changing.connect([&](const bool&) { b.Set(false); });
    std::vector<bool> announced;
    sigslot::scoped_connection watch = a.Changed.connect([&](const bool& v) { announced.push_back(v); });
    b.Set(true);
    EXPECT_TRUE(a.Get());
    EXPECT_EQ(announced, (std::vector<bool> { true }));
    EXPECT_FALSE(b.Get());
}

TEST(Property, DestroyedFollowerHearsNothing)
{
    Property<int> p(0);
    int calls = 0;
    {
        sigslot::scoped_connection c = p.Changed.connect([&] { ++calls; });
        p.Set(1);
    }
    p.Set(2);
    EXPECT_EQ(calls, 1);
}

TEST(Property, MoveTakesValueAndLeavesSignalsBehind)
{
    Property<juce::String> a(juce::String("text"));
    int calls = 0;
    sigslot::scoped_connection c = a.Changed.connect([&] { ++calls; });
    // The new property takes the text but none of the slots, so setting b must not run the slot
    // that was connected to a. Followers of a moved property have to connect again.
    Property<juce::String> b(std::move(a));
    EXPECT_EQ(b.Get(), "text");
    EXPECT_TRUE(a.Get().isEmpty());
    b.Set("other");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(b.Changed.slot_count(), 0u);
}

TEST(Property, RecursiveMutexPolicyAllowsNestedSets)
{
    Property_Base<std::recursive_mutex, bool> flag(false);
    int calls = 0;
    // The slot calls Set() on the same thread while the outer emission is still running, so a
    // mutex held across the emission must be one that its owner can lock again. The calls are one
    // for true and one for the nested false.
    sigslot::scoped_connection c = flag.Changed.connect([&](const bool& v) {
        ++calls;
        if (v)
            flag.Set(false);
    });
    flag.Set(true);
    EXPECT_FALSE(flag.Get());
    EXPECT_EQ(calls, 2);
}

// ---- Bind ----

struct BindFixture : ::testing::Test
{
    // The two start apart, so Bind() has a value to hand over unless a test makes them equal
    // first.
    Property<int> first { 1 };
    Property<int> second { 2 };
    std::vector<int> firstSeen, secondSeen;
    sigslot::scoped_connection fc, sc;

    // Kept apart from the set-up so that each test chooses what is recorded: called before Bind(),
    // it catches what binding itself emits; called after, its slots run behind the link's own.
    void Follow()
    {
        fc = first.Changed.connect([this](const int& v) { firstSeen.push_back(v); });
        sc = second.Changed.connect([this](const int& v) { secondSeen.push_back(v); });
    }
};

TEST_F(BindFixture, EqualPairEmitsNothingAtBindTime)
{
    second.Set(1);
    Follow();
    Property<int>::Bind(first, second);
    EXPECT_TRUE(firstSeen.empty());
    EXPECT_TRUE(secondSeen.empty());
}

TEST_F(BindFixture, DifferingPairMakesTheSecondTakeTheFirstsValue)
{
    Follow();
    Property<int>::Bind(first, second);
    EXPECT_EQ(second.Get(), 1);
    // The second takes the value before the links exist: it emits once, the first stays silent.
    EXPECT_EQ(secondSeen, (std::vector<int>{ 1 }));
    EXPECT_TRUE(firstSeen.empty());
}

TEST_F(BindFixture, ChangeOnFirstIsSeenTwiceByItsFollowersOnceByTheSeconds)
{
    Property<int>::Bind(first, second);
    Follow();
    // The link's slot was connected before the recorders and runs first. It sets second to 9, and
    // second's link forces 9 back into first. That nested announcement finds second equal, stops
    // there and records the first 9; second's recorder follows, and the outer emission of first
    // records the other 9.
    first.Set(9);
    EXPECT_EQ(first.Get(), 9);
    EXPECT_EQ(second.Get(), 9);
    EXPECT_EQ(firstSeen, (std::vector<int>{ 9, 9 }));
    EXPECT_EQ(secondSeen, (std::vector<int>{ 9 }));
}

TEST_F(BindFixture, ChangeOnSecondIsSeenOnceByEach)
{
    Property<int>::Bind(first, second);
    Follow();
    // The link forces 5 into first, which announces it once. First's link then offers 5 to second,
    // which already holds it, so the round ends without a second emission on either side.
    second.Set(5);
    EXPECT_EQ(first.Get(), 5);
    EXPECT_EQ(firstSeen, (std::vector<int>{ 5 }));
    EXPECT_EQ(secondSeen, (std::vector<int>{ 5 }));
}

TEST_F(BindFixture, NotifyOnFirstStopsAtTheSecond)
{
    Property<int>::Bind(first, second);
    Follow();
    // Both hold 1 after the bind. The link from first uses a comparing set, so second stays
    // silent; the link from second forces, so a Notify() on that side does reach the followers of
    // first.
    first.Notify();
    EXPECT_EQ(firstSeen.size(), 1u);
    EXPECT_TRUE(secondSeen.empty());
    second.Notify();
    EXPECT_EQ(firstSeen.size(), 2u); // the first's ForceSet announces it again
    EXPECT_EQ(secondSeen.size(), 1u);
}

TEST_F(BindFixture, UnbindRemovesBothDirections)
{
    Property<int>::Bind(first, second);
    Property<int>::Unbind(first, second);
    Follow();
    first.Set(7);
    second.Set(8);
    EXPECT_EQ(first.Get(), 7);
    EXPECT_EQ(second.Get(), 8);
    // The one slot left on each side is the recorder from Follow(), so neither direction of the
    // link remains.
    EXPECT_EQ(first.Changed.slot_count(), 1u);
    EXPECT_EQ(second.Changed.slot_count(), 1u);
}

TEST_F(BindFixture, LinkEndsWithItsHandle)
{
    {
        // The handle owns the link. While it lives, 4 reaches second; after the block neither the
        // 6 from first nor the 3 from second crosses over.
        PropertyLink link = first.Link(second);
        first.Set(4);
        EXPECT_EQ(second.Get(), 4);
    }
    first.Set(6);
    EXPECT_EQ(second.Get(), 4);
    second.Set(3);
    EXPECT_EQ(first.Get(), 6);
}

// Either side may be destroyed first; setting the survivor must not reach the dead one (ASan shows a
// use-after-free otherwise).
TEST(PropertyBind, EitherSideMayDieFirst)
{
    for (bool killFirst : { true, false })
    {
        auto a = std::make_unique<Property<juce::String>>(juce::String("a"));
        auto b = std::make_unique<Property<juce::String>>(juce::String("b"));
        Property<juce::String>::Bind(*a, *b);
        PropertyLink link = a->Link(*b); // a link handle outliving a side must be harmless too
        if (killFirst)
        {
            a.reset();
            b->Set("after");
            b->ForceSet("again");
            // Zero slots means that the side that died took its end of both the Bind() and the
            // Link() with it. The handle is destroyed later, at the end of the loop body, with one
            // side already gone.
            EXPECT_EQ(b->Changed.slot_count(), 0u);
        }
        else
        {
            b.reset();
            a->Set("after");
            a->Notify();
            EXPECT_EQ(a->Changed.slot_count(), 0u);
        }
    }
}

TEST(PropertyBind, BindingToItselfDoesNothing)
{
    Property<int> p(1);
    // A property linked to itself would force its own value back into itself on each change, so no
    // slot may be connected.
    Property<int>::Bind(p, p);
    p.Set(2);
    EXPECT_EQ(p.Changed.slot_count(), 0u);
}

} // namespace
