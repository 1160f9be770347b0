# Precompiled headers. Most of a cold build used to go into parsing JUCE's module headers again in every
# translation unit; they are parsed once here instead.
#   plexo_pch_host(<target> <headers...>)  compiles the target's precompiled header from these headers
#   plexo_pch_reuse(<target> <host>)       makes the target use the host's precompiled header
# Every target that reuses a host must be compiled with the same flags and definitions as the host (one
# preset's flags apply to all targets, and no layer adds definitions of its own); GCC falls back to the
# plain headers, with a -Winvalid-pch warning, where a precompiled header does not fit.

option(PLEXO_PCH "Precompile the JUCE, Boost and standard library headers" ON)

# What every layer includes, directly or through core/Property.h and core/Signals.h.
set(PLEXO_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <functional> <limits> <map> <memory>
  <mutex> <optional> <string> <thread> <utility> <vector>
  <boost/signals2/connection.hpp> <boost/signals2/dummy_mutex.hpp> <boost/signals2/shared_connection_block.hpp>
  <boost/signals2/signal_type.hpp> <boost/signals2/signal.hpp>
  <juce_core/juce_core.h> <juce_events/juce_events.h> <juce_data_structures/juce_data_structures.h>
  <juce_audio_basics/juce_audio_basics.h> <juce_audio_formats/juce_audio_formats.h>
  <juce_graphics/juce_graphics.h> <juce_gui_basics/juce_gui_basics.h>)

# The test programs add GoogleTest and GoogleMock.
set(PLEXO_PCH_TEST_HEADERS ${PLEXO_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

function(plexo_pch_host target)
  if(PLEXO_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
    target_compile_options(${target} PRIVATE -Winvalid-pch)
  endif()
endfunction()

function(plexo_pch_reuse target host)
  if(PLEXO_PCH)
    target_precompile_headers(${target} REUSE_FROM ${host})
    target_compile_options(${target} PRIVATE -Winvalid-pch)
  endif()
endfunction()
