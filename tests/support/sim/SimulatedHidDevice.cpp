/*
 * Plays the device's end of a host write. OnOutputReport logs the sender, strips the report id and
 * asks the script for a rule; only when none matches does the model in HandleOutputReport decide.
 * Answers go back through Reply as input reports, while the returned bool says whether the write
 * was accepted. The script and the log have separate mutexes, and neither is held while a rule is
 * carried out or a model runs.
 */
#include "sim/SimulatedHidDevice.h"

#include <chrono>

#include <pthread.h>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <algorithm>

namespace plexo::sim {

HidDeviceProperties MakeSimulatedProperties(std::uint16_t productId, const std::string& serial, std::uint16_t versionNumber)
{
    HidDeviceProperties p;
    p.vendorId = kMakerVendorId;
    p.productId = productId;
    p.usagePage = 0xFF00;
    p.serialNumber = serial;
    p.versionNumber = versionNumber;
    p.maxInputReportSize = 64;
    p.numberedReports = true;
    return p;
}

// The rule is already live in the script while it is being built, so every builder step locks the
// script's mutex. A report that arrives between two chained calls meets the rule as built so far.
ReplyRuleBuilder& ReplyRuleBuilder::Reply(std::uint8_t reportId, Bytes payload)
{
    std::lock_guard<std::mutex> lock(mutex);
    rule.action = ReplyRule::Action::Reply;
    rule.replyReportId = reportId;
    rule.replyPayload = std::move(payload);
    return *this;
}

ReplyRuleBuilder& ReplyRuleBuilder::After(double delayMs)
{
    std::lock_guard<std::mutex> lock(mutex);
    rule.delayMs = delayMs;
    return *this;
}

ReplyRuleBuilder& ReplyRuleBuilder::Silent()
{
    std::lock_guard<std::mutex> lock(mutex);
    rule.action = ReplyRule::Action::Silent;
    return *this;
}

ReplyRuleBuilder& ReplyRuleBuilder::Refuse()
{
    std::lock_guard<std::mutex> lock(mutex);
    rule.action = ReplyRule::Action::Refuse;
    return *this;
}

// Zero retires the rule at once; a negative count leaves it unlimited.
ReplyRuleBuilder& ReplyRuleBuilder::Times(int uses)
{
    std::lock_guard<std::mutex> lock(mutex);
    rule.usesLeft = uses;
    return *this;
}

ReplyRuleBuilder ReplyScript::On(std::uint8_t reportId, Bytes prefix)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto rule = std::make_unique<ReplyRule>();
    rule->reportId = reportId;
    rule->prefix = std::move(prefix);
    rules.push_back(std::move(rule));
    return ReplyRuleBuilder(mutex, *rules.back());
}

// Destroys the rules, so a builder kept from an earlier On must not be used afterwards.
void ReplyScript::Clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    rules.clear();
}

std::optional<ReplyRule> ReplyScript::Take(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& rule : rules)
    {
        // A used-up rule stays in the list and is passed over, which gives a later rule for the
        // same report its turn. The prefix length is checked here because std::equal would
        // otherwise read past a short payload.
        if (rule->usesLeft == 0 || rule->reportId != reportId || rule->prefix.size() > length)
            continue;
        if (!std::equal(rule->prefix.begin(), rule->prefix.end(), payload))
            continue;
        // Only limited rules count down: 2 becomes 1, then 0, while -1 stays as it is.
        if (rule->usesLeft > 0)
            --rule->usesLeft;
        // Returns a copy, so the caller can act on it without the lock even if Clear runs
        // meanwhile.
        return *rule;
    }
    return std::nullopt;
}

SimulatedHidDevice::SimulatedHidDevice(HidDeviceProperties properties) : FakeHidDevice(std::move(properties)) {}

void SimulatedHidDevice::Reply(std::uint8_t reportId, const Bytes& payload, double delayMs)
{
    SendInputReport(reportId, payload, delayMs);
}

std::vector<Bytes> SimulatedHidDevice::OutputPayloads() const
{
    std::vector<Bytes> out;
    for (const auto& report : OutputReports())
    {
        // With report id 0 the bytes hold no id and nothing is cut. Bytes {9, 1, 2} of report 9
        // give {1, 2}.
        const std::size_t skip = report.reportId != 0 && !report.bytes.empty() ? 1 : 0;
        out.emplace_back(report.bytes.begin() + std::ptrdiff_t(skip), report.bytes.end());
    }
    return out;
}

std::vector<SimulatedHidDevice::Received> SimulatedHidDevice::ReceivedLog() const
{
    std::lock_guard<std::mutex> lock(sendersLock);
    return received;
}

int SimulatedHidDevice::ReportsNotFrom(const std::string& threadName) const
{
    std::lock_guard<std::mutex> lock(sendersLock);
    return int(std::count_if(senders.begin(), senders.end(), [&](const std::string& s) { return s != threadName; }));
}

bool SimulatedHidDevice::OnOutputReport(const FakeHidReport& report)
{
    {
        const auto* thread = juce::Thread::getCurrentThread();
        // Zeroed, so the name is an empty string if the system call fails.
        char systemName[32] = {};
        ::pthread_getname_np(::pthread_self(), systemName, sizeof systemName);
        const double at = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
        std::lock_guard<std::mutex> lock(sendersLock);
        // A thread JUCE did not start is stored here with an empty name, while the received log
        // gets its system name instead.
        senders.push_back(thread != nullptr ? thread->getThreadName().toStdString() : std::string());
        received.push_back({ at, thread != nullptr ? senders.back() : std::string(systemName), report.bytes,
                             juce::MessageManager::existsAndIsCurrentThread() });
    }
    const std::size_t skip = report.reportId != 0 && !report.bytes.empty() ? 1 : 0;
    const std::uint8_t* payload = report.bytes.data() + skip;
    const std::size_t length = report.bytes.size() - skip;
    if (auto rule = script.Take(report.reportId, payload, length))
    {
        switch (rule->action)
        {
            case ReplyRule::Action::Reply: Reply(rule->replyReportId, rule->replyPayload, rule->delayMs); return true;
            case ReplyRule::Action::Silent: return true;
            case ReplyRule::Action::Refuse: return false;
        }
    }
    return HandleOutputReport(report.reportId, payload, length);
}

bool SimulatedHidDevice::HandleOutputReport(std::uint8_t, const std::uint8_t*, std::size_t) { return true; }

} // namespace plexo::sim
