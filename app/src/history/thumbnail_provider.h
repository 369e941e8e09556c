#pragma once
// Thumbnails made by velmora-native's `thumbnail` command for one history item:
// the helper's run, bounded in output and time, and the command that attaches
// the result to the item.

#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "bridge/command_error.h"
#include "core/async.h"
#include "core/child_process.h"
#include "core/json.h"
#include "history/thumbnail.h"
#include "history/types.h"

namespace velmora::history {
struct HistoryState;
}

namespace velmora::history::thumbnail {

using namespace std::chrono_literals;

inline constexpr auto kHelperTimeout = 30s;
inline constexpr std::uint32_t kThumbnailSide = 512;

struct BoundedRun {
  bool success = false;  // an exit code was recorded and it is 0
  std::string output;
};

// Collects a started helper's events until its stream ends. More than 64 KiB
// of standard output or of standard error, or an error event, fails; standard
// error is counted and dropped. The caller bounds the wait.
asio::awaitable<std::optional<BoundedRun>> run_bounded(core::child_process::EventStream& events);

class DesktopThumbnailProvider {
 public:
  explicit DesktopThumbnailProvider(std::filesystem::path helper) : helper_(std::move(helper)) {}

  // Backend check, request, one helper run (30 s from its start), reply check.
  // Whatever way it ends early the child is killed and reaped.
  asio::awaitable<std::optional<NativeThumbnailPayload>> generate(const std::string& source_path,
                                                                  const std::string& output_path,
                                                                  std::uint32_t max_pixel_size,
                                                                  std::optional<std::uint64_t> time_ms);

 private:
  std::filesystem::path helper_;
};

// One run per item at a time: a second call for an item waits for the first
// and then finds its thumbnail instead of starting a helper on the same file.
class ThumbnailRuns {
 public:
  std::shared_ptr<core::async::AsyncMutex> gate(const std::string& id);

 private:
  std::mutex mutex_;
  std::map<std::string, std::weak_ptr<core::async::AsyncMutex>> gates_;  // guarded by mutex_
};

// On `blocking`: the item's lookup, the file checks and the filing of the new
// thumbnail touch the database and the disk.
asio::awaitable<std::expected<core::json::Json, velmora::bridge::CommandError>> ensure_history_thumbnail(
    std::shared_ptr<velmora::history::HistoryState> state, asio::any_io_executor blocking, std::string id);

}  // namespace velmora::history::thumbnail
