/*
 * Runs accelerator text through parse_accelerator and compares either the modifier bits and key
 * name it yields or the error it gives. One table holds accepted text and the other refused text,
 * and several rows are pairs on either side of one rule.
 */
#include <gtest/gtest.h>

#include "shell/accelerator.h"

namespace velmora::shell {
namespace {

TEST(ShellAccelerator, ParsesTheStoredForms) {
  struct Case {
    const char* text;
    std::uint8_t modifiers;
    const char* keysym;
  };
  // A plus sign is both separator and key: in "Control++" the last one is the key, as is a "+" on
  // its own. Names match in any letter case, and a modifier given twice counts once.
  const Case cases[] = {
      {"Control+Shift+A", kControl | kShift, "a"},
      {"Alt+F5", kAlt, "F5"},
      {"CommandOrControl+Shift+2", kControl | kShift, "2"},
      {"Command+Space", kSuper, "space"},
      {"super+printscreen", kSuper, "Print"},
      {"Shift+Enter", kShift, "Return"},
      {"Control++", kControl, "plus"},
      {"+", 0, "plus"},
      {"Control+-", kControl, "minus"},
      {"F24", 0, "F24"},
      {"Ctrl+Alt+PageUp", kControl | kAlt, "Prior"},
      {"Shift+Shift+Up", kShift, "Up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed) << message(parsed.error());
    EXPECT_EQ(*parsed, (Accelerator{c.modifiers, c.keysym}));
  }
}

TEST(ShellAccelerator, RefusesWhatNamesNoSingleKey) {
  struct Case {
    const char* text;
    AcceleratorError error;
  };
  // Function keys run from F1 to F24, so F0 and F25 are unknown. A plus key is accepted only at
  // the end, which rules out "Control++A", and "Control+" counts as an unknown token and not as a
  // missing key.
  const Case cases[] = {
      {"", AcceleratorError::empty},
      {"Control+Shift", AcceleratorError::no_key},
      {"Control", AcceleratorError::no_key},
      {"A+B", AcceleratorError::several_keys},
      {"Control+Hyper+A", AcceleratorError::unknown_token},
      {"Control+F25", AcceleratorError::unknown_token},
      {"Control+F0", AcceleratorError::unknown_token},
      {"Control++A", AcceleratorError::unknown_token},
      {"Control+", AcceleratorError::unknown_token},
      {"Control+é", AcceleratorError::unknown_token},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_accelerator(c.text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), c.error);
  }
}

}  // namespace
}  // namespace velmora::shell
