/*
 * Replaces the desktop side of a capture start, so that tests can watch the calls, make chosen
 * ones fail and decide when work runs. Operations on a window pass through one recording step that
 * logs the call and then looks up whether it is to fail; a window that is closed or destroyed
 * leaves the set of labels and triggers the destroy hook. The fixture joins that hook to the real
 * clean-up code and hands both fakes to a real AppState. Spawned work advances when the test turns
 * the io_context through drive, run or settle.
 */
#pragma once
// Fakes of the overlay windows and the helper for the capture start tests, and
// a fixture that runs the start's tasks on one io_context the test drives.

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "../capture_test_support.h"
#include "../session/session_test_support.h"
#include "capture/overlay/capture_overlays.h"
#include "commands/app_state.h"
#include "core/base64.h"
#include "core/json.h"

namespace velmora::capture::overlay::testing {

namespace fs = std::filesystem;

class FakeWindows final : public CaptureWindows {
 public:
  std::set<std::string> failing;  // operation words that fail
  bool compositor = true;
  std::optional<PointerPoint> pointer_at;
  std::optional<std::string> main_display = "1";
  std::function<void(const std::string&)> on_destroyed;  // the shell's destroy hook

  // Returns a copy, so iterators from two calls belong to different vectors and must not be
  // compared.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Routes outlive their windows: drop removes the label but leaves the route, so a test can still
  // read it after a close.
  std::map<std::string, std::string> routes() {
    std::lock_guard lock(mutex_);
    return routes_;
  }
  // One entry per successful create, in call order; a create that is set to fail adds none.
  std::vector<PointsFrame> frames;
  bool has(const std::string& label) {
    std::lock_guard lock(mutex_);
    return labels_.contains(label);
  }
  // Puts a window in place without logging a call, so a test's own set-up does not show up in
  // calls_of.
  void add(const std::string& label, std::string route = "") {
    std::lock_guard lock(mutex_);
    labels_.insert(label);
    routes_[label] = std::move(route);
  }
  // The calls whose first word is `op`, as "op label".
  std::vector<std::string> calls_of(const std::string& op) {
    std::vector<std::string> out;
    for (auto& c : calls())
      if (c.starts_with(op + " ")) out.push_back(c);
    return out;
  }

  std::vector<std::string> labels() override {
    std::lock_guard lock(mutex_);
    return {labels_.begin(), labels_.end()};
  }
  void cancel_pending_windows() override { record("cancel-pending", ""); }
  asio::awaitable<PanelResult<>> create(std::string label, std::string route, PointsFrame frame) override {
    if (!record("create", label)) co_return std::unexpected(CapturePanelError::Unavailable);
    frames.push_back(frame);
    add(label, std::move(route));
    co_return PanelResult<>{};
  }
  asio::awaitable<PanelResult<>> cover(std::string label, PointsFrame) override { co_return step("cover", label); }
  // The level is logged after the label, so a test can check both in one string; the sharing type
  // is not kept.
  asio::awaitable<PanelResult<>> surface(std::string label, std::int32_t level, SharingType) override {
    co_return step("surface", label + " " + std::to_string(level));
  }
  // The two modes are logged under different words, so failing can name one of them alone.
  asio::awaitable<PanelResult<>> set_mode(std::string label, bool editor) override {
    co_return step(editor ? "editor" : "panel", label);
  }
  asio::awaitable<PanelResult<>> show_selection(std::string label) override { co_return step("show", label); }
  asio::awaitable<PanelResult<>> withdraw(std::vector<std::string> labels) override {
    for (const auto& label : labels)
      if (auto withdrawn = step("withdraw", label); !withdrawn) co_return withdrawn;
    co_return PanelResult<>{};
  }
  bool focus_selection(std::string label) override { return record("focus", label); }
  asio::awaitable<PanelResult<>> focus_selection_and_wait(std::string label) override {
    co_return step("focus", label);
  }
  asio::awaitable<PanelResult<>> promote_editor(std::string label) override { co_return step("promote", label); }
  asio::awaitable<std::optional<std::string>> current_url(std::string label) override {
    if (!record("url", label)) co_return std::nullopt;
    // Taken only after record has returned: record locks the same non-recursive mutex itself.
    std::lock_guard lock(mutex_);
    co_return "velmora://localhost/" + routes_[label];
  }
  asio::awaitable<PanelResult<>> navigate(std::string label, std::string url) override {
    if (!record("navigate", label)) co_return std::unexpected(CapturePanelError::Failed);
    std::lock_guard lock(mutex_);
    routes_[label] = url;
    co_return PanelResult<>{};
  }
  bool close(std::string label) override {
    if (!record("close", label)) return false;
    drop(label);
    return true;
  }
  // A failing destroy leaves the window in place and runs no hook. An unknown label still
  // succeeds, as drop then has nothing to erase.
  bool destroy(std::string label) override {
    if (!record("destroy", label)) return false;
    drop(label);
    return true;
  }
  bool compositing() override { return compositor; }
  std::optional<PointerPoint> pointer(const Context&) override { return pointer_at; }
  std::optional<std::string> main_display_id() override { return main_display; }
  asio::awaitable<bool> show_coordinator() override {
    if (!record("coordinator", "")) co_return false;
    add("coordinator");
    co_return true;
  }
  bool emit(std::string event, core::json::Json) override { return record("emit", event); }

