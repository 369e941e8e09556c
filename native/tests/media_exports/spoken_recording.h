#pragma once
// Recordings with speech made inside a test: espeak-ng sentences with a pause
// between them, resampled with sox, muxed by ffmpeg as the one audio track of
// an MP4 beside a small video track.

#include <string>
#include <vector>

#include "support/media_samples.h"

namespace velmora::native::media_exports::testing {

// The sentences the fixture grammar knows.
inline const std::vector<std::string> kSpokenSentences = {"hello there", "the quick brown fox jumps over the lazy dog"};

inline std::string grammar_fixture() {
  return std::string(VELMORA_SOURCE_DIR) + "/native/tests/fixtures/captions/sentences.gram";
}

// 16 kHz mono WAV of the sentences, 0.5 s of silence before, 1.5 s between,
// padded with silence to `seconds`. Empty when a tool failed.
inline std::string spoken_wav(const native::testing::TempFolder& folder, int seconds) {
  std::string parts;
  for (std::size_t i = 0; i < kSpokenSentences.size(); ++i) {
    const std::string part = folder.file("part" + std::to_string(i) + ".wav");
    const std::string spoken = folder.file("spoken" + std::to_string(i) + ".wav");
    if (!native::testing::shell_output("espeak-ng -w '" + spoken + "' '" + kSpokenSentences[i] + "'") ||
        !native::testing::shell_output("sox '" + spoken + "' -r 16000 -c 1 -b 16 '" + part + "' pad " +
                                       (i == 0 ? "0.5" : "1.5") + " 0"))
      return "";
    parts += " '" + part + "'";
  }
  const std::string joined = folder.file("joined.wav");
  const std::string out = folder.file("speech.wav");
  if (!native::testing::shell_output("sox" + parts + " '" + joined + "'") ||
      !native::testing::shell_output("sox '" + joined + "' '" + out + "' pad 0 " + std::to_string(seconds) +
                                     " trim 0 " + std::to_string(seconds)))
    return "";
  return out;
}

// An MP4 at `path` whose one audio track is `wav` (or silence when empty).
inline bool write_recording(const std::string& path, const std::string& wav, int seconds) {
  const std::string audio = wav.empty() ? "-f lavfi -i anullsrc=r=48000:cl=mono" : "-i '" + wav + "'";
  return native::testing::shell_output("ffmpeg -loglevel error -y -f lavfi -i color=c=black:s=64x64:r=10:d=" +
                                       std::to_string(seconds) + " " + audio + " -t " + std::to_string(seconds) +
                                       " -c:v mpeg4 -c:a aac -ar 48000 '" + path + "'")
      .has_value();
}

}  // namespace velmora::native::media_exports::testing
