#pragma once
// The long-lived capture worker: a ready line, then one reply line per request
// line, strictly in order, until standard input ends.
//
// It never reports an error on the wire. A line it cannot accept, and any
// failed read or write, ends it with a non-zero status and no further output;
// the bytes after a refused line are never looked at.
//
// After the ready line it readies the screen (NativeServices::warm_screen: the
// display connection and one whole-root grab into the MIT-SHM segment
// linux/xcb_screen keeps), so the first freeze does not pay for them. Each
// reply line carries its request's requestId, keys sorted and "/" escaped.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/command_parser.h"
#include "cli/native_cli.h"
#include "core/json.h"

namespace velmora::native::cli {

inline constexpr std::string_view kWorkerReadyLine = "{\"schemaVersion\":1,\"ready\":true}\n";
inline constexpr std::size_t kWorkerReadBlock = 4096;
inline constexpr std::size_t kWorkerMaxRequestLine = 24'576;
inline constexpr std::size_t kWorkerMaxReplyLine = 4'194'303;

struct CaptureWorkerRequest {
  std::int64_t schema_version = 1;
  std::string request_id;
  std::vector<std::string> arguments;

  static core::json::Result<CaptureWorkerRequest> from_json(const core::json::Json& value, std::string_view path);

  // Schema 1, a hyphenated UUID, and a command line the parser accepts that is
  // `list --exclude-parent-application` or `prepare-capture`.
  std::expected<void, protocol::CommandParserError> validate() const;
};

// Runs the worker on the given streams with one runner from `make_cli`, made
// after the ready line and kept for every request. Returns 0 when input ends between lines, 1 for a reply that is
// not an object or too long, 2 for every other refusal or stream failure.
std::int32_t run_capture_worker(const std::function<NativeCli()>& make_cli, int input_fd, int output_fd);

}  // namespace velmora::native::cli
