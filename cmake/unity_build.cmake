# Unity builds for the test programs. Test units are small and each one
# instantiates the same GoogleTest, nlohmann-json, Asio and standard library
# templates and emits their code again; compiling a batch of them as one unit
# does that work once per batch. The batch size trades that saving against the
# parallelism of a build and the memory of one compiler process.
#
# A test unit stays a unit of its own (VELMORA_UNITY_SOLO below) when it
# includes the X11 headers, whose macros (None, Bool, Status, Success) would
# change the meaning of the units after it in a batch. Two units of one batch
# share one translation unit, so names in their anonymous namespaces must
# differ; a clash shows as a redefinition error naming both files.
set(VELMORA_TEST_UNITY_BATCH 12 CACHE STRING "Test units compiled together as one (0: no unity build)")

# Paths relative to the top of the checkout.
set(VELMORA_UNITY_SOLO
  # The X11 headers.
  native/tests/linux/root_painter.cpp
  native/tests/linux/overlay_window_test.cpp
  native/tests/linux/screen_stream_exclusion_test.cpp
  native/tests/linux/screen_stream_pacing_test.cpp
  native/tests/linux/screen_stream_test.cpp
  app/tests/results/pins/pin_windows_gui_test.cpp
  app/tests/recording/windows/x11_recording_windows_gui_test.cpp
  app/tests/capture/x11_capture_test.cpp
  app/tests/lifecycle/shortcuts/x11_registry_test.cpp
  app/tests/shell_shortcuts_test.cpp
  # A name of their anonymous namespace, or a nested namespace, that another unit has too.
  app/tests/platform/linux/helper_calls_test.cpp
  app/tests/recording/recording_controls_test.cpp
  app/tests/recording/recording_provider_test.cpp
  app/tests/recording/recording_request_test.cpp
  app/tests/capture/session/session_commands_test.cpp
  native/tests/cli/command_parser_test.cpp
  native/tests/cli/error_conversion_test.cpp
  native/tests/cli/helper_process_test.cpp
  native/tests/protocol/run_mode_test.cpp
  native/tests/image/image_operations_test.cpp
  native/tests/image/image_pool_test.cpp
  native/tests/linux/pocketsphinx_recognizer_test.cpp
  native/tests/linux/segment_file_test.cpp
  native/tests/linux/sndfile_work_files_test.cpp
  native/tests/platform/still_image_formats_test.cpp
  native/tests/linux/xcb_clipboard_owner_test.cpp
  native/tests/media_exports/gif_export_command_test.cpp
  native/tests/media_exports/gif_export_policy_test.cpp
  native/tests/media_exports/gif_exporter_test.cpp
  native/tests/media_exports/narration_track_decode_test.cpp
  native/tests/recording/health_monitor_test.cpp
  native/tests/recording/recorded_camera_layout_test.cpp
  native/tests/recording/recording_control_test.cpp
  native/tests/recording/recording_recovery_request_test.cpp
  native/tests/recording/recording_recovery_test.cpp
  native/tests/recording/recording_request_test.cpp
  native/tests/recording/recording_service_test.cpp
  native/tests/recording/recording_session_test.cpp
  native/tests/recording/segment_store_test.cpp
  native/tests/recording/segment_test.cpp
  native/tests/recording/sound_capture_timeline_test.cpp
  native/tests/recording/stop_diagnostics_test.cpp
  native/tests/screenshot/output_file_test.cpp
  native/tests/screenshot/recognition_commands_test.cpp
  native/tests/screenshot/recognition_source_test.cpp
  native/tests/support/spawned.cpp
  native/tests/video_edit/cursor_follow_plan_test.cpp
  native/tests/video_edit/interaction_overlay_test.cpp
  native/tests/video_edit/source_framing_test.cpp
  native/tests/video_edit/source_inspection_test.cpp
  native/tests/video_edit/video_effect_compositor_test.cpp
  native/tests/video_edit_exporter/composition_plan_test.cpp
  native/tests/video_edit_models/project_validation_test.cpp
)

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

# velmora_unity(<target>): the target's units are compiled in batches.
function(velmora_unity target)
  if(NOT VELMORA_TEST_UNITY_BATCH)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                                             UNITY_BUILD_BATCH_SIZE ${VELMORA_TEST_UNITY_BATCH}
                                             JOB_POOL_COMPILE velmora_test_units)
  foreach(relative ${VELMORA_UNITY_SOLO})
    set_source_files_properties(${PROJECT_SOURCE_DIR}/${relative} TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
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
# their own, are compiled alone. The test unity_batches checks that the groups still
# follow the sources (a build configured before an edit keeps the old groups).
set(VELMORA_UNITY_BATCH 8 CACHE STRING "Library units compiled together as one (0: no unity build)")

find_program(NODE_PROGRAM node REQUIRED)

# velmora_unity_library(<target> [BY_REACH] <include dir>...): the library's
# units are compiled in the batches unity_groups.mjs chooses; its own headers
# are found in the include folders (the project's top is always one).
# BY_REACH is for an archive whose programs each link only the members they
# reach (the native helper's families): a batch is one member, so its units
# must all reach the same outside libraries, or a program needing one of them
# would gain the others' libraries.
function(velmora_unity_library target)
  if(NOT VELMORA_UNITY_BATCH)
    return()
  endif()
  set(mode "")
  set(include_dirs ${ARGN})
  if(ARGV1 STREQUAL "BY_REACH")
    set(mode --by-reach)
    list(REMOVE_AT include_dirs 0)
  endif()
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
  set(command ${NODE_PROGRAM} ${PROJECT_SOURCE_DIR}/cmake/unity_groups.mjs ${mode} ${VELMORA_UNITY_BATCH} ${PROJECT_SOURCE_DIR}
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
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  if(VELMORA_TESTS)
    add_test(NAME unity_batches_${target}
             COMMAND ${CMAKE_COMMAND} -DRECORD=${record} -P ${PROJECT_SOURCE_DIR}/cmake/check_unity_groups.cmake)
  endif()
endfunction()
