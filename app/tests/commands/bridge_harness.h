#pragma once
// Drives the command bridge as the shell does: one request at a time, on the
// test's thread, with real executors behind it.

#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "commands/app_state.h"
#include "commands/dispatch.h"

namespace velmora::commands::testing {

class FixedTrust final : public AccessibilityTrust {
 public:
  explicit FixedTrust(bool trusted) : trusted_(trusted) {}
  bool trusted() const override { return trusted_; }

 private:
  bool trusted_;
};

struct Answer {
  bridge::CommandReply reply;
  std::thread::id answered_on;
  int answers = 0;
};

class BridgeHarness {
 public:
  explicit BridgeHarness(bool trusted = false, int task_threads = 2)
      : tasks_(task_threads),
        blocking_(2),
        bridge_(std::make_shared<BridgeContext>(
            Runtime(tasks_.get_executor(), blocking_.get_executor()),
            std::make_shared<FixedTrust>(trusted))),
        handler_(make_command_handler(bridge_)) {}

  ~BridgeHarness() {
    tasks_.join();
    blocking_.join();
  }

  std::shared_ptr<AppState> register_state() {
    auto state = std::make_shared<AppState>();
    bridge_->states.register_state(state);
    return state;
  }
  std::shared_ptr<bridge::PermissionRequests> register_requests() {
    auto requests = std::make_shared<bridge::PermissionRequests>();
    bridge_->states.register_requests(requests);
    return requests;
  }

  // Invokes and waits for the one answer.
  Answer call(std::string name, core::json::Json args = core::json::Json::object(), std::string label = "coordinator") {
    auto [future, count] = start(std::move(name), std::move(args), std::move(label));
    Answer answer = future.get();
    answer.answers = count->load();
    return answer;
  }

  // Invokes; the first answer arrives in the future.
  std::future<Answer> send(std::string name, core::json::Json args = core::json::Json::object(),
                           std::string label = "coordinator") {
    return start(std::move(name), std::move(args), std::move(label)).first;
  }

  const std::shared_ptr<BridgeContext>& bridge() const { return bridge_; }

 private:
  std::pair<std::future<Answer>, std::shared_ptr<std::atomic<int>>> start(std::string name, core::json::Json args,
                                                                          std::string label) {
    auto answered = std::make_shared<std::promise<Answer>>();
    auto count = std::make_shared<std::atomic<int>>(0);
    bridge::CommandRequest request;
    request.window_label = std::move(label);
    request.name = std::move(name);
    request.args = std::move(args);
    request.respond = [answered, count](bridge::CommandReply reply) {
      if (count->fetch_add(1) == 0) answered->set_value(Answer{std::move(reply), std::this_thread::get_id(), 1});
    };
    request.channel = [](const core::json::Json& marker) -> bridge::ChannelSender {
      if (marker.is_object() && marker.contains("__channel")) return [](core::json::Json) {};
      return {};
    };
    auto future = answered->get_future();
    handler_(std::move(request));
    return {std::move(future), count};
  }

  asio::thread_pool tasks_;
  asio::thread_pool blocking_;
  std::shared_ptr<BridgeContext> bridge_;
  bridge::CommandHandler handler_;
};

inline std::string text_of(const bridge::CommandReply& reply) {
  return reply.value.is_string() ? reply.value.get<std::string>() : reply.value.dump();
}

inline core::json::Json not_available_json() { return not_available_yet().to_json(); }

}  // namespace velmora::commands::testing
