#include "hdr/store_registry.h"

#include <mutex>
#include <vector>

namespace velmora::hdr {

namespace {

struct Entry {
  std::weak_ptr<commands::AppState> state;
  std::shared_ptr<HdrStore> store;
};

std::mutex registry_mutex;
std::vector<Entry> registry;  // guarded by registry_mutex

// A state that is gone can never match, even when a new one takes its address.
std::shared_ptr<HdrStore> find_locked(const commands::AppState* state) {
  std::erase_if(registry, [](const Entry& entry) { return entry.state.expired(); });
  for (const auto& entry : registry) {
    if (auto live = entry.state.lock(); live && live.get() == state) return entry.store;
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<HdrStore> store(const std::shared_ptr<commands::AppState>& state) {
  std::lock_guard lock(registry_mutex);
  if (auto found = find_locked(state.get())) return found;
  registry.push_back(Entry{state, std::make_shared<HdrStore>()});
  return registry.back().store;
}

void remove_session(commands::AppState& state, std::string_view session_id) {
  std::shared_ptr<HdrStore> found;
  {
    std::lock_guard lock(registry_mutex);
    found = find_locked(&state);
  }
  if (found) found->remove(session_id);
}

}  // namespace velmora::hdr
