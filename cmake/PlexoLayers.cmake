# One static library per layer, its sources found by folder, its link line mirroring the layering.
#   plexo_layer(<name> DIRS <src folders...> DEPS <libraries...> [EXCLUDE <src sub-folders...>])
# One GoogleTest executable per layer, registered with CTest.
#   plexo_layer_tests(<name> DIRS <test folders...> DEPS <libraries...> [LABELS <labels...>])
#   A program labelled "display" runs each of its tests on a virtual display of its own.

set(PLEXO_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

# Unity builds: a layer or test program compiles its sources in batches of PLEXO_UNITY_BATCH files, one
# translation unit a batch. Every file includes JUCE's, Boost's and our property headers and instantiates the
# same signal and property templates; a batch parses and instantiates them once instead of once a file, which
# takes the cold build to about a third of its compiler time. A file whose file-local names clash with a
# neighbour's is kept out of the batches with SKIP_UNITY_BUILD_INCLUSION.
option(PLEXO_UNITY_BUILD "Compile each layer's and test program's sources in batches" ON)
set(PLEXO_UNITY_BATCH 8 CACHE STRING "Source files per batch in unity builds")

function(plexo_unity_build target)
  if(PLEXO_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${PLEXO_UNITY_BATCH})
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
  target_compile_options(${name} PRIVATE ${PLEXO_WARNINGS} $<$<BOOL:${PLEXO_WERROR}>:-Werror>)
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
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${labels}" TIMEOUT 300)
endfunction()
