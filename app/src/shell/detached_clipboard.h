#pragma once
// In a Wayland session whose compositor offers data-control, a copied item is
// handed to wl-copy (shell/linux/wl_copy), whose background process serves it
// after Velmora quits; elsewhere it stays with its usual owner
// (shell/clipboard_owner). The road is decided on first use: the compositor's
// registry is read once, off the main thread.
//
// Copies are handed over one at a time, in the order they were asked: each
// takes a ticket when asked, and one whose turn comes after a later copy's
// ticket was taken is left out, so the last copy asked is the one that stays.

#include <cstdint>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

namespace velmora::shell::detached_clipboard {

enum class Handover {
  served,      // wl-copy's background process holds the item
  superseded,  // a later copy was asked before this one's turn
  not_here,    // this session has no detached owner: the caller's own owner serves it
  failed,      // wl-copy failed: the caller's own owner serves it
};

// Start-up: where the text copies' handovers run. Until then (and in tests) a
// copied text stays with GTK alone.
void start(asio::any_io_executor executor);

// Taken when a copy is asked, on any thread.
std::uint64_t take_ticket();

// Runs on the async runtime. `mime` is the type offered (image/png, ...).
asio::awaitable<Handover> hand_over(std::uint64_t ticket, std::string bytes, std::string mime);

// Main thread, once GTK holds `text`: hands it over later on the start-up
// executor, so that it outlives Velmora where it can. GTK keeps serving it
// where it cannot.
void hand_over_text(std::string text);

}  // namespace velmora::shell::detached_clipboard
