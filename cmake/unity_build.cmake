# Unity builds for the test programs. Test units are small and each one
# instantiates the same GoogleTest, nlohmann-json, Asio and standard library
# templates and emits their code again; compiling a batch of them as one unit
# does that work once per batch. The batch size trades that saving against the
# parallelism of a build and the memory of one compiler process. The batches
# are chosen as the libraries' are (velmora_unity_groups below): a unit that
# reaches the X11 headers, whose macros (None, Bool, Status, Success) would
# change the units after it, stays alone, and two units whose internal names
# could meet are kept apart, with no list of such units to keep up to date.
# Their heavy headers come from the precompiled header, so a batch may take
# units of any folder of the program (--across-folders), and two units are
# kept apart only where one's lookups could find the other's name
# (--by-lookup: test units repeat helper names, Case, Json, in namespaces of
# their own). The app library takes the same rule (BY_LOOKUP below); the
# native library keeps the stricter one, as its batches are archive members
# its programs link by reach.
set(VELMORA_TEST_UNITY_BATCH 12 CACHE STRING "Test units compiled together as one (0: no unity build)")

# One compiler on a batch takes up to 1.6 GB (an optimised batch of twelve
# test units); a build with a job per core on a machine with less memory than
# that per core ran out of memory. The batches of the test programs and of the
# libraries share a Ninja pool with one place per 2 GiB of the machine's memory.
cmake_host_system_information(RESULT VELMORA_MEMORY_MIB QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR VELMORA_TEST_COMPILE_JOBS "${VELMORA_MEMORY_MIB} / 2048")
if(VELMORA_TEST_COMPILE_JOBS LESS 1)
  set(VELMORA_TEST_COMPILE_JOBS 1)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS velmora_test_units=${VELMORA_TEST_COMPILE_JOBS})

# velmora_unity(<target>): the test program's units are compiled in the
# batches unity_groups.mjs chooses, once the directory has given the target all
# its libraries, include folders and per-file flags (the headers a unit
# reaches decide its groups). A test program links all of its units, so
# there is no --by-reach.
function(velmora_unity target)
  if(NOT VELMORA_TEST_UNITY_BATCH)
    return()
  endif()
  cmake_language(EVAL CODE "cmake_language(DEFER CALL velmora_unity_test_groups [[${target}]])")
endfunction()

# The project's include folders a target's units see: its own and those its
# libraries carry, through their libraries too.
function(velmora_project_include_dirs var target)
  set(dirs "")
  set(seen "")
  get_target_property(pending ${target} LINK_LIBRARIES)
  get_target_property(own ${target} INCLUDE_DIRECTORIES)
  list(APPEND dirs ${own})
  while(pending)
    list(POP_FRONT pending library)
    if(NOT TARGET ${library} OR library IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${library})
    get_target_property(interface ${library} INTERFACE_INCLUDE_DIRECTORIES)
    get_target_property(below ${library} INTERFACE_LINK_LIBRARIES)
    list(APPEND dirs ${interface})
    list(APPEND pending ${below})
  endwhile()
  list(FILTER dirs INCLUDE REGEX "^${PROJECT_SOURCE_DIR}(/|$)")
  list(REMOVE_DUPLICATES dirs)
  set(${var} ${dirs} PARENT_SCOPE)
endfunction()

function(velmora_unity_test_groups target)
  velmora_project_include_dirs(include_dirs ${target})
  velmora_unity_groups(${target} ${VELMORA_TEST_UNITY_BATCH} "--across-folders;--by-lookup" ${include_dirs})
endfunction()

# Unity builds for the libraries (core, app and native). The product sources were compiled one by one,
# each parsing the same standard library, GLib, FFmpeg, Asio and nlohmann-json
# headers again and emitting the same template code again; batching a folder's
# units does that once per batch. The build that `make run` starts and the one
# the tests prove stay one configuration: both are built this way.
#
# The grouping (unity_groups.mjs) keeps apart two units when one declares an
# internal name (or brings one by a using-declaration) that the other
# mentions, so a helper can never become an overload of another file's helper
# or shadow what another file meant; units that reach the X11 headers, keep a
# macro or hold a using-directive at namespace scope, and units with flags of
# their own, are compiled alone. The tests unity_batches_<target> check that
# the groups still follow the sources (a build configured before an edit
# keeps the old groups).
set(VELMORA_UNITY_BATCH 8 CACHE STRING "Library units compiled together as one (0: no unity build)")

