/*
 * Reaches the HDR store embedded in the application state, using shared_ptr's aliasing constructor
 * so both share one reference count.
 */
#include "capture/hdr/app_store.h"

#include "commands/app_state.h"

namespace velmora::capture::hdr {

std::shared_ptr<HdrStore> store(const std::shared_ptr<commands::AppState>& state) {
  return std::shared_ptr<HdrStore>(state, &state->hdr);
}

void remove_session(commands::AppState& state, std::string_view session_id) { state.hdr.remove(session_id); }

}  // namespace velmora::capture::hdr
