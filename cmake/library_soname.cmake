# velmora_soname(<var> <stem> <library paths...>): the soname of lib<stem>.so
# among the paths (a pkg-config module's LINK_LIBRARIES), for a library that is
# opened when first needed by the name a link against it would record.
function(velmora_soname out stem)
  foreach(path ${ARGN})
    get_filename_component(name ${path} NAME)
    if(name STREQUAL "lib${stem}.so")
      execute_process(COMMAND ${CMAKE_READELF} -d ${path} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
      string(REGEX MATCH "Library soname: \\[([^]]+)\\]" found "${dynamic}")
      if(failed OR NOT CMAKE_MATCH_1)
        message(FATAL_ERROR "no soname for ${path}")
      endif()
      set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "lib${stem}.so is not among ${ARGN}")
endfunction()
