#pragma once
// HTTPS transfers of the updater over libcurl: https only, redirects included
// (at most 5), the peer's certificate and host name verified against the
// system store (or a given CA file), status 200 required. The proxy follows
// libcurl's standard https_proxy and no_proxy variables.
//
// Threads: blocking; call on a worker thread, never on the main loop.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velmora::lifecycle::updater::blocking {

enum class TransferError {
  setup,       // libcurl could not prepare the transfer
  network,     // connection, TLS or verification failure, or a refused redirect
  status,      // the final answer was not 200
  too_large,   // more bytes than allowed arrived
  write,       // the received bytes could not be stored
};

struct TransferOptions {
  // Trusted in place of the system store; tests only.
  std::optional<std::filesystem::path> ca_file;
};

// The body, at most `limit` bytes.
std::expected<std::string, TransferError> fetch(const std::string& url, std::size_t limit,
                                                const TransferOptions& options);

// Called for each received chunk with the running total and the announced
// Content-Length (none when the answer has none).
using ChunkSink = std::function<bool(const char* data, std::size_t size, std::uint64_t received,
                                     std::optional<std::uint64_t> total)>;

// Streams the body to `sink`, stopped once more than `limit` bytes arrive or
// when the sink answers false; answers the number of bytes received.
std::expected<std::uint64_t, TransferError> download(const std::string& url, std::uint64_t limit,
                                                     const TransferOptions& options, const ChunkSink& sink);

}  // namespace velmora::lifecycle::updater::blocking
