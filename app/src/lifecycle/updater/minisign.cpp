/*
 * Turns the text of minisign key and signature files into fixed-size structs and checks an open
 * file against them with libsodium. The parsers give none on any mismatch, so a struct that comes
 * out has had its line count, comment prefix, decoded length and algorithm tag checked.
 * verify_file compares key ids, then checks the file signature over a digest or the mapped bytes,
 * then the global signature. Only that last check proves the trusted comment, so a caller that
 * reads the comment earlier must still run verify_file before relying on it.
 */
#include "lifecycle/updater/minisign.h"

#include <sodium.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/base64.h"

namespace velmora::lifecycle::updater {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// The lines of a small text file, without their line ends ("\n" or "\r\n");
// a final line feed ends the last line rather than opening an empty one.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into the caller's text and must not outlive it. "a\r\nb\n" gives "a" and "b";
  // a further blank line at the end would count as a third line and fail the exact line counts of
  // the parsers.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Copies N bytes, N being the size of the destination, without looking at the source's length. The
// exact size tests in the parsers are what keep this from reading past the decoded bytes.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

bool sodium_ready() {
  // The static runs sodium_init once, even when threads arrive together, and keeps a failure as
  // well as a success. The call gives 1 when the library was set up before, hence the test for >=
  // 0.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::optional<MinisignPublicKey> parse_public_key_file(std::string_view file) {
  auto lines = lines_of(file);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) return std::nullopt;
  auto raw = core::base64::decode(lines[1]);
  // 2 tag bytes + 8 id bytes + 32 key bytes make 42. A shorter or longer text is refused here, so
  // the fixed offsets below always lie inside it.
  if (!raw || raw->size() != 42 || raw->substr(0, 2) != "Ed") return std::nullopt;
  MinisignPublicKey key;
  copy_into(key.key_id, std::string_view(*raw).substr(2, 8));
  copy_into(key.key, std::string_view(*raw).substr(10, 32));
  return key;
}

std::optional<MinisignPublicKey> decode_public_key_setting(std::string_view base64_file) {
  auto file = core::base64::decode(base64_file);
  if (!file) return std::nullopt;
  return parse_public_key_file(*file);
}

std::optional<MinisignSignature> parse_signature_file(std::string_view file) {
  auto lines = lines_of(file);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) return std::nullopt;
  auto raw = core::base64::decode(lines[1]);
  auto global = core::base64::decode(lines[3]);
  // 2 tag bytes + 8 id bytes + 64 signature bytes make 74; the global signature is a bare 64 bytes
  // without tag or id.
  if (!raw || raw->size() != 74 || !global || global->size() != 64) return std::nullopt;
  MinisignSignature signature;
  std::string_view algorithm = std::string_view(*raw).substr(0, 2);
  // The two tags differ only in case, so the comparison must stay case-sensitive: it decides
  // whether verify_file hashes the file or maps it.
  if (algorithm == "ED") {
    signature.prehashed = true;
  } else if (algorithm != "Ed") {
    return std::nullopt;
  }
  copy_into(signature.key_id, std::string_view(*raw).substr(2, 8));
  copy_into(signature.signature, std::string_view(*raw).substr(10, 64));
  // Kept byte for byte after the prefix, since the global signature is checked over exactly this
  // text.
  signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  copy_into(signature.global_signature, *global);
  return signature;
}

namespace {

bool signature_holds(const std::array<std::uint8_t, 64>& signature, const std::uint8_t* message, std::size_t size,
                     const MinisignPublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), message, size, key.key.data()) == 0;
}

std::optional<std::array<std::uint8_t, crypto_generichash_BYTES_MAX>> digest_of(int fd, std::uint64_t size) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  // Memory use stays at 64 KiB whatever the file's size. Reads go by explicit offset, so it does
  // not matter where earlier writes left the handle's position.
  std::vector<std::uint8_t> buffer(1 << 16);
  std::uint64_t offset = 0;
  while (offset < size) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
    ssize_t got = ::pread(fd, buffer.data(), want, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // A read of 0 bytes means the file is shorter than `size`; that fails rather than giving the
    // digest of a shorter file. Short reads are fine, as the offset moves by what arrived.
    if (got <= 0) return std::nullopt;
    crypto_generichash_update(&state, buffer.data(), static_cast<std::size_t>(got));
    offset += static_cast<std::uint64_t>(got);
  }
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

bool whole_file_holds(int fd, std::uint64_t size, const MinisignSignature& signature, const MinisignPublicKey& key) {
  // mmap refuses a length of zero, so an empty file is checked as an empty message without a
  // mapping.
  if (size == 0) return signature_holds(signature.signature, nullptr, 0, key);
  void* mapped = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) return false;
  bool holds = signature_holds(signature.signature, static_cast<const std::uint8_t*>(mapped),
                               static_cast<std::size_t>(size), key);
  ::munmap(mapped, static_cast<std::size_t>(size));
  return holds;
}

}  // namespace

bool verify_file(int fd, std::uint64_t size, const MinisignSignature& signature, const MinisignPublicKey& key) {
  if (!sodium_ready() || signature.key_id != key.key_id) return false;
  if (signature.prehashed) {
    auto digest = digest_of(fd, size);
    if (!digest || !signature_holds(signature.signature, digest->data(), digest->size(), key)) return false;
  } else if (!whole_file_holds(fd, size, signature, key)) {
    return false;
  }
  // The signed message is the 64 signature bytes followed directly by the comment text: a comment
  // of 20 bytes gives 84 bytes to check.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  return signature_holds(signature.global_signature, global.data(), global.size(), key);
}

bool trusted_comment_names_version(std::string_view comment, std::string_view version) {
  const std::string wanted = "version:" + std::string(version);
  std::size_t start = 0;
  // `start` may equal the size after a trailing blank, which yields one empty field. Empty fields,
  // also from doubled blanks, never match. Whole fields are compared, so "version:1.3.20" does not
  // pass for version 1.3.2.
  while (start <= comment.size()) {
    std::size_t end = comment.find_first_of(" \t", start);
    std::string_view field = comment.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (field == wanted) return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

}  // namespace velmora::lifecycle::updater
