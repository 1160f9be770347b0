# JUCE's modules, from Debian's juce-modules-source, compiled once into one static library that the
# application, the tests and the benchmarks share. All JUCE options are set here and nowhere else.

set(PLEXO_JUCE_MODULES_DIR "/usr/share/juce/modules" CACHE PATH "Folder holding the JUCE modules")
if(NOT EXISTS "${PLEXO_JUCE_MODULES_DIR}/juce_core/juce_core.h")
  message(FATAL_ERROR "JUCE modules not found in ${PLEXO_JUCE_MODULES_DIR}; run scripts/install-deps")
endif()

set(PLEXO_JUCE_MODULE_LIST
  juce_core juce_events juce_data_structures juce_cryptography
  juce_graphics juce_gui_basics juce_gui_extra
  juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_dsp)

find_package(PkgConfig REQUIRED)
pkg_check_modules(PLEXO_JUCE_CODECS REQUIRED IMPORTED_TARGET libpng libjpeg flac vorbis vorbisfile vorbisenc ogg zlib)
pkg_check_modules(PLEXO_JUCE_SYSTEM REQUIRED IMPORTED_TARGET alsa freetype2 fontconfig libcurl)

set(PLEXO_JUCE_GEN "${CMAKE_BINARY_DIR}/juce_generated")
file(MAKE_DIRECTORY "${PLEXO_JUCE_GEN}")
set(_juce_sources)
# Our own code that must see a module's internals is compiled in that module's unit, after it, and included
# by a path relative to the generated file (the same in every checkout, so the compiler cache is shared).
file(RELATIVE_PATH _display_dir "${PLEXO_JUCE_GEN}" "${PROJECT_SOURCE_DIR}/src/platform/display")
set(PLEXO_JUCE_EXTRA_juce_gui_basics "#include \"${_display_dir}/PeerThatSleepsLinux.inl\"\n#include \"${_display_dir}/XEventFlowLinux.inl\"\n")
foreach(m ${PLEXO_JUCE_MODULE_LIST})
  set(_src "${PLEXO_JUCE_GEN}/include_${m}.cpp")
  file(CONFIGURE OUTPUT "${_src}" CONTENT "#include <${m}/${m}.cpp>\n${PLEXO_JUCE_EXTRA_${m}}")
  list(APPEND _juce_sources "${_src}")
endforeach()

add_library(plexo_juce STATIC ${_juce_sources})
target_include_directories(plexo_juce SYSTEM PUBLIC "${PLEXO_JUCE_MODULES_DIR}")
target_compile_definitions(plexo_juce PUBLIC
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_USE_DARK_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=1
  JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_ALSA=1
  JUCE_JACK=0
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=1
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_USE_LAME_AUDIO_FORMAT=0
  JUCE_USE_WINDOWS_MEDIA_FORMAT=0
  JUCE_INCLUDE_ZLIB_CODE=0
  JUCE_INCLUDE_PNGLIB_CODE=0
  JUCE_INCLUDE_JPEGLIB_CODE=0
  JUCE_INCLUDE_FLAC_CODE=0
  JUCE_INCLUDE_OGGVORBIS_CODE=0
  JUCE_APPLICATION_NAME_STRING="TALO Plexo"
  JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}")
target_compile_options(plexo_juce PRIVATE -w)
target_link_libraries(plexo_juce PUBLIC
  PkgConfig::PLEXO_JUCE_CODECS PkgConfig::PLEXO_JUCE_SYSTEM Threads::Threads ${CMAKE_DL_LIBS} rt)
