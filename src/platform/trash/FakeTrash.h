#pragma once
// A Trash for tests: remembers what it was asked to move and answers as the test says; the disk is
// not touched.

#include "platform/trash/Trash.h"

#include <vector>

namespace plexo::trash {

class FakeTrash final : public Trash
{
public:
    bool MoveToTrash(const juce::File& item) override
    {
        requests.push_back(item);
        if (!succeed)
            return false;
        trashed.push_back(item);
        return true;
    }

    /** Whether moves succeed. */
    bool succeed = true;
    /** Every item asked for, in order. */
    std::vector<juce::File> requests;
    /** The items that counted as moved. */
    std::vector<juce::File> trashed;
};

} // namespace plexo::trash
