#pragma once
// The history service as the shared state holds it: installed once the start-up
// has opened the library. Commands take a shared reference for the time of one
// call; before the installation every history command answers that the local
// history is unavailable.

#include <memory>
#include <mutex>

#include "history/service.h"

namespace velmora::history::library {

class HistoryLibrary {
 public:
  void install(std::shared_ptr<history::service::HistoryService> service) {
    std::lock_guard lock(mutex_);
    service_ = std::move(service);
  }
  // Null before the installation.
  std::shared_ptr<history::service::HistoryService> get() const {
    std::lock_guard lock(mutex_);
    return service_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<history::service::HistoryService> service_;  // guarded by mutex_
};

}  // namespace velmora::history::library
