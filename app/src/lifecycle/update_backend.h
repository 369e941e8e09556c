#pragma once
// What the update coordinator asks of an updater: one check of the channel
// and one download and installation. Failure details stay with the backend
// (it logs them); the coordinator shows fixed sentences.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

#include "lifecycle/update_channel.h"
#include "lifecycle/updater/release_document.h"

namespace velmora::lifecycle {

// The updater's handle of a found release; the coordinator reads only its
// version and notes.
using PendingUpdate = updater::Release;

struct BackendFailure {};

// Called for each received chunk with the bytes so far and the total, if known.
using ProgressReporter = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

class UpdateBackend {
 public:
  virtual ~UpdateBackend() = default;
  // A newer release, none, or failure.
  virtual asio::awaitable<std::expected<std::optional<PendingUpdate>, BackendFailure>> check(
      const UpdateChannelConfig& channel) = 0;
  virtual asio::awaitable<std::expected<void, BackendFailure>> install(PendingUpdate update,
                                                                       ProgressReporter progress) = 0;
};

}  // namespace velmora::lifecycle
