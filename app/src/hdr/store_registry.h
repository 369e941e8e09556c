#pragma once
// The HDR store of an application state. It is kept beside the state rather
// than in it: the state's own `hdr` member is still the empty placeholder, and
// moving the store there is a one-line change to the state's header (left for
// a time when that header can be rebuilt everywhere).
//
// Thread ownership: any thread.

#include <memory>
#include <string_view>

#include "hdr/hdr_store.h"

namespace velmora::commands {
struct AppState;
}  // namespace velmora::commands

namespace velmora::hdr {

// The store of `state`, made on first use; it lives as long as `state`.
std::shared_ptr<HdrStore> store(const std::shared_ptr<commands::AppState>& state);

// HdrStore::remove on the store of `state`; a state that never used a store
// has no preparation or artifact to remove.
void remove_session(commands::AppState& state, std::string_view session_id);

}  // namespace velmora::hdr
