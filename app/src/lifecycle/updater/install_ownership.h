#pragma once
// Whether a folder is one this application owns, so that an update may swap it
// for the archive's tree and a later start may delete the tree it replaced.
//
// The folder that holds the executable is not enough: a velmora placed in
// ~/.local/bin or /usr/local/bin shares its folder with other programs, which
// an update would take away. An install root carries the marker file below,
// which every update archive carries too, so the new tree is owned the same
// way. Root never updates: its installs belong to the system's package manager.
//
// Threads: blocking; call on a worker thread.

#include <string>
#include <string_view>

namespace velmora::lifecycle::updater::blocking {

inline constexpr std::string_view kInstallMarker = ".velmora-install";

// True when the process does not run as root and `name` in the folder
// `parent_fd` is a folder (not a link) owned by the process's user, not
// writable by group or others, holding kInstallMarker as a regular file (not a
// link) with the same owner and the same restriction. Logs the reason of a no.
bool owns_install_root(int parent_fd, const std::string& name);

}  // namespace velmora::lifecycle::updater::blocking
