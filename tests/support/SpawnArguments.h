#pragma once
// What exec and posix_spawn take for a program's arguments and environment: each string's characters, then a null.

#include <string>
#include <vector>

namespace plexo::test {

/** Pointers to the strings' characters followed by a null; the strings must outlive what it returns. */
inline std::vector<char*> NullTerminated(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (auto& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace plexo::test
