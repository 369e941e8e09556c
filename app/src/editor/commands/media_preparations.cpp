/*
 * Tracks running jobs and recent cancels under one lock, so that a job and its cancel may arrive
 * in either order. Registering stores a cancel signal under the key and hands out a Registration,
 * whose destructor removes the key again. The registry must therefore outlive its Registrations.
 */
#include "editor/commands/media_preparations.h"

#include <algorithm>

namespace velmora::editor::commands {

// Clearing the source's registry pointer keeps its destructor from releasing a key that now
// belongs to the new object.
Registration::Registration(Registration&& other) noexcept
    : key_(std::move(other.key_)), registry_(std::exchange(other.registry_, nullptr)),
      signal_(std::move(other.signal_)) {}

Registration::~Registration() {
  if (registry_) registry_->release(key_);
}

void MediaPreparations::forget_expired(State& state, std::chrono::steady_clock::time_point now) {
  std::erase_if(state.early_cancels, [&](const EarlyCancel& entry) { return now - entry.at >= kEarlyCancelLifetime; });
}

std::expected<Registration, CommandError> MediaPreparations::register_job(PreparationKey key) {
  const auto now = clock_();
  auto signal = state_.with_lock([&](State& state) -> std::shared_ptr<core::async::CancellationSource> {
    forget_expired(state, now);
    if (state.jobs.size() >= kMaxPreparationJobs || state.jobs.contains(key)) return nullptr;
    const bool cancelled_early = std::ranges::any_of(state.early_cancels,
                                                     [&](const EarlyCancel& entry) { return entry.key == key; });
    // The remembered cancel is not used up, so a retry with the same key is refused too until the
    // entry expires or is pushed out.
    if (cancelled_early) return nullptr;
    auto created = core::async::CancellationSource::create();
    state.jobs.emplace(key, created);
    return created;
  });
  if (!signal || !*signal) return std::unexpected(invalid_editing_source());
  return Registration(std::move(key), this, std::move(*signal));
}

std::expected<void, CommandError> MediaPreparations::cancel(const PreparationKey& key) {
  const auto now = clock_();
  const bool usable = state_.with_lock([&](State& state) {
    if (auto job = state.jobs.find(key); job != state.jobs.end()) job->second->cancel();
    // Dropping the key's older entry first keeps one entry per key and restarts its 60 seconds.
    // Appending at the back keeps the oldest in front, which the size limit below relies on.
    std::erase_if(state.early_cancels, [&](const EarlyCancel& entry) {
      return entry.key == key || now - entry.at >= kEarlyCancelLifetime;
    });
    state.early_cancels.push_back({key, now});
    while (state.early_cancels.size() > kMaxEarlyCancels) state.early_cancels.pop_front();
  });
  if (!usable) return std::unexpected(invalid_editing_source());
  return {};
}

std::size_t MediaPreparations::early_cancel_count() {
  return state_.with_lock([](State& state) { return state.early_cancels.size(); }).value_or(0);
}

void MediaPreparations::release(const PreparationKey& key) {
  state_.with_lock([&](State& state) { state.jobs.erase(key); });
}

}  // namespace velmora::editor::commands
