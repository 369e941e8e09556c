#pragma once
// Building the lifecycle service once at start-up from the compiled-in update
// channel, the running version and the application's folders.

#include <asio/any_io_executor.hpp>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lifecycle/lifecycle_service.h"

namespace velmora::lifecycle {

struct LifecycleSetup {
  std::string version;
  std::vector<std::string> endpoints;  // the channel has one
  std::string public_key;
  std::filesystem::path cache_folder;
  std::filesystem::path install_root;
  std::shared_ptr<settings::LaunchAtLoginFacility> login;
  asio::any_io_executor blocking;
  std::optional<std::filesystem::path> ca_file;  // tests only
};

std::shared_ptr<LifecycleService> build_lifecycle_service(LifecycleSetup setup);

}  // namespace velmora::lifecycle
