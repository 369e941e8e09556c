/*
 * Gives each delivery test a complete scratch setup and a way to see what the commands did.
 * DeliveryFixture sets the cache variable, registers a state with the harness, then puts the
 * recording shell, a helper script and a history library into it. Tests send commands through
 * call() and read the shell's lists afterwards. Those lists share one mutex, so task threads can
 * write while the test reads. The image builders write file bytes directly, which lets a test pick
 * exact dimensions without an image library.
 */
#pragma once
// Shared by the delivery, permission, restart and history command tests: a
// recording fake of the desktop shell, a state with its own cache, history
// library and fake helper, real (tiny, uncompressed) PNG files, and fake
// helper scripts.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "../commands/bridge_harness.h"
#include "../history_test_support.h"
#include "commands/app_state.h"
#include "history/service.h"
#include "shell/desktop_shell.h"
#include "shell/file_action_shell.h"

namespace velmora::delivery_testing {

namespace fs = std::filesystem;
using core::json::Json;

// The getters return copies taken under the lock, so a result does not change while later commands
// run. The public switches have no lock and should be set before a command that reads them starts.
class FakeShell final : public shell::DesktopShell, public shell::FileActionShell {
 public:
  void emit(const std::string& event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    // Name and payload become one string, so a null payload gives "history-updated:null", the form
    // history_updates() looks for.
    events_.push_back(event + ":" + payload.dump());
  }
  std::vector<std::string> window_labels() override {
    std::lock_guard lock(mutex_);
    return windows_;
  }
  void request_restart() override {
    std::lock_guard lock(mutex_);
    ++restarts_;
  }
  bool run_on_main(std::function<void()> task, std::source_location) override {
    // False means the task was dropped and will not run. With main_loop set, true only means the
    // task was handed over; otherwise it has already run on the calling thread. No lock is held
    // here, so the task may call back into this shell.
    if (!main_thread_answers) return false;
    if (main_loop) main_loop(std::move(task));
    else task();
    return true;
  }
  bool is_tracked_capture_editor(const std::string& label) override { return label == tracked_editor; }
  bool build_interactive_window(const shell::InteractiveWindowSpec& spec) override {
    std::lock_guard lock(mutex_);
    // One entry reads "label route 980x720". The label also joins windows_, so window_labels()
    // lists it until destroy_window() removes it.
    built_.push_back(spec.label + " " + spec.route + " " + std::to_string(spec.width) + "x" + std::to_string(spec.height));
    windows_.push_back(spec.label);
    return true;
  }
  bool fit_new_interactive_window(const std::string&, shell::LogicalSize, shell::LogicalSize) override { return true; }
  bool present_interactive_window(const std::string& label) override {
    std::lock_guard lock(mutex_);
    presented_.push_back(label);
    return true;
  }
  void destroy_window(const std::string& label) override {
    std::lock_guard lock(mutex_);
    std::erase(windows_, label);
  }
  std::string editor_window_title() override { return "Velmora Editor"; }
  void show_error_dialog(const std::string& title, const std::string& message) override {
    std::lock_guard lock(mutex_);
    dialogs_.push_back(title + "|" + message);
  }

  // Lists a window as open without adding to built(), for tests that start with a window already
  // there.
  void open_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    windows_.push_back(label);
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  int restarts() const {
    std::lock_guard lock(mutex_);
    return restarts_;
  }
  std::vector<std::string> built() const {
    std::lock_guard lock(mutex_);
    return built_;
  }
  std::vector<std::string> presented() const {
    std::lock_guard lock(mutex_);
    return presented_;
  }
  std::vector<std::string> dialogs() const {
    std::lock_guard lock(mutex_);
    return dialogs_;
  }

  // The local file actions: a test that sets `drag` decides each drag's end;
  // shares and file copies answer at once and are recorded.
  bool begin_file_drag(const std::string& label, shell::FileDragRequest request,
                       std::function<void(shell::FileDragAnswer)> reply) override {
    // Without `drag` the request is refused and the reply is never called. With it, the callback
    // owns the reply and may answer later.
    if (!drag) return false;
    drag(label, request, std::move(reply));
    return true;
  }
  bool show_share_chooser(const std::string& label, const std::string& path, std::function<void(bool)> reply) override {
    if (!main_thread_answers) return false;
    // record() has released the mutex before the reply runs, so a reply that reads this shell does
    // not deadlock.
    record(shared_, label + " " + path);
    reply(true);
    return true;
  }
  bool show_quick_look(const std::string& path, shell::PreviewTexts, std::function<void(bool)> reply) override {
    if (!main_thread_answers) return false;
    record(previewed_, path);
    reply(true);
    return true;
  }
  std::vector<std::string> previewed() const {
    std::lock_guard lock(mutex_);
    return previewed_;
  }
  bool copy_file_reference(const std::string& path, std::function<void(bool)> reply) override {
    if (!main_thread_answers) return false;
    record(copied_, path);
    reply(true);
    return true;
  }
  std::vector<std::string> shared() const {
    std::lock_guard lock(mutex_);
    return shared_;
  }
  std::vector<std::string> copied() const {
    std::lock_guard lock(mutex_);
    return copied_;
  }

  // When false, run_on_main, the share chooser, quick look and file copy return false, record
  // nothing and never reply. Drags and window calls ignore it.
  bool main_thread_answers = true;
  // Where main-thread tasks go instead of running at once, when set: a test's
  // own main loop.
  std::function<void(std::function<void()>)> main_loop;
  std::string tracked_editor;
  std::function<void(const std::string&, const shell::FileDragRequest&, std::function<void(shell::FileDragAnswer)>)>
      drag;

 private:
  // Takes the mutex itself, so it must not be called with the lock held: std::mutex is not
  // recursive.
  void record(std::vector<std::string>& into, std::string entry) {
    std::lock_guard lock(mutex_);
    into.push_back(std::move(entry));
  }

