/*
 * Turns request lines from one descriptor into reply lines on another. run_capture_worker gathers
 * bytes into a line and hands it to handle_line, which decodes and checks it, runs its command and
 * puts the request's id on the reply. What comes back is either text to write or an exit status,
 * and a status ends the loop at once, so later lines stay unanswered.
 */
#include "cli/capture_worker.h"

#include "core/try.h"
#include "core/uuid.h"
#include "protocol/fd_io.h"

namespace velmora::native::cli {

using core::json::Json;

core::json::Result<CaptureWorkerRequest> CaptureWorkerRequest::from_json(const Json& value, std::string_view path) {
  auto f = VELMORA_TRY(core::json::Fields::object(value, path));
  CaptureWorkerRequest r;
  r.schema_version = VELMORA_TRY(f.required<std::int64_t>("schemaVersion"));
  r.request_id = VELMORA_TRY(f.required<std::string>("requestId"));
  r.arguments = VELMORA_TRY(f.required<std::vector<std::string>>("arguments"));
  return r;
}

std::expected<void, protocol::CommandParserError> CaptureWorkerRequest::validate() const {
  if (schema_version != 1 || !core::Uuid::parse(request_id))
    return std::unexpected(protocol::CommandParserError::invalidRequestEncoding);
  // The arguments are parsed here only to judge them; handle_line passes the raw list on to run. A
  // plain list command without the flag parses but is still refused.
  auto command = parse_command(arguments);
  if (!command) return std::unexpected(command.error());
  const auto* list = std::get_if<command::List>(&*command);
  const bool allowed = (list != nullptr && list->exclude_parent_application) ||
                       std::holds_alternative<command::PrepareCapture>(*command);
  if (!allowed) return std::unexpected(protocol::CommandParserError::invalidRequestEncoding);
  return {};
}

namespace {

constexpr std::int32_t kEnded = 0;
constexpr std::int32_t kBadReply = 1;
constexpr std::int32_t kRefused = 2;

// One request line to one reply line; a status when the worker must end.
std::expected<std::string, std::int32_t> handle_line(const NativeCli& cli, std::string_view line) {
  auto request = core::json::read_document<CaptureWorkerRequest>(line);
  if (!request || !request->validate()) return std::unexpected(kRefused);

  protocol::NativeExecution execution = cli.run(request->arguments);

  // The reply text is parsed back so the id can be added. A failure envelope takes the same path
  // and is sent like a success, since nothing else of the execution is looked at.
  auto reply = core::json::parse_strict(execution.reply);
  if (!reply) return std::unexpected(kRefused);
  if (!reply->is_object()) return std::unexpected(kBadReply);
  (*reply)["requestId"] = request->request_id;
  auto written = core::json::write(*reply, {.keys = core::json::KeyOrder::sorted, .escape_slash = true});
  if (!written) return std::unexpected(kRefused);
  // Measured before the line feed is added, so the longest line written is 4,194,304 bytes.
  if (written->size() > kWorkerMaxReplyLine) return std::unexpected(kBadReply);
  *written += '\n';
  return std::move(*written);
}

}  // namespace

std::int32_t run_capture_worker(const std::function<NativeCli()>& make_cli, int input_fd, int output_fd) {
  if (!protocol::write_all(output_fd, kWorkerReadyLine)) return kRefused;
  // One runner for the worker's life: its screen keeps the display connection
  // and the grab memory from one freeze to the next, which is what a worker
  // started ahead of use is for.
  const NativeCli cli = make_cli();
  if (cli.services().warm_screen) cli.services().warm_screen();

  std::vector<char> block(kWorkerReadBlock, '\0');
  std::string line;
  line.reserve(kWorkerMaxRequestLine);
  for (;;) {
    const ssize_t n = protocol::read_some(input_fd, block.data(), block.size());
    if (n < 0) return kRefused;
    // Input that stops in the middle of a line counts as a failure, even if the bytes so far form
    // a whole request.
    if (n == 0) return line.empty() ? kEnded : kRefused;
    // A block may hold several lines or part of one, so line carries over from one read to the
    // next.
    for (ssize_t i = 0; i < n; ++i) {
      const char byte = block[static_cast<std::size_t>(i)];
      if (byte != '\n') {
        // Tested as the byte past the limit arrives, not at the line feed.
        if (line.size() == kWorkerMaxRequestLine) return kRefused;
        line += byte;
        continue;
      }
      if (line.empty()) return kRefused;
      auto reply = handle_line(cli, line);
      line.clear();
      if (!reply) return reply.error();
      if (!protocol::write_all(output_fd, *reply)) return kRefused;
    }
  }
}

}  // namespace velmora::native::cli
