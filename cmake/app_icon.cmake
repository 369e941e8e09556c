# The application icon: every size the hicolor theme and the window icons use
# is rendered from app/desktop/velmora.svg with rsvg-convert, laid out as an
# icon theme under <build>/share/icons/hicolor (scripts/install-desktop-entry
# copies it from there), and compiled into velmora as a table of PNG files.
find_program(RSVG_CONVERT_PROGRAM rsvg-convert REQUIRED)
set(VELMORA_ICON_SOURCE ${PROJECT_SOURCE_DIR}/app/desktop/velmora.svg)
set(VELMORA_ICON_ROOT ${PROJECT_BINARY_DIR}/share/icons/hicolor)
set(VELMORA_ICON_SIZES 16 22 24 32 36 48 64 128 256 512)
set(VELMORA_ICON_TABLE ${CMAKE_BINARY_DIR}/generated/app_icon_data.cpp)

set(VELMORA_ICON_PNGS)
foreach(size IN LISTS VELMORA_ICON_SIZES)
  set(folder ${VELMORA_ICON_ROOT}/${size}x${size}/apps)
  add_custom_command(
    OUTPUT ${folder}/velmora.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${RSVG_CONVERT_PROGRAM} --width=${size} --height=${size} --output=${folder}/velmora.png
            ${VELMORA_ICON_SOURCE}
    DEPENDS ${VELMORA_ICON_SOURCE}
    VERBATIM)
  list(APPEND VELMORA_ICON_PNGS ${folder}/velmora.png)
endforeach()
add_custom_command(
  OUTPUT ${VELMORA_ICON_ROOT}/scalable/apps/velmora.svg
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_ICON_ROOT}/scalable/apps
  COMMAND ${CMAKE_COMMAND} -E copy ${VELMORA_ICON_SOURCE} ${VELMORA_ICON_ROOT}/scalable/apps/velmora.svg
  DEPENDS ${VELMORA_ICON_SOURCE}
  VERBATIM)

add_custom_command(
  OUTPUT ${VELMORA_ICON_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${CMAKE_COMMAND} -DROOT=${VELMORA_ICON_ROOT} "-DSIZES=${VELMORA_ICON_SIZES}" -DOUT=${VELMORA_ICON_TABLE}
          -P ${PROJECT_SOURCE_DIR}/cmake/embed_app_icon.cmake
  DEPENDS ${VELMORA_ICON_PNGS} ${VELMORA_ICON_ROOT}/scalable/apps/velmora.svg
          ${PROJECT_SOURCE_DIR}/cmake/embed_app_icon.cmake
  COMMENT "Rendering and embedding the application icon"
  VERBATIM)
