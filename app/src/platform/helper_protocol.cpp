/*
 * Turns reply text into typed values or a typed fault and keeps no state between calls. Helper
 * replies and the capture worker's first line both pass through parse_reply before a member is
 * read. A capture reply is decoded in full first; only then is its image path compared, as text,
 * with the expected directory.
 */
#include "platform/helper_protocol.h"

#include <vector>

#include "core/try.h"

namespace velmora::platform::helper_protocol {

using core::json::Json;
using core::json::JsonErrorCode;

namespace detail {

core::json::Result<Json> parse_reply(std::string_view bytes) {
  // The JSON library skips a leading byte-order mark; the protocol allows none.
  if (bytes.starts_with("\xEF\xBB\xBF")) return core::json::fail(JsonErrorCode::syntax, "");
  return core::json::parse_strict(bytes);
}

}  // namespace detail

namespace {

// The components of a path as text: repeated separators, a trailing separator and
// "." stand for nothing.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // The bound includes path.size(), where the last part is empty; start then becomes size + 1 and
  // ends the loop. "/a//./b/" gives "a" and "b".
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") out.push_back(part);
    start = end + 1;
  }
  return out;
}

}  // namespace

bool lies_under(std::string_view path, std::string_view directory) {
  if (!path.starts_with('/') || !directory.starts_with('/')) return false;
  auto inner = components(path);
  // The comparison never resolves "..", so without this /out/a/../x would pass as inside /out/a.
  for (auto part : inner) {
    if (part == "..") return false;
  }
  auto outer = components(directory);
  if (outer.size() > inner.size()) return false;
  for (std::size_t i = 0; i < outer.size(); ++i) {
    if (outer[i] != inner[i]) return false;
  }
  return true;
}

Decoded<types::CapturedImagePayload> decode_captured_response(std::string_view bytes,
                                                              std::string_view expected_directory) {
  auto image = decode_response<types::CapturedImagePayload>(bytes);
  // Earlier faults pass through unchanged, so UnsafePath means the payload itself was valid.
  if (!image) return image;
  if (!lies_under(image->path, expected_directory)) return std::unexpected(UnsafePath{});
  return image;
}

core::json::Result<CaptureWorkerReady> CaptureWorkerReady::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 2> members{"schemaVersion", "ready"};
  auto f = VELMORA_TRY(core::json::Fields::object_or_array(value, path, members));
  // object_or_array alone lets unknown members of an object through; this call refuses them.
  VELMORA_TRY_VOID(f.only(members));
  CaptureWorkerReady r;
  r.schema_version = VELMORA_TRY(f.required<std::uint32_t>("schemaVersion"));
  r.ready = VELMORA_TRY(f.required<bool>("ready"));
  return r;
}

core::json::Result<CaptureWorkerReady> read_capture_worker_ready(std::string_view line) {
  auto parsed = VELMORA_TRY(detail::parse_reply(line));
  return CaptureWorkerReady::from_json(parsed, "");
}

}  // namespace velmora::platform::helper_protocol
