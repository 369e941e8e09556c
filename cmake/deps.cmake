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
# velmora-native platform layer: the X display, PulseAudio sources.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
# velmora: the history database.
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)

# The desktop shell of velmora: GTK 3 windows, WebKitGTK 4.1 web views (libsoup 3
# for the scheme handlers' headers), GIO's Unix streams, Xlib for global shortcuts
# and the Ayatana indicator for the tray.
pkg_check_modules(SHELL_GUI REQUIRED IMPORTED_TARGET
  gtk+-3.0 webkit2gtk-4.1 libsoup-3.0 gio-unix-2.0 x11)
pkg_check_modules(SHELL_TRAY REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1)
