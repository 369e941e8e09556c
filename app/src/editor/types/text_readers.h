#pragma once
// Records read straight from JSON text: the `camera` of camera-layout.json and
// the audio tracks of the helper's source inspection reply. They follow the
// value readers' rules, except that a member named twice is refused, an array
// record with elements left over fails with "trailing characters", and every
// message ends with the line and column it was found at.

#include <string_view>
#include <vector>

#include "editor/types/records.h"
#include "editor/types/text_node.h"

namespace velmora::editor::types {

ReadResult<VideoCameraLayer> read_camera_layer_text(std::string_view text);
ReadResult<NormalizedRect> read_rect_text(std::string_view text);
ReadResult<VideoCameraPosition> read_camera_position_text(std::string_view text);
ReadResult<VideoAudioTrack> read_audio_track_text(std::string_view text);
ReadResult<AudioRole> read_audio_role_text(std::string_view text);
ReadResult<VideoCameraShape> read_camera_shape_text(std::string_view text);

// Members of a document being read, for example doc.root().member("camera").
ReadResult<VideoCameraLayer> read_camera_layer(const reading::JsonText& doc, const reading::TextNode& node);
ReadResult<std::vector<VideoAudioTrack>> read_audio_tracks(const reading::JsonText& doc,
                                                           const reading::TextNode& node);

}  // namespace velmora::editor::types
