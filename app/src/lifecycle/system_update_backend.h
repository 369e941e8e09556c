#pragma once
// The update backend over our updater (HTTPS feed, minisign check, swap of the
// install root). Its blocking transfers and file work run on the blocking pool.

#include <asio/any_io_executor.hpp>
#include <filesystem>
#include <optional>
#include <string>

#include "lifecycle/update_backend.h"

namespace velmora::lifecycle {

struct SystemUpdateOptions {
  std::string current_version;
  std::filesystem::path download_folder;  // the cache folder's "updates"
  std::filesystem::path install_root;     // the folder that holds velmora and velmora-native
  // Trusted in place of the system store; only tests set it.
  std::optional<std::filesystem::path> ca_file;
};

class SystemUpdateBackend final : public UpdateBackend {
 public:
  SystemUpdateBackend(asio::any_io_executor blocking, SystemUpdateOptions options)
      : blocking_(std::move(blocking)), options_(std::move(options)) {}

  asio::awaitable<std::expected<std::optional<PendingUpdate>, BackendFailure>> check(
      const UpdateChannelConfig& channel) override;
  asio::awaitable<std::expected<void, BackendFailure>> install(PendingUpdate update, ProgressReporter progress) override;

 private:
  asio::any_io_executor blocking_;
  SystemUpdateOptions options_;
  // The channel of the last check; an installation uses the same key.
  std::optional<UpdateChannelConfig> channel_;
};

}  // namespace velmora::lifecycle