  mutable std::mutex mutex_;
  std::vector<std::string> events_, windows_, built_, presented_, dialogs_, shared_, copied_, previewed_;
  int restarts_ = 0;
};

// Bitwise CRC-32 as PNG chunks need it, low bit first. `0u - (crc & 1u)` is all ones when the low
// bit is set and zero otherwise, which applies the polynomial without a branch. For "IEND" the
// result is 0xAE426082.
inline std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  // Unsigned matters: a signed 0x89 would be sign-extended and would disturb the upper 24 bits
  // too.
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Most significant byte first, so 40 becomes 00 00 00 28.
inline std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The length counts only the data, while the checksum covers type and data. An empty IEND
// therefore has length 0 but still a real checksum.
inline std::string chunk(const std::string& type, const std::string& data) {
  return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// A decodable RGB PNG of one colour, its pixels in stored deflate blocks.
inline std::string png(std::uint32_t width, std::uint32_t height, unsigned char shade = 0x80) {
  std::string raw;
  for (std::uint32_t y = 0; y < height; ++y) {
    // Each row starts with filter byte 0, meaning unfiltered. A 4x3 image gives 3 * (1 + 12) = 39
    // raw bytes.
    raw += '\0';
    raw.append(static_cast<std::size_t>(width) * 3, static_cast<char>(shade));
  }
  std::string z = "\x78\x01";
  // Adler-32 over the uncompressed bytes, which the zlib stream must end with: `b` in the high
  // half, `a` in the low half.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block has a 16-bit length, so it holds at most 65535 bytes. A 1200x600 image has 600
  // * 3601 = 2,160,600 raw bytes and needs 33 blocks, the last of 63,480. The `at == 0` test still
  // writes one final block when there are no rows.
  for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    bool last = at + n >= raw.size();
    z += static_cast<char>(last ? 1 : 0);
    z += static_cast<char>(n & 0xFF);
    z += static_cast<char>(n >> 8);
    // Deflate wants the length again with its bits inverted, low byte first. For 39 bytes the four
    // bytes are 27 00 D8 FF.
    z += static_cast<char>(~n & 0xFF);
    z += static_cast<char>((~n >> 8) & 0xFF);
    z += raw.substr(at, n);
    if (last) break;
  }
  z += be32((b << 16) | a);
  // The explicit length 5 keeps the zero bytes, which would otherwise end the string early.
  std::string ihdr = be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z) + chunk("IEND", "");
}

// The smallest JPEG whose frame header gives `width` x `height`; no scan data.
inline std::string jpeg(std::uint16_t width, std::uint16_t height) {
  std::string bytes("\xFF\xD8\xFF\xC0\x00\x11\x08", 7);
  // A JPEG frame header stores the height before the width.
  for (std::uint16_t v : {height, width}) {
    bytes += static_cast<char>(v >> 8);
    bytes += static_cast<char>(v & 0xFF);
  }
  bytes += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9", 12);
  return bytes;
}

// Uses lstat, so a symbolic link reports its own bits and not its target's. A path that cannot be
// read gives 0, the same as a file with no permissions.
inline unsigned mode_of(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

inline std::string read(const fs::path& path) { return history::test_support::read_file(path.string()); }

// A shell script at `path` with `body`, executable.
inline fs::path script(const fs::path& path, const std::string& body) {
  history::test_support::write_file(path.string(), "#!/bin/sh\n" + body + "\n");
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// The fixture wraps this in echo '...', so it must not contain a single quote.
inline const char* kOkReply = R"({"schemaVersion":1,"ok":true,"data":{"completed":true},"error":null})";

// A shared state over a scratch cache and history folder, a recording shell
// and a fake helper that answers every run with `helper_body`.
struct DeliveryFixture {
  // Declared first and so destroyed last: the folder outlives the harness, state and library that
  // use files in it.
  history::test_support::TempFolder temp;
  commands::testing::BridgeHarness harness;
  std::shared_ptr<commands::AppState> state;
  std::shared_ptr<FakeShell> shell = std::make_shared<FakeShell>();
  std::shared_ptr<history::service::HistoryService> library;

  explicit DeliveryFixture(const std::string& helper_body = std::string("echo '") + kOkReply + "'",
                           int task_threads = 2)
      : harness(false, task_threads) {
    ::setenv("XDG_CACHE_HOME", temp.file("cache").c_str(), 1);
    // Comes after XDG_CACHE_HOME is set, so a cache folder looked up from here on lies in the
    // scratch folder.
    state = harness.register_state();
    harness.register_requests();
    state->shell.set(shell);
    set_helper(helper_body);
    auto opened = history::service::HistoryService::new_with_owned_roots(temp.file("history"), {});
    // A constructor cannot use ASSERT, which returns a value. If opening fails, the test is marked
    // failed and a null library is installed.
    EXPECT_TRUE(opened.has_value());
    if (opened) library = std::make_shared<history::service::HistoryService>(std::move(*opened));
    state->history.install(library);
  }

  void set_helper(const std::string& body) {
    // Counts across all fixtures in the process, so each call writes a new script and never
    // rewrites one that may still be running.
    static int count = 0;
    auto path = script(temp.path() / ("helper-" + std::to_string(++count)), body);
    state->helper.set_for_testing(path);
  }

  std::vector<std::string> history_updates() const {
    std::vector<std::string> out;
    for (const auto& e : shell->events())
      if (e == "history-updated:null") out.push_back(e);
    return out;
  }

  commands::testing::Answer call(const std::string& name, Json args, const std::string& label = "capture-editor") {
    return harness.call(name, std::move(args), label);
  }
};

}  // namespace velmora::delivery_testing
