#pragma once
// The counts of the start-up maintenance of recordings and history.

#include <cstdint>

#include "core/json.h"

namespace velmora::lifecycle {

struct MaintenanceReport {
  std::uint64_t recovered = 0;
  std::uint64_t quarantined = 0;
  std::uint64_t missing = 0;
  std::uint64_t removed = 0;

  core::json::Json to_json() const {
    core::json::Json out = core::json::Json::object();
    out["recovered"] = recovered;
    out["quarantined"] = quarantined;
    out["missing"] = missing;
    out["removed"] = removed;
    return out;
  }
  bool operator==(const MaintenanceReport&) const = default;
};

}  // namespace velmora::lifecycle
