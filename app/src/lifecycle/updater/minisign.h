#pragma once
// Minisign public keys and signatures, checked with libsodium's Ed25519.
//
// A public key file is an untrusted comment line and one Base64 line of
// "Ed", an 8-byte key id and the 32-byte key. A signature file is an untrusted
// comment, one Base64 line of 74 bytes ("Ed" signs the file itself, "ED" its
// BLAKE2b-512 digest; the key id; the 64-byte signature), a line
// "trusted comment: <text>" and the Base64 of a global signature over the
// signature and the comment text, which binds the comment to the file.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::lifecycle::updater {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 digest
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The Base64 text of a whole public key file (as the build carries it).
std::optional<MinisignPublicKey> decode_public_key_setting(std::string_view base64_file);
// The text of a public key file.
std::optional<MinisignPublicKey> parse_public_key_file(std::string_view file);
// The text of a signature file.
std::optional<MinisignSignature> parse_signature_file(std::string_view file);

// Checks the file open at `fd` (read from its start, `size` bytes) against
// the signature: equal key ids, the file signature and the global signature.
// A digest-signed file is streamed; a file signed whole is mapped, never copied.
bool verify_file(int fd, std::uint64_t size, const MinisignSignature& signature, const MinisignPublicKey& key);

// True when the trusted comment carries the field `version:<version>`
// (fields are separated by blanks or tabs).
bool trusted_comment_names_version(std::string_view comment, std::string_view version);

}  // namespace velmora::lifecycle::updater
