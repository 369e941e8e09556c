# Run at build time (cmake -P) after a GoogleTest program links: writes the
# CTest entries of the program twice over, from one --gtest_list_tests.
#
#   SUITES_FILE  one entry per test suite, named PROGRAM:Suite (a suite name
#                can recur in another program), which runs the suite's cases
#                in one process (what `ctest` runs);
#   CASES_FILE   one entry per case, named Suite.Case (VELMORA_TEST_CASES=1).
#
# A process start costs more than most cases under the sanitizers, so a suite
# shares one. The cases named in OWN_PROCESS (Suite.Case, or Suite.* for all of
# a suite's) need a fresh process and keep an entry of their own in both files.
#
# SECONDS (Suite.Case=<s> or Suite.*=<s>, separated by colons) is the COST of
# the entries they name, so `ctest -j` starts them first in a tree without
# measured times.
#
# Inputs: PROGRAM, TEST_EXECUTABLE, WORKING_DIR, SUITES_FILE, CASES_FILE, OWN_PROCESS
# and SECONDS (separated by colons), SUITE_TIMEOUT, CASE_TIMEOUT, DISCOVERY_TIMEOUT.

cmake_minimum_required(VERSION 3.25)
string(REPLACE ":" ";" OWN_PROCESS "${OWN_PROCESS}")
string(REPLACE ":" ";" SECONDS "${SECONDS}")
foreach(pair IN LISTS SECONDS)
  if(NOT pair MATCHES "^([^=]+)=([0-9]+)$")
    message(FATAL_ERROR "SECONDS takes Suite.Case=<seconds> or Suite.*=<seconds>, not ${pair}")
  endif()
  set("seconds_of_${CMAKE_MATCH_1}" ${CMAKE_MATCH_2})
endforeach()

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKING_DIR}"
                TIMEOUT ${DISCOVERY_TIMEOUT}
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE listing_errors
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}${listing_errors}")
endif()

# The names are written between [==[ ]==]; a name holding that would end it early.
if(listing MATCHES "]==]")
  message(FATAL_ERROR "${TEST_EXECUTABLE} names a test with ]==], which the CTest entries cannot quote")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line STREQUAL "" OR line MATCHES "^Running main\\(\\)")
    continue()
  endif()
  # A suite line is "Suite." (typed suites add "  # TypeParam = ..."), a case
  # line is indented (value-parameterised cases add "  # GetParam() = ...").
  string(REGEX REPLACE "  +#.*$" "" name "${line}")
  if(NOT name MATCHES "^ ")
    string(REGEX REPLACE "\\.$" "" suite "${name}")
    list(APPEND suites "${suite}")
    set(cases_of_${suite} "")
  else()
    string(STRIP "${name}" name)
    list(APPEND cases_of_${suite} "${name}")
  endif()
endforeach()

# A failed case keeps the suite failed even where another case skipped; only a
# suite whose every case skipped is reported skipped (gtest's summary ends with
# the skipped list and nothing after it).
set(all_skipped [==[\[  PASSED  \] 0 tests\.
\[  SKIPPED \] [0-9]+ tests?, listed below:
(\[  SKIPPED \] [^
]*
)*$]==])
set(one_skipped [==[\[  SKIPPED \]]==])

# key: the Suite.Case or Suite.* whose SECONDS, if given, are the entry's COST.
function(entry file name filter timeout skip disabled key)
  string(APPEND ${file} "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n")
  string(APPEND ${file} "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
                        " TIMEOUT ${timeout} SKIP_REGULAR_EXPRESSION [==[${skip}]==])\n")
  if(DEFINED "seconds_of_${key}")
    string(APPEND ${file} "set_tests_properties([==[${name}]==] PROPERTIES COST ${seconds_of_${key}})\n")
  endif()
  if(disabled)
    string(APPEND ${file} "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
  endif()
  set(${file} "${${file}}" PARENT_SCOPE)
endfunction()

set(by_suite "")
set(by_case "")
foreach(suite IN LISTS suites)
  set(shared "")
  set(own "")
  foreach(case IN LISTS cases_of_${suite})
    set(full "${suite}.${case}")
    set(disabled OFF)
    if(suite MATCHES "^DISABLED_" OR case MATCHES "^DISABLED_")
      set(disabled ON)
    endif()
    set(key "${full}")
    if(NOT DEFINED "seconds_of_${key}")
      set(key "${suite}.*")
    endif()
    entry(by_case "${full}" "${full}" ${CASE_TIMEOUT} "${one_skipped}" ${disabled} "${key}")
    if(full IN_LIST OWN_PROCESS OR "${suite}.*" IN_LIST OWN_PROCESS)
      list(APPEND own "${full}")
      entry(by_suite "${full}" "${full}" ${CASE_TIMEOUT} "${one_skipped}" ${disabled} "${key}")
    elseif(NOT disabled)
      list(APPEND shared "${full}")
    endif()
  endforeach()
  if(shared)
    set(filter "${suite}.*")
    if(own)
      string(REPLACE ";" ":" excluded "${own}")
      string(APPEND filter "-${excluded}")
    endif()
    entry(by_suite "${PROGRAM}:${suite}" "${filter}" ${SUITE_TIMEOUT} "${all_skipped}" OFF "${suite}.*")
  endif()
endforeach()

file(WRITE "${SUITES_FILE}" "${by_suite}")
file(WRITE "${CASES_FILE}" "${by_case}")
