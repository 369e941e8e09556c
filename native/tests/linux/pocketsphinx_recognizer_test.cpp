/*
 * Runs the speech recognizer on generated audio and on silence. A spoken WAV is turned into raw
 * samples by raw_samples, passed to recognize_chunk, and the words that come back are checked for
 * text, order and timing. A second test covers the factory that picks a recognizer by language and
 * returns null when it has no model for it.
 */
#include "linux/pocketsphinx_recognizer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "media_exports/caption_recognition.h"
#include "media_exports/spoken_recording.h"
#include "platform/speech_model_probe.h"

namespace velmora::native::linux_platform {
namespace {

using native::testing::read_file;
using native::testing::shell_output;
using native::testing::TempFolder;

// sox writes headerless 16-bit mono at 16 kHz, so each two bytes are one sample and can be copied
// straight over. The result is empty if the conversion fails, which the caller checks.
std::vector<std::int16_t> raw_samples(const TempFolder& folder, const std::string& wav) {
  const std::string raw = folder.file("speech.raw");
  if (!shell_output("sox '" + wav + "' -t raw -e signed -b 16 -c 1 -r 16000 '" + raw + "'")) return {};
  const std::string bytes = read_file(raw);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

TEST(PocketsphinxRecognizer, GrammarHeldRecognizerHearsExactWordsInTimeOrder) {
  TempFolder folder;
  const std::vector<std::int16_t> samples = raw_samples(folder, media_exports::testing::spoken_wav(folder, 8));
  ASSERT_FALSE(samples.empty());
  const PocketsphinxRecognizer recognizer(platform::kSpeechModelFolder, media_exports::testing::grammar_fixture());
  ASSERT_TRUE(recognizer.is_available());
  // Two chunks through the same decoder: the second hears from a fresh start.
  for (int chunk = 0; chunk < 2; ++chunk) {
    SCOPED_TRACE(chunk);
    const auto words = media_exports::recognize_chunk(samples, recognizer);
    ASSERT_TRUE(words);
    std::string heard;
    std::int64_t previous_end = 0;
    for (const auto& w : *words) {
      heard += (heard.empty() ? "" : " ") + w.text;
      // Each word must begin no earlier than the last one ended, so overlaps fail as well as a
      // wrong order.
      EXPECT_GE(w.start_ms, previous_end);
      previous_end = w.end_ms;
    }
    EXPECT_EQ(heard, "hello there the quick brown fox jumps over the lazy dog");
    // The second sentence starts after the first one and its 1.5 s pause.
    ASSERT_EQ(words->size(), 11u);
    // Words 1 and 2 are "there" and "the", on either side of the pause. The bound of 1000 ms
    // leaves room for imprecise word edges.
    EXPECT_GT((*words)[2].start_ms - (*words)[1].end_ms, 1000);
    EXPECT_LE(previous_end, 8000);
  }
}

TEST(PocketsphinxRecognizer, SilenceHasNoWordsAndOnlyEnUsHasAModel) {
  const auto recognizers = pocketsphinx_recognizers(platform::kSpeechModelFolder);
  EXPECT_EQ(recognizers("zh-CN"), nullptr);
  EXPECT_EQ(pocketsphinx_recognizers("/nonexistent")("en-US"), nullptr);
  const auto english = recognizers("en-US");
  ASSERT_NE(english, nullptr);
  // 16000 * 3 zero samples are three seconds of silence at 16 kHz.
  EXPECT_EQ(media_exports::recognize_chunk(std::vector<std::int16_t>(16000 * 3, 0), *english),
            std::vector<media_exports::CaptionCueDTO>{});
}

}  // namespace
}  // namespace velmora::native::linux_platform
