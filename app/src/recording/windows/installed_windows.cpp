#include "recording/windows/installed_windows.h"

#include <map>
#include <mutex>
#include <utility>

namespace velmora::recording::windows {
namespace {

struct Installed {
  std::weak_ptr<::velmora::recording::RecordingState> owner;
  std::shared_ptr<RecordingWindows> windows;
};

struct Table {
  std::mutex mutex;
  // Keyed by address; the weak owner tells a live state from a later one that
  // happens to reuse the address.
  std::map<const ::velmora::recording::RecordingState*, Installed> entries;  // guarded by mutex
};

Table& table() {
  static Table shared;
  return shared;
}

}  // namespace

void install_recording_windows(const std::shared_ptr<::velmora::recording::RecordingState>& state,
                               std::shared_ptr<RecordingWindows> windows) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  std::erase_if(t.entries, [](const auto& entry) { return entry.second.owner.expired(); });
  t.entries[state.get()] = Installed{state, std::move(windows)};
}

std::shared_ptr<RecordingWindows> recording_windows_of(const ::velmora::recording::RecordingState& state) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto found = t.entries.find(&state);
  if (found == t.entries.end()) return nullptr;
  auto owner = found->second.owner.lock();
  if (owner.get() != &state) return nullptr;
  return found->second.windows;
}

}  // namespace velmora::recording::windows
