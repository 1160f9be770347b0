#pragma once
// Running a test as a user without real-time rights: the machines here run the tests as root, so a test of
// what depends on those rights runs itself again in a child of its test program that has dropped them
// (RLIMIT_RTPRIO 0, user and group 65534, so no CAP_SYS_NICE), and holds what the child found.

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <vector>

namespace plexo::test {

/** The prefix that runs a program as that user: RLIMIT_RTPRIO 0, then uid and gid 65534 without groups. */
std::vector<std::string> WithoutRightsPrefix();
constexpr int unprivilegedId = 65534;

/** Whether this process is such a child (and may raise no thread to real-time priority). */
bool IsChildWithoutRights();

/** Gives the folder and all it holds to the unprivileged user. */
bool GiveToUnprivilegedUser(const juce::File& folder);

struct ChildRun
{
    int status = -1; // the wait status, -1 when it could not run or did not end
    juce::String output, errors;
    bool Passed() const;
};

/** How many times `line` stands in `text`. */
int CountOf(const juce::String& text, const juce::String& line);

/** Runs the calling test again in a child without rights (HOME a fresh folder of that user's); bounded by
    the tests' hang bound. */
ChildRun RunThisTestWithoutRights();

} // namespace plexo::test
