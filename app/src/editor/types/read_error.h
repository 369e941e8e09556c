#pragma once
// The failure of the project readers. Its texts are the reader messages the
// bridge's own readers share (bridge/reader_messages.h).

#include <expected>
#include <string>

#include "bridge/reader_messages.h"

namespace velmora::editor::types {

struct ReadError {
  std::string message;
  bool operator==(const ReadError&) const = default;
};

template <class T>
using ReadResult = std::expected<T, ReadError>;

namespace message = bridge::message;

inline std::unexpected<ReadError> refuse(std::string text) { return std::unexpected(ReadError{std::move(text)}); }

}  // namespace velmora::editor::types
