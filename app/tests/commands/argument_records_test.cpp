// Records and words read from command arguments: what each accepts, refuses and
// reports.

#include <gtest/gtest.h>

#include "bridge_harness.h"
#include "capture/arguments/capture_arguments.h"
#include "history/arguments/delivery_arguments.h"

namespace velmora::commands {
namespace {

using core::json::Json;
using testing::BridgeHarness;
using testing::text_of;

// One row is one bridge call and its expected outcome. `detail` matters only beside a non-empty
// `refused_key`: rows that expect success leave the loop body before it is compared.
struct Case {
  std::string command;
  Json args;
  std::string refused_key;  // empty: decoding succeeds
  std::string detail = "";  // checked when not empty
};

// Runs a whole table against one harness and one registered state, so rows follow each other in
// order and share whatever an earlier call left behind. The checks are EXPECTs, so a failing row
// is reported under its trace, which holds the command and its arguments, and the remaining rows
// still run.
void check_cases(const std::vector<Case>& cases) {
  BridgeHarness harness;
  harness.register_state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    auto answer = harness.call(c.command, c.args);
    // Rows use made-up ids such as "s", so a body may well fail after its arguments were read.
    // Only a failed reply whose value is a plain string counts as a refusal of the arguments.
    if (c.refused_key.empty()) {
      // Decoding succeeded when the answer is a value or a body's error record.
      EXPECT_FALSE(!answer.reply.ok && answer.reply.value.is_string()) << text_of(answer.reply);
      continue;
    }
    // For `cancel_recording` with a numeric `sessionId` the text must begin "invalid args
    // `sessionId` for command `cancel_recording`: ". The key is the top-level argument, even when
    // the fault lies deeper inside it.
    std::string prefix = "invalid args `" + c.refused_key + "` for command `" + c.command + "`: ";
    // Searching backwards from position 0 can match only at the very start, so 0 means that the
    // text begins with the prefix. Otherwise the result is npos and the comparison fails.
    EXPECT_EQ(text_of(answer.reply).rfind(prefix, 0), 0u) << text_of(answer.reply);
    // With a detail the complete text is pinned. Without one, only the command and the blamed
    // argument are fixed, and the wording after the colon may change freely.
    if (!c.detail.empty()) {
      EXPECT_EQ(text_of(answer.reply), prefix + c.detail);
    }
  }
}

// 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit value, so a signed 64-bit read
// would not do for `activationToken`. -1, 1.5 and "7" are refused rather than wrapped, truncated
// or parsed from text. Kinds are not converted either: 1 is no boolean for `accepted` and 4 is no
// string for `sessionId`, while a whole number such as 2 is fine for `scale`.
TEST(ArgumentRecords, ScalarsAreReadAtTheirExactWidth) {
  check_cases({
      {"activate_capture_display", Json{{"displayId", "1"}, {"activationToken", 18446744073709551615ull}}, ""},
      {"activate_capture_display", Json{{"displayId", "1"}, {"activationToken", -1}}, "activationToken"},
      {"activate_capture_display", Json{{"displayId", "1"}, {"activationToken", 1.5}}, "activationToken"},
      {"activate_capture_display", Json{{"displayId", "1"}, {"activationToken", "7"}}, "activationToken"},
      {"load_video_audio_waveform", Json{{"sessionId", "s"}, {"sampleCount", -1}}, "sampleCount"},
      {"load_video_audio_waveform", Json{{"sessionId", "s"}, {"sampleCount", 2.5}}, "sampleCount"},
      {"generate_video_auto_focus",
       Json{{"sessionId", "s"}, {"project", Json::object()}, {"scale", 2}, {"followCursor", false}}, ""},
      {"settle_scrolling_frame", Json{{"scrollSessionId", "s"}, {"frameSessionId", "f"}, {"accepted", 1}}, "accepted"},
      {"cancel_recording", Json{{"sessionId", 4}}, "sessionId"},
  });
}

// An optional word may be absent or null, as `lineBreaks` shows, but a word outside the set is
// refused, and the detail lists the choices. Case counts: "Up" is refused as a `direction`. A
// required record that is left out, like `project`, is reported under its own key.
TEST(ArgumentRecords, WordsAreClosedSets) {
  check_cases({
      {"copy_capture_text", Json{{"sessionId", "s"}, {"resultId", "r"}}, ""},
      {"copy_capture_text", Json{{"sessionId", "s"}, {"resultId", "r"}, {"lineBreaks", nullptr}}, ""},
      {"copy_capture_text", Json{{"sessionId", "s"}, {"resultId", "r"}, {"lineBreaks", "wrap"}}, "lineBreaks",
       "`wrap` is not one of: preserve join"},
      {"step_scrolling_capture", Json{{"scrollSessionId", "s"}, {"direction", "Up"}}, "direction"},
      {"prepare_hdr_image",
       Json{{"sessionId", "s"}, {"requestId", "q"}, {"sdrBytes", "AAE="}, {"maskBytes", "AAE="},
            {"project", {{"projectJson", "{}"}}}},
       ""},
      {"prepare_hdr_image",
       Json{{"sessionId", "s"}, {"requestId", "q"}, {"sdrBytes", "AAE="}, {"maskBytes", "AAE="}},
       "project"},
      {"mark_recording", Json{{"sessionId", "s"}, {"kind", nullptr}}, ""},
      {"mark_recording", Json{{"sessionId", "s"}, {"kind", "chapter"}, {"label", 3}}, "label"},
  });
}

// Decoding checks types and integer widths only, so a `limit` of 0 passes here. 4294967296 is
// 2^32, one more than an unsigned 32-bit integer holds, and 9223372036854775808 is 2^63, one more
// than a signed 64-bit integer holds, so both are refused. 9007199254740993 is 2^53 + 1, which a
// double cannot represent, and is accepted. Members the record does not know are ignored.
TEST(ArgumentRecords, HistoryQueryChecksTypesAndLeavesRangesToTheQuery) {
  // Wraps the members in the single `query` argument. That is why each refusal below blames
  // `query` and leaves the member's path, such as `after.id`, to the detail.
  auto query = [](Json members) { return Json{{"query", std::move(members)}}; };
  check_cases({
      {"query_history", query({{"favoritesOnly", false}, {"limit", 50}}), ""},
      {"query_history", query({{"favoritesOnly", false}, {"limit", 0}}), ""},
      {"query_history",
       query({{"search", nullptr}, {"kind", "videoExport"}, {"favoritesOnly", true}, {"createdFromMs", 0},
              {"createdBeforeMs", 9007199254740993ll}, {"after", {{"createdAtMs", 5}, {"id", "x"}}}, {"limit", 1},
              {"unknown", true}}),
       ""},
      {"query_history", query({{"favoritesOnly", false}}), "query", "A required JSON member is missing. (limit)"},
      {"query_history", query({{"limit", 50}}), "query", "A required JSON member is missing. (favoritesOnly)"},
      {"query_history", query({{"favoritesOnly", false}, {"limit", 50}, {"kind", "gif"}}), "query",
       "A JSON member has an invalid value. (kind)"},
      {"query_history", query({{"favoritesOnly", false}, {"limit", 50}, {"createdFromMs", 1.5}}), "query"},
      {"query_history", query({{"favoritesOnly", false}, {"limit", 50}, {"createdBeforeMs", 9223372036854775808ull}}),
       "query"},
      {"query_history", query({{"favoritesOnly", false}, {"limit", 50}, {"after", {{"createdAtMs", 5}}}}), "query",
       "A required JSON member is missing. (after.id)"},
      {"query_history", query({{"favoritesOnly", false}, {"limit", 4294967296ll}}), "query"},
  });
}

// Strictness differs between records: `capture_target` tolerates a stray `x`, while
// `resolve_drag_elements` refuses a stray `z` inside `point`. Which members are required also
// depends on the kind, since a window target without `windowId` fails though a display target
// needs none. Paths in the detail carry array indexes, as in `regions[0].width`, which is named
// although `height` is missing too.
TEST(ArgumentRecords, CaptureAndEditorRecords) {
  Json rect{{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}};
  auto request = [&](Json members) { return Json{{"request", std::move(members)}, {"operationId", "o"}}; };
  Json drag{{"schemaVersion", 1}, {"captureSessionId", "c"}, {"displayId", "1"},
            {"anchor", {{"x", 0}, {"y", 0}}}, {"point", {{"x", 1}, {"y", 1}}}};
  // Copied before the change, so the table can use the accepted record and the refused one side by
  // side. The path reported for it starts inside the argument: `point.z`, not `request.point.z`.
  Json drag_with_extra_point = drag;
  drag_with_extra_point["point"]["z"] = 0;
  check_cases({
      {"capture_target", request({{"kind", "display"}, {"displayId", "1"}, {"rectPoints", rect}, {"x", 1}}), ""},
      {"capture_target",
       request({{"kind", "window"}, {"displayId", "1"}, {"windowId", "w"}, {"rectPoints", rect}}), ""},
      {"capture_target", request({{"kind", "window"}, {"displayId", "1"}, {"rectPoints", rect}}), "request",
       "A required JSON member is missing. (windowId)"},
      {"capture_target", request({{"kind", "screen"}, {"displayId", "1"}, {"rectPoints", rect}}), "request",
       "A JSON member has an invalid value. (kind)"},
      {"capture_target", request({{"kind", "region"}, {"displayId", "1"}}), "request",
       "A required JSON member is missing. (rectPoints)"},
      {"resolve_drag_elements", Json{{"request", drag}}, ""},
      {"resolve_drag_elements", Json{{"request", drag_with_extra_point}}, "request",
       "A JSON member has an invalid value. (point.z)"},
      {"update_capture_editor_hit_regions",
       Json{{"input", {{"version", 1}, {"revision", 3}, {"regions", Json::array({rect})}}}}, ""},
      {"update_capture_editor_hit_regions",
       Json{{"input", {{"version", 1}, {"revision", 3}, {"regions", Json::array({{{"x", 0}, {"y", 0}}})}}}},
       "input", "A required JSON member is missing. (regions[0].width)"},
  });
}

// When the argument is itself an array, the path starts with the index: the second request lacks
// `deleteFile` and is reported as `[1].deleteFile`. One wrong element, like the 2 among `ids`,
// refuses the whole argument. `metadata` may also come as an array with the values in member
// order, and its `schemaVersion` of 7 is not judged while decoding. A null `rect` passes like an
// absent one, but an incomplete one is refused.
TEST(ArgumentRecords, DeliveryRecords) {
  Json origin{{"schemaVersion", 1}, {"x", 1}, {"y", 2.5}, {"viewportWidth", 100}, {"viewportHeight", 80}};
  Json no_height = origin;
  no_height.erase("viewportHeight");
  check_cases({
      {"start_current_application_drag", Json{{"origin", origin}}, ""},
      {"start_current_application_drag", Json{{"origin", no_height}}, "origin",
       "A required JSON member is missing. (viewportHeight)"},
      {"drag_history_items", Json{{"ids", Json::array({"a", 2})}, {"origin", origin}}, "ids"},
      {"delete_history_items", Json{{"requests", Json::array({{{"id", "a"}, {"deleteFile", true}}, {{"id", "b"}}})}},
       "requests", "A required JSON member is missing. ([1].deleteFile)"},
      {"update_history_finder_metadata",
       Json{{"id", "i"}, {"metadata", {{"schemaVersion", 7}, {"tags", Json::array()}, {"comment", ""}}}}, ""},
      {"update_history_finder_metadata",
       Json{{"id", "i"}, {"metadata", {{"schemaVersion", 7}, {"tags", Json::array()}, {"comment", ""}, {"x", 1}}}},
       "metadata", "A JSON member has an invalid value. (x)"},
      {"update_history_finder_metadata", Json{{"id", "i"}, {"metadata", Json::array({1, Json::array(), "c"})}}, ""},
      {"update_history_finder_metadata",
       Json{{"id", "i"}, {"metadata", {{"schemaVersion", 1}, {"tags", Json::array({1})}, {"comment", ""}}}},
       "metadata"},
      {"show_hdr_preview", Json{{"sessionId", "s"}, {"resultId", "r"}}, ""},
      {"show_hdr_preview", Json{{"sessionId", "s"}, {"resultId", "r"}, {"rect", nullptr}}, ""},
      {"show_hdr_preview", Json{{"sessionId", "s"}, {"resultId", "r"}, {"rect", {{"x", 0}, {"y", 0}, {"width", 1}}}},
       "rect"},
  });
}

}  // namespace
}  // namespace velmora::commands
