#pragma once
// The release document an update channel publishes: a JSON object read
// strictly (a repeated member is refused) that skips members it does not know.
//
//   {"version": "1.3.20", "notes": "...", "url": "https://...", "size": 123,
//    "signature": "<Base64 of a minisign signature file>"}

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::lifecycle::updater {

inline constexpr std::uint64_t kMaxArchiveBytes = 536'870'912;
inline constexpr std::size_t kMaxDocumentBytes = 1 << 20;

struct Release {
  std::string version;               // a semantic version
  std::optional<std::string> notes;
  std::string url;                   // https, no user name or password
  std::uint64_t size = 0;            // 1 .. kMaxArchiveBytes
  std::string signature_file;        // the decoded signature file text
};

std::optional<Release> parse_release_document(std::string_view text);

}  // namespace velmora::lifecycle::updater
