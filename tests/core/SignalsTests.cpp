/*
 * Checks the signal and connection behaviour that other code builds on: slots run in the order
 * they were connected, can be blocked or removed one by one, and may emit or disconnect while an
 * emission is running. A scoped_connection disconnects when it is destroyed, while a plain
 * connection leaves its slot in place.
 */
#include "core/Signals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Target
{
    std::vector<int> got;
    void On(int v) { got.push_back(v); }
    // Stores the negated value, so one vector shows which of the two member functions ran.
    void Other(int v) { got.push_back(-v); }
};

TEST(Signals, SlotsRunInConnectionOrder)
{
    sigslot::signal_st<int> s;
    std::string order;
    sigslot::scoped_connection a = s.connect([&](int) { order += 'a'; });
    sigslot::scoped_connection b = s.connect([&] { order += 'b'; });
    sigslot::scoped_connection c = s.connect([&](int) { order += 'c'; });
    s(1);
    EXPECT_EQ(order, "abc");
}

TEST(Signals, BlockingTheSignalOrOneConnection)
{
    sigslot::signal_st<int> s;
    int a = 0, b = 0;
    sigslot::connection ca = s.connect([&](int) { ++a; });
    sigslot::scoped_connection cb = s.connect([&](int) { ++b; });
    s.block();
    s(1);
    EXPECT_EQ(a + b, 0);
    s.unblock();
    // Blocks this slot alone, so the next emission reaches b and leaves a at 0.
    ca.block();
    s(1);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    ca.unblock();
    s(1);
    EXPECT_EQ(a, 1);
    ca.disconnect();
}

TEST(Signals, DisconnectByMemberFunctionAndObject)
{
    sigslot::signal_st<int> s;
    Target t1, t2;
    s.connect(&Target::On, &t1);
    s.connect(&Target::On, &t1);
    s.connect(&Target::Other, &t1);
    s.connect(&Target::On, &t2);
    s.disconnect(&Target::On, &t1); // every matching slot goes, nothing else
    s(3);
    EXPECT_EQ(t1.got, (std::vector<int>{ -3 }));
    EXPECT_EQ(t2.got, (std::vector<int>{ 3 }));
    // The slots hold plain pointers to t1 and t2, which are destroyed before s because they were
    // declared after it.
    s.disconnect_all();
}

TEST(Signals, NestedEmissionAndDisconnectDuringEmission)
{
    sigslot::signal_st<int> s;
    std::vector<int> seen;
    // Declared before the slot that captures it and assigned after, so that the slot to be removed
    // is second in line. s(1) records 1 and emits 2; the nested run records 2 and disconnects, so
    // neither 102 nor 101 is ever recorded.
    sigslot::scoped_connection later;
    sigslot::scoped_connection first = s.connect([&](int v) {
        seen.push_back(v);
        if (v == 1)
            s(2); // nested
        later.disconnect(); // removes a slot that has not yet run in this emission
    });
    later = s.connect([&](int v) { seen.push_back(100 + v); });
    s(1);
    EXPECT_EQ(seen, (std::vector<int>{ 1, 2 }));
}

TEST(Signals, SlotMayDisconnectItself)
{
    sigslot::signal_st<> s;
    int calls = 0;
    // Captured by reference and assigned once connect() returns, which is before the first
    // emission can run the slot.
    sigslot::connection self;
    self = s.connect([&] {
        ++calls;
        self.disconnect();
    });
    s();
    s();
    EXPECT_EQ(calls, 1);
}

TEST(Signals, ScopedConnectionMovesAndReleases)
{
    sigslot::signal_st<> s;
    int calls = 0;
    sigslot::scoped_connection a = s.connect([&] { ++calls; });
    sigslot::scoped_connection b = std::move(a);
    s();
    EXPECT_EQ(calls, 1);
    // Hands the slot to a plain connection and leaves b empty, so moving b into a scope that ends
    // disconnects nothing.
    sigslot::connection kept = b.release();
    { sigslot::scoped_connection gone = std::move(b); }
    s();
    EXPECT_EQ(calls, 2); // released: survives the scoped handle
    kept.disconnect();
    s();
    EXPECT_EQ(calls, 2);
}

TEST(Signals, ConnectionOutlivingItsSignalIsHarmless)
{
    sigslot::scoped_connection c;
    {
        sigslot::signal_st<int> s;
        c = s.connect([](int) {});
        EXPECT_TRUE(c.connected());
    }
    EXPECT_FALSE(c.connected());
}

} // namespace
