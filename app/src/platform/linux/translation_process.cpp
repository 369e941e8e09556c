/*
 * Runs a helper with bytes on its standard input and collects its standard output before a
 * deadline. frame_request builds the length-prefixed input for a framed request; run spawns the
 * child and races feed_and_collect against the deadline and, if one is given, the cancel signal.
 * When the race yields no outcome, run kills the child and drains its events before returning the
 * error.
 */
#include "platform/linux/translation_process.h"

#include <asio/posix/stream_descriptor.hpp>
#include <asio/this_coro.hpp>
#include <asio/write.hpp>

namespace velmora::platform::linux::translation_process {

namespace cp = core::child_process;
namespace async = core::async;
using Kind = CaptureProviderError::Kind;

std::expected<std::string, CaptureProviderError> frame_request(std::string_view json) {
  // The cap also keeps the narrowing to 32 bits lossless. A request of exactly 524,288 bytes still
  // passes.
  if (json.empty() || json.size() > max_request_bytes) return std::unexpected(Kind::protocol_failed);
  auto n = static_cast<std::uint32_t>(json.size());
  std::string frame;
  frame.reserve(4 + json.size());
  // Most significant byte first: 300 bytes of JSON give the prefix 0, 0, 1, 44.
  frame.push_back(static_cast<char>((n >> 24) & 0xFF));
  frame.push_back(static_cast<char>((n >> 16) & 0xFF));
  frame.push_back(static_cast<char>((n >> 8) & 0xFF));
  frame.push_back(static_cast<char>(n & 0xFF));
  frame.append(json);
  return frame;
}

namespace {

// Both parameters are references, so they must outlive this coroutine; run keeps them in its own
// frame while it awaits.
asio::awaitable<std::expected<RunOutcome, CaptureProviderError>> feed_and_collect(cp::StreamingChild& child,
                                                                                   const std::string& input) {
  if (!child.stdin_fd) co_return std::unexpected(Kind::process_failed);
  {
    // Written asynchronously: the helper may answer while we still write.
    asio::posix::stream_descriptor in(co_await asio::this_coro::executor, child.stdin_fd.release());
    // With no input the descriptor is still opened and closed, so the helper meets end of file at
    // once.
    if (!input.empty()) {
      auto written = co_await asio::async_write(in, asio::buffer(input),
                                                asio::experimental::as_tuple(asio::use_awaitable));
      if (std::get<0>(written) || std::get<1>(written) != input.size())
        co_return std::unexpected(Kind::process_failed);
    }
  }  // closing standard input tells the helper the request is complete
  auto collected = co_await cp::collect(child.events, helper_output_limit);
  if (!collected) {
    co_return std::unexpected(collected.error() == cp::CollectError::output_too_large ? Kind::output_too_large
                                                                                      : Kind::process_failed);
  }
  RunOutcome outcome;
  // An unsuccessful exit is not an error at this level; the caller learns of it from exit_success.
  outcome.exit_success = collected->exit.success();
  outcome.output = std::move(collected->output);
  co_return outcome;
}

}  // namespace

asio::awaitable<std::expected<RunOutcome, CaptureProviderError>> run(
    cp::Command command, std::string input, std::chrono::steady_clock::duration timeout,
    std::shared_ptr<async::CancellationSource> cancel) {
  using namespace asio::experimental::awaitable_operators;
  if (cancel && cancel->cancelled()) co_return std::unexpected(Kind::cancelled);
  cp::SpawnOptions options;
  options.stderr_mode = cp::Stream::discard;
  auto child = cp::spawn_streaming(co_await asio::this_coro::executor, command, options);
  if (!child) co_return std::unexpected(Kind::spawn_failed);

  const auto deadline = async::deadline_after(timeout);
  // Starts out as a timeout, so an expired deadline needs no branch of its own below.
  std::expected<RunOutcome, CaptureProviderError> result = std::unexpected(Kind::timed_out);
  if (cancel) {
    auto raced = co_await (cancel->wait() || async::until(feed_and_collect(*child, input), deadline));
    // Index 0 means the cancel wait ended first. Otherwise index 1 holds an optional, empty when
    // the deadline passed.
    if (raced.index() == 0) {
      result = std::unexpected(Kind::cancelled);
    } else if (auto& finished = std::get<1>(raced)) {
      result = std::move(*finished);
    }
  } else {
    auto finished = co_await async::until(feed_and_collect(*child, input), deadline);
    if (finished) result = std::move(*finished);
  }

  // Also reached when writing or collecting failed, where the helper may still be running.
  if (!result) {
    child->process->kill();
    // Wait for the pump to reap it, so no helper outlives this call.
    while (co_await child->events.next()) {
    }
  }
  co_return result;
}

}  // namespace velmora::platform::linux::translation_process