 private:
  // Logs before it looks for a failure, so calls_of counts failed attempts as well.
  bool record(const std::string& op, const std::string& label) {
    std::lock_guard lock(mutex_);
    calls_.push_back(op + " " + label);
    return !failing.contains(op);
  }
  PanelResult<> step(const std::string& op, const std::string& label) {
    if (!record(op, label)) return std::unexpected(CapturePanelError::Failed);
    return {};
  }
  // The hook runs once the lock is released, so it may call back into this object; under the lock,
  // a call such as labels would lock the mutex twice. A close followed by a destroy runs it once,
  // since the second call finds no label to erase.
  void drop(const std::string& label) {
    bool had = false;
    {
      std::lock_guard lock(mutex_);
      had = labels_.erase(label) > 0;
    }
    if (had && on_destroyed) on_destroyed(label);
  }

  std::mutex mutex_;
  std::set<std::string> labels_;              // guarded by mutex_
  std::map<std::string, std::string> routes_;  // guarded by mutex_
  std::vector<std::string> calls_;             // guarded by mutex_
};

// Freezes the displays it is given into <directory>/<k>.png, as the helper does.
class FakeHelper final : public CaptureHelper {
 public:
  Context context;
  // Applies to freezing and to listing; the two warm-ups ignore it.
  std::optional<CaptureProviderError> failure;
  int prepared = 0;
  int prewarmed = 0;
  int warmed_text = 0;
  // Called as the displays are frozen.
  std::function<void()> on_freeze;

  asio::awaitable<std::expected<capture::capture_preparation::PreparedPayload, CaptureProviderError>> prepare_capture(
      std::string request_base64, std::string) override {
    // Counted, and the hook called, before the failure is looked at, so a test can see that a
    // freeze was attempted and what was on screen then even when it fails.
    ++prepared;
    if (on_freeze) on_freeze();
    if (failure) co_return std::unexpected(*failure);
    auto bytes = core::base64::decode(request_base64);
    auto request = core::json::parse_strict(*bytes);
    fs::path folder = (*request)["directory"].get<std::string>();
    capture::capture_preparation::PreparedPayload payload;
    payload.context = context;
    for (std::size_t k = 0; k < context.displays.size(); ++k) {
      const auto& d = context.displays[k];
      // Points times scale gives pixels: 40x30 at scale 2 becomes 80x60, so the buffer below holds
      // 80 * 60 * 3 = 14400 bytes.
      auto w = static_cast<std::uint32_t>(d.frame_points.width * d.scale_factor);
      auto h = static_cast<std::uint32_t>(d.frame_points.height * d.scale_factor);
      fs::path file = folder / (std::to_string(k) + ".png");
      capture::testing::write_png(file, {.width = w, .height = h, .pixels = std::vector<std::uint8_t>(w * h * 3, 5)});
      payload.captures.push_back({d.id, {file.string(), w, h, d.scale_factor}});
    }
    payload.discovery_ms = 3;
    payload.capture_ms = 7;
    co_return payload;
  }
  // Lists the displays without raising prepared, which is how tests tell a listing from a freeze.
  asio::awaitable<std::expected<Context, CaptureProviderError>> capture_context() override {
    if (failure) co_return std::unexpected(*failure);
    co_return context;
  }
  asio::awaitable<void> prewarm_worker() override {
    ++prewarmed;
    co_return;
  }
  asio::awaitable<void> warm_text_recognition() override {
    ++warmed_text;
    co_return;
  }
};

// Two 40x30-point displays side by side at scale 2, "1" the primary.
inline Context two_displays() {
  Context context;
  context.displays = {capture::testing::display("1", {0, 0, 40, 30}, 2),
                      capture::testing::display("2", {40, 0, 40, 30}, 2)};
  context.displays[0].is_primary = true;
  return context;
}

// Members are destroyed in reverse order of declaration, so state lets go before the dock, the
// io_context and the scratch folder. The destroy hook captures this and the services hold the
// dock's address, so the fixture must stay where it was made.
struct StartFixture {
  session::testing::ScratchFolder scratch;
  asio::io_context io;
  std::shared_ptr<FakeWindows> windows = std::make_shared<FakeWindows>();
  std::shared_ptr<FakeHelper> helper = std::make_shared<FakeHelper>();
  shell::dock::Dock dock{[](std::function<void()> task) {
                    task();
                    return true;
                  },
                  [](shell::dock::ActivationPolicy) {}};
  bridge::AppStatePtr state;

