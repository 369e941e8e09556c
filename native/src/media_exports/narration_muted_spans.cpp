/*
 * Collects the source ranges of clips that mute the microphone and reduces them to sorted spans
 * that neither touch nor overlap.
 */
#include "media_exports/narration_muted_spans.h"

#include <algorithm>

namespace velmora::native::media_exports {

using video_edit_models::VideoEditAudioRole;
using video_edit_models::VideoEditProjectDTO;

std::vector<MutedSpan> microphone_muted_spans(const VideoEditProjectDTO& project) {
  std::vector<MutedSpan> spans;
  for (const auto& clip : project.clips) {
    const bool muted = std::ranges::find(clip.muted_roles, VideoEditAudioRole::microphone) != clip.muted_roles.end();
    if (muted && clip.source_end_ms > clip.source_start_ms) spans.push_back({clip.source_start_ms, clip.source_end_ms});
  }
  std::ranges::sort(spans, [](const MutedSpan& a, const MutedSpan& b) {
    return a.start_ms != b.start_ms ? a.start_ms < b.start_ms : a.end_ms < b.end_ms;
  });
  std::vector<MutedSpan> merged;
  for (const MutedSpan& s : spans) {
    if (!merged.empty() && s.start_ms <= merged.back().end_ms) {
      // The max matters when a span lies inside the last one: after 0–1000, the span 200–300 must
      // not shorten it. Spans 0–500 and 500–900 become 0–900.
      merged.back().end_ms = std::max(merged.back().end_ms, s.end_ms);
    } else {
      merged.push_back(s);
    }
  }
  return merged;
}

}  // namespace velmora::native::media_exports
