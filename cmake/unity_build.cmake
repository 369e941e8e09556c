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
# that per core ran out of memory. The test programs' units share a Ninja pool
# with one place per 2 GiB of the machine's memory.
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
