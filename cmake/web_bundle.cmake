# The web interface, built by Vite and compiled into velmora as a brotli asset
# table. The custom command depends on every web source, so a build (and
# `make run`) after an edit in web/ always embeds the current interface.
find_program(NODE_PROGRAM node REQUIRED)
set(VELMORA_WEB_DIR ${PROJECT_SOURCE_DIR}/web)
set(VELMORA_WEB_DIST ${CMAKE_BINARY_DIR}/web-dist)
set(VELMORA_WEB_TABLE ${CMAKE_BINARY_DIR}/generated/web_bundle_data.cpp)

file(GLOB_RECURSE VELMORA_WEB_SOURCES CONFIGURE_DEPENDS
  ${VELMORA_WEB_DIR}/src/* ${VELMORA_WEB_DIR}/public/*)
list(FILTER VELMORA_WEB_SOURCES EXCLUDE REGEX "\\.test\\.(ts|tsx)$")

add_custom_command(
  OUTPUT ${VELMORA_WEB_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${NODE_PROGRAM} ${VELMORA_WEB_DIR}/node_modules/vite/bin/vite.js build
          --outDir ${VELMORA_WEB_DIST} --emptyOutDir --logLevel error
  COMMAND ${NODE_PROGRAM} ${PROJECT_SOURCE_DIR}/cmake/embed_web_bundle.mjs ${VELMORA_WEB_DIST} ${VELMORA_WEB_TABLE}
  WORKING_DIRECTORY ${VELMORA_WEB_DIR}
  DEPENDS ${VELMORA_WEB_SOURCES}
          ${VELMORA_WEB_DIR}/index.html ${VELMORA_WEB_DIR}/vite.config.ts ${VELMORA_WEB_DIR}/package.json
          ${VELMORA_WEB_DIR}/package-lock.json ${VELMORA_WEB_DIR}/tsconfig.json
          ${PROJECT_SOURCE_DIR}/cmake/embed_web_bundle.mjs
  COMMENT "Building and embedding the web interface"
  VERBATIM)
