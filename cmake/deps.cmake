# Third-party libraries, found once for every target. Each platform library is an
# imported pkg-config target named PkgConfig::<NAME>.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt 9 REQUIRED)

# Standalone Asio is header-only; it needs no imported target beyond threads.
add_library(velmora_asio INTERFACE)
target_compile_definitions(velmora_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(velmora_asio INTERFACE Threads::Threads)

pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gio-2.0)

# velmora-native: GTK 3 runs the accessory loop of the commands that show windows.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
# velmora-native platform layer: the X display (RandR monitors, MIT-SHM grabs,
# Composite window pixmaps, EWMH/ICCCM window lists, X-Resource pids) and
# PulseAudio sources. libpng rides on the same target: only the screen layer's
# image writer needs it.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-randr xcb-shm xcb-composite xcb-ewmh xcb-icccm xcb-res)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
target_link_libraries(PkgConfig::XCB INTERFACE PkgConfig::PNG)
# The capture PNG writer: libdeflate compresses a whole buffer several times
# faster than zlib at its low levels.
pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
# velmora-native recording screen stream: damage, the cursor image, window shapes.
pkg_check_modules(SCREEN_STREAM REQUIRED IMPORTED_TARGET xcb-damage xcb-xfixes xcb-shape)
# ... and in a Wayland session: the ScreenCast portal's PipeWire stream.
pkg_check_modules(PIPEWIRE REQUIRED IMPORTED_TARGET libpipewire-0.3)
# velmora-native in a Wayland session: each output's own pixel size (wl_output),
# which Xwayland's monitors do not tell; velmora: whether the compositor offers
# data-control, read from its registry. GTK loads the library in any case.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
# velmora capture overlays: the pointer (RandR for the points origin) and the
# editors' click-through input shapes; the recording windows' bounding shapes
# go on GDK's own Xlib connection (Xext), the overlays' keyboard grab on its
# XCB connection (XInput 2), so its answer is read off the main thread.
pkg_check_modules(CAPTURE_X11 REQUIRED IMPORTED_TARGET xcb xcb-randr xcb-shape xext xcb-xinput x11-xcb)
# velmora: other applications' interface elements and content edges, over AT-SPI.
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2)
# velmora scrolling capture: wheel clicks through XTest, the global wheel monitor
# through XInput 2 raw events, the window stack through XCB.
pkg_check_modules(SCROLL_X11 REQUIRED IMPORTED_TARGET x11 xtst xi xcb)
# velmora: the history database.
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)

# The desktop shell of velmora: GTK 3 windows, WebKitGTK 4.1 web views (libsoup 3
# for the scheme handlers' headers), GIO's Unix streams, Xlib for global shortcuts
# and the Ayatana indicator for the tray.
pkg_check_modules(SHELL_GUI REQUIRED IMPORTED_TARGET
  gtk+-3.0 webkit2gtk-4.1 libsoup-3.0 gio-unix-2.0 x11)
# velmora opens WebKitGTK with its first web view (shell/linux/web_view_library):
# the shell compiles against its headers but links neither it nor its
# JavaScriptCore. Programs that call WebKit themselves add SHELL_WEB_VIEW.
# The stubs are x86-64 code; elsewhere the shell links WebKit as any program does.
pkg_check_modules(SHELL_WEB_VIEW REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(VELMORA_WEB_VIEW_STUBS ON)
  get_target_property(shell_links PkgConfig::SHELL_GUI INTERFACE_LINK_LIBRARIES)
  list(FILTER shell_links EXCLUDE REGEX "/lib(webkit2gtk|javascriptcoregtk)-4\\.1\\.so$")
  set_target_properties(PkgConfig::SHELL_GUI PROPERTIES INTERFACE_LINK_LIBRARIES "${shell_links}")
else()
  set(VELMORA_WEB_VIEW_STUBS OFF)
endif()
pkg_check_modules(SHELL_TRAY REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1)
# velmora's capture overlays in a Wayland session: layer surfaces where the
# compositor offers wlr-layer-shell. Opened by its soname on that road only,
# never linked, so an X11 session does not load it.
pkg_check_modules(GTK_LAYER_SHELL REQUIRED gtk-layer-shell-0)
# velmora: the embedded web interface is stored as brotli streams, decoded per request.
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
# app_tests: SHA-256 of the embedded scripts, checked against the document's
# policy, and small brotli bundles of their own.
pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
# velmora-native recognition: text (Tesseract over Leptonica images), QR codes
# (ZBar), the warm-up samples (Pango over Cairo) and language detection (CLD2,
# which ships no pkg-config file).
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
pkg_check_modules(ZBAR REQUIRED IMPORTED_TARGET zbar)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
find_path(CLD2_INCLUDE_DIR cld2/public/compact_lang_det.h REQUIRED)
find_library(CLD2_LIBRARY cld2 REQUIRED)
add_library(velmora_cld2 INTERFACE)
target_include_directories(velmora_cld2 SYSTEM INTERFACE ${CLD2_INCLUDE_DIR})
target_link_libraries(velmora_cld2 INTERFACE ${CLD2_LIBRARY})
# velmora-native clipboard owner, thumbnails: image decoding and encoding, video frames.
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(EXIF REQUIRED IMPORTED_TARGET libexif)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
# velmora-native GIF export: palettegen/paletteuse.
pkg_check_modules(FFMPEG_FILTERS REQUIRED IMPORTED_TARGET libavfilter)
# velmora-native: cameras through libv4l2 (it converts every camera format to
# one we can scale); ICU for device names sorted by collation and for
# user-perceived character counts of video edit ids and names.
pkg_check_modules(V4L2 REQUIRED IMPORTED_TARGET libv4l2)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
# The other still-image formats a copy or a thumbnail may start from.
pkg_check_modules(STILL_IMAGES REQUIRED IMPORTED_TARGET libgif libtiff-4 libwebp libwebpdemux libheif)
# velmora-native: colour conversion of HDR renders.
pkg_check_modules(LCMS REQUIRED IMPORTED_TARGET lcms2)
# velmora QR links: domain names to ASCII (UTS #46, non-transitional).
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
# velmora-native narration: the voice cleaner's transform, the PCM work files
# and the SHA-256 cache key.
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
# velmora-native captions: offline English speech recognition (the en-US model
# comes from pocketsphinx-en-us).
pkg_check_modules(POCKETSPHINX REQUIRED IMPORTED_TARGET pocketsphinx)
# Debian's pocketsphinx.pc names /usr/include/sphinxbase, which the multiarch
# package does not have (its headers are under the multiarch folder it also names).
get_target_property(_pocketsphinx_includes PkgConfig::POCKETSPHINX INTERFACE_INCLUDE_DIRECTORIES)
set(_pocketsphinx_found_includes)
foreach(_dir IN LISTS _pocketsphinx_includes)
  if(EXISTS "${_dir}")
    list(APPEND _pocketsphinx_found_includes "${_dir}")
  endif()
endforeach()
set_target_properties(PkgConfig::POCKETSPHINX PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_pocketsphinx_found_includes}")
# velmora updater: HTTPS transfers, minisign signatures (Ed25519, BLAKE2b), .tar.gz archives.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
# velmora-native interaction recording: clicks and shortcuts from XInput 2.2 raw events.
pkg_check_modules(INTERACTION_X11 REQUIRED IMPORTED_TARGET xcb xcb-xinput)

# velmora local file actions: the file-manager metadata's property lists, and
# the preview window's video playback.
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(GSTREAMER REQUIRED IMPORTED_TARGET gstreamer-1.0)
