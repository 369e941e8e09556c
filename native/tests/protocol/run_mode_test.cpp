/*
 * Pins which argument lists choose the accessory loop and which the plain run loop, by passing
 * each list to one pure lookup.
 */
#include "protocol/run_mode.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::native::protocol {
namespace {

TEST(RunMode, OnlyRecordAndTranslateTextAloneGetTheAccessoryLoop) {
  struct Case {
    std::vector<std::string> arguments;
    RunMode mode;
  };
  // Matching is exact in case and looks at the first argument: record accepts anything after it,
  // while translate-text counts only when it stands alone.
  const Case cases[] = {
      {{}, RunMode::run_loop},
      {{"capture-worker"}, RunMode::run_loop},
      {{"record"}, RunMode::accessory},
      {{"record", "--request-json", "e30="}, RunMode::accessory},
      {{"record", "anything", "at", "all"}, RunMode::accessory},
      {{"translate-text"}, RunMode::accessory},
      {{"translate-text", "x"}, RunMode::run_loop},
      {{"RECORD"}, RunMode::run_loop},
      {{"Translate-Text"}, RunMode::run_loop},
      {{"list", "record"}, RunMode::run_loop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    EXPECT_EQ(choose_run_mode(c.arguments), c.mode);
  }
}

}  // namespace
}  // namespace velmora::native::protocol
