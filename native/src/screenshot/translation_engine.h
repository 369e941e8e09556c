#pragma once
// The platform's offline translator and language detector.

#include <expected>
#include <optional>
#include <set>
#include <string>

namespace velmora::native::screenshot {

enum class TranslationEngineError { failed };

class TranslationEngine {
 public:
  virtual ~TranslationEngine() = default;
  // Whether the system has a translation facility at all.
  virtual bool present() const = 0;
  // The translation modes (such as "eng-spa") installed now. Blocking.
  virtual std::set<std::string> installed_modes() const = 0;
  // The whole text through one mode; fails on a time-out, a failed run, or an
  // output that is empty or larger than `max_output_bytes`. Blocking.
  virtual std::expected<std::string, TranslationEngineError> translate(const std::string& mode,
                                                                       const std::string& text,
                                                                       std::size_t max_output_bytes) const = 0;
};

class LanguageDetector {
 public:
  virtual ~LanguageDetector() = default;
  // The language tag of the text ("en", "zh-Hant", "de", ...), or none when no
  // language is found with confidence.
  virtual std::optional<std::string> detect(const std::string& text) const = 0;
};

}  // namespace velmora::native::screenshot
