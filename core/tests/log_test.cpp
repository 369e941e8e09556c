// The diagnostic lines a helper writes, and the cap that keeps a long-lived
// helper within what its reader keeps of its standard error.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/log.h"
#include "core/log_limit.h"
#include "core/tests/standard_error.h"

namespace velmora::core::log {
namespace {

TEST(Log, TheCapKeepsWholeLinesAndSaysOnceThatItCut) {
  const std::string one = format("segment", {{"index", "0001"}, {"note", "a b"}});
  const std::string text = standard_error_of([] {
    limit_output(200);
    for (int i = 0; i < 50; ++i) line("segment", {{"index", "0001"}, {"note", "a b"}});
  });
  limit_output(std::numeric_limits<std::size_t>::max());
  const std::string notice = program() + " log-limit\n";
  ASSERT_LE(text.size(), 200u);
  ASSERT_GE(text.size(), notice.size());
  EXPECT_EQ(text.substr(text.size() - notice.size()), notice);
  const std::string kept = text.substr(0, text.size() - notice.size());
  EXPECT_EQ(kept.size() % one.size(), 0u);
  EXPECT_EQ(kept.size() / one.size(), (200 - notice.size()) / one.size());
  for (std::size_t at = 0; at < kept.size(); at += one.size()) EXPECT_EQ(kept.substr(at, one.size()), one);

  // Past the cap, a failure still goes out: its reader acts on it.
  const std::string failure = format("recording-writer-failed", {{"code", "-28"}});
  const std::string after = standard_error_of([] {
    limit_output(100);
    for (int i = 0; i < 50; ++i) line("segment", {{"index", "0001"}});
    line("recording-writer-failed", {{"code", "-28"}});
  });
  limit_output(std::numeric_limits<std::size_t>::max());
  ASSERT_GE(after.size(), failure.size());
  EXPECT_EQ(after.substr(after.size() - failure.size()), failure);
  EXPECT_LE(after.size(), 100u + failure.size());

  // Without a cap every line is written.
  const std::string free = standard_error_of([] {
    for (int i = 0; i < 50; ++i) line("segment", {{"index", "0001"}, {"note", "a b"}});
  });
  EXPECT_EQ(free.size(), 50 * one.size());
}

}  // namespace
}  // namespace velmora::core::log
