#pragma once
// Simulated maker devices for tests, on plexo::FakeHidBackend.
//
// A SimulatedHidDevice is a device on the fake bus: vendor, product, usage page, serial, version and report
// size come from its properties (MakeSimulatedProperties gives the usual ones for a product). It answers the
// host's output reports with input reports in one of two ways, which can be mixed:
//
//  * a reply script: rules that match an output report (report id and leading payload bytes) and answer
//    with an input report, after an optional delay, or stay silent, or refuse the report (the host's send
//    fails). Rules are tried in the order they were added; a rule may be limited to a number of uses.
//
//        auto rx = std::make_shared<plexo::sim::SimulatedHidDevice>(plexo::sim::MakeSimulatedProperties(42, "RX1"));
//        rx->Script().On(1, {'B'}).Reply(1, {'B', 'A', 1}).After(5.0);   // answer "B" after 5 ms
//        rx->Script().On(1, {'Q'}).Silent();                              // swallow "Q"
//        rx->Script().On(9, {}).Refuse().Times(1);                        // the next report-9 send fails
//
//  * a model: subclass and override HandleOutputReport, which sees the payload without the report id and
//    answers with Reply(...). Model simulators of the wireless systems and microphones are written so.
//
// Every output report is recorded as it went on the wire (FakeHidDevice::OutputReports); OutputPayloads
// gives the same without report ids. Devices are plugged and unplugged at run time through the bus (see
// HidTestRig for the usual set-up with a transport).
//
// Thread-safety: output reports arrive on the sender's thread; scripts may be changed from any thread.

#include "platform/hid/FakeHidBackend.h"

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace plexo::sim {

using Bytes = std::vector<std::uint8_t>;

/** Properties of a maker device of `productId`: vendor 61605, usage page 0xFF00, numbered 64-byte input
    reports, version 1.0.0 (0x0100), and `serial`. */
HidDeviceProperties MakeSimulatedProperties(std::uint16_t productId, const std::string& serial,
                                            std::uint16_t versionNumber = 0x0100);

/** One rule of a reply script. */
struct ReplyRule
{
    std::uint8_t reportId = 0;       // output report id to match
    Bytes prefix;                    // leading payload bytes to match (payload = report without its id)
    enum class Action { Reply, Silent, Refuse } action = Action::Reply;
    std::uint8_t replyReportId = 0;
    Bytes replyPayload;
    double delayMs = 0.0;
    int usesLeft = -1;               // -1: unlimited
};

/** Builder over a rule that was just added to a script. */
class ReplyRuleBuilder
{
public:
    ReplyRuleBuilder(std::mutex& mutex, ReplyRule& rule) : mutex(mutex), rule(rule) {}
    ReplyRuleBuilder& Reply(std::uint8_t reportId, Bytes payload);
    ReplyRuleBuilder& After(double delayMs);
    ReplyRuleBuilder& Silent();
    ReplyRuleBuilder& Refuse();
    ReplyRuleBuilder& Times(int uses);

private:
    std::mutex& mutex;
    ReplyRule& rule;
};

class ReplyScript
{
public:
    /** Adds a rule matching output reports with `reportId` whose payload starts with `prefix`. */
    ReplyRuleBuilder On(std::uint8_t reportId, Bytes prefix);
    void Clear();
    /** Finds the first live rule for the report and uses it up once; empty when none matches. */
    std::optional<ReplyRule> Take(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length);

private:
    std::mutex mutex;
    std::vector<std::unique_ptr<ReplyRule>> rules; // stable addresses for builders
};

class SimulatedHidDevice : public FakeHidDevice
{
public:
    explicit SimulatedHidDevice(HidDeviceProperties properties);

    ReplyScript& Script() { return script; }

    /** Sends an input report (payload without report id), after `delayMs` on the bus clock. */
    void Reply(std::uint8_t reportId, const Bytes& payload, double delayMs = 0.0);

    /** Output reports received, without their report ids. */
    std::vector<Bytes> OutputPayloads() const;

    /** How many output reports came from threads other than the JUCE thread named `threadName` (a thread
        JUCE did not start, the message thread among them, counts as other). */
    int ReportsNotFrom(const std::string& threadName) const;

    /** One output report as the device received it: when (steady clock, ms), from which thread (JUCE's name
        of it, or the system's for a thread JUCE did not start), whether that was the window's (message) thread,
        and its bytes as on the wire. */
    struct Received
    {
        double atMs = 0.0;
        std::string thread;
        Bytes bytes;
        bool windowThread = false;
    };
    /** Every output report received so far. */
    std::vector<Received> ReceivedLog() const;

    bool OnOutputReport(const FakeHidReport& report) final;

protected:
    /** A model's answer to an output report the script did not handle. Return false to refuse it.
        Default: accept silently. */
    virtual bool HandleOutputReport(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length);

private:
    ReplyScript script;
    mutable std::mutex sendersLock;
    std::vector<std::string> senders; // under sendersLock: the sending thread's name of each output report
    std::vector<Received> received;   // under sendersLock
};

} // namespace plexo::sim
