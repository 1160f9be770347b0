#pragma once
// Finding a window's views by their type, as a test that drives the program's own windows needs them.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace plexo::test {

/** Every component of type T below root (root included), in depth-first order. */
template <typename T>
void FindAllIn(juce::Component& root, std::vector<T*>& found)
{
    if (auto* t = dynamic_cast<T*>(&root))
        found.push_back(t);
    for (auto* child : root.getChildren())
        FindAllIn<T>(*child, found);
}

/** The first component of type T below root (root included). */
template <typename T>
T* FindIn(juce::Component& root)
{
    if (auto* found = dynamic_cast<T*>(&root))
        return found;
    for (auto* child : root.getChildren())
        if (auto* found = FindIn<T>(*child))
            return found;
    return nullptr;
}

} // namespace plexo::test
