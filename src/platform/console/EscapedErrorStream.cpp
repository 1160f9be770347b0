/*
 * Replaces the buffer behind the error and log streams with one that passes text through
 * TerminalText before writing it to descriptor 2. Characters gather in one string under a mutex; a
 * newline or a flush escapes and writes what has gathered, then empties it. Both streams share the
 * buffer, hence the text and the lock.
 */
#include "platform/console/EscapedErrorStream.h"

#include "core/TerminalText.h"

#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

#include <cerrno>
#include <unistd.h>

namespace plexo {

namespace {

/** Collects a line and writes it escaped at its end (or at a flush); any thread. */
class EscapingLineBuffer : public std::streambuf
{
protected:
    // No put area is ever set, so a single character put to the stream arrives here instead of
    // being stored unlocked.
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        std::lock_guard<std::mutex> guard(lock);
        Take(&ch, 1);
        return c;
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        std::lock_guard<std::mutex> guard(lock);
        Take(s, static_cast<size_t>(n));
        return n;
    }

    int sync() override
    {
        std::lock_guard<std::mutex> guard(lock);
        // Text without a newline goes out as it stands, and what follows starts a new piece.
        WriteOut();
        return 0;
    }

private:
    void Take(const char* s, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
        {
            if (s[i] == '\n')
            {
                // The newline is added after the escaping, so it reaches the terminal as a real
                // line end.
                line = TerminalText(line);
                line += '\n';
                WriteRaw();
            }
            else
            {
                line += s[i];
            }
        }
    }

    void WriteOut()
    {
        if (line.empty())
            return;
        line = TerminalText(line);
        WriteRaw();
    }

    void WriteRaw()
    {
        size_t done = 0;
        while (done < line.size())
        {
            const auto written = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
            if (written < 0 && errno == EINTR)
                continue;
            // On an error other than a signal the rest of the line is dropped, so logging cannot
            // loop forever.
            if (written <= 0)
                break;
            done += static_cast<size_t>(written);
        }
        line.clear();
    }

    std::mutex lock;
    std::string line; // under lock
};

} // namespace

void EscapeStandardErrorLines()
{
    // Never destroyed: the streams are written to until the process ends, by static destructors too.
    static auto* buffer = new EscapingLineBuffer();
    std::cerr.rdbuf(buffer);
    std::clog.rdbuf(buffer);
}

} // namespace plexo
