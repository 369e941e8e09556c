// The assist jobs against the real helper on a spoken recording: captions
// through the build whose recogniser follows the caption tests' grammar (with
// pocketsphinx's English model; there is no Chinese model on Linux), the
// waveform and the narration file through the helper itself.
#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/captions/caption_generation.h"
#include "editor/commands/audio_waveform_load.h"
#include "editor/narration/narration_preparation.h"
#include "editor_job_fixture.h"

namespace velmora::editor::captions {
namespace {

namespace fs = std::filesystem;

#ifdef VELMORA_NATIVE_GRAMMAR_BINARY
constexpr const char* kGrammarHelper = VELMORA_NATIVE_GRAMMAR_BINARY;
#else
constexpr const char* kGrammarHelper = "";
#endif

// Replaces the session's recording with a real ten-second file in which a synthetic voice says
// "hello there" over a black picture. This needs espeak-ng and ffmpeg on the machine.
struct SpokenRecording : testing::EditorJobFixture {
  SpokenRecording() {
    session.manifest().settings.microphone = true;
    const fs::path speech = scripts / "speech.wav";
    const fs::path recording = session.folder() / "recording.mp4";
    // The speech starts half a second in. apad adds silence without end, so the -t 10 after it is
    // what stops ffmpeg at ten seconds.
    const std::string make = "espeak-ng -w '" + speech.string() + "' 'hello there' && ffmpeg -loglevel error -y " +
                             "-f lavfi -i color=c=black:s=64x64:r=10:d=10 -i '" + speech.string() +
                             "' -af adelay=500,apad -t 10 -c:v libx264 -pix_fmt yuv420p -preset ultrafast -c:a aac -ar 48000 '" + recording.string() + "'";
    // The && in the command makes this false if either tool fails. The constructor just records
    // it, and the tests assert it before using the recording.
    made = std::system(make.c_str()) == 0;
    // The manifest records the share video's size; it is now the spoken one.
    for (auto& deliverable : session.manifest().deliverables) {
      if (deliverable.path == recording.string()) deliverable.size_bytes = fs::file_size(recording);
    }
    // Comes last so that the manifest on disk holds both the microphone setting and the new file
    // size.
    EXPECT_TRUE(session.persist());
  }
  bool made = false;
};

TEST_F(SpokenRecording, EnglishSpeechGivesCuesAndChineseHasNoModel) {
  if (!fs::exists(kGrammarHelper)) GTEST_SKIP() << "velmora-native-grammar is not built";
  ASSERT_TRUE(made);
  helper::HelperSourceInspector real_inspector(kGrammarHelper);
  commands::EditorJobContext real{service, real_inspector, kGrammarHelper, running_jobs};
  auto project = run_on_io(commands::load_project(real, session.id()));
  ASSERT_TRUE(project.has_value()) << project.error().message;

  auto english = run_on_io(generate_video_captions(real, session.id(), operation_id, *project, "en-US", "microphone"));
  ASSERT_TRUE(english.has_value()) << english.error().message;
  EXPECT_EQ(english->status, CaptionStatus::ready);
  ASSERT_FALSE(english->cues.empty());
  EXPECT_EQ(english->cues[0].text, "hello there");

  // This job runs under a fresh operation id, apart from the English one.
  auto chinese = run_on_io(
      generate_video_captions(real, session.id(), core::Uuid::v4().to_string(), *project, "zh-CN", "microphone"));
  ASSERT_TRUE(chinese.has_value()) << chinese.error().message;
  // A missing speech model is a normal result with its own status and no cues, not an error, so
  // callers must look at the status.
  EXPECT_EQ(*chinese, (CaptionResult{1, CaptionStatus::model_unavailable, {}}));
  EXPECT_EQ(export_names(), std::vector<std::string>{});
}

TEST_F(SpokenRecording, WaveformAndNarrationFromTheHelper) {
  if (!fs::exists(VELMORA_NATIVE_BINARY)) GTEST_SKIP() << "velmora-native is not built";
  ASSERT_TRUE(made);
  helper::HelperSourceInspector real_inspector(VELMORA_NATIVE_BINARY);
  commands::EditorJobContext real{service, real_inspector, VELMORA_NATIVE_BINARY, running_jobs};

  auto waveform = run_on_io(commands::load_video_audio_waveform(real, session.id(), 64));
  ASSERT_TRUE(waveform.has_value()) << waveform.error().message;
  EXPECT_EQ(waveform->amplitudes.size(), 64u);
  // The recording is mostly silence, but the spoken words must lift at least one of the 64
  // amplitudes above zero.
  EXPECT_GT(*std::ranges::max_element(waveform->amplitudes), 0.0);

  auto project = run_on_io(commands::load_project(real, session.id()));
  ASSERT_TRUE(project.has_value()) << project.error().message;
  // Changed in memory just for this call; the narration job works from the project it is handed.
  project->narration_audio = types::NarrationAudioSettings{0.5};
  auto prepared = run_on_io(narration::prepare_video_narration(real, session.id(), operation_id, *project));
  ASSERT_TRUE(prepared.has_value()) << prepared.error().message;
  EXPECT_EQ(prepared->parent_path(), exports());
  // The prepared file must be the sole entry in the exports folder, so intermediate files may not
  // remain there.
  EXPECT_EQ(export_names(), std::vector<std::string>{prepared->filename()});
}

}  // namespace
}  // namespace velmora::editor::captions
