#pragma once
// Readers shared between the record readers and the effect reader, for a
// borrowed (`const Json`) or consumed (`Json`) value.

#include "core/json.h"
#include "editor/types/effect.h"
#include "editor/types/read_error.h"

namespace velmora::editor::types::reading {

// `buffered`: the rect or point stands inside an effect, where its members are
// met in name order and a long array is told "N elements in sequence".
template <class J>
ReadResult<NormalizedRect> read_rect_value(J& value, bool buffered);
template <class J>
ReadResult<NormalizedPoint> read_point_value(J& value);
template <class J>
ReadResult<VideoEditEffect> read_effect_value(J& value);

}  // namespace velmora::editor::types::reading
