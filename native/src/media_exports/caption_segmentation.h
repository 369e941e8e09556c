#pragma once
// Groups time-ordered words into caption cues: a cue closes at a pause of
// 700 ms or more, when the next word would take it past 5 s from its start or
// past its character limit (42, or 20 for "zh-CN", counted as a reader sees
// characters: grapheme clusters, video_edit_models/text_measure), or after a
// sentence end. Chinese words are joined without a separator, every other
// language with one space.
//
// The main application refuses a whole result over one cue holding a control
// character or more than 200 scalar values, so cue texts never carry either:
// controls become spaces before a word is trimmed, and a cue is cut to 200
// scalar values when written out.

#include <string>
#include <vector>

#include "media_exports/caption_records.h"

namespace velmora::native::media_exports {

inline constexpr std::size_t kMostCueScalars = 200;

std::vector<CaptionCueDTO> caption_cues(const std::vector<CaptionCueDTO>& words, const std::string& language);

}  // namespace velmora::native::media_exports
