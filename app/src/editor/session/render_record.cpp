/*
 * Converts the record of a finished render between JSON text and `VideoEditRender`. Reading goes
 * through a table of member names whose positions select the field to fill; writing builds the
 * text by hand in the same order. Both stop at the first failure and return it as a refusal.
 */
#include "editor/session/render_record.h"

#include <array>

#include "core/try.h"
#include "editor/types/record_reader.h"

namespace velmora::editor::session {

namespace {

using namespace types::reading;

// The position in this table is the index that `read_render` switches on, so reordering or adding
// names means changing the cases too.
constexpr std::array<Member, 7> kRenderMembers{{{"schemaVersion"},
                                                {"projectRevision"},
                                                {"path"},
                                                {"durationMs"},
                                                {"widthPixels"},
                                                {"heightPixels"},
                                                {"sizeBytes"}}};

}  // namespace

types::ReadResult<VideoEditRender> read_render(std::string_view text) {
  auto parsed = core::json::parse_strict(text);
  if (!parsed) return types::refuse(parsed.error().message());
  VideoEditRender r;
  static constexpr Shape shape{"struct VideoEditRender", "struct VideoEditRender with 7 elements", kRenderMembers};
  VELMORA_TRY_VOID(read_record(*parsed, shape, [&](std::size_t i, Json& v) -> types::ReadResult<void> {
    switch (i) {
      case 0: r.schema_version = VELMORA_TRY(read_u32(v)); break;
      case 1: r.project_revision = VELMORA_TRY(read_u64(v)); break;
      case 2: {
        auto s = VELMORA_TRY(read_string(v));
        r.path = std::filesystem::path(std::move(s));
        break;
      }
      case 3: r.duration_ms = VELMORA_TRY(read_u64(v)); break;
      case 4: r.width_pixels = VELMORA_TRY(read_u32(v)); break;
      case 5: r.height_pixels = VELMORA_TRY(read_u32(v)); break;
      // Index 6, `sizeBytes`. An eighth name without its own case would land here and overwrite
      // the size.
      default: r.size_bytes = VELMORA_TRY(read_u64(v)); break;
    }
    return {};
  }));
  return r;
}

types::ReadResult<std::string> write_render(const VideoEditRender& r) {
  std::string out = "{\"schemaVersion\":";
  // The 32-bit fields are widened to 64 bits before they are appended, like the others.
  core::json::append_number(out, std::uint64_t{r.schema_version});
  out += ",\"projectRevision\":";
  core::json::append_number(out, r.project_revision);
  out += ",\"path\":";
  // The one step that can fail; the partly built text is then dropped.
  if (!core::json::append_string(out, r.path.value.native())) return types::refuse("path contains invalid UTF-8 characters");
  out += ",\"durationMs\":";
  core::json::append_number(out, r.duration_ms);
  out += ",\"widthPixels\":";
  core::json::append_number(out, std::uint64_t{r.width_pixels});
  out += ",\"heightPixels\":";
  core::json::append_number(out, std::uint64_t{r.height_pixels});
  out += ",\"sizeBytes\":";
  core::json::append_number(out, r.size_bytes);
  out += '}';
  return out;
}

}  // namespace velmora::editor::session
