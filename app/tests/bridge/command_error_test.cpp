/*
 * Pins the JSON form of command errors, which readers of that form match by exact text. One test
 * walks the error codes by number and compares each with its word; the other compares whole errors
 * with their compact text, in both directions.
 */
#include "bridge/command_error.h"

#include <gtest/gtest.h>

#include <set>

namespace velmora::bridge {
namespace {

TEST(CommandError, WritesEveryCodeAsItsWord) {
  // The position is the enumerator's numeric value, so the order must follow the enum: index 4 has
  // to be "microphoneDenied". A new code needs its word at the matching place, as an entry left
  // out is an empty view.
  const std::string_view expected[kPublicErrorCodeCount] = {
      "permissionDenied",      "permissionRestartRequired", "permissionBusy",       "recordingUnsupported",
      "microphoneDenied",      "microphoneUnavailable",     "cameraDenied",         "cameraUnavailable",
      "recordingPreviewBusy",  "recordingBusy",             "recordingFailed",      "recordingRecoveryAvailable",
      "invalidTarget",         "protectedContent",          "captureUnavailable",   "outputFailed",
      "editProjectInvalid",    "editExportFailed",          "editExportCancelled",  "settingsInvalid",
      "shortcutUnavailable",   "shortcutRestoreFailed",     "historyUnavailable",   "lifecycleUnavailable",
      "updateUnavailable",     "diagnosticsUnavailable",    "internal",
  };
  std::set<std::string_view> seen;
  for (int i = 0; i < kPublicErrorCodeCount; ++i) {
    auto code = static_cast<PublicErrorCode>(i);
    SCOPED_TRACE(expected[i]);
    EXPECT_EQ(word(code), expected[i]);
    CommandError error(code, "Something failed.", true);
    EXPECT_EQ(error.to_json()["code"], std::string(expected[i]));
    // Collects the words actually returned, so two codes sharing one word would leave the set
    // smaller than the count.
    seen.insert(word(code));
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kPublicErrorCodeCount));
}

TEST(CommandError, ValueAndTextFormsAreTheSameCompactObject) {
  struct Case {
    CommandError error;
    std::string text;
  };
  // The cases cover both values of the recoverable flag and the escaping: quotes, a backslash and
  // a line break are escaped, while the ü stays as it is. In the raw strings \n is two characters,
  // the escape itself.
  const Case cases[] = {
      {CommandError(PublicErrorCode::invalid_target, "The capture selection or display layout is no longer active.", true),
       R"({"code":"invalidTarget","message":"The capture selection or display layout is no longer active.","recoverable":true})"},
      {CommandError(PublicErrorCode::permission_denied, "Email feedback is only available from Settings.", false),
       R"({"code":"permissionDenied","message":"Email feedback is only available from Settings.","recoverable":false})"},
      {CommandError(PublicErrorCode::internal, "A \"quoted\" back\\slash in Zürich.\n", true),
       R"({"code":"internal","message":"A \"quoted\" back\\slash in Zürich.\n","recoverable":true})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.error.to_json_text(), c.text);
    // The direct text form and the written value must agree byte for byte, member order included.
    EXPECT_EQ(core::json::write(c.error.to_json()).value(), c.text);
    auto parsed = core::json::parse_strict(c.text);
    // Fatal on failure, because the next line dereferences the result.
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, c.error.to_json());
  }
}

}  // namespace
}  // namespace velmora::bridge
