#pragma once
// The application's HDR store, reached from a state handle.
//
// Thread ownership: any thread.

#include <memory>
#include <string_view>

#include "capture/hdr/hdr_store.h"

namespace velmora::commands {
struct AppState;
}  // namespace velmora::commands

namespace velmora::capture::hdr {

// The store of `state`; the handle keeps `state` alive with it.
std::shared_ptr<HdrStore> store(const std::shared_ptr<commands::AppState>& state);

// HdrStore::remove on the store of `state`.
void remove_session(commands::AppState& state, std::string_view session_id);

}  // namespace velmora::capture::hdr
