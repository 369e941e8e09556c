#pragma once
// Keys, releases and a scripted backend for the update tests.

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/async.h"
#include "core/base64.h"
#include "lifecycle/update_backend.h"

namespace velmora::lifecycle::testing {

// Base64 of a public key file whose key bytes are all `fill`.
inline std::string public_key_setting(char fill = 'k') {
  std::string raw = "Ed" + std::string(8, 'i') + std::string(32, fill);
  return core::base64::encode("untrusted comment: minisign public key\n" + core::base64::encode(raw) + "\n");
}

inline PendingUpdate release(std::string version, std::optional<std::string> notes = std::nullopt) {
  return PendingUpdate{std::move(version), std::move(notes), "https://h/a.tar.gz", 10, "sig"};
}

// Answers each call with the next scripted outcome; a call can be held until
// the test lets it go.
class ScriptedBackend final : public UpdateBackend {
 public:
  using CheckOutcome = std::expected<std::optional<PendingUpdate>, BackendFailure>;
  struct Chunk {
    std::uint64_t received;
    std::optional<std::uint64_t> total;
  };
  struct InstallScript {
    std::vector<Chunk> chunks;
    bool succeeds = true;
  };

  std::deque<CheckOutcome> checks;
  std::deque<InstallScript> installs;
  int check_calls = 0;
  int install_calls = 0;
  std::vector<std::string> installed_versions;
  // While set, a call waits for it to be cancelled (the test's "go").
  std::shared_ptr<core::async::CancellationSource> hold;
  bool waiting = false;

  asio::awaitable<CheckOutcome> check(const UpdateChannelConfig&) override {
    ++check_calls;
    co_await wait_if_held();
    CheckOutcome outcome = checks.empty() ? CheckOutcome{std::nullopt} : std::move(checks.front());
    if (!checks.empty()) checks.pop_front();
    co_return outcome;
  }

  asio::awaitable<std::expected<void, BackendFailure>> install(PendingUpdate update, ProgressReporter progress) override {
    ++install_calls;
    installed_versions.push_back(update.version);
    co_await wait_if_held();
    InstallScript script = installs.empty() ? InstallScript{} : std::move(installs.front());
    if (!installs.empty()) installs.pop_front();
    for (const Chunk& chunk : script.chunks) progress(chunk.received, chunk.total);
    if (!script.succeeds) co_return std::unexpected(BackendFailure{});
    co_return std::expected<void, BackendFailure>{};
  }

 private:
  asio::awaitable<void> wait_if_held() {
    if (!hold) co_return;
    waiting = true;
    co_await hold->wait();
    waiting = false;
  }
};

// Runs `work` on `io` and keeps its result once it ends.
template <class T>
std::shared_ptr<std::optional<T>> start(asio::io_context& io, asio::awaitable<T> work) {
  auto result = std::make_shared<std::optional<T>>();
  asio::co_spawn(io, std::move(work), [result](std::exception_ptr failure, T value) {
    if (!failure) *result = std::move(value);
  });
  return result;
}

inline std::shared_ptr<bool> start(asio::io_context& io, asio::awaitable<void> work) {
  auto done = std::make_shared<bool>(false);
  asio::co_spawn(io, std::move(work), [done](std::exception_ptr failure) { *done = !failure; });
  return done;
}

}  // namespace velmora::lifecycle::testing
