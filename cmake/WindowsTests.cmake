# usbi2c_add_windows_test(NAME [NEEDS_DISPLAY] [OWN_MAIN] SOURCES...): builds
# NAME.exe from SOURCES with GoogleTest and GoogleMock (and gtest_main unless
# OWN_MAIN is given) and runs it under Wine, on an Xvfb display of its own
# (NEEDS_DISPLAY is taken as given: every run gets one), with the prefix in
# the build tree.
set(USBI2C_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
function(usbi2c_add_windows_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NEEDS_DISPLAY;OWN_MAIN" "" "")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock usbi2c_options)
  if(NOT arg_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  add_test(NAME ${name}
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/wine_run.sh ${USBI2C_WINEPREFIX}
            $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS wine RUN_SERIAL ON)
endfunction()
