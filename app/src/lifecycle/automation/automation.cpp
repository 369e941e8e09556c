#include "lifecycle/automation/automation.h"

#include <array>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>


namespace velmora::lifecycle::automation {
namespace {

struct Link {
  std::string_view text;
  AutomationAction action;
};

constexpr std::array<Link, 6> kLinks{{
    {"velmora://capture/area", AutomationAction::CaptureArea},
    {"velmora://capture/repeat", AutomationAction::CaptureRepeat},
    {"velmora://record/area", AutomationAction::RecordArea},
    {"velmora://history/latest/copy", AutomationAction::HistoryLatestCopy},
    {"velmora://history/latest/preview", AutomationAction::HistoryLatestPreview},
    {"velmora://history/open", AutomationAction::HistoryOpen},
}};

// Holds the busy flag; whoever owns the claim last clears it, so a history
// task that is dropped before it finishes still frees the next link.
class BusyClaim {
 public:
  // A new claim counts as held, so create one only after taking the flag; otherwise its destructor
  // would clear another caller's.
  BusyClaim() = default;
  BusyClaim(BusyClaim&& other) noexcept : held_(std::exchange(other.held_, false)) {}
  BusyClaim& operator=(BusyClaim&&) = delete;
  ~BusyClaim() {
    if (held_) action_busy().store(false);
  }

 private:
  bool held_ = true;
};

// `claim` lives in the coroutine frame: the flag clears when the task ends or
// is destroyed unfinished.
asio::awaitable<void> history_task(std::shared_ptr<AutomationTarget> target, AutomationAction action,
                                   [[maybe_unused]] BusyClaim claim) {
  auto latest = target->latest_available_screenshot();
  // A failed lookup and a lookup that finds no screenshot are both reported as a failure.
  if (!latest || !latest->has_value()) {
    target->report_failure();
    co_return;
  }
  const bool done = action == AutomationAction::HistoryLatestCopy ? co_await target->copy_history_item(**latest)
                                                                  : co_await target->preview_history_item(**latest);
  if (!done) target->report_failure();
}

}  // namespace

std::optional<AutomationAction> parse(std::string_view text) {
  if (text.size() > kMaxLinkBytes) return std::nullopt;
  for (const Link& link : kLinks) {
    if (text == link.text) return link.action;
  }
  return std::nullopt;
}

std::string_view link_text(AutomationAction action) {
  for (const Link& link : kLinks) {
    if (link.action == action) return link.text;
  }
  return {};
}

std::atomic<bool>& action_busy() {
  static std::atomic<bool> busy{false};
  return busy;
}

void dispatch(const std::shared_ptr<AutomationTarget>& target, std::string_view text) {
  auto action = parse(text);
  if (!action) {
    target->report_failure();
    return;
  }
  // exchange tests and takes the flag in one step, so two threads cannot both pass. A link that
  // arrives while it is set is dropped without a report, whereas an unknown link is reported even
  // then.
  if (action_busy().exchange(true)) return;
  BusyClaim claim;
  if (target->capture_starting() || target->capture_session_active() || target->recording_active()) {
    target->report_failure();
    return;
  }
  switch (*action) {
    case AutomationAction::CaptureArea: target->spawn_capture_request(CaptureWorkflow::screenshot, false); break;
    case AutomationAction::CaptureRepeat: target->spawn_capture_request(CaptureWorkflow::screenshot, true); break;
    case AutomationAction::RecordArea: target->spawn_capture_request(CaptureWorkflow::recording, false); break;
    case AutomationAction::HistoryOpen:
      if (!target->open_history_window()) target->report_failure();
      break;
    case AutomationAction::HistoryLatestCopy:
    case AutomationAction::HistoryLatestPreview:
      // Moving the claim empties the local one, so the flag stays set after dispatch returns,
      // until the task is done.
      asio::co_spawn(target->executor(), history_task(target, *action, std::move(claim)), asio::detached);
      break;
  }
}

std::expected<void, bridge::CommandError> copy_automation_url(const std::string& caller_label, std::string_view url,
                                                                const std::function<bool(const std::string&)>& copy_text) {
  const bridge::CommandError refused(bridge::PublicErrorCode::output_failed,
                                       "The automation URL could not be copied.", true);
  // The shortcut page also copies a link as the command a desktop's keyboard
  // settings run.
  constexpr std::string_view kOpener = "xdg-open ";
  const std::string_view link = url.starts_with(kOpener) ? url.substr(kOpener.size()) : url;
  if (caller_label != "settings" || !parse(link)) return std::unexpected(refused);
  if (!copy_text || !copy_text(std::string(url))) return std::unexpected(refused);
  return {};
}

}  // namespace velmora::lifecycle::automation
