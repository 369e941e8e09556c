# velmora_sources(<var> <dir>): every .cpp below <dir>, except a top-level main.cpp.
# New modules need no edit here: a file dropped into a module folder is built.
function(velmora_sources var dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(FILTER found EXCLUDE REGEX "${dir}/main\\.cpp$")
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# velmora_test_debug_info(<target>): a test program's units carry the debug
# information the tests need (VELMORA_TEST_DEBUG_INFO), after the tree's own;
# the sanitizer tree's setting covers its test programs as well.
function(velmora_test_debug_info target)
  if(NOT VELMORA_SANITIZE)
    target_compile_options(${target} PRIVATE ${VELMORA_TEST_DEBUG_INFO})
  endif()
endfunction()

# velmora_test_link(<target>): a test program (or a helper only tests run) is
# linked by the test linker (VELMORA_TEST_LINKER).
function(velmora_test_link target)
  target_link_options(${target} PRIVATE ${VELMORA_TEST_LINKER})
endfunction()

# velmora_test(<name> <dir> <libs...> [OWN_PROCESS <Suite.Case or Suite.*>...]
#              [SECONDS <Suite.Case or Suite.*>=<seconds>...]): one GoogleTest
# binary from every .cpp below <dir>, with a CTest entry per test suite and one
# for each case that needs a fresh process; SECONDS are the costs that start the
# long entries first (cmake/test_suites.cmake).
function(velmora_test name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "OWN_PROCESS;SECONDS")
  if(NOT VELMORA_TESTS)
    return()
  endif()
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT found)
    return()
  endif()
  add_executable(${name} ${found})
  velmora_precompile(${name} TESTS)
  velmora_unity(${name})
  velmora_test_debug_info(${name})
  velmora_test_link(${name})
  target_link_libraries(${name} PRIVATE ${arg_UNPARSED_ARGUMENTS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELMORA_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  velmora_test_suites(${name} OWN_PROCESS ${arg_OWN_PROCESS} SECONDS ${arg_SECONDS})
endfunction()
