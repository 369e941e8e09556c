/*
 * Works out how long a helper command may run and gives the command's text form. Short commands
 * have fixed limits; for the others the expected work in milliseconds is summed, padded by
 * with_slack and held above a common floor. The arithmetic saturates, so extreme durations in a
 * project lengthen the limit instead of wrapping to a short one.
 */
#include "editor/helper/time_limits.h"

#include <algorithm>
#include <limits>

namespace velmora::editor::helper {

namespace {

using std::chrono::seconds;

constexpr seconds kLongJobFloor{7'200};
// The helper transcribes in chunks of at most 50 s of audio, each allowed 70 s.
constexpr std::uint64_t kCaptionChunkMs = 50'000;
constexpr std::uint64_t kCaptionChunkLimitMs = 70'000;
constexpr std::uint64_t kMaxMs = std::numeric_limits<std::uint64_t>::max();

// The test subtracts because a + b could already have wrapped.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > kMaxMs - b ? kMaxMs : a + b; }

// The test divides for the same reason, and b != 0 guards that division.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > kMaxMs / b ? kMaxMs : a * b;
}

// The work plus a tenth for slack, as whole seconds rounded up, never below the floor.
seconds with_slack(std::uint64_t work_ms) {
  // For 10,000,005 ms the slack is 1,000,001 ms, the sum 11,000,006 ms and the result 11,001 s.
  const std::uint64_t padded_ms = saturating_add(work_ms, work_ms / 10 + (work_ms % 10 != 0 ? 1 : 0));
  const std::uint64_t whole_s = padded_ms / 1000 + (padded_ms % 1000 != 0 ? 1 : 0);
  // Capping before the cast keeps a saturated value from turning negative in the signed seconds
  // type.
  const auto capped = std::min<std::uint64_t>(whole_s, std::numeric_limits<std::int32_t>::max());
  return std::max(kLongJobFloor, seconds(static_cast<seconds::rep>(capped)));
}

std::uint64_t output_duration_ms(const types::VideoEditProject& project) {
  std::uint64_t total = 0;
  // A clip whose output length cannot be computed counts as 0; with no clips the total is 0 and
  // the floor decides.
  for (const auto& clip : project.clips) total = saturating_add(total, types::clip_output_ms(clip).value_or(0));
  return total;
}

}  // namespace

// fetch_waveform, HelperSourceInspector and HelperVideoExporter spell their command words out
// themselves, so a renamed word must be changed there too.
std::string_view word(EditorHelperCommand command) {
  switch (command) {
    case EditorHelperCommand::inspect_edit_source: return "inspect-edit-source";
    case EditorHelperCommand::audio_waveform: return "audio-waveform";
    case EditorHelperCommand::export_gif: return "export-gif";
    case EditorHelperCommand::export_edit: return "export-edit";
    case EditorHelperCommand::transcribe_captions: return "transcribe-captions";
    case EditorHelperCommand::prepare_narration: return "prepare-narration";
  }
  return "";
}

seconds helper_time_limit(EditorHelperCommand command, const types::VideoEditProject& project) {
  const std::uint64_t source_ms = project.source.duration_ms;
  switch (command) {
    case EditorHelperCommand::inspect_edit_source: return seconds(20);
    case EditorHelperCommand::audio_waveform: return seconds(300);
    case EditorHelperCommand::export_gif: return kLongJobFloor;
    case EditorHelperCommand::transcribe_captions: {
      // A started chunk counts in full. A three-hour source, 10,800,000 ms, gives 216 chunks,
      // 15,120,000 ms of work and a limit of 16,632 s with slack.
      const std::uint64_t chunks = source_ms / kCaptionChunkMs + (source_ms % kCaptionChunkMs != 0 ? 1 : 0);
      return with_slack(saturating_mul(chunks, kCaptionChunkLimitMs));
    }
    case EditorHelperCommand::prepare_narration: return with_slack(source_ms);
    case EditorHelperCommand::export_edit: {
      // An export with narration prepares it first, over the whole source.
      const std::uint64_t narration_ms = project.narration_audio ? source_ms : 0;
      // Two hours of clips plus narration over a one-hour source make 10,800,000 ms, so the limit
      // is 11,880 s.
      return with_slack(saturating_add(output_duration_ms(project), narration_ms));
    }
  }
  return kLongJobFloor;
}

}  // namespace velmora::editor::helper
