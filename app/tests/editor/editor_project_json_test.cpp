// The project's one JSON form: exact writing, the three ways of reading, and the
// reader's messages.

#include <gtest/gtest.h>

#include "editor/types/project.h"
#include "editor_test_support.h"

namespace velmora::editor::types {
namespace {

using testing::golden_text;
using testing::minimal_project;
using testing::parse;

// The expected text fixes member order and number form as well as values: milliseconds and pixels
// are written as integers, while rate, volume and crop keep a decimal point even when whole, as in
// 1.0. An unset cover frame is still written as null, whereas the unset camera, output versions
// and narration audio do not appear at all.
TEST(EditorProjectJson, WritesTheMinimalProjectExactly) {
  EXPECT_EQ(*write_project(minimal_project()),
            R"({"schemaVersion":2,"revision":1,"source":{"sessionId":"0f8fad5b-d9cb-469f-a165-70867728950e",)"
            R"("path":"/r/0f8fad5b-d9cb-469f-a165-70867728950e/recording.mp4","durationMs":10000,)"
            R"("widthPixels":1920,"heightPixels":1080,"audioTracks":[],"codec":"h264"},)"
            R"("clips":[{"id":"c1","sourceStartMs":0,"sourceEndMs":10000,"rate":1.0,"volume":1.0,"mutedRoles":[]}],)"
            R"("crop":{"x":0.0,"y":0.0,"width":1.0,"height":1.0},"overlays":[],"coverFrameMs":null})");
}

// A round trip through the reader and the writer must give back the same bytes, so the golden text
// has to be kept in the writer's own member order and number form. The ASSERT on the first read
// must stay ahead of the dereferences below it, since the result holds no project when reading
// fails.
TEST(EditorProjectJson, GoldenProjectReadsAndWritesBackUnchanged) {
  const std::string golden = golden_text();
  auto borrowed = read_project(parse(golden));
  ASSERT_TRUE(borrowed) << borrowed.error().message;
  auto consumed = read_project(parse(golden));
  ASSERT_TRUE(consumed);
  EXPECT_EQ(*borrowed, *consumed);
  EXPECT_EQ(*write_project(*borrowed), golden);
  // Reading checks the form of the JSON, while validate is a separate step that takes the session
  // id and folder the project is expected to belong to.
  EXPECT_TRUE(borrowed->validate(testing::kSessionId, testing::kGoldenFolder));
}

// Edits the copy in two nested places, a JSON value inside an overlay and a string inside the
// version list, then looks at the same places in the source project. If clone() shared either of
// them, the change would show up there.
TEST(EditorProjectJson, ClonesShareNothing) {
  auto project = *read_project(parse(golden_text()));
  auto copy = project.clone();
  EXPECT_EQ(copy, project);
  // The second overlay of the golden project must stay a redaction, because std::get throws
  // std::bad_variant_access when the payload holds another kind.
  auto& redaction = std::get<VideoEditEffect::Redaction>(copy.overlays[1].payload);
  redaction.tracking = parse(R"({"boxes":[[1,2]]})");
  (*copy.output_versions)[0].name = "Changed";
  EXPECT_NE(copy, project);
  EXPECT_TRUE(std::get<VideoEditEffect::Redaction>(project.overlays[1].payload).tracking.is_null());
  EXPECT_EQ((*project.output_versions)[0].name, "Original");
  // A single effect can be cloned on its own as well. The free-form tracking value must come along
  // in full, which is why the effect is taken from the changed copy and not from the project,
  // whose tracking is null.
  auto effect_copy = copy.overlays[1].clone();
  EXPECT_EQ(std::get<VideoEditEffect::Redaction>(effect_copy.payload).tracking, parse(R"({"boxes":[[1,2]]})"));
}

// Each input is read and written again, then the output is searched for one piece of text that
// must occur and one that must not. Two of the inputs give the crop as an array of four integers;
// the second case shows it leaving as an object with named members and decimal points.
TEST(EditorProjectJson, OptionalMembersAreLeftOutAndUnknownMembersDropped) {
  struct Case {
    const char* name;
    std::string input;
    // Several of these pieces end with the brace that closes the project. That makes them prove
    // more than presence: in the first case nothing may follow coverFrameMs, so the null
    // outputVersions, activeOutputId and narrationAudio were dropped.
    std::string contains;
    // Must be absent from the whole output, so it has to be a word that no legitimate member or
    // value contains.
    std::string lacks;
  };
  const std::vector<Case> cases = {
      {"null optionals read as absent",
       R"({"schemaVersion":2,"revision":1,"source":{"sessionId":"s","path":"/p","durationMs":1,"widthPixels":1,"heightPixels":1,"audioTracks":[]},"clips":[],"crop":[0,0,1,1],"camera":null,"overlays":[],"coverFrameMs":null,"outputVersions":null,"activeOutputId":null,"narrationAudio":null,"extra":{"deep":1}})",
       R"("overlays":[],"coverFrameMs":null})", "extra"},
      {"missing codec reads h264, empty outputVersions stays a list",
       R"({"schemaVersion":2,"revision":1,"source":{"sessionId":"s","path":"/p","durationMs":1,"widthPixels":1,"heightPixels":1,"audioTracks":[]},"clips":[],"crop":[0,0,1,1],"overlays":[],"outputVersions":[]})",
       R"("codec":"h264"},"clips":[],"crop":{"x":0.0,"y":0.0,"width":1.0,"height":1.0},"overlays":[],"coverFrameMs":null,"outputVersions":[]})",
       "activeOutputId"},
      {"unknown members at any depth vanish",
       R"({"schemaVersion":2,"revision":1,"source":{"sessionId":"s","path":"/p","durationMs":1,"widthPixels":1,"heightPixels":1,"audioTracks":[{"sourceTrackIndex":0,"role":"mixed","label":"x"}]},"clips":[{"id":"a","sourceStartMs":0,"sourceEndMs":1,"rate":1,"volume":2,"mutedRoles":[],"label":"x"}],"crop":{"x":0,"y":0,"width":1,"height":1,"z":3},"overlays":[{"kind":"zoom","note":"n","followCursor":null,"id":"z","startMs":0,"endMs":1,"center":{"x":0.5,"y":0.5,"z":1},"scale":2}],"outputVersions":[]})",
       R"("overlays":[{"kind":"zoom","id":"z","startMs":0,"endMs":1,"center":{"x":0.5,"y":0.5},"scale":2.0}],"coverFrameMs":null,"outputVersions":[]})",
       "label"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto project = read_project(parse(c.input));
    ASSERT_TRUE(project) << project.error().message;
    auto text = *write_project(*project);
    // On failure the complete output is printed, because find() alone would just report a
    // position.
    EXPECT_NE(text.find(c.contains), std::string::npos) << text;
    EXPECT_EQ(text.find(c.lacks), std::string::npos) << text;
  }
}

// Searches for fragments that span neighbouring members, so a fragment is found only if the order
// between them is right. A fragment that opens with a brace also pins down which member comes
// first.
TEST(EditorProjectJson, WritesVersionsLayersAndEffectsInRecordOrder) {
  auto project = *read_project(parse(golden_text()));
  auto text = *write_project(project);
  // Optional members of a version come before its id; a zoom's followCursor before its id.
  EXPECT_NE(text.find(R"({"captionStyle":{"rect":)"), std::string::npos);
  EXPECT_NE(text.find(R"("cameraAvoidsPointer":true,"id":"8c1e6a52)"), std::string::npos);
  // This version starts directly with its id, which shows that unset optional members are left out
  // and not written as null in front of it.
  EXPECT_NE(text.find(R"({"id":"vertical","name":"Vertical 9:16","canvas":{"preset":"portrait9x16")"), std::string::npos);
  EXPECT_NE(text.find(R"({"kind":"zoom","followCursor":true,"id":"auto-focus-)"), std::string::npos);
  // A text's visible flag is written even when it is false, so false must not be treated as an
  // absent member.
  EXPECT_NE(text.find(R"("fontScale":0.04,"visible":false,"anchor":"canvas"})"), std::string::npos);
  // The brace straight after the shape shows that the optional members of a camera layer vanish
  // when unset.
  EXPECT_NE(text.find(R"("camera":{"visible":true,"rect":{"x":0.7,"y":0.05,"width":0.25,"height":0.25},"shape":"rounded"})"),
            std::string::npos);
  EXPECT_NE(text.find(R"("text":"Grüße — „Velmora“ \"quoted\"")"), std::string::npos);
}

// The crop values are picked for their text form, not as a usable crop, and writing does not
// refuse them. Doubles are written with enough digits to read back the same: 0.1 stays short,
// while 0.30000000000000004 needs all 17 digits. Very small and very large values switch to an
// exponent of at least two digits, so 1e-7 becomes 1e-07 and 2e20 becomes 2e+20.
TEST(EditorProjectJson, NumbersKeepTheirClassOnWriting) {
  auto project = minimal_project();
  project.clips[0].rate = 1.5;
  project.clips[0].volume = 0.1;
  project.crop = {0.1, 1e-7, 0.30000000000000004, 2e20};
  // JSON has no form for NaN. The writer puts null in its place and still succeeds, so the member
  // stays in the output without a number.
  project.narration_audio = NarrationAudioSettings{std::numeric_limits<double>::quiet_NaN()};
  auto text = *write_project(project);
  EXPECT_NE(text.find(R"("rate":1.5,"volume":0.1,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("crop":{"x":0.1,"y":1e-07,"width":0.30000000000000004,"height":2e+20})"), std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("narrationAudio":{"strength":null})"), std::string::npos) << text;
}

// The byte 0xFF cannot occur anywhere in UTF-8, although a Linux file name may contain it. The
// writer has to report this through its result, since JSON text must be valid UTF-8, and callers
// therefore cannot assume that writing succeeds.
TEST(EditorProjectJson, PathsThatAreNotUtf8CannotBeWritten) {
  auto project = minimal_project();
  project.source.path = std::filesystem::path("/r/\xff/recording.mp4");
  auto text = write_project(project);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message, "path contains invalid UTF-8 characters");
}

struct ReadCase {
  const char* name;
  std::string json;  // a project unless it starts with "effect:"
  // Compared with the whole message, so a change of wording or punctuation in the reader fails the
  // case.
  std::string message;
};

// The minimal project's text with one member replaced by `value`, given as
// JSON text so that number forms such as 100.0 stay as written.
std::string patched(core::json::Json p, std::vector<std::string> path, std::string_view value) {
  // Works on its own copy of the JSON, as p is taken by value. The value cannot simply be parsed
  // and assigned, because that would lose its spelling: 1.92e3 would be written back as 1920.0. A
  // placeholder string is stored instead and swapped for the raw text after writing.
  core::json::Json* slot = &p;
  // Stops one step before the end of the path, so slot points at the object that holds the last
  // key. For {"source", "codec"} it takes one step, into source; for {"clips"} it takes none. The
  // path must therefore not be empty.
  for (std::size_t i = 0; i + 1 < path.size(); ++i) slot = &(*slot)[path[i]];
  // This marker removes the member instead of replacing it, and returns before the placeholder
  // step because there is nothing to splice in.
  if (value == "<erase>") {
    slot->erase(path.back());
    return *core::json::write(p);
  }
  (*slot)[path.back()] = "@patch@";
  std::string text = *core::json::write(p);
  // The 9 covers the seven characters of the placeholder and its two quotes, so a raw number or
  // array does not end up inside a string. The placeholder must not occur elsewhere in the
  // project, as the first match is the one replaced.
  text.replace(text.find("\"@patch@\""), 9, value);
  return text;
}
// The key need not exist beforehand: camera, outputVersions and narrationAudio are absent from the
// minimal project's text and are added by the assignment.
std::string project_with(std::string key, std::string_view value) {
  return patched(parse(*write_project(minimal_project())), {std::move(key)}, value);
}
std::string source_with(std::string key, std::string_view value) {
  return patched(parse(*write_project(minimal_project())), {"source", std::move(key)}, value);
}

// Cases below cut this text by position, so it must keep starting with the kind. The name
// highlight fills the nine characters from offset 9, and with its quotes the eleven from offset 8.
// Another case finds the start time by searching for the 0 right before endMs.
constexpr const char* kHighlight =
    R"({"kind":"highlight","id":"h","startMs":0,"endMs":200,"rect":{"x":0,"y":0,"width":0.5,"height":0.5},"color":"#FFCC00","opacity":1})";

// Besides wrong types, the cases fix which problem is named when several exist. Missing members
// are reported in declaration order, so a project with nothing but a crop complains about
// schemaVersion. A bad value inside a nested record is reported before members missing around it:
// the version holding just a canvas fails on the background's secondaryColor, not on its own
// absent id.
TEST(EditorProjectJson, ReaderMessagesNameTheRecordAndMember) {
  // A source in array form cut after its sixth element. The two optional elements at the end, of
  // eight in all, may be left off, so cases using this text fail for reasons of their own.
  const std::string src = R"(["s","/p",1,2,3,[]])";
  // Array lengths in the messages need care. A project array of five reports length 6, because the
  // sixth element, camera, is optional and reading goes on to overlays before it fails. For
  // effects the kind is not counted: the short arrow has seven elements but reports 6. Object
  // members of an effect are visited in name order, so with both times negative the message names
  // endMs's -2 although startMs is written first.
  const std::vector<ReadCase> cases = {
      {"project array of 7", R"([2,1,)" + src + R"(,[],[0,0,1,1],null,[]])",
       "invalid length 7, expected struct VideoEditProject with 11 elements"},
      {"project array of 5", R"([2,1,)" + src + R"(,[],[0,0,1,1]])",
       "invalid length 6, expected struct VideoEditProject with 11 elements"},
      {"project array too long", R"([2,1,)" + src + R"(,[],[0,0,1,1],null,[],null,null,null,null,1])",
       "invalid length 12, expected fewer elements in array"},
      {"project not a record", "\"x\"", R"(invalid type: string "x", expected struct VideoEditProject)"},
      {"missing overlays", R"({"schemaVersion":2,"revision":1,"source":)" + src + R"(,"clips":[],"crop":[0,0,1,1]})",
       "missing field `overlays`"},
      {"first missing in declaration order", R"({"crop":[0,0,1,1]})", "missing field `schemaVersion`"},
      {"missing clip mutedRoles", project_with("clips", R"([{"id":"a","sourceStartMs":0,"sourceEndMs":1,"rate":1,"volume":1}])"),
       "missing field `mutedRoles`"},
      {"integer written as float", project_with("clips", R"([{"id":"a","sourceStartMs":100.0,"sourceEndMs":1,"rate":1,"volume":1,"mutedRoles":[]}])"),
       "invalid type: floating point `100.0`, expected u64"},
      {"integer with exponent", source_with("widthPixels", "1.92e3"), "invalid type: floating point `1920.0`, expected u32"},
      {"negative integer", source_with("durationMs", "-1"), "invalid value: integer `-1`, expected u64"},
      {"beyond u32", source_with("widthPixels", "4294967296"), "invalid value: integer `4294967296`, expected u32"},
      {"null codec", source_with("codec", "null"), "invalid type: null, expected string or map"},
      {"unknown codec", source_with("codec", "\"av1\""), "unknown variant `av1`, expected `h264` or `hevc`"},
      {"capital sessionId is unknown", source_with("sessionId", "<erase>"), "missing field `sessionId`"},
      {"source array of 5", project_with("source", R"(["s","/p",1,2,3])"),
       "invalid length 5, expected struct VideoEditSource with 8 elements"},
      {"role with capital", source_with("audioTracks", R"([{"sourceTrackIndex":0,"role":"System"}])"),
       "unknown variant `System`, expected one of `system`, `microphone`, `mixed`"},
      {"role as ordinal", source_with("audioTracks", R"([[0,0]])"), "invalid type: integer `0`, expected string or map"},
      {"role object with true", source_with("audioTracks", R"([[0,{"mixed":true}]])"),
       "invalid type: boolean `true`, expected unit variant"},
      {"role object of two", source_with("audioTracks", R"([[0,{"mixed":null,"system":null}]])"),
       "invalid value: map, expected map with a single key"},
      {"narration unknown member", project_with("narrationAudio", R"({"strength":0.5,"gain":1})"),
       "unknown field `gain`, expected `strength`"},
      {"narration empty array", project_with("narrationAudio", "[]"),
       "invalid length 0, expected struct NarrationAudioSettings with 1 element"},
      {"narration long array", project_with("narrationAudio", "[0.5,1]"),
       "invalid length 2, expected fewer elements in array"},
      {"camera position unknown member",
       project_with("camera", R"({"visible":true,"rect":[0,0,1,1],"shape":"circle","recordedPositions":[{"sourceTimeMs":0,"rect":[0,0,1,1],"x":1}]})"),
       "unknown field `x`, expected `sourceTimeMs` or `rect`"},
      {"camera layer array of 2", project_with("camera", R"([true,[0,0,1,1]])"),
       "invalid length 2, expected struct VideoCameraLayer with 6 elements"},
      {"camera shape oval", project_with("camera", R"([true,[0,0,1,1],"oval"])"),
       "unknown variant `oval`, expected one of `rounded`, `circle`, `rectangle`"},
      {"version array of 7", project_with("outputVersions", R"([[null,null,null,"id","n",[null,"custom",2,2,"fit",1,0,0,0,["solid","#000000","#000000",0],0,false,"none"],"content"]])"),
       "invalid length 7, expected struct VideoOutputVersion with 8 elements"},
      {"version missing shortcutAnchor",
       project_with("outputVersions",
                    R"([{"id":"v","name":"n","canvas":[null,"custom",2,2,"fit",1,0,0,0,["solid","#000000","#000000",0],0,false,"none"],"cameraAnchor":"content"}])"),
       "missing field `shortcutAnchor`"},
      {"background missing secondaryColor",
       project_with("outputVersions", R"([{"canvas":{"background":{"kind":"solid","color":"#000000","angleDegrees":0}}}])"),
       "missing field `secondaryColor`"},
      {"anchor refusal", project_with("outputVersions", R"([{"cameraAnchor":"x"}])"),
       "unknown variant `x`, expected `content` or `canvas`"},
      {"preset with capital", project_with("outputVersions", R"([{"canvas":{"preset":"Square"}}])"),
       "unknown variant `Square`, expected one of `original`, `landscape16x9`, `portrait9x16`, `square`, `portrait4x5`, `custom`"},
      {"content mode blur", project_with("outputVersions", R"([{"canvas":{"contentMode":"blur"}}])"),
       "unknown variant `blur`, expected one of `fit`, `fill`, `manual`"},
      {"rect long array", project_with("crop", "[0,0,1,1,1]"), "invalid length 5, expected fewer elements in array"},
      {"clip not a record", project_with("clips", "[1]"), "invalid type: integer `1`, expected struct VideoEditClip"},
      {"clips not an array", project_with("clips", "{}"), "invalid type: map, expected a sequence"},
      {"effect unknown kind", "effect:" + std::string(kHighlight).replace(9, 9, "Highlight"),
       "unknown variant `Highlight`, expected one of `zoom`, `redaction`, `text`, `arrow`, `rectangle`, `ellipse`, "
       "`highlight`, `number`, `freeze`, `interaction`"},
      {"effect kind a number", "effect:" + std::string(kHighlight).replace(8, 11, "6"),
       "invalid type: integer `6`, expected variant identifier"},
      {"effect without kind", R"(effect:{"id":"h"})", "missing field `kind`"},
      {"effect empty array", "effect:[]", "missing field `kind`"},
      {"effect bare string", R"(effect:"zoom")", R"(invalid type: string "zoom", expected internally tagged enum VideoEditEffect)"},
      {"effect startMs float", "effect:" + std::string(kHighlight).replace(std::string(kHighlight).find("0,\"endMs"), 1, "0.0"),
       "invalid type: floating point `0.0`, expected u64"},
      {"effect first missing in member order", R"(effect:{"kind":"highlight","startMs":0,"endMs":200,"rect":[0,0,1,1],"opacity":1})",
       "missing field `id`"},
      {"effect members met in name order", R"(effect:{"kind":"freeze","startMs":-1,"endMs":-2,"id":"f","sourceTimeMs":1})",
       "invalid value: integer `-2`, expected u64"},
      {"redaction without tracking", R"(effect:{"kind":"redaction","id":"r","startMs":0,"endMs":1,"mode":"blur","rect":[0,0,1,1],"strength":1,"color":"#000000"})",
       "missing field `tracking`"},
      {"number value too large", R"(effect:["number","n",0,1,[0.5,0.5],70000,"#000000"])",
       "invalid value: integer `70000`, expected u16"},
      {"text visible as string", R"(effect:["text","t",0,1,[0,0,1,1],"x","#000000","#000000",0.05,"yes"])",
       R"(invalid type: string "yes", expected a boolean)"},
      {"text cut after backgroundColor", R"(effect:["text","t",0,1,[0,0,1,1],"x","#000000","#000000"])",
       "invalid length 7, expected struct variant VideoEditEffect::Text with 10 elements"},
      {"arrow one short", R"(effect:["arrow","a",0,1,[0,0],[1,1],"#000000"])",
       "invalid length 6, expected struct variant VideoEditEffect::Arrow with 7 elements"},
      {"arrow one long", R"(effect:["arrow","a",0,1,[0,0],[1,1],"#000000",0.01,1])",
       "invalid length 8, expected 7 elements in sequence"},
      {"rect in effect long", R"(effect:["highlight","h",0,1,[0,0,1,1,1],"#000000",1])",
       "invalid length 5, expected 4 elements in sequence"},
      {"point in effect short", R"(effect:["number","n",0,1,[0.5],1,"#000000"])",
       "invalid length 1, expected struct NormalizedPoint with 2 elements"},
      {"point of wrong type", R"(effect:["number","n",0,1,true,1,"#000000"])",
       "invalid type: boolean `true`, expected struct NormalizedPoint"},
      {"mode unknown", R"(effect:["redaction","r",0,1,"pixel",[0,0,1,1],1,"#000",null])",
       "unknown variant `pixel`, expected one of `mosaic`, `blur`, `solid`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message;
    if (c.json.starts_with("effect:")) {
      // The prefix "effect:" is seven characters long; what follows is the JSON itself.
      auto value = parse(c.json.substr(7));
      // The reader accepts both a named value, which it must leave usable, and a temporary, which
      // it may take apart. The two routes have to refuse with the same error.
      auto borrowed = read_video_edit_effect(value);
      auto consumed = read_video_edit_effect(parse(c.json.substr(7)));
      ASSERT_FALSE(borrowed);
      ASSERT_FALSE(consumed);
      EXPECT_EQ(borrowed.error(), consumed.error());
      message = borrowed.error().message;
    } else {
      auto borrowed = read_project(parse(c.json));
      auto consumed = read_project(parse(c.json));
      ASSERT_FALSE(borrowed) << c.json;
      ASSERT_FALSE(consumed);
      EXPECT_EQ(borrowed.error(), consumed.error());
      message = borrowed.error().message;
    }
    EXPECT_EQ(message, c.message);
  }
}

// The counterpart to the refusals above: shortened arrays, nulls and alternative spellings that
// must be accepted and given their defaults.
TEST(EditorProjectJson, AcceptedFormsReadTheSameRecord) {
  // Array forms cut after optional members, null optionals, integers for floats.
  auto source6 = read_project(parse(project_with("source", R"(["s","/p",1,2,3,[]])")));
  ASSERT_TRUE(source6) << source6.error().message;
  EXPECT_EQ(source6->source.codec, RecordingCodec::h264);
  EXPECT_FALSE(source6->source.camera);

  // Eight of eleven elements. The eighth is the cover frame, so this is the shortest cut that
  // still sets it, and the output versions after it read as absent.
  auto project8 = read_project(parse(R"([2,1,["s","/p",1,2,3,[]],[],[0,0,1,1],null,[],5])"));
  ASSERT_TRUE(project8) << project8.error().message;
  EXPECT_EQ(project8->cover_frame_ms, 5u);
  EXPECT_FALSE(project8->output_versions);

  // In array form the optional members of a version come first, so their three places must be
  // filled with null and cannot be cut off. The last element spells an enum value as an object
  // with one key and null, which means the same as the plain string "canvas".
  auto version = read_output_version(parse(
      R"([null,null,null,"v","n",[null,"custom",2,2,"fit",1,0,0,0,["solid","#000000","#000000",0],0,false,"none"],"content",{"canvas":null}])"));
  ASSERT_TRUE(version) << version.error().message;
  EXPECT_FALSE(version->caption_style);
  EXPECT_EQ(version->shortcut_anchor, VideoLayerAnchor::canvas);

  auto layer = read_camera_layer(parse(R"([true,[0,0,1,1],{"circle":null}])"));
  ASSERT_TRUE(layer) << layer.error().message;
  EXPECT_EQ(layer->shape, VideoCameraShape::circle);
  EXPECT_FALSE(layer->mirrored);

  // The opacity is written as the integer 1 in the text and must still be read as a double. The
  // reverse is refused: an integer member does not accept 100.0.
  auto highlight = read_video_edit_effect(parse(kHighlight));
  ASSERT_TRUE(highlight) << highlight.error().message;
  EXPECT_EQ(std::get<VideoEditEffect::Highlight>(highlight->payload).opacity, 1.0);

  // Cut after the font scale, the eighth of ten members once the kind is set aside. The visible
  // flag then defaults to false, so a text from such an array is hidden unless it says otherwise.
  auto text = read_video_edit_effect(parse(R"(["text","t",0,1,[0,0,1,1],"x","#000000","#000000",0.05])"));
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_FALSE(std::get<VideoEditEffect::Text>(text->payload).visible);

  // Tracking is kept as it came, including nested nulls and members no record declares, in
  // contrast to the unknown members dropped elsewhere.
  auto tracked = read_video_edit_effect(
      parse(R"({"kind":"redaction","id":"r","startMs":0,"endMs":1,"mode":{"blur":null},"rect":[0,0,1,1],"strength":1,"color":"#000000","tracking":{"a":[1,{"b":null}]}})"));
  ASSERT_TRUE(tracked) << tracked.error().message;
  EXPECT_EQ(std::get<VideoEditEffect::Redaction>(tracked->payload).tracking, parse(R"({"a":[1,{"b":null}]})"));
}

TEST(EditorProjectJson, ValueReadersKeepTheLaterOfTwoMembers) {
  // Inserting at position 1 puts the extra crop right after the opening brace, ahead of the
  // project's own. The later one, covering the full frame, must win without an error.
  auto project = read_project(parse(project_with("crop", "[0,0,1,1]").insert(1, R"("crop":[0.5,0.5,0.5,0.5],)")));
  ASSERT_TRUE(project) << project.error().message;
  EXPECT_EQ(project->crop, (NormalizedCrop{0, 0, 1, 1}));
}

// The argument is looked up under "project" inside the command's arguments. Its error is a plain
// string that wraps the reader's message, so the reason for the refusal is kept: schemaVersion is
// given, hence revision is the first member missing.
TEST(EditorProjectJson, ProjectArgumentRefusalNamesTheCommand) {
  auto args = parse(R"({"project":{"schemaVersion":2}})");
  auto project = read_video_edit_project_argument(args, "save_video_edit_project");
  ASSERT_FALSE(project);
  EXPECT_EQ(project.error(), "invalid args `project` for command `save_video_edit_project`: missing field `revision`");

  // The command name matters just for the error text; an arbitrary name does not stop a good
  // project from being read.
  auto ok = read_video_edit_project_argument(parse(R"({"project":)" + *write_project(minimal_project()) + "}"), "x");
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, minimal_project());
}

}  // namespace
}  // namespace velmora::editor::types
