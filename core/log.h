#pragma once
// Diagnostic lines on standard error: "<program> <event> key=value ...".
// Never log a secret or file contents. Values with spaces are quoted.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace velmora::core::log {

// Set once at start: "velmora" or "velmora-native".
void set_program(std::string_view program);
const std::string& program();

using Field = std::pair<std::string_view, std::string>;

// Formats one line without writing it (for tests).
std::string format(std::string_view event, std::initializer_list<Field> fields);
// Writes one line to standard error in a single write.
void line(std::string_view event, std::initializer_list<Field> fields = {});

}  // namespace velmora::core::log
