/*
 * Copies a file of known size to a new path and returns the SHA-256 of its bytes as hex text, or
 * hashes an existing file in the same way. The copy feeds each chunk to both the output and the
 * digest, so one pass over the source yields both. Around that pass it checks the source's size
 * and modification time before and after, and at the end it hashes the destination again and
 * compares the two texts. The caller must know the exact size beforehand, since any other size is
 * refused.
 */
#include "recording/commands/capture_file_copy.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "core/fd_write.h"
#include "core/unique_fd.h"

namespace velmora::recording::commands {

namespace {

using E = CaptureExportError;

constexpr std::size_t kChunk = 64 * 1024;

// Lets the smart pointer free the context on every return path, the early error returns included.
struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestFree>;

std::expected<Digest, E> start_digest() {
  Digest digest(EVP_MD_CTX_new());
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) return std::unexpected(E::digest_failed);
  return digest;
}

// Finalising ends the context's use: no more data may be added to it afterwards. The buffer has
// room for the largest digest OpenSSL supports, and length says how much of it was filled, 32
// bytes for SHA-256.
std::expected<std::string, E> finish_digest(EVP_MD_CTX* digest) {
  unsigned char bytes[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(digest, bytes, &length) != 1) return std::unexpected(E::digest_failed);
  return digest_hex(std::span<const unsigned char>(bytes, length));
}

// A regular file, not a link, of exactly `expected_size` bytes.
std::expected<struct stat, E> regular_file_of_size(const std::filesystem::path& path, std::uint64_t expected_size) {
  struct stat st{};
  // lstat does not follow links, so a link fails the regular-file test. A missing file gets the
  // same error as one of the wrong size.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) != expected_size) {
    return std::unexpected(E::changed_before_copy);
  }
  return st;
}

ssize_t read_retrying(int fd, unsigned char* buffer, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}


bool add_to_total(std::uint64_t& total, std::size_t n) {
  // Compared by subtraction because the sum itself could wrap round unnoticed. With total at
  // UINT64_MAX - 5, adding 5 just fits and adding 6 is refused, leaving total as it was.
  if (total > UINT64_MAX - n) return false;
  total += n;
  return true;
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

std::string_view name(CaptureExportError error) {
  // There is no default case, so a compiler that checks switches can warn when a new error lacks
  // its text. The return below serves only values outside the enumeration.
  switch (error) {
    case E::changed_before_copy: return "changed before export";
    case E::no_destination_folder: return "no destination folder";
    case E::open_failed: return "open failed";
    case E::read_failed: return "read failed";
    case E::write_failed: return "write failed";
    case E::size_overflow: return "size overflow";
    case E::size_changed: return "size changed during export";
    case E::sync_failed: return "flush failed";
    case E::changed_during_copy: return "source changed during export";
    case E::verification_failed: return "verification failed";
    case E::digest_failed: return "digest failed";
    case E::name_missing: return "file name missing";
    case E::name_taken: return "file name reserved or duplicated";
    case E::manifest_failed: return "capture.json could not be written";
    case E::rename_failed: return "rename failed";
    case E::destination_taken: return "destination taken";
  }
  return "export failed";
}

std::string digest_hex(std::span<const unsigned char> digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (unsigned char byte : digest) {
    // High half first: 0xA7 gives 10 and then 7, written as "a7". A 32-byte digest becomes 64
    // characters.
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  return out;
}

namespace blocking {

std::expected<std::string, CaptureExportError> copy_capture_file(const std::filesystem::path& source,
                                                                 const std::filesystem::path& destination,
                                                                 std::uint64_t expected_size) {
  // This first look is kept to the end, where its modification time is compared with that of the
  // file that was read.
  auto before = regular_file_of_size(source, expected_size);
  if (!before) return std::unexpected(before.error());
  struct stat folder{};
  std::filesystem::path parent = destination.parent_path();
  if (parent.empty() || ::stat(parent.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
    return std::unexpected(E::no_destination_folder);
  }

  // The source was just seen as a regular file; refusing a link here keeps a
  // swap between the look and the open from reading elsewhere.
  core::UniqueFd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in) return std::unexpected(E::open_failed);
  // O_EXCL refuses a name that already exists, so this never overwrites a file. Later failures
  // leave the new file in place, and another call with the same destination then ends in
  // open_failed. The process's file mode mask narrows 0666.
  core::UniqueFd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!out) return std::unexpected(E::open_failed);

  auto digest = start_digest();
  if (!digest) return std::unexpected(digest.error());
  std::vector<unsigned char> buffer(kChunk, 0);
  std::uint64_t total = 0;
  for (;;) {
    ssize_t n = read_retrying(in.get(), buffer.data(), buffer.size());
    if (n < 0) return std::unexpected(E::read_failed);
    if (n == 0) break;
    auto size = static_cast<std::size_t>(n);
    if (!core::write_all(out.get(), buffer.data(), size)) return std::unexpected(E::write_failed);
    // Only the n bytes just read are hashed, not the whole buffer, which may still hold the tail
    // of an earlier chunk.
    if (EVP_DigestUpdate(digest->get(), buffer.data(), size) != 1) return std::unexpected(E::digest_failed);
    if (!add_to_total(total, size)) return std::unexpected(E::size_overflow);
  }
  // Catches a source that grew or shrank while being read. For 150000 expected bytes, full reads
  // would add 65536, 65536 and 18928; a file cut short after the second stops at 131072 and fails
  // here.
  if (total != expected_size) return std::unexpected(E::size_changed);

  int rc;
  do {
    rc = ::fsync(out.get());
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::unexpected(E::sync_failed);

  struct stat after{};
  // Asks the open descriptor rather than the path, so the answer concerns the file whose bytes
  // were read. The time comparison catches a rewrite that kept the size but moved the modification
  // time.
  if (::fstat(in.get(), &after) != 0 || static_cast<std::uint64_t>(after.st_size) != expected_size ||
      !same_time(before->st_mtim, after.st_mtim)) {
    return std::unexpected(E::changed_during_copy);
  }
  auto copied = finish_digest(digest->get());
  if (!copied) return std::unexpected(copied.error());

  // Runs after the flush and reads the destination through a fresh descriptor. Whatever goes wrong
  // in this second reading, a failed open included, is reported as verification_failed.
  auto read_back = hash_regular_file(destination, expected_size);
  if (!read_back || *read_back != *copied) return std::unexpected(E::verification_failed);
  return copied;
}

std::expected<std::string, CaptureExportError> hash_regular_file(const std::filesystem::path& path,
                                                                 std::uint64_t expected_size) {
  // The size is checked here and again against the bytes counted below, since the file may change
  // between this look and the end of the reading.
  auto seen = regular_file_of_size(path, expected_size);
  if (!seen) return std::unexpected(seen.error());
  core::UniqueFd in(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in) return std::unexpected(E::open_failed);
  auto digest = start_digest();
  if (!digest) return std::unexpected(digest.error());
  std::vector<unsigned char> buffer(kChunk, 0);
  std::uint64_t total = 0;
  for (;;) {
    ssize_t n = read_retrying(in.get(), buffer.data(), buffer.size());
    if (n < 0) return std::unexpected(E::read_failed);
    if (n == 0) break;
    auto size = static_cast<std::size_t>(n);
    if (EVP_DigestUpdate(digest->get(), buffer.data(), size) != 1) return std::unexpected(E::digest_failed);
    if (!add_to_total(total, size)) return std::unexpected(E::size_overflow);
  }
  if (total != expected_size) return std::unexpected(E::size_changed);
  return finish_digest(digest->get());
}

}  // namespace blocking

}  // namespace velmora::recording::commands
