# Included by CTest after the discovered tests are added (TEST_INCLUDE_FILES): tests whose work is long by
# nature (many whole exports, each measured by ffmpeg) get a time limit of their own, far beyond what they take
# on a loaded machine. A name that is not among the discovered tests is passed over.
set(plexo_long_tests
    "RewrittenExportsKeepTheirTarget.ByFfmpegsMeters"
    "ProgressNeverStandsStill.ThroughFourRewrites"
    "LimitingStaysClean.EverySourceAtBothTargetsToEveryFormat")
set(plexo_discovered ${plexo_recording_tests_TESTS} ${plexo_ui_tests_TESTS})
foreach(plexo_test IN LISTS plexo_long_tests)
  list(FIND plexo_discovered "${plexo_test}" plexo_found)
  if(NOT plexo_found EQUAL -1)
    set_tests_properties("${plexo_test}" PROPERTIES TIMEOUT 1800)
  endif()
endforeach()
