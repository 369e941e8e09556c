#pragma once
// Shared by the text recognition and QR command tests: a state with a fake
// shell, a capture window that owns a screenshot session, fake helper scripts
// that log their runs, and a clipboard that records what was written.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "../../delivery/delivery_test_support.h"
#include "core/child_process.h"
#include "shell/text_clipboard.h"

namespace velmora::recognize_testing {

namespace fs = std::filesystem;
using core::json::Json;

inline const std::string kLabel = "capture-0b0e2c47-3b7c-4f5c-9d1e-2a9f0c1d2e3f-DP-1";
inline const std::string kOtherLabel = "capture-6c2d1a38-7f4e-4b1a-8e9d-3c5b7a9d1e2f-DP-1";

inline std::string ok_reply(const Json& data) {
  return core::json::write(Json{{"schemaVersion", 1}, {"ok", true}, {"data", data}, {"error", nullptr}}).value();
}

// Single-quoted for the shell; our replies hold no single quote.
inline std::string echo(const std::string& text) { return "printf '%s\\n' '" + text + "'"; }

struct RecordedClipboard {
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& writes() {
    static std::vector<std::string> w;
    return w;
  }
  static bool write(const std::string& text) {
    std::lock_guard lock(mutex());
    writes().push_back(text);
    return true;
  }
  static std::vector<std::string> taken() {
    std::lock_guard lock(mutex());
    return std::exchange(writes(), {});
  }
};

struct RecognizeFixture : delivery_testing::DeliveryFixture {
  std::string session_id;
  fs::path source;

  RecognizeFixture() {
    // As the application does: a helper that exits before reading its request
    // must fail the write, not end the process.
    core::child_process::ignore_sigpipe();
    auto created = state->sessions.create_owned(kLabel);
    EXPECT_TRUE(created.has_value());
    if (created) {
      session_id = created->id;
      source = created->source;
    }
    shell::text_clipboard::set_writer_for_testing(&RecordedClipboard::write);
    RecordedClipboard::taken();
  }
  ~RecognizeFixture() { shell::text_clipboard::set_writer_for_testing(nullptr); }

  fs::path file(const std::string& name) const { return temp.path() / name; }
  // A helper that appends its arguments to "runs.log" before `body`.
  void helper(const std::string& body) { set_helper("printf '%s\\n' \"$*\" >> '" + file("runs.log").string() + "'\n" + body); }
  int runs() const {
    std::ifstream in(file("runs.log"));
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }

  commands::testing::Answer call(const std::string& name, Json args, const std::string& label = kLabel) {
    return harness.call(name, std::move(args), label);
  }
  std::future<commands::testing::Answer> call_async(const std::string& name, Json args,
                                                    const std::string& label = kLabel) {
    return std::async(std::launch::async, [this, name, args, label] { return harness.call(name, args, label); });
  }
};

// Waits for a helper to reach a point it marks with a file; the bound only
// keeps a broken helper from hanging the run.
inline bool wait_for_file(const fs::path& path) {
  for (int i = 0; i < 2000 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(path);
}

// A helper body that marks its start in `started` and waits for `release`.
inline std::string blocking_body(const fs::path& started, const fs::path& release, const std::string& then) {
  return "touch '" + started.string() + "'\nwhile [ ! -e '" + release.string() + "' ]; do sleep 0.02; done\n" + then;
}

inline void release(const fs::path& path) { std::ofstream(path.string()) << "go"; }

}  // namespace velmora::recognize_testing
