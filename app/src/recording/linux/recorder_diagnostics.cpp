/*
 * Boils raw recorder output down to lines made only of known words and 32-bit integers. The bytes
 * are first made valid UTF-8, then cut into lines, and each line goes through filter_line, which
 * checks its tokens against the fixed lists and builds a new line from what passes. Text that
 * matches no list is left out, so free text such as a path does not carry over.
 */
#include "recording/linux/recorder_diagnostics.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

#include <glib.h>

namespace velmora::recording::linux {
namespace {

constexpr std::string_view kEventWords[] = {"recording-failed", "recording-writer-failed"};

constexpr std::string_view kStageWords[] = {
    "cancel",           "drain-audio",        "stop-stream",          "camera-start",
    "resume-start",     "append-audio",       "start-capture",        "stop-finalize",
    "start-writing",    "append-screen",      "append-camera",        "camera-overlay",
    "prepare-output",   "prepare-writer",     "pause-finalize",       "prepare-request",
    "validate-target",  "screen-snapshot",    "microphone-start",     "screen-timestamp",
    "shareable-content", "recording-control", "stop-interactions",    "audio-backpressure",
    "stop-parallel-merge", "stop-complete-event", "non-monotonic-audio", "interaction-recorder",
    "allocate-camera-frame", "exclude-camera-overlay", "stop-parallel-validate", "unexpected-stream-stop",
    "camera-frame-unavailable", "camera-pixel-buffer-pool", "finish-audio-backpressure",
};
// Adding or removing a word breaks the build until this count is changed too.
static_assert(std::size(kStageWords) == 35);

constexpr std::string_view kNativeCodes[] = {
    "cameraDenied",       "outputFailed",        "invalidRequest",        "windowNotFound",
    "displayNotFound",    "recordingFailed",     "permissionDenied",      "codecUnavailable",
    "microphoneDenied",   "cameraUnavailable",   "contentUnavailable",    "recordingStorageLow",
    "recordingUnsupported", "recordingMergeFailed", "microphoneUnavailable", "recordingScreenStalled",
    "permissionRestartRequired", "systemAudioUnavailable", "wrongScreenShared",
};
static_assert(std::size(kNativeCodes) == 19);

constexpr std::string_view kNumberKeys[] = {"code", "status", "underlyingCode"};

template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view word) {
  return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// from_chars takes a minus but no plus, so one leading plus is removed first. The whole text must
// be a number in range: +12 gives 12, while ++12, 12x and 2147483648 give none.
std::optional<std::int32_t> parse_i32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int32_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// The tokens are views into the input, so they must not outlive the buffer behind it.
std::vector<std::string_view> split_tokens(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_ascii_space(s[i])) ++i;
    std::size_t j = i;
    while (j < s.size() && !is_ascii_space(s[j])) ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// For example, "velmora-native recording-failed stage=cancel code=+12 status=9x note=hi" becomes
// "velmora-native recording-failed stage=cancel code=12".
std::optional<std::string> filter_line(std::string_view line) {
  constexpr std::string_view kPrefix = "velmora-native ";
  if (line.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  auto tokens = split_tokens(line.substr(kPrefix.size()));
  if (tokens.empty() || !listed(kEventWords, tokens.front())) return std::nullopt;

  std::vector<std::pair<std::string_view, std::string_view>> pairs;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    auto eq = tokens[i].find('=');
    // Splits at the first equals sign, so a value may contain more of them; a token without one is
    // ignored.
    if (eq != std::string_view::npos) pairs.emplace_back(tokens[i].substr(0, eq), tokens[i].substr(eq + 1));
  }
  auto stage = std::find_if(pairs.begin(), pairs.end(), [](const auto& p) { return p.first == "stage"; });
  // Only the first stage pair counts: if its word is not listed the whole line is dropped, even
  // when a later pair would match.
  if (stage == pairs.end() || !listed(kStageWords, stage->second)) return std::nullopt;

  std::string out = "velmora-native ";
  out += tokens.front();
  out += " stage=";
  out += stage->second;
  // Accepted pairs keep their input order and repeated keys stay; a bad value drops just that
  // pair.
  for (const auto& [key, value] : pairs) {
    if (key == "nativeCode" && listed(kNativeCodes, value)) {
      out += " nativeCode=";
      out += value;
    } else if (listed(kNumberKeys, key)) {
      if (auto n = parse_i32(value)) {
        out += ' ';
        out += key;
        out += '=';
        out += std::to_string(*n);
      }
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> safe_recording_diagnostics(std::string_view bytes) {
  // Invalid bytes (NUL among them) become U+FFFD, which then fails every list
  // and number check.
  std::string text;
  text.reserve(bytes.size());
  const char* p = bytes.data();
  const char* limit = bytes.data() + bytes.size();
  while (p < limit) {
    const gchar* end = nullptr;
    // On failure `end` points at the first bad byte, so the text before it is kept and one byte is
    // replaced: a, 0xFF, b becomes a, U+FFFD, b. Going on at end + 1 makes every failed pass move
    // forward.
    if (g_utf8_validate(p, limit - p, &end)) {
      text.append(p, limit);
      break;
    }
    text.append(p, end);
    text += "\xEF\xBF\xBD";
    p = end + 1;
  }

  std::vector<std::string> accepted;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t feed = text.find('\n', i);
    // The last line needs no newline; end + 1 then lies past the text and ends the loop.
    std::size_t end = feed == std::string::npos ? text.size() : feed;
    std::string_view line(text.data() + i, end - i);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto kept = filter_line(line)) accepted.push_back(std::move(*kept));
    i = end + 1;
  }
  return accepted;
}

}  // namespace velmora::recording::linux
