#pragma once
// The caption result that `transcribe-captions` leaves beside its nominal
// output, and the rules every caption text obeys. Both are read strictly:
// a record holds exactly its members, each once, numbers within their types.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "platform/editor_payloads.h"

namespace velmora::editor::captions {

using CaptionStatus = platform::editor_payloads::CaptionStatus;

inline constexpr std::size_t kMaxCues = 2'048;
inline constexpr std::size_t kMaxCaptionChars = 200;
inline constexpr std::size_t kResultLimitBytes = 2'097'152;

struct CaptionCue {
  std::uint64_t start_ms = 0;  // on the source recording's timeline
  std::uint64_t end_ms = 0;
  std::string text;            // may hold "\n" line breaks

  static core::json::Result<CaptionCue> from_json(const core::json::Json& value, std::string_view path);
  bool operator==(const CaptionCue&) const = default;
};

struct CaptionResult {
  std::uint8_t schema_version = 1;
  CaptionStatus status = CaptionStatus::failed;
  std::vector<CaptionCue> cues;

  static core::json::Result<CaptionResult> from_json(const core::json::Json& value, std::string_view path);
  // Members in the order schemaVersion, status, cues.
  core::json::Json to_json() const;
  bool operator==(const CaptionResult&) const = default;
};

// Not blank once trimmed, at most 200 scalar values counted untrimmed, and no
// control character other than "\n".
bool valid_text(std::string_view text);

// Version 1, at most 2,048 cues, "ready" exactly when there are cues, each cue
// non-empty in time, ending by `limit_ms`, with valid text, and no cue starting
// before the previous one ends (touching is fine).
bool valid(const CaptionResult& result, std::uint64_t limit_ms);

}  // namespace velmora::editor::captions
