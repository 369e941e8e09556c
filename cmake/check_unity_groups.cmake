# Runs the grouping of a target's unity batches (a library's or a test
# program's) again on today's sources and fails when it differs from the
# groups the build was configured with: an edit gave a unit an internal name
# that another unit of its batch declares or calls, and only a new configure
# regroups them.
#
#   cmake -DRECORD=<build>/unity_groups/<target> -P check_unity_groups.cmake
file(STRINGS ${RECORD}.command command)
execute_process(COMMAND ${command} OUTPUT_VARIABLE now RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "unity_groups.mjs failed on today's sources")
endif()
file(READ ${RECORD}.txt configured)
if(NOT now STREQUAL configured)
  message(FATAL_ERROR "The unity batches of ${RECORD} no longer follow the sources: "
                      "configure the build again (cmake -S . -B <build>) so that it regroups them.")
endif()
