#include "media_exports/caption_segmentation.h"

#include <array>
#include <optional>
#include <string_view>

#include "core/unicode_text.h"
#include "video_edit_models/text_measure.h"

namespace velmora::native::media_exports {

namespace {

constexpr std::int64_t kPauseThatSplitsMs = 700;
constexpr std::int64_t kLongestCueMs = 5000;

struct Mode {
  std::size_t most_characters;
  std::string_view separator;
};

Mode mode_for(const std::string& language) {
  if (language == "zh-CN") return Mode{20, ""};
  return Mode{42, " "};
}

constexpr std::array<std::string_view, 6> kSentenceEnds = {"\u3002", "\uFF01", "\uFF1F", ".", "!", "?"};

bool ends_sentence(std::string_view text) {
  for (std::string_view end : kSentenceEnds) {
    if (text.ends_with(end)) return true;
  }
  return false;
}

// Decodes one UTF-8 sequence at `text[i]`; advances `i`. The text is known valid.
char32_t next_scalar(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += length;
  return c;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The word's text with every control character (a line feed too: a cue is
// one line) replaced by a space, then trimmed; none for text that is not
// UTF-8, which no reader could take.
std::optional<std::string> cleaned(const std::string& text) {
  if (!core::unicode_text::is_valid_utf8(text)) return std::nullopt;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t from = i;
    const char32_t c = next_scalar(text, i);
    if (is_control(c)) {
      out.push_back(' ');
    } else {
      out.append(text, from, i - from);
    }
  }
  return std::string(core::unicode_text::trim_white_space(out));
}

// The longest prefix of at most `most` scalar values.
std::string capped(std::string text, std::size_t most) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < most && i < text.size(); ++n) next_scalar(text, i);
  text.resize(i);
  return text;
}

}  // namespace

std::vector<CaptionCueDTO> caption_cues(const std::vector<CaptionCueDTO>& words, const std::string& language) {
  const Mode mode = mode_for(language);
  const std::size_t separator_characters = video_edit_models::grapheme_count(mode.separator);
  std::vector<CaptionCueDTO> cues;
  std::optional<CaptionCueDTO> current;
  std::size_t current_characters = 0;
  auto close = [&] {
    if (!current) return;
    current->text = capped(std::move(current->text), kMostCueScalars);
    cues.push_back(std::move(*current));
    current.reset();
  };
  for (const CaptionCueDTO& word : words) {
    const std::optional<std::string> text = cleaned(word.text);
    if (!text || text->empty()) continue;
    const std::size_t characters = video_edit_models::grapheme_count(*text);
    if (current) {
      // A word that starts before the cue ends makes no pause at all.
      const bool joins = word.start_ms - current->end_ms < kPauseThatSplitsMs &&
                         word.end_ms - current->start_ms <= kLongestCueMs &&
                         current_characters + separator_characters + characters <= mode.most_characters &&
                         !ends_sentence(current->text);
      if (joins) {
        current->text.append(mode.separator);
        current->text.append(*text);
        current->end_ms = word.end_ms;
        current_characters += separator_characters + characters;
        continue;
      }
      close();
    }
    current = CaptionCueDTO{word.start_ms, word.end_ms, *text};
    current_characters = characters;
  }
  close();
  return cues;
}

}  // namespace velmora::native::media_exports
