#pragma once
// JUCE ignores X protocol errors only in a real application (START_JUCE_APPLICATION); in a test or benchmark
// program Xlib's default handler would end the process on the first one, for example when a window-manager
// atom does not exist on a bare Xvfb.

namespace plexo::test {

/** Makes Xlib ignore protocol errors, as the application does; false when libX11 is not there. */
bool IgnoreXErrors();

} // namespace plexo::test