  StartFixture() {
    ::setenv("XDG_CACHE_HOME", scratch.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
    // Made after both variables are set, so that paths taken from them fall in the scratch folder.
    // setenv changes the whole process, and the values stay after the fixture ends.
    state = std::make_shared<commands::AppState>();
    EXPECT_TRUE(state->sessions.purge_stale());
    helper->context = two_displays();
    auto services = std::make_shared<CaptureServices>();
    services->windows = windows;
    services->helper = helper;
    // Tasks and blocking work share the test's io_context, so they take turns on one thread.
    services->tasks = io.get_executor();
    services->blocking = io.get_executor();
    services->dock = &dock;
    services->timings.prewarm_delay = std::chrono::milliseconds(0);
    services->timings.ocr_warm_delay = std::chrono::milliseconds(0);
    services->timings.warm_bound_wait = std::chrono::seconds(30);  // a hang guard; confirmations come at once
    // Far beyond the 20 seconds drive allows, so it does not fire unless a test shortens it.
    services->timings.readiness_limit = std::chrono::hours(1);
    state->capture_services = services;
    windows->on_destroyed = [this](const std::string& label) { handle_capture_overlay_destroyed(state, label); };
  }

  // Ends every pre-warm wait while the io_context still runs, so no channel is
  // signalled after its context has gone.
  ~StartFixture() {
    state->capture_starting.store(true);  // no new pre-warm from here on
    settle();
    // Goes through each create that was logged, overlays and failed attempts included, so remove
    // and cancel_binding also see labels that were no pre-warmed window. The second settle lets
    // the ended waits finish.
    for (const auto& call : windows->calls_of("create")) {
      const std::string label = call.substr(7);
      state->capture_warm.remove(label);
      state->capture_warm.cancel_binding(label);
    }
    settle();
  }

  CaptureTimings& timings() { return state->capture_services->timings; }

  // Runs the io_context until `done` holds (or a generous bound passes, which
  // fails the test rather than hanging it).
  template <class Done>
  void drive(Done done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < give_up) {
      // An io_context that ran out of work stays stopped until it is restarted, and would run
      // nothing more. The 5 ms slice lets done be checked again while only timers are pending.
      io.restart();
      io.run_one_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(done());
  }

  // Runs whatever is ready now (posted clean-ups, warm-ups due at once).
  void settle() {
    // poll does not wait, so timers not yet due stay pending.
    io.restart();
    io.poll();
  }

  template <class T>
  T run(asio::awaitable<T> body) {
    auto future = asio::co_spawn(io, std::move(body), asio::use_future);
    drive([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return future.get();
  }

  // The screenshot sessions in the cache (preparation folders included).
  std::vector<fs::path> session_folders() {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(state->sessions.root())) out.push_back(entry.path());
    return out;
  }

  std::vector<std::string> overlay_labels() { return existing_capture_windows(*state, *windows); }
};

}  // namespace velmora::capture::overlay::testing
