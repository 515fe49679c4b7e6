# Windows tests run under Wine, in the session that scripts/wine-session.sh
# keeps in <build>/wine (the prefix, logs, and Xvfb's display when wanted):
#  - every test program runs through it (the targets' cross-compiling
#    emulator), and it brings the session up first when none runs;
#  - GoogleTest cases are listed when ctest starts, not at build time, so a
#    build runs no Windows program; ctest starts the session before listing;
#  - `make test-windows` stops the session at the end (wineserver -k); one
#    left alone ends a minute after its last program.
#
# Registering a Windows test program:
#   usbi2c_add_windows_test(NAME [NEEDS_DISPLAY] [OWN_MAIN] SOURCES...)
# builds NAME.exe from SOURCES with GoogleTest and GoogleMock (and gtest_main
# unless OWN_MAIN is given) and registers each of its cases with ctest,
# label "wine". NEEDS_DISPLAY: a case opens windows; the session then starts
# Xvfb before Wine and every program gets its DISPLAY, and such cases run one
# at a time. Further libraries:
#   target_link_libraries(NAME PRIVATE ...)
# Test programs made with add_executable and gtest_discover_tests run under
# Wine in the same way.

set(USBI2C_WINE_SESSION ${PROJECT_BINARY_DIR}/wine)
set(USBI2C_WINE_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/wine-session.sh)
set(CMAKE_CROSSCOMPILING_EMULATOR sh ${USBI2C_WINE_SCRIPT} ${USBI2C_WINE_SESSION} run)
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# Up before ctest lists the cases: listing under a session started by the
# listing itself would leave Wine's services on ctest's pipe.
file(WRITE ${USBI2C_WINE_SESSION}/ctest_start.cmake
  "execute_process(COMMAND sh ${USBI2C_WINE_SCRIPT} ${USBI2C_WINE_SESSION} start\n"
  "  RESULT_VARIABLE started)\n"
  "if(NOT started EQUAL 0)\n"
  "  message(FATAL_ERROR \"the Wine session did not start; see ${USBI2C_WINE_SESSION}\")\n"
  "endif()\n")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY
  TEST_INCLUDE_FILES ${USBI2C_WINE_SESSION}/ctest_start.cmake)

function(usbi2c_add_windows_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NEEDS_DISPLAY;OWN_MAIN" "" "")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock usbi2c_options)
  if(NOT arg_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set(properties LABELS wine TIMEOUT 120)
  if(arg_NEEDS_DISPLAY)
    set_property(GLOBAL PROPERTY USBI2C_WINE_WANTS_DISPLAY ON)
    # One window case at a time: the display has one focus to give.
    list(APPEND properties RESOURCE_LOCK wine_display)
  endif()
  gtest_discover_tests(${name} PROPERTIES ${properties})
endfunction()

# Written once every test is known.
function(usbi2c_write_wine_session_conf)
  get_property(display GLOBAL PROPERTY USBI2C_WINE_WANTS_DISPLAY)
  if(display)
    set(want 1)
  else()
    set(want 0)
  endif()
  file(WRITE ${USBI2C_WINE_SESSION}/session.conf "WANT_DISPLAY=${want}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL usbi2c_write_wine_session_conf)
