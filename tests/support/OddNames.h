#pragma once
// The names a folder, a stored value or a device can hand the program that JUCE's text steps cannot take:
// each is measured one way and copied another when JUCE decodes it. One table for every test that feeds them.

#include <cctype>
#include <string>
#include <vector>

namespace plexo::test {

/** The piece repeated `times` times. */
inline std::string RepeatBytes(const std::string& piece, int times)
{
    std::string out;
    out.reserve(piece.size() * static_cast<size_t>(times > 0 ? times : 0));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

struct OddName
{
    const char* what;
    std::string bytes;
};

/** A test's name made of a case's description: its letters and digits. */
inline std::string CaseName(const char* what)
{
    std::string name;
    for (const char* c = what; *c != 0; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

/** Overlong forms, a name in a legacy 8-bit encoding, a repeated legacy-encoded pair and a cut sequence. */
inline const std::vector<OddName>& OddNames()
{
    static const std::vector<OddName> names = {
        { "overlong NULs", "x" + RepeatBytes("\xC0\x80", 60) },
        { "overlong slashes", RepeatBytes("\xC0\xAF", 40) },
        { "Latin-1 capital A grave", "\xC0 la plage" },
        { "legacy-encoded pair", RepeatBytes("\xC0\xB0", 16) },
        { "cut sequence", "cut \xE2\x82" },
    };
    return names;
}

} // namespace plexo::test
