#pragma once
// Translation with the Apertium command-line pairs that Debian packages.

#include <chrono>

#include "screenshot/translation_engine.h"

namespace velmora::native::linux_platform {

inline constexpr std::chrono::seconds kTranslationTimeout{15};

class ApertiumTranslationEngine final : public screenshot::TranslationEngine {
 public:
  // `apertium` is looked up on PATH when the engine is made.
  ApertiumTranslationEngine();

  bool present() const override { return !program_.empty(); }
  // The modes `apertium -l` lists: the mode files of its data folder
  // (APERTIUM_DATADIR, or share/apertium beside its bin folder).
  std::set<std::string> installed_modes() const override;
  // `apertium -u <mode>` with the text on standard input, 15 s from the start.
  std::expected<std::string, screenshot::TranslationEngineError> translate(const std::string& mode,
                                                                           const std::string& text,
                                                                           std::size_t max_output_bytes) const override;

 private:
  std::string program_;  // empty without apertium
};

}  // namespace velmora::native::linux_platform
