#pragma once
// Documents whose schema belongs to the module that serves them (recording
// settings, video edit projects, the settings document). Until that module's
// reader lands, the bridge checks only that the argument is a JSON object and
// hands the object to the body unchanged.

#include "bridge/word_arguments.h"
#include "core/json.h"

namespace velmora::bridge {

template <class Tag>
struct JsonDocument {
  core::json::Json value;
};

struct RecordingSettingsTag {};
struct VideoEditProjectTag {};
struct AppSettingsTag {};

using RecordingSettingsDocument = JsonDocument<RecordingSettingsTag>;
using VideoEditProjectDocument = JsonDocument<VideoEditProjectTag>;
using AppSettingsDocument = JsonDocument<AppSettingsTag>;

template <class Tag>
struct ArgReader<JsonDocument<Tag>> {
  static Obtained<JsonDocument<Tag>> read(const core::json::Json& value) {
    if (!value.is_object()) {
      return std::unexpected(core::json::JsonError{core::json::JsonErrorCode::not_an_object, ""}.message());
    }
    return JsonDocument<Tag>{value};
  }
};

struct RecordingMarkerKind {
  enum Value { normal, chapter, mistake, accepted } value;
  static constexpr std::array<std::string_view, 4> kWords = {"normal", "chapter", "mistake", "accepted"};
  bool operator==(const RecordingMarkerKind&) const = default;
};

}  // namespace velmora::bridge
