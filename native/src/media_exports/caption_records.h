#pragma once
// The records of caption transcription: the outcome, one cue (which also
// carries one recognised word inside the helper), the result file's content
// and the reply data. Every key is required when read; nothing further is
// checked.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace velmora::native::media_exports {

enum class CaptionStatus { ready, modelUnavailable, permissionDenied, tooLong, noSpeech, failed };

std::string_view caption_status_word(CaptionStatus status);

struct CaptionCueDTO {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::string text;

  static core::json::Result<CaptionCueDTO> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const CaptionCueDTO&) const = default;
};

struct CaptionResultDTO {
  std::int64_t schema_version = 1;
  CaptionStatus status = CaptionStatus::failed;
  std::vector<CaptionCueDTO> cues;  // time order; empty for every status but ready

  // A result that ends with `status` and holds no cue.
  static CaptionResultDTO ended(CaptionStatus status) { return CaptionResultDTO{1, status, {}}; }

  static core::json::Result<CaptionResultDTO> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const CaptionResultDTO&) const = default;
};

struct CaptionSummaryDTO {
  CaptionStatus status = CaptionStatus::failed;
  std::int64_t cue_count = 0;

  static core::json::Result<CaptionSummaryDTO> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const CaptionSummaryDTO&) const = default;
};

}  // namespace velmora::native::media_exports
