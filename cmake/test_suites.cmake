# velmora_test_suites(<target> [OWN_PROCESS <Suite.Case or Suite.*>...]
#                     [SECONDS <Suite.Case or Suite.*>=<seconds>...]): the CTest
# entries of a GoogleTest program, listed after every link as
# gtest_discover_tests does, one per test suite (cmake/list_test_suites.cmake).
#
# Under the sanitizers a process start and exit costs more than most cases
# (the globals of a unity batch registered, the leak scan at exit), and every
# case in a process of its own paid it 1,600 times a run. A suite's cases share
# one process; a case that needs a fresh one is named in OWN_PROCESS.
#
# SECONDS gives the long entries their cost (what they take under the
# sanitizers): `ctest -j` starts the costliest first, so a tree that has never
# run its tests does not start a long suite late and wait for it alone.
# After a run CTest keeps the measured times (Testing/Temporary/CTestCostData.txt)
# and orders by those.
#
# An entry is named <target>:<Suite>; `ctest` names a failing one and its
# output (--output-on-failure) the failing cases. One entry per case, named
# Suite.Case as before, for picking cases by name:
#   VELMORA_TEST_CASES=1 ctest -R 'Suite\.Case'
function(velmora_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "OWN_PROCESS;SECONDS")
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target})
  string(REPLACE ";" ":" own "${arg_OWN_PROCESS}")
  string(REPLACE ";" ":" seconds "${arg_SECONDS}")
  # The time-outs only guard against a hang: the longest suites (hundreds of
  # recorder cycles under the sanitizers) take minutes on a loaded machine.
  add_custom_command(
    TARGET ${target} POST_BUILD
    BYPRODUCTS ${base}_suites.cmake ${base}_cases.cmake
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=${target} -D TEST_EXECUTABLE=$<TARGET_FILE:${target}> -D WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}
            -D SUITES_FILE=${base}_suites.cmake -D CASES_FILE=${base}_cases.cmake -D OWN_PROCESS=${own}
            -D SECONDS=${seconds}
            -D SUITE_TIMEOUT=1800 -D CASE_TIMEOUT=900 -D DISCOVERY_TIMEOUT=60
            -P ${PROJECT_SOURCE_DIR}/cmake/list_test_suites.cmake
    VERBATIM)
  file(WRITE ${base}_include.cmake
       "if(NOT EXISTS [==[${base}_suites.cmake]==])\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
       "elseif(\"\$ENV{VELMORA_TEST_CASES}\")\n"
       "  include([==[${base}_cases.cmake]==])\n"
       "else()\n"
       "  include([==[${base}_suites.cmake]==])\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()