find_program(NODE_PROGRAM node REQUIRED)

# velmora_unity_library(<target> [BY_REACH] [BY_LOOKUP] <include dir>...): the library's
# units are compiled in the batches unity_groups.mjs chooses; its own headers
# are found in the include folders (the project's top is always one).
# BY_REACH is for an archive whose programs each link only the members they
# reach (the native helper's families): a batch is one member, so its units
# must all reach the same outside libraries, or a program needing one of them
# would gain the others' libraries. BY_LOOKUP keeps two units apart only
# where one's lookups could find the other's internal name (--by-lookup).
# The app library takes it: velmora links the same functions and libraries
# either way (its global symbols and DT_NEEDED list compared), its 163
# compile jobs become 95 and an optimised build of it costs an eighth less
# CPU time.
function(velmora_unity_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "BY_REACH;BY_LOOKUP" "" "")
  if(NOT VELMORA_UNITY_BATCH)
    return()
  endif()
  set(mode "")
  if(arg_BY_REACH)
    list(APPEND mode --by-reach)
  endif()
  if(arg_BY_LOOKUP)
    list(APPEND mode --by-lookup)
  endif()
  velmora_unity_groups(${target} ${VELMORA_UNITY_BATCH} "${mode}" ${arg_UNPARSED_ARGUMENTS})
endfunction()

# velmora_unity_groups(<target> <batch size> <flags> <include dir>...): the
# target's units without flags of their own are grouped by unity_groups.mjs
# (<flags>: the script's --by-reach, --across-folders, --by-lookup, or none);
# the grouping and its command are kept in the build tree for the
# unity_batches_<target> test.
function(velmora_unity_groups target batch flags)
  set(include_dirs ${ARGN})
  get_target_property(sources ${target} SOURCES)
  set(candidates "")
  foreach(source ${sources})
    get_filename_component(path ${source} ABSOLUTE)
    if(NOT path MATCHES "\\.cpp$" OR NOT path MATCHES "^${PROJECT_SOURCE_DIR}/" OR path MATCHES "^${CMAKE_BINARY_DIR}/")
      continue()
    endif()
    get_source_file_property(definitions ${path} COMPILE_DEFINITIONS)
    get_source_file_property(options ${path} COMPILE_OPTIONS)
    if(definitions OR options)
      continue()
    endif()
    list(APPEND candidates ${path})
  endforeach()
  set(command ${NODE_PROGRAM} ${PROJECT_SOURCE_DIR}/cmake/unity_groups.mjs ${flags} ${batch} ${PROJECT_SOURCE_DIR}
              ${PROJECT_SOURCE_DIR} ${include_dirs} -- ${candidates})
  execute_process(COMMAND ${command} OUTPUT_VARIABLE grouping RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "unity_groups.mjs could not group the units of ${target}")
  endif()
  set(record ${CMAKE_BINARY_DIR}/unity_groups/${target})
  file(WRITE ${record}.txt "${grouping}")
  string(REPLACE ";" "\n" command_lines "${command}")
  file(WRITE ${record}.command "${command_lines}\n")
  string(REPLACE "\n" ";" lines "${grouping}")
  foreach(line ${lines})
    if(line MATCHES "^([^ ]+) (.+)$")
      set_source_files_properties(${CMAKE_MATCH_2} PROPERTIES UNITY_GROUP ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP JOB_POOL_COMPILE velmora_test_units)
  # GCC warns of a type with linkage (a coroutine's frame) holding a type of
  # an anonymous namespace unless that namespace is in the main file; in a
  # batch no unit is the main file, so every such frame would warn.
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
  if(VELMORA_TESTS)
    add_test(NAME unity_batches_${target}
             COMMAND ${CMAKE_COMMAND} -DRECORD=${record} -P ${PROJECT_SOURCE_DIR}/cmake/check_unity_groups.cmake)
  endif()
endfunction()
