/*
 * Runs update checks and installations on the blocking executor and reduces their errors to a
 * plain failure for the caller. A check remembers its channel and a later installation builds its
 * updater from that, so a check has to come first. The detailed reason for an updater error goes
 * to the log only.
 */
#include "lifecycle/system_update_backend.h"

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include "core/log.h"
#include "lifecycle/updater/updater.h"

namespace velmora::lifecycle {

namespace {

// Called afresh for each operation, so no updater state carries over from a check to an
// installation; the remembered channel and the options are all they share.
updater::Updater updater_for(const UpdateChannelConfig& channel, const SystemUpdateOptions& options) {
  return updater::Updater(updater::UpdaterOptions{channel.endpoint, channel.public_key,
                                                                options.current_version, options.download_folder,
                                                                options.install_root, options.ca_file});
}

void log_failure(std::string_view event, updater::UpdaterError error) {
  core::log::line(event, {{"reason", std::string(updater::message(error))}});
}

}  // namespace

asio::awaitable<std::expected<std::optional<PendingUpdate>, BackendFailure>> SystemUpdateBackend::check(
    const UpdateChannelConfig& channel) {
  // Only ever called under the coordinator's gate, so the channel is not raced.
  channel_ = channel;
  auto updater = updater_for(channel, options_);
  // The lambda may hold the updater by reference because this coroutine's frame, which owns it,
  // stays suspended until the spawned work completes.
  auto found = co_await asio::co_spawn(
      blocking_, [&updater]() -> asio::awaitable<std::expected<std::optional<PendingUpdate>, updater::UpdaterError>> {
        co_return updater.check();
      },
      asio::use_awaitable);
  if (!found) {
    log_failure("update_check_failed", found.error());
    co_return std::unexpected(BackendFailure{});
  }
  // An empty optional passes through as a success: the check worked and found nothing to install.
  co_return std::move(*found);
}

asio::awaitable<std::expected<void, BackendFailure>> SystemUpdateBackend::install(PendingUpdate update,
                                                                                  ProgressReporter progress) {
  // Without an earlier check there is no endpoint or key to use. A check that failed is enough, as
  // the channel is stored before its result is known.
  if (!channel_) co_return std::unexpected(BackendFailure{});
  auto updater = updater_for(*channel_, options_);
  // The update and the progress reporter are by-value parameters kept in this coroutine's frame,
  // so the references stay valid for the whole download.
  auto installed = co_await asio::co_spawn(
      blocking_, [&]() -> asio::awaitable<std::expected<void, updater::UpdaterError>> {
        co_return updater.download_and_install(update, progress);
      },
      asio::use_awaitable);
  if (!installed) {
    log_failure("update_install_failed", installed.error());
    co_return std::unexpected(BackendFailure{});
  }
  co_return std::expected<void, BackendFailure>{};
}

}  // namespace velmora::lifecycle
