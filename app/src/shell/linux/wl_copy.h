#pragma once
// One run of wl-copy (the wl-clipboard package) with the item on its standard
// input. wl-copy sets the selection, waits for the compositor to confirm it,
// then forks: its parent exits 0 while a background copy serves the item until
// another client takes the clipboard, after Velmora has quit too. That copy
// keeps the standard error it was started with, so it is given none of ours:
// a pipe of ours would never close while it serves, and a write to it once we
// are gone would end it with SIGPIPE. Runs on the async runtime.

#include <chrono>
#include <string>

#include <asio/awaitable.hpp>

namespace velmora::shell::linux_platform {

inline constexpr auto kWlCopyTimeout = std::chrono::seconds(10);

// `program` is wl-copy's absolute path, `mime` the type it offers. True when it
// exited 0: the compositor holds its selection. Killed and false on a time-out.
asio::awaitable<bool> run_wl_copy(std::string program, std::string bytes, std::string mime);

}  // namespace velmora::shell::linux_platform
