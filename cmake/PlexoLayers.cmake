# One static library per layer, its sources found by folder, its link line mirroring the layering.
#   plexo_layer(<name> DIRS <src folders...> DEPS <libraries...> [EXCLUDE <src sub-folders...>])
# One GoogleTest executable per layer, registered with CTest.
#   plexo_layer_tests(<name> DIRS <test folders...> DEPS <libraries...> [LABELS <labels...>])
#   A program labelled "display" runs each of its tests on a virtual display of its own.

set(PLEXO_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
# What a clang build of our own code is given (the fuzz preset's): the clang check (tests/CMakeLists.txt)
# compiles every source with these, so a warning only clang gives fails the tests as it fails that build.
set(PLEXO_CLANG_WARNINGS ${PLEXO_WARNINGS} -Werror)
# Warnings fail the build of our own code (every target given PLEXO_WARNINGS); JUCE's modules compile with -w.
if(PLEXO_WERROR)
  list(APPEND PLEXO_WARNINGS -Werror)
endif()

# Unity builds: a layer or test program compiles its sources in batches of PLEXO_UNITY_BATCH files, one
# translation unit a batch. Every file includes JUCE's, Boost's and our property headers and instantiates the
# same signal and property templates; a batch parses and instantiates them once instead of once a file, which
# takes the cold build to about a third of its compiler time. A file whose file-local names clash with a
# neighbour's is kept out of the batches with SKIP_UNITY_BUILD_INCLUSION.
option(PLEXO_UNITY_BUILD "Compile each layer's and test program's sources in batches" ON)
set(PLEXO_UNITY_BATCH 8 CACHE STRING "Source files per batch in unity builds")
# g++ keeps -Wsubobject-linkage quiet for types defined in the file it compiles and warns for those in files it
# includes, taking them for headers that several files could define differently. In a batch every source is
# an included file, so each class that uses a file-local type of its own source (a TEST_F over a fixture in an
# anonymous namespace, a nested class holding a file-local helper) is reported although it is defined once.
# The warning stays on where each source is compiled alone (PLEXO_UNITY_BUILD=OFF, and for clang).
if(PLEXO_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND PLEXO_WARNINGS -Wno-subobject-linkage)
endif()

#
# The batch files are written by us rather than by CMake's UNITY_BUILD: CMake's include each source by its
# absolute path, so two checkouts of the tree (work trees, CI's clone) never share a compiler-cache entry.
# Ours include each source by its path relative to the batch file, which is the same in every checkout. The
# batches are written once the calling folder's CMakeLists has been read, so SKIP_UNITY_BUILD_INCLUSION set
# further down that file is seen.
function(plexo_unity_build target)
  if(PLEXO_UNITY_BUILD)
    # A deferred call's arguments are read when it runs, so the target's name is written into it now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL plexo_write_unity_batches [[${target}]])")
  endif()
endfunction()

function(plexo_write_unity_batches target)
  get_target_property(srcs ${target} SOURCES)
  get_target_property(bindir ${target} BINARY_DIR)
  set(dir "${bindir}/${target}.unity")
  set(members)
  set(batches)
  set(text "")
  set(count 0)
  set(index 0)
  foreach(s IN LISTS srcs)
    if(NOT s MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(abs "${s}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_source_file_property(skip "${abs}" SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      continue()
    endif()
    file(RELATIVE_PATH rel "${dir}" "${abs}")
    string(APPEND text "#include \"${rel}\"\n")
    list(APPEND members "${abs}")
    math(EXPR count "${count} + 1")
    if(count EQUAL PLEXO_UNITY_BATCH)
      file(CONFIGURE OUTPUT "${dir}/unity_${index}.cxx" CONTENT "${text}")
      list(APPEND batches "${dir}/unity_${index}.cxx")
      math(EXPR index "${index} + 1")
      set(text "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    file(CONFIGURE OUTPUT "${dir}/unity_${index}.cxx" CONTENT "${text}")
    list(APPEND batches "${dir}/unity_${index}.cxx")
  endif()
  if(members)
    set_source_files_properties(${members} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${batches})
  endif()
endfunction()

function(plexo_layer name)
  cmake_parse_arguments(L "" "" "DIRS;DEPS;EXCLUDE" ${ARGN})
  set(srcs)
  foreach(d ${L_DIRS})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${d}/*.cpp" "${PROJECT_SOURCE_DIR}/src/${d}/*.h")
    list(APPEND srcs ${s})
  endforeach()
  foreach(x ${L_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "/src/${x}/")
  endforeach()
  set(has_cpp FALSE)
  foreach(f ${srcs})
    if(f MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(NOT has_cpp)
    set(stub "${CMAKE_BINARY_DIR}/layer_stubs/${name}.cpp")
    file(CONFIGURE OUTPUT "${stub}" CONTENT "// ${name} is headers only; a static library needs one source\n")
    list(APPEND srcs "${stub}")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${L_DEPS})
  target_compile_options(${name} PRIVATE ${PLEXO_WARNINGS})
  plexo_unity_build(${name})
endfunction()

function(plexo_layer_tests name)
  cmake_parse_arguments(T "" "" "DIRS;DEPS;LABELS" ${ARGN})
  set(srcs)
  foreach(d ${T_DIRS})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${d}/*.cpp")
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE plexo_test_support ${T_DEPS} GTest::gtest GTest::gmock)
  target_compile_options(${name} PRIVATE ${PLEXO_WARNINGS})
  plexo_unity_build(${name})
  set(labels ${T_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  if("display" IN_LIST labels)
    # Each display-bound test process gets a virtual display of its own (also for listing the tests), so
    # focus, stacking and the pointer belong to it alone whatever runs beside it.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/support/own-display.sh")
  endif()
  # NO_PRETTY_VALUES: a value-parameterised test's CTest name is the one its name generator gives, never
  # with GoogleTest's print of the value appended (raw bytes, pointers included, for a struct it cannot print),
  # so the names read well and are the same in every build.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES LABELS "${labels}" TIMEOUT 300)
  # After the discovered tests' own include, so that the long ones named there find their tests defined.
  get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  list(REMOVE_ITEM includes "${PROJECT_SOURCE_DIR}/cmake/LongTests.cmake")
  list(APPEND includes "${PROJECT_SOURCE_DIR}/cmake/LongTests.cmake")
  set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES "${includes}")
endfunction()
