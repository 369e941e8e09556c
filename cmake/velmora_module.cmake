# velmora_sources(<var> <dir>): every .cpp below <dir>, except a top-level main.cpp.
# New modules need no edit here: a file dropped into a module folder is built.
function(velmora_sources var dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(FILTER found EXCLUDE REGEX "${dir}/main\\.cpp$")
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# velmora_test(<name> <dir> <libs...>): one GoogleTest binary from every .cpp below <dir>.
function(velmora_test name dir)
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
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELMORA_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  # The time-out only guards against a hang: the longest tests (hundreds of
  # recorder cycles under the sanitizers) take minutes on a loaded machine.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900)
endfunction()
