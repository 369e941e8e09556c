/*
 * Assembles the service from its parts: a system backend and an optional channel go into the
 * coordinator, which the service then owns beside the login facility.
 */
#include "lifecycle/lifecycle_setup.h"

#include "lifecycle/system_update_backend.h"

namespace velmora::lifecycle {

std::shared_ptr<LifecycleService> build_lifecycle_service(LifecycleSetup setup) {
  std::optional<UpdateChannelConfig> channel;
  // With no endpoint, or with two, the channel stays empty.
  if (setup.endpoints.size() == 1) channel = build_channel(setup.public_key, setup.endpoints.front());
  auto backend = std::make_shared<SystemUpdateBackend>(
      setup.blocking, SystemUpdateOptions{setup.version, setup.cache_folder / "updates", setup.install_root,
                                          setup.ca_file});
  auto coordinator = std::make_unique<UpdateCoordinator>(std::move(backend), std::move(channel), setup.version);
  return std::make_shared<LifecycleService>(std::move(setup.login), std::move(coordinator));
}

}  // namespace velmora::lifecycle
