/*
 * Tests how JSON becomes an edit project or export request, and how it is written back. Cases take
 * the golden JSON, change one member and check whether the reader still accepts the whole
 * document. Reading settles only shape, meaning types, required members and exact names; some
 * values accepted here are refused later by validate.
 */
#include <gtest/gtest.h>

#include <functional>

#include "video_edit_models/edit_fixtures.h"
#include "video_edit_models/export_request.h"

namespace velmora::native::video_edit_models {
namespace {

using core::json::Json;
using testing::edit_fixture;
using testing::golden_json;
using testing::parse;
using testing::project_of;

// Optional members left null read as absent, so writing drops them.
Json drop_nulls(const Json& j) {
  if (j.is_object()) {
    Json out = Json::object();
    for (const auto& [k, v] : j.items()) {
      if (!v.is_null()) out[k] = drop_nulls(v);
    }
    return out;
  }
  if (j.is_array()) {
    Json out = Json::array();
    for (const auto& v : j) out.push_back(drop_nulls(v));
    return out;
  }
  return j;
}

// Member order is free: compare as unordered objects.
nlohmann::json content(const Json& j) { return nlohmann::json::parse(j.dump()); }
nlohmann::json without_nulls(const Json& j) { return content(drop_nulls(j)); }

TEST(EditProjectReading, GoldenProjectOfTheMainApplicationReadsAndWritesBackItsContent) {
  const Json golden = golden_json();
  const VideoEditProjectDTO project = project_of(golden);
  const Json written = project.to_json();
  // Numbers compare by value: the main side's 1.0 is the helper's 1.
  EXPECT_EQ(content(written), without_nulls(golden));
  // Reading the written form again catches a loss that the JSON comparison alone might not show in
  // the typed project.
  EXPECT_EQ(project_of(written), project);

  EXPECT_EQ(project.overlays.size(), 11u);
  EXPECT_EQ(project.overlays[5].kind(), VideoEditEffectKind::rectangle);
  EXPECT_EQ(project.overlays[6].kind(), VideoEditEffectKind::ellipse);
  // Rectangles and ellipses share one type, so the kind stored inside it has to agree with the
  // kind reported by the effect.
  EXPECT_EQ(project.overlays[6].as<ShapeVideoEffectDTO>()->kind, VideoEditEffectKind::ellipse);
  EXPECT_EQ(project.overlays[1].as<RedactionVideoEffectDTO>()->tracking, std::nullopt);
  EXPECT_EQ(project.active_output_id, "vertical");
}

TEST(EditProjectReading, NullOptionalMembersReadAsAbsent) {
  // The two fixtures are meant to differ only in whether optional members are left out or given as
  // null, so they must read as equal projects.
  const VideoEditProjectDTO plain = project_of(parse(edit_fixture("minimal-project.json")));
  const VideoEditProjectDTO nulls = project_of(parse(edit_fixture("minimal-project-nulls.json")));
  EXPECT_EQ(nulls, plain);
  EXPECT_FALSE(plain.camera || plain.cover_frame_ms || plain.output_versions || plain.active_output_id ||
               plain.narration_audio || plain.source.camera || plain.source.codec);
  EXPECT_EQ(plain.clips[0].rate, 1.0);
}

// A change to the golden project, and whether the project still reads.
struct Change {
  const char* name;
  // Left null for the one case that cannot be made by editing a Json value and is made in the text
  // instead.
  std::function<void(Json&)> apply;
  bool reads;
};

// Assigning through a pointer creates the last member if it does not exist, so a misspelled path
// would add an unread key instead of changing the intended one.
void set(Json& j, const char* pointer, Json value) { j[Json::json_pointer(pointer)] = std::move(value); }
void erase(Json& j, const char* pointer) {
  const Json::json_pointer p(pointer);
  // Erases by name from the parent, so the pointer must end in an object member, not an array
  // index.
  j[p.parent_pointer()].erase(p.back());
}

TEST(EditProjectReading, ShapeRulesDecideTheWholeProject) {
  // Integers are strict about how they are written: 1.0 is refused for a start time just as 1.5
  // is, while a rate may be given as the integer 2. The revision 9223372036854775808 is 2^63, one
  // more than a signed 64-bit number holds. A muted role listed twice and an empty list of
  // recorded positions both read here, although validate refuses them.
  const Change changes[] = {
      {"integer start given as 1.5", [](Json& j) { set(j, "/clips/0/sourceStartMs", 1.5); }, false},
      {"integer start given as 1.0", [](Json& j) { set(j, "/clips/0/sourceStartMs", 1.0); }, false},
      {"integer beyond 64 bits", [](Json& j) { set(j, "/revision", 9223372036854775808u); }, false},
      {"rate given as an integer", [](Json& j) { set(j, "/clips/1/rate", 2); }, true},
      {"overlay kind with a capital", [](Json& j) { set(j, "/overlays/0/kind", "Zoom"); }, false},
      {"overlay without a kind", [](Json& j) { erase(j, "/overlays/3/kind"); }, false},
      {"unlisted overlay kind", [](Json& j) { set(j, "/overlays/3/kind", "sticker"); }, false},
      {"clips missing", [](Json& j) { erase(j, "/clips"); }, false},
      {"clips null", [](Json& j) { set(j, "/clips", nullptr); }, false},
      {"overlays null", [](Json& j) { set(j, "/overlays", nullptr); }, false},
      {"overlays empty", [](Json& j) { set(j, "/overlays", Json::array()); }, true},
      {"codec in capitals", [](Json& j) { set(j, "/source/codec", "HEVC"); }, false},
      {"codec missing", [](Json& j) { erase(j, "/source/codec"); }, true},
      {"audio role with a capital", [](Json& j) { set(j, "/source/audioTracks/0/role", "System"); }, false},
      {"muted role twice", [](Json& j) { set(j, "/clips/1/mutedRoles", Json::array({"system", "system"})); }, true},
      {"number value 2.5", [](Json& j) { set(j, "/overlays/8/value", 2.5); }, false},
      {"enumeration given as an object", [](Json& j) { set(j, "/camera/shape", Json{{"circle", nullptr}}); }, false},
      {"version without cameraAnchor", [](Json& j) { erase(j, "/outputVersions/0/cameraAnchor"); }, false},
      {"anchor with a capital", [](Json& j) { set(j, "/outputVersions/1/shortcutAnchor", "Content"); }, false},
      {"version optionals missing",
       [](Json& j) {
         // These three members are optional in a version; cameraAnchor, tested above, is not.
         for (const char* k : {"captionStyle", "camera", "cameraAvoidsPointer"}) j["outputVersions"][0].erase(k);
       },
       true},
      {"canvas without safeArea", [](Json& j) { erase(j, "/outputVersions/0/canvas/safeArea"); }, false},
      {"canvas without shadow", [](Json& j) { erase(j, "/outputVersions/0/canvas/shadow"); }, false},
      {"solid background without secondaryColor",
       [](Json& j) {
         set(j, "/outputVersions/0/canvas/background/kind", "solid");
         // The second colour is required even for a solid background.
         erase(j, "/outputVersions/0/canvas/background/secondaryColor");
       },
       false},
      {"preset as a ratio", [](Json& j) { set(j, "/outputVersions/1/canvas/preset", "9:16"); }, false},
      {"preset square with a capital", [](Json& j) { set(j, "/outputVersions/1/canvas/preset", "Square"); }, false},
      {"empty recorded positions", [](Json& j) { set(j, "/camera/recordedPositions", Json::array()); }, true},
      {"duplicate member", nullptr, false},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    Json j = golden_json();
    std::string text;
    if (c.apply) {
      c.apply(j);
      text = j.dump();
    } else {
      text = j.dump();
      // A Json object cannot hold the same key twice, so the second "revision" is spliced into the
      // text just after the opening brace.
      text.insert(1, R"("revision":1,)");
    }
    // The whole route from text is used, because a repeated member can be noticed only while
    // parsing.
    EXPECT_EQ(core::json::read_document<VideoEditProjectDTO>(text).has_value(), c.reads);
  }
}

TEST(EditProjectReading, InteractionEffectNeedsEveryOneOfItsMembers) {
  const Json interaction = golden_json()["overlays"][10];
  // The count guards the loop below: a member added to or dropped from the golden effect fails
  // here and calls for a look at the required set.
  ASSERT_EQ(interaction.size(), 18u);
  // Leaving a member out and giving it as null are tried separately, since null stands for absent
  // in optional members and must not slip through for required ones.
  for (const auto& [key, value] : interaction.items()) {
    SCOPED_TRACE(key);
    Json missing = interaction;
    missing.erase(key);
    EXPECT_FALSE(VideoEditEffectDTO::from_json(missing, "").has_value());
    Json null_member = interaction;
    null_member[key] = nullptr;
    EXPECT_FALSE(VideoEditEffectDTO::from_json(null_member, "").has_value());
  }
}

TEST(EditProjectReading, KeysOutsideTheRecordsAreNotRead) {
  Json j = golden_json();
  // The key differs only in the case of its last letter. It is ignored like any unknown key, so
  // the active id reads as absent rather than causing an error.
  j["activeOutputID"] = j["activeOutputId"];
  j.erase("activeOutputId");
  j["overlays"][0]["speed"] = "fast";
  j["source"]["extra"] = Json::array({1});
  const VideoEditProjectDTO p = project_of(j);
  EXPECT_EQ(p.active_output_id, std::nullopt);
  // An unknown key inside an overlay leaves the effect equal to the golden one.
  EXPECT_EQ(p.overlays[0], testing::golden_project().overlays[0]);
}

TEST(EditProjectReading, RequestNeedsItsThreeMembers) {
  const Json request = {{"sessionId", testing::kSession}, {"project", golden_json()}, {"outputPath", "/x/exports/o.mp4"}};
  auto read = VideoEditExportRequestDTO::from_json(request, "");
  ASSERT_TRUE(read.has_value());
  // Nulls are dropped from the expected side because the nested project is written without them.
  EXPECT_EQ(content(read->to_json()), without_nulls(request));
  for (const char* key : {"sessionId", "project", "outputPath"}) {
    SCOPED_TRACE(key);
    Json missing = request;
    missing.erase(key);
    EXPECT_FALSE(VideoEditExportRequestDTO::from_json(missing, "").has_value());
  }
}

}  // namespace
}  // namespace velmora::native::video_edit_models
