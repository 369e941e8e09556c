/*
 * Starts the helper program for recognition and for translation and decodes what it prints.
 * Recognition passes its request as a command-line argument and lets the model gate choose the
 * time limit; translation writes a framed request to standard input under a fixed limit and can be
 * cancelled. In both, an error before or during the run is returned as it is, while a finished run
 * goes to the decoder with its exit status.
 */
#include "capture/text/helper_runs.h"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/linux/own_slot_run.h"
#include "platform/linux/translation_process.h"

namespace velmora::capture::text {

namespace linux = platform::linux;
using platform::capture_payloads::TextPayload;
using platform::capture_payloads::TranslationPayload;

asio::awaitable<std::expected<TextPayload, CaptureProviderError>> recognize_text(std::filesystem::path helper,
                                                                                 linux::OcrModelGate& gate,
                                                                                 std::string request_base64) {
  // Captures by reference, which holds because recognize_text waits for the gate below and so
  // keeps its arguments alive. The command is built inside, as each run moves it away.
  auto run = [&](std::chrono::steady_clock::duration timeout)
      -> asio::awaitable<std::expected<TextPayload, CaptureProviderError>> {
    auto command = linux::helper_command_at(helper, {"recognize-text", "--request-json", request_base64});
    if (!command) co_return std::unexpected(command.error());
    std::expected<linux::RunOutcome, CaptureProviderError> outcome =
        co_await linux::run_in_own_slot(std::move(*command), timeout);
    if (!outcome) co_return std::unexpected(outcome.error());
    co_return linux::decode_helper_result<TextPayload>(outcome->exit_success, outcome->output);
  };
  std::expected<TextPayload, CaptureProviderError> result = co_await gate.recognize<TextPayload>(run);
  co_return result;
}

asio::awaitable<std::expected<TranslationPayload, CaptureProviderError>> translate_text(
    std::filesystem::path helper, std::string request_json, std::shared_ptr<core::async::CancellationSource> cancel) {
  // Framing comes first, so a request that cannot be framed returns its error before any process
  // exists.
  auto frame = linux::translation_process::frame_request(request_json);
  if (!frame) co_return std::unexpected(frame.error());
  auto command = linux::helper_command_at(helper, {"translate-text"});
  if (!command) co_return std::unexpected(command.error());
  // A helper that exits before reading its request must fail the write, not
  // end velmora.
  core::child_process::ignore_sigpipe();
  // The run races the helper's output, the deadline and the cancel flag: all on
  // one strand.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  // use_awaitable makes this coroutine wait for the spawned one and resume with its outcome. The
  // cancel pointer is moved in; the caller keeps its own copy to raise the flag.
  std::expected<linux::RunOutcome, CaptureProviderError> outcome = co_await asio::co_spawn(
      strand,
      linux::translation_process::run(std::move(*command), std::move(*frame), translation_timeout, std::move(cancel)),
      asio::use_awaitable);
  if (!outcome) co_return std::unexpected(outcome.error());
  co_return linux::decode_helper_result<TranslationPayload>(outcome->exit_success, outcome->output);
}

}  // namespace velmora::capture::text
