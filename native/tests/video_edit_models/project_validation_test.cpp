/*
 * Tests the rules that decide whether a project that has been read may be exported. Each table
 * entry changes a fresh golden project, and run compares the outcome of validate with the expected
 * one: valid, invalidProject or invalidCrop. Many rules depend on each other, so a change often
 * removes related members too, leaving a single broken rule to explain the result. The last test
 * calls the rectangle and colour checks directly.
 */
#include "video_edit_models/project_validation.h"

#include <gtest/gtest.h>

#include <functional>

#include "video_edit_models/edit_fixtures.h"

namespace velmora::native::video_edit_models {
namespace {

using testing::golden_project;
using testing::kSession;
using testing::kSessionFolder;
using testing::kSourcePath;
using Outcome = std::expected<void, VideoEditExportError>;

// A default-made expected<void> holds success, so this stands for a project with no objection.
const Outcome kValid{};
const Outcome kProject = std::unexpected(VideoEditExportError::invalidProject);
const Outcome kCrop = std::unexpected(VideoEditExportError::invalidCrop);

struct Case {
  const char* name;
  // Edits the project in place. It should break one rule only, or the outcome does not show which
  // rule was at work.
  std::function<void(VideoEditProjectDTO&)> change;
  Outcome expected;
};

// P must be the type actually held at that index. The cast removes const so that a case can edit
// the effect where it lies. The reference lasts only until the overlay list is changed, which is
// why cases that add overlays work from a copy.
template <class P>
P& effect(VideoEditProjectDTO& p, std::size_t index) {
  return const_cast<P&>(*p.overlays.at(index).as<P>());
}

// The project must have output versions when this is called; an index out of range throws.
VideoOutputVersionDTO& version(VideoEditProjectDTO& p, std::size_t index) { return p.output_versions->at(index); }

// Clips 0..1,000 at rate 3 (333 ms) and 1,000..3,001 at rate 2 (1,000.5 ms
// rounds to 1,001): 1,334 ms of output, with only a zoom left among the effects.
void short_output(VideoEditProjectDTO& p) {
  p.clips = {{"a", 0, 1000, 3.0, 1, {}}, {"b", 1000, 3001, 2.0, 1, {}}};
  // A copy, because the assignment to p.overlays below destroys the original. Following the cursor
  // is switched off since the interaction effect it depends on is removed as well.
  ZoomVideoEffectDTO zoom = *p.overlays[0].as<ZoomVideoEffectDTO>();
  zoom.follow_cursor.reset();
  zoom.start_ms = 0;
  zoom.end_ms = 1334;
  p.overlays = {zoom};
  // The cover frame has to lie below the new, much shorter output duration.
  p.cover_frame_ms = 0;
}

// n counts copies, not bytes: 200 copies of a three-byte character make 600 bytes.
std::string repeated(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Clip lengths then decide alone: nothing on the output timeline needs them.
void without_overlays(VideoEditProjectDTO& p) {
  p.overlays.clear();
  p.cover_frame_ms.reset();
}

// A source of 2^63 − 1 ms with nothing tied to its length.
void longest_source(VideoEditProjectDTO& p) {
  p.source.duration_ms = INT64_MAX;
  // The source camera's length has to stay close to the source's, which it could not do here. Its
  // layers go with it, since a layer in the project or in a version is refused without a camera
  // source.
  p.source.camera.reset();
  p.camera.reset();
  p.output_versions->at(0).camera.reset();
}

template <std::size_t N>
void run(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets a new project, so changes do not add up.
    VideoEditProjectDTO p = golden_project();
    c.change(p);
    EXPECT_EQ(validate(p, kSession, kSourcePath), c.expected);
  }
}

TEST(ProjectValidation, GoldenProjectIsValid) {
  EXPECT_EQ(validate(golden_project(), kSession, kSourcePath), kValid);
  // The project is tied to both the session id and the recording path, and a mismatch in either
  // one makes it invalid.
  EXPECT_EQ(validate(golden_project(), "1f8fad5b-d9cb-469f-a165-70867728950e", kSourcePath), kProject);
  EXPECT_EQ(validate(golden_project(), kSession, kSessionFolder + "/other.mp4"), kProject);
}

TEST(ProjectValidation, SourceNarrationAudioAndCamera) {
  using R = VideoEditAudioRole;
  // The camera may differ from the source by up to 1,500 ms either way: against 10,000 ms, 8,500
  // and 11,500 pass and 11,501 does not. Recorded positions, when present, must start at 0,
  // strictly increase and end no later than the source; 10,000 is allowed and 10,001 is not. An
  // empty list is refused although an absent one is fine.
  const Case cases[] = {
      {"schema version 1", [](auto& p) { p.schema_version = 1; }, kProject},
      {"negative revision", [](auto& p) { p.revision = -1; }, kProject},
      {"narration strength 0.6", [](auto& p) { p.narration_audio->strength = 0.6; }, kProject},
      {"narration 0.5 without a microphone",
       [](auto& p) {
         p.narration_audio->strength = 0.5;
         p.source.audio_tracks = {{0, R::system}};
         // Cleared so that no muted role refers to a track that was just removed; the narration
         // setting without a microphone is then what gets refused.
         p.clips[1].muted_roles = {};
       },
       kProject},
      {"no source size", [](auto& p) { p.source.height_pixels = 0; }, kProject},
      {"no clips", [](auto& p) { p.clips.clear(); }, kProject},
      {"one mixed track",
       [](auto& p) {
         p.narration_audio.reset();
         // A mixed track is accepted only on its own; the next case puts a system track beside it.
         p.source.audio_tracks = {{0, R::mixed}};
         p.clips[1].muted_roles = {};
       },
       kValid},
      {"mixed beside system",
       [](auto& p) {
         p.narration_audio.reset();
         p.source.audio_tracks = {{0, R::mixed}, {1, R::system}};
       },
       kProject},
      {"two tracks at one index", [](auto& p) { p.source.audio_tracks[1].source_track_index = 1; }, kProject},
      {"no audio tracks at all",
       [](auto& p) {
         p.narration_audio.reset();
         p.source.audio_tracks.clear();
         p.clips[1].muted_roles = {};
       },
       kValid},
      {"camera 11,500 ms against 10,000", [](auto& p) { p.source.camera->duration_ms = 11500; }, kValid},
      {"camera 11,501 ms against 10,000", [](auto& p) { p.source.camera->duration_ms = 11501; }, kProject},
      {"camera 8,500 ms against 10,000", [](auto& p) { p.source.camera->duration_ms = 8500; }, kValid},
      {"camera in another folder", [](auto& p) { p.source.camera->path = "/recordings/other/camera.mp4"; }, kProject},
      {"camera named Camera.mp4", [](auto& p) { p.source.camera->path = kSessionFolder + "/Camera.mp4"; }, kProject},
      {"camera source without a layer", [](auto& p) { p.camera.reset(); }, kProject},
      {"layer without a camera source",
       [](auto& p) {
         // Version 0 still has its own camera layer here, which is enough to refuse the project.
         // The next case removes that one too and passes.
         p.source.camera.reset();
         p.camera.reset();
       },
       kProject},
      {"no camera at all",
       [](auto& p) {
         p.source.camera.reset();
         p.camera.reset();
         version(p, 0).camera.reset();
       },
       kValid},
      {"positions first at 5 ms", [](auto& p) { p.camera->recorded_positions->at(0).source_time_ms = 5; }, kProject},
      {"positions empty", [](auto& p) { p.camera->recorded_positions->clear(); }, kProject},
      {"positions absent", [](auto& p) { p.camera->recorded_positions.reset(); }, kValid},
      {"positions not increasing", [](auto& p) { p.camera->recorded_positions->at(1).source_time_ms = 0; }, kProject},
      {"position after the source", [](auto& p) { p.camera->recorded_positions->at(1).source_time_ms = 10001; },
       kProject},
      {"position at the source's end", [](auto& p) { p.camera->recorded_positions->at(1).source_time_ms = 10000; },
       kValid},
      {"version camera rect too narrow", [](auto& p) { version(p, 0).camera->rect.width = 0.01; }, kProject},
  };
  run(cases);
}

TEST(ProjectValidation, ClipsAndCrop) {
  // Clips must follow source order without overlapping, though gaps are allowed. Their ids must be
  // unique among clips but may repeat an overlay's id. Volume runs from 0 to 2, both included, and
  // -0.0 counts as 0. NaN and infinity are refused.
  const Case cases[] = {
      {"clip of 100 ms",
       [](auto& p) {
         without_overlays(p);
         // The second clip starts at 6,000, so this leaves exactly 100 ms of source, the shortest
         // length accepted. The next case leaves 99.
         p.clips[1].source_end_ms = 6100;
       },
       kValid},
      {"clip of 99 ms",
       [](auto& p) {
         without_overlays(p);
         p.clips[1].source_end_ms = 6099;
       },
       kProject},
      {"clip starting 1 ms early", [](auto& p) { p.clips[1].source_start_ms = 5999; }, kProject},
      {"clip before an earlier clip",
       [](auto& p) { p.clips = {{"a", 5000, 6000, 1, 1, {}}, {"b", 0, 1000, 1, 1, {}}}; }, kProject},
      {"clip with a gap",
       [](auto& p) {
         p.clips[1].source_start_ms = 6500;
         p.clips[1].source_end_ms = 9750;
       },
       kValid},
      {"clip past the source", [](auto& p) { p.clips[1].source_end_ms = 10001; }, kProject},
      {"negative start", [](auto& p) { p.clips[0].source_start_ms = -1; }, kProject},
      {"end far below a start", [](auto& p) { p.clips[1].source_end_ms = INT64_MIN; }, kProject},
      {"repeated clip id", [](auto& p) { p.clips[1].id = "c1"; }, kProject},
      {"empty clip id", [](auto& p) { p.clips[0].id = ""; }, kProject},
      {"clip id equal to an overlay id", [](auto& p) { p.clips[0].id = "r1"; }, kValid},
      {"rate 1.25", [](auto& p) { p.clips[0].rate = 1.25; }, kProject},
      {"rate NaN", [](auto& p) { p.clips[0].rate = NAN; }, kProject},
      {"volume 2.0", [](auto& p) { p.clips[0].volume = 2.0; }, kValid},
      {"volume 2.0000001", [](auto& p) { p.clips[0].volume = 2.0000001; }, kProject},
      {"volume -0.0", [](auto& p) { p.clips[0].volume = -0.0; }, kValid},
      {"volume infinite", [](auto& p) { p.clips[0].volume = INFINITY; }, kProject},
      {"muted role twice",
       [](auto& p) { p.clips[1].muted_roles = {VideoEditAudioRole::system, VideoEditAudioRole::system}; }, kProject},
      {"muted microphone without a microphone track",
       [](auto& p) {
         p.narration_audio.reset();
         // Takes away the microphone track. Narration was reset first because it needs that track
         // too, which leaves the muted role as the reason for refusal.
         p.source.audio_tracks.pop_back();
         p.clips[1].muted_roles = {VideoEditAudioRole::microphone};
       },
       kProject},
      {"crop x 0.5 width 0.5",
       [](auto& p) {
         p.crop = {0.5, 0, 0.5, 1};
         // The first version must match the cropped size, which this crop changes, so it is
         // removed. The active id names the other version and still resolves.
         p.output_versions->erase(p.output_versions->begin());
       },
       kValid},
      {"crop width 0.019", [](auto& p) { p.crop.width = 0.019; }, kCrop},
      {"crop wider than the frame", [](auto& p) { p.crop = {0.5, 0, 0.5000001, 1}; }, kCrop},
      {"crop NaN", [](auto& p) { p.crop.y = NAN; }, kCrop},
      {"crop fault after a clip fault", [](auto& p) {
         // Both rules are broken, and the project error is the one reported: clips are checked
         // before the crop, so the order of checks is part of the result.
         p.crop.width = 0.019;
         p.clips[0].rate = 1.25;
       },
       kProject},
  };
  run(cases);
}

TEST(ProjectValidation, Overlays) {
  // Overlay ends are measured on the output timeline and may equal its duration, but not pass it.
  // Ids are counted in characters as a reader sees them: 128 letters e with a combining accent are
  // 256 code points and still pass. Text is counted in scalars, up to 200, and must hold more than
  // blanks, where the ideographic space and the line separator count as blank too.
  const Case cases[] = {
      {"overlay ending at 1,334 of 1,334 ms", short_output, kValid},
      {"overlay ending at 1,335 of 1,334 ms",
       [](auto& p) {
         short_output(p);
         effect<ZoomVideoEffectDTO>(p, 0).end_ms = 1335;
       },
       kProject},
      {"overlay of 99 ms", [](auto& p) { effect<ArrowVideoEffectDTO>(p, 4).end_ms = 3099; }, kProject},
      {"overlay before 0", [](auto& p) { effect<ArrowVideoEffectDTO>(p, 4).start_ms = -1; }, kProject},
      {"overlay ending far below its start", [](auto& p) { effect<ArrowVideoEffectDTO>(p, 4).end_ms = INT64_MIN; },
       kProject},
      {"overlay id of 128 characters", [](auto& p) { effect<ArrowVideoEffectDTO>(p, 4).id = repeated("a", 128); },
       kValid},
      {"overlay id of 129 characters", [](auto& p) { effect<ArrowVideoEffectDTO>(p, 4).id = repeated("a", 129); },
       kProject},
      {"overlay id of 128 combined characters",
       [](auto& p) { effect<ArrowVideoEffectDTO>(p, 4).id = repeated("e\u0301", 128); }, kValid},
      {"repeated overlay id", [](auto& p) { effect<ArrowVideoEffectDTO>(p, 4).id = "r1"; }, kProject},
      {"crop-sized rect as a redaction rect",
       [](auto& p) { effect<RedactionVideoEffectDTO>(p, 1).rect.width = 0.019; }, kProject},
      {"redaction tracking", [](auto& p) { effect<RedactionVideoEffectDTO>(p, 1).tracking = "auto"; }, kProject},
      {"zoom scale 1.2", [](auto& p) { effect<ZoomVideoEffectDTO>(p, 0).scale = 1.2; }, kProject},
      {"zoom centre 1.01", [](auto& p) { effect<ZoomVideoEffectDTO>(p, 0).center.x = 1.01; }, kProject},
      {"text of 200 scalars", [](auto& p) { effect<TextVideoEffectDTO>(p, 3).text = repeated("字", 200); }, kValid},
      {"text of 201 scalars", [](auto& p) { effect<TextVideoEffectDTO>(p, 3).text = repeated("字", 201); }, kProject},
      {"text of spaces and line breaks",
       [](auto& p) { effect<TextVideoEffectDTO>(p, 3).text = " \n\t\u3000\u2028"; }, kProject},
      {"text colour without #", [](auto& p) { effect<TextVideoEffectDTO>(p, 3).color = "FFFFFFF"; }, kProject},
      {"arrow shorter than 0.01",
       [](auto& p) { effect<ArrowVideoEffectDTO>(p, 4).end = effect<ArrowVideoEffectDTO>(p, 4).start; }, kProject},
      {"shape stroke 0.06", [](auto& p) { effect<ShapeVideoEffectDTO>(p, 6).stroke_width = 0.06; }, kProject},
      {"highlight opacity 0.04", [](auto& p) { effect<HighlightVideoEffectDTO>(p, 7).opacity = 0.04; }, kProject},
      {"number 1000", [](auto& p) { effect<NumberVideoEffectDTO>(p, 8).value = 1000; }, kProject},
      {"freeze at the source duration", [](auto& p) { effect<FreezeVideoEffectDTO>(p, 9).source_time_ms = 10000; },
       kProject},
      {"freeze at 0", [](auto& p) { effect<FreezeVideoEffectDTO>(p, 9).source_time_ms = 0; }, kValid},
      {"second interaction naming the same file",
       [](auto& p) {
         InteractionVideoEffectDTO again = effect<InteractionVideoEffectDTO>(p, 10);
         // The id is made unique so that the repeated file, not a repeated id, is what gets
         // refused.
         again.id = "cursor-2";
         p.overlays.push_back(again);
       },
       kProject},
      {"interaction file in another folder",
       [](auto& p) { effect<InteractionVideoEffectDTO>(p, 10).source_path = "/tmp/interaction-events.jsonl"; },
       kProject},
      {"interaction dwell 3,001 ms",
       [](auto& p) { effect<InteractionVideoEffectDTO>(p, 10).dwell_threshold_ms = 3001; }, kProject},
      {"follow-cursor zoom without interaction", [](auto& p) { p.overlays.pop_back(); }, kProject},
      {"plain zoom without interaction",
       [](auto& p) {
         // The interaction effect is the last overlay. Without it a zoom is valid only if it does
         // not follow the cursor.
         p.overlays.pop_back();
         effect<ZoomVideoEffectDTO>(p, 0).follow_cursor = false;
       },
       kValid},
      {"129 follow-cursor zooms",
       [](auto& p) {
         ZoomVideoEffectDTO z = effect<ZoomVideoEffectDTO>(p, 0);
         // 128 copies beside the golden zoom make 129. Each gets its own id, so the number of
         // zooms is what decides.
         for (int i = 0; i < 128; ++i) {
           z.id = "zoom-" + std::to_string(i);
           p.overlays.push_back(z);
         }
       },
       kProject},
      {"cover frame at the output duration", [](auto& p) { p.cover_frame_ms = 8000; }, kProject},
      {"cover frame just below", [](auto& p) { p.cover_frame_ms = 7999; }, kValid},
  };
  run(cases);
}

TEST(ProjectValidation, OutputVersions) {
  // Versions and the active id must be present together or absent together. Canvas sides must be
  // even, and 7,680 x 4,320 is still accepted while a width of 7,682 is not. A version name of 60
  // characters passes whatever its byte length: 60 copies of "ü" take 120 bytes in UTF-8.
  const Case cases[] = {
      {"versions without an active id", [](auto& p) { p.active_output_id.reset(); }, kProject},
      {"active id without versions", [](auto& p) { p.output_versions.reset(); }, kProject},
      {"neither", [](auto& p) {
         p.output_versions.reset();
         p.active_output_id.reset();
       },
       kValid},
      {"active id naming no version", [](auto& p) { p.active_output_id = "square"; }, kProject},
      {"no versions", [](auto& p) { p.output_versions->clear(); }, kProject},
      {"nine versions",
       [](auto& p) {
         // Seven copies of the second version bring the two golden ones to nine. Their ids are
         // distinct, so only the count is at issue.
         for (int i = 0; i < 7; ++i) {
           VideoOutputVersionDTO v = version(p, 1);
           v.id = "v" + std::to_string(i);
           p.output_versions->push_back(v);
         }
       },
       kProject},
      {"canvas 1,921 x 1,080", [](auto& p) { version(p, 1).canvas.width_pixels = 1921; }, kProject},
      {"canvas 7,680 x 4,320",
       [](auto& p) {
         version(p, 1).canvas.width_pixels = 7680;
         version(p, 1).canvas.height_pixels = 4320;
       },
       kValid},
      {"canvas 7,682 wide", [](auto& p) { version(p, 1).canvas.width_pixels = 7682; }, kProject},
      {"original at a half-width crop", [](auto& p) { p.crop.width = 0.5; }, kProject},
      {"original at the cropped size",
       [](auto& p) {
         p.crop.width = 0.5;
         // The first version's canvas has to equal the cropped source. Half of 1,920 is 960, so
         // changing both together is valid, while the crop alone, in the case before, is not.
         version(p, 0).canvas.width_pixels = 960;
       },
       kValid},
      {"repeated version id", [](auto& p) { version(p, 1).id = version(p, 0).id; }, kProject},
      {"version name of 60 characters", [](auto& p) { version(p, 1).name = repeated("ü", 60); }, kValid},
      {"version name of 61 characters", [](auto& p) { version(p, 1).name = repeated("n", 61); }, kProject},
      {"version name of blanks", [](auto& p) { version(p, 1).name = " \n "; }, kProject},
      {"caption font 0.21", [](auto& p) { version(p, 0).caption_style->font_scale = 0.21; }, kProject},
      {"content frame too short", [](auto& p) { version(p, 0).canvas.content_frame->height = 0.01; }, kProject},
      {"manual scale 0.2", [](auto& p) { version(p, 1).canvas.manual_scale = 0.2; }, kProject},
      {"offset y -1.5", [](auto& p) { version(p, 1).canvas.offset_y = -1.5; }, kProject},
      {"padding 0.5", [](auto& p) { version(p, 1).canvas.padding = 0.5; }, kProject},
      {"corner radius NaN", [](auto& p) { version(p, 1).canvas.corner_radius = NAN; }, kProject},
      {"solid background with a bad secondary colour",
       [](auto& p) {
         version(p, 1).canvas.background.kind = VideoCanvasBackgroundKindDTO::solid;
         // The second colour is checked even though a solid background is chosen.
         version(p, 1).canvas.background.secondary_color = "";
       },
       kProject},
      {"gradient angle 361", [](auto& p) { version(p, 0).canvas.background.angle_degrees = 361; }, kProject},
  };
  run(cases);
}

TEST(ProjectValidation, NumbersThatWouldNotFit64BitsAreRefused) {
  // An output length is the source length divided by the rate, so rate 0.5 doubles it. 2^61 ms
  // gives 2^62, which fits in a signed 64-bit number; 2^63 - 1 ms would give nearly 2^64, which
  // does not.
  const Case cases[] = {
      {"output duration of 2^62 ms",
       [](auto& p) {
         longest_source(p);
         p.clips = {{"a", 0, std::int64_t{1} << 61, 0.5, 1, {}}};
       },
       kValid},
      {"output duration past 64 bits",
       [](auto& p) {
         longest_source(p);
         p.clips = {{"a", 0, INT64_MAX, 0.5, 1, {}}};
       },
       kProject},
      {"sum of clips past 64 bits",
       [](auto& p) {
         longest_source(p);
         // Each clip fits on its own with 2^62 ms of output, but together they reach 2^63, one
         // more than the largest value. The running sum therefore needs its own check besides the
         // one for each clip.
         p.clips = {{"a", 0, std::int64_t{1} << 61, 0.5, 1, {}},
                    {"b", std::int64_t{1} << 61, std::int64_t{1} << 62, 0.5, 1, {}}};
       },
       kProject},
      {"cropped width past 64 bits",
       [](auto& p) {
         p.source.width_pixels = INT64_MAX;
         // This width is one rounding step above 1 and passes the rectangle rule, yet multiplied
         // by the largest width it goes past 64 bits. The outcome is invalidProject, not
         // invalidCrop, because the computed size is refused rather than the crop.
         p.crop = {0, 0, 1.0000000000000002, 1};
       },
       kProject},
  };
  run(cases);
}

TEST(ProjectValidation, RectangleAndColourRules) {
  struct RectCase {
    NormalizedVideoRectDTO rect;
    bool valid;
  };
  // The smallest side is 0.02. The far edge may pass 1 by a rounding step, as 1.0000000000000002
  // does, but not by more: 0.98 + 0.0200000001 exceeds 1 by 1e-10 and is refused.
  const RectCase rects[] = {
      {{0, 0, 1, 1}, true},           {{0.5, 0.5, 0.5, 0.5}, true},    {{0, 0, 0.02, 0.02}, true},
      {{0, 0, 0.019, 0.5}, false},    {{-0.01, 0, 0.5, 0.5}, false},   {{0.98, 0, 0.0200000001, 1}, false},
      {{0, 0, 1.0000000000000002, 1}, true}, {{0, 0, INFINITY, 1}, false}, {{NAN, 0, 0.5, 0.5}, false},
  };
  for (const RectCase& c : rects) {
    SCOPED_TRACE(::testing::Message() << c.rect.x << "," << c.rect.y << "," << c.rect.width << "," << c.rect.height);
    EXPECT_EQ(rect_is_valid(c.rect), c.valid);
  }
  struct ColourCase {
    const char* text;
    bool valid;
  };
  // A colour is # followed by exactly 6 or 8 hexadecimal digits in either case. "1a2b3c4" has the
  // right total length of seven but lacks the #, so length alone cannot decide.
  const ColourCase colours[] = {{"#1a2B3c", true}, {"#1a2b3c4D", true}, {"#1a2b3", false}, {"#1a2b3c4", false},
                                {"1a2b3c4", false}, {"#1a2b3g", false}, {"", false},       {"#ff00ff0011", false}};
  for (const ColourCase& c : colours) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(color_is_valid(c.text), c.valid);
  }
}

}  // namespace
}  // namespace velmora::native::video_edit_models
