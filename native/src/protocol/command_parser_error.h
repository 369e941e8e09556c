#pragma once
// Refusals of the helper's command line, before any request is decoded.

#include <string_view>

namespace velmora::native::protocol {

enum class CommandParserError { invalidArguments, invalidRequestEncoding, pathMustBeAbsolute };

constexpr std::string_view message(CommandParserError e) {
  switch (e) {
    case CommandParserError::invalidArguments: return "Invalid native helper arguments.";
    case CommandParserError::invalidRequestEncoding: return "The capture request is not valid base64 data.";
    case CommandParserError::pathMustBeAbsolute: return "Media paths must be absolute.";
  }
  return "";
}

}  // namespace velmora::native::protocol
