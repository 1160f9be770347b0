#pragma once
// The standard error as the program writes its lines to it: each line goes out whole, with the control bytes
// and malformed bytes of the names it quotes escaped (TerminalText), so no name acts on the user's terminal.

namespace plexo {

/** Routes std::cerr and std::clog through the escaping, for the rest of the process. Call once, first. */
void EscapeStandardErrorLines();

} // namespace plexo
