#pragma once
// `velmora://` links: six fixed texts that any program can open to start a
// capture, a recording or a history action. A link arrives from a second launch
// (the single-instance guard) or as the first instance's own argument; both
// hand the text to dispatch().
//
// Threads: dispatch() may be called from any thread; the busy flag makes the
// actions mutually exclusive across callers. The history actions run as tasks
// on the async runtime.

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "bridge/command_error.h"

namespace velmora::lifecycle::automation {

enum class AutomationAction {
  CaptureArea,
  CaptureRepeat,
  RecordArea,
  HistoryLatestCopy,
  HistoryLatestPreview,
  HistoryOpen,
};

// Longer texts are refused before any comparison.
inline constexpr std::size_t kMaxLinkBytes = 128;

// The action of one of the six link texts, compared byte for byte: a URL
// parser would normalise a different spelling into one of them, and every
// such spelling is refused, so only the exact texts remain.
std::optional<AutomationAction> parse(std::string_view text);

// The canonical text of an action.
std::string_view link_text(AutomationAction action);

enum class CaptureWorkflow { screenshot, recording };

// What the links act on. The application's implementation reads the shared
// state; tests give a fake.
class AutomationTarget {
 public:
  virtual ~AutomationTarget() = default;

  virtual bool capture_starting() = 0;
  virtual bool capture_session_active() = 0;
  // A recording in any phase but idle, completed or failed; no session or an
  // unreadable status is no recording.
  virtual bool recording_active() = 0;

  // Returns at once; the capture reports its own outcome.
  virtual void spawn_capture_request(CaptureWorkflow workflow, bool repeat_recent) = 0;
  virtual bool open_history_window() = 0;

  // The history task's parts: the newest screenshot whose media still exists
  // (none, or an error, fail the action), then a copy or a preview of it.
  virtual asio::any_io_executor executor() = 0;
  virtual std::expected<std::optional<std::string>, std::monostate> latest_available_screenshot() = 0;
  virtual asio::awaitable<bool> copy_history_item(std::string id) = 0;
  virtual asio::awaitable<bool> preview_history_item(std::string id) = 0;

  // The non-blocking failure dialog ("This action could not be completed. Open
  // History to retry." in the settings' language).
  virtual void report_failure() = 0;
};

// True while an action is being started or, for the two history-item actions,
// performed. One per process.
std::atomic<bool>& action_busy();

// Handles one link: an invalid one always shows the failure dialog; a valid one
// while another action is busy is dropped silently; a capture starting, a
// capture session or an active recording refuse it with the dialog.
void dispatch(const std::shared_ptr<AutomationTarget>& target, std::string_view text);

// The body of the command `copy_automation_url`: only the settings window may
// call it, only with one of the six texts or its command line ("xdg-open "
// and the text), and `copy_text` puts it on the clipboard unchanged. Every
// refusal is the same recoverable outputFailed.
std::expected<void, bridge::CommandError> copy_automation_url(const std::string& caller_label, std::string_view url,
                                                                const std::function<bool(const std::string&)>& copy_text);

}  // namespace velmora::lifecycle::automation
