#pragma once
// The HTTP `Range` header of a local-file request, for one file of known size.
// Only single byte ranges are answered with 206: media elements never ask for
// more, and a multipart answer buys nothing here.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace velmora::shell::byte_range {

// Serve the whole file with 200 (no header, another unit, several ranges, or a
// header that does not parse: a server may always ignore Range).
struct WholeFile {
  bool operator==(const WholeFile&) const = default;
};

// Serve bytes first..last (both inclusive) with 206.
struct Partial {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint64_t length() const { return last - first + 1; }
  bool operator==(const Partial&) const = default;
};

// Answer 416 with `Content-Range: bytes */size`.
struct Unsatisfiable {
  bool operator==(const Unsatisfiable&) const = default;
};

using Decision = std::variant<WholeFile, Partial, Unsatisfiable>;

Decision decide(std::string_view header, std::uint64_t file_size);

// Caps a partial answer at `max_length` bytes from its start; a client that asked
// for more reads the Content-Range and asks again for the rest.
Partial cap(Partial range, std::uint64_t max_length);

// The Content-Range values of a 206 ("bytes first-last/size") and of a 416
// ("bytes */size").
std::string content_range(Partial range, std::uint64_t file_size);
std::string unsatisfied_content_range(std::uint64_t file_size);

}  // namespace velmora::shell::byte_range
