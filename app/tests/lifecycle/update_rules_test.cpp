/*
 * Checks the rules that decide which update is offered, how it is shown and which version it may
 * claim, without a server or an install folder. Literal inputs go straight into free functions,
 * and a refused input comes back as an empty result, not an exception. The rules build on each
 * other in an update: settings become a channel, the channel's document is parsed, its version is
 * ordered against another, and the signature's trusted comment has to name that same version.
 * Boundary rows sit in pairs, the last accepted value beside the first refused one, so moving a
 * limit means changing both.
 */
#include <gtest/gtest.h>

#include "core/base64.h"
#include "lifecycle/update_channel.h"
#include "lifecycle/update_progress.h"
#include "lifecycle/updater/minisign.h"
#include "lifecycle/updater/release_document.h"
#include "lifecycle/updater/semantic_version.h"
#include "lifecycle_test_support.h"

namespace velmora::lifecycle {
namespace {

TEST(UpdateChannel, OnlyAPlainHttpsLatestJsonWithADecodableKeyIsAChannel) {
  // One accepted key serves all the endpoint rows, so those rows can fail only through their
  // endpoint. The padded row shows that outer white space is trimmed from both settings.
  const std::string key = testing::public_key_setting();
  struct Case {
    std::string endpoint;
    std::string key;
    bool channel;
  } cases[] = {
      {"https://h/updates/latest.json", key, true},
      {"  https://h/updates/latest.json\n", " " + key + "\t", true},
      {"https://h/latest.json", key, true},  // "/latest.json" is exactly 12 characters
      {"http://h/latest.json", key, false},
      {"https://h/latest.json?x=1", key, false},
      {"https://h/latest.json?", key, false},
      {"https://h/latest.json#top", key, false},
      {"https://u@h/latest.json", key, false},
      {"https://u:p@h/latest.json", key, false},
      {"https://h/feed.json", key, false},
      {"https://h/xlatest.json", key, false},
      {"https:///latest.json", key, false},
      {"/updates/latest.json", key, false},
      {"https://h/updates/latest.json", "   ", false},
      {"https://h/updates/latest.json", "not base64!", false},
      // Base64 of a file whose key line is no Ed25519 key.
      {"https://h/updates/latest.json", core::base64::encode("untrusted comment: x\nAAAA\n"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endpoint + " | " + c.key);
    // The key comes first here although the table lists the endpoint first. Both are strings, so
    // swapping them would still compile.
    auto channel = build_channel(c.key, c.endpoint);
    EXPECT_EQ(channel.has_value(), c.channel);
  }
}

// The percentage is received × 100 / total, rounded down: 2 of 3 gives 200 / 3, read as 66. More
// bytes than announced still read as 100.
TEST(UpdateProgressMaths, PercentIsTruncatedSaturatedAndBounded) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t received;
    // No total and a total of 0 both give no percentage, which also keeps the division away from
    // zero.
    std::optional<std::uint64_t> total;
    std::optional<std::uint8_t> percent;
    // The phase compares the byte counts and not the percentage: in the last row the saturated
    // product gives only 1 %, yet all bytes have arrived and the phase is installing.
    UpdatePhase phase;
  } cases[] = {
      {0, 100, 0, UpdatePhase::downloading},
      {1, 3, 33, UpdatePhase::downloading},
      {2, 3, 66, UpdatePhase::downloading},
      {3, 3, 100, UpdatePhase::installing},
      {5, 3, 100, UpdatePhase::installing},
      {10, std::nullopt, std::nullopt, UpdatePhase::downloading},
      {10, 0, std::nullopt, UpdatePhase::downloading},
      // The product saturates at the largest value instead of wrapping round
      // (wrapped, kMax / 50 × 100 would read as 0 %).
      {kMax / 50, kMax, 1, UpdatePhase::downloading},
      {kMax, kMax, 1, UpdatePhase::installing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.received) + "/" + (c.total ? std::to_string(*c.total) : "?"));
    EXPECT_EQ(progress_percent(c.received, c.total), c.percent);
    EXPECT_EQ(progress_event(c.received, c.total), (UpdateProgress{c.phase, c.percent}));
  }
}

TEST(ReleaseNotes, BoundedToFiveHundredScalarValues) {
  // One scalar value that takes four bytes in UTF-8, so 500 of them are 2000 bytes. A limit
  // counted in bytes would pass the ASCII rows and fail here.
  const std::string astral = "\U0001F600";
  struct Case {
    std::string notes;
    std::string bounded;
  } cases[] = {
      {"", ""},
      {std::string(500, 'a'), std::string(500, 'a')},
      {std::string(501, 'a'), std::string(500, 'a') + "\u2026"},
      {std::string(600, 'a'), std::string(500, 'a') + "\u2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notes.size());
    EXPECT_EQ(bounded_notes(c.notes), c.bounded);
  }
  std::string five_hundred_astral;
  for (int i = 0; i < 500; ++i) five_hundred_astral += astral;
  EXPECT_EQ(bounded_notes(five_hundred_astral), five_hundred_astral);
  // The ellipsis comes on top of the 500 kept values, so shortened notes hold 501.
  EXPECT_EQ(bounded_notes(five_hundred_astral + "b"), five_hundred_astral + "\u2026");
}

TEST(SemanticVersion, PrecedenceFollowsSemanticVersioning) {
  using updater::parse_semantic_version;
  // Each pair isolates one ordering rule: numbers compare as numbers (10 above 9, beta.11 above
  // beta.2), a release ranks above its own pre-release, a longer pre-release above its prefix, and
  // a word above a number.
  struct Case {
    const char* newer;
    const char* older;
  } ordered[] = {
      {"1.3.20", "1.3.19"}, {"1.10.0", "1.9.9"},      {"2.0.0", "1.99.99"},           {"1.0.0", "1.0.0-rc.1"},
      {"1.0.0-rc.1", "1.0.0-beta.11"}, {"1.0.0-beta.11", "1.0.0-beta.2"}, {"1.0.0-beta", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha"}, {"1.0.0-alpha.beta", "1.0.0-alpha.1"},
  };
  for (const Case& c : ordered) {
    SCOPED_TRACE(std::string(c.newer) + " > " + c.older);
    auto a = parse_semantic_version(c.newer);
    auto b = parse_semantic_version(c.older);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(updater::precedence(*a, *b), std::strong_ordering::greater);
    // The reverse order is checked too, so a comparison that answers "greater" for every pair
    // cannot pass.
    EXPECT_EQ(updater::precedence(*b, *a), std::strong_ordering::less);
  }
  // Build metadata after the plus sign is parsed but has no weight, so a rebuilt 1.3.19 is not an
  // update to 1.3.19.
  EXPECT_EQ(updater::precedence(*parse_semantic_version("1.3.19+build.7"), *parse_semantic_version("1.3.19")),
            std::strong_ordering::equal);
  // Nothing is repaired: a leading space, a "v" or a leading zero is refused, also in a numeric
  // pre-release part such as "-01".
  for (const char* bad : {"1.3", "1.3.19.1", "01.3.19", "1.3.19-", "1.3.19-01", "v1.3.19", " 1.3.19", "1.3.x", "",
                          "1.3.19+", "1..3"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_semantic_version(bad).has_value());
  }
}

TEST(ReleaseDocument, ReadStrictlyWithUnknownMembersSkipped) {
  // The lines "x" and "y" are no real signature, yet the document is accepted: parsing only
  // decodes this member and leaves verification to a later step.
  const std::string sig = core::base64::encode("untrusted comment: s\nx\ntrusted comment: version:1.3.20\ny\n");
  // The extra text lands inside the object after the last member, so it has to bring its own
  // leading comma.
  auto doc = [&](std::string extra) {
    return R"({"version":"1.3.20","url":"https://h/a.tar.gz","size":10,"signature":")" + sig + "\"" + extra + "}";
  };
  auto good = updater::parse_release_document(doc(R"(,"notes":"n","channel":"stable")"));
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(good->version, "1.3.20");
  EXPECT_EQ(good->notes, "n");
  EXPECT_EQ(good->size, 10u);
  // The release carries the decoded signature text, not the base64 form from the document.
  EXPECT_TRUE(good->signature_file.starts_with("untrusted comment: s\n"));
  struct Case {
    const char* name;
    std::string text;
  } refused[] = {
      {"repeated member", doc(R"(,"version":"1.3.21")")},
      {"not semantic", R"({"version":"1.3","url":"https://h/a","size":10,"signature":")" + sig + "\"}"},
      {"plain http", R"({"version":"1.3.20","url":"http://h/a","size":10,"signature":")" + sig + "\"}"},
      {"user info", R"({"version":"1.3.20","url":"https://u@h/a","size":10,"signature":")" + sig + "\"}"},
      {"empty", R"({"version":"1.3.20","url":"https://h/a","size":0,"signature":")" + sig + "\"}"},
      {"too large", R"({"version":"1.3.20","url":"https://h/a","size":536870913,"signature":")" + sig + "\"}"},
      {"signature not base64", R"({"version":"1.3.20","url":"https://h/a","size":10,"signature":"@@"})"},
      {"notes not text", doc(R"(,"notes":5)")},
      {"no url", R"({"version":"1.3.20","size":10,"signature":")" + sig + "\"}"},
      {"not an object", "[]"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(updater::parse_release_document(c.text).has_value());
  }
  // 536870912 bytes, which is 512 MiB, is the largest size accepted; the "too large" row above is
  // one byte more.
  EXPECT_TRUE(updater::parse_release_document(
                  R"({"version":"1.3.20","url":"https://h/a","size":536870912,"signature":")" + sig + "\"}")
                  .has_value());
}

TEST(TrustedComment, NamesTheVersionAsAWholeField) {
  using updater::trusted_comment_names_version;
  EXPECT_TRUE(trusted_comment_names_version("version:1.3.20", "1.3.20"));
  EXPECT_TRUE(trusted_comment_names_version("timestamp:1\tversion:1.3.20\tfile:x", "1.3.20"));
  EXPECT_FALSE(trusted_comment_names_version("version:1.3.18", "1.3.20"));
  EXPECT_FALSE(trusted_comment_names_version("version:1.3.200", "1.3.20"));
  EXPECT_FALSE(trusted_comment_names_version("xversion:1.3.20", "1.3.20"));
  EXPECT_FALSE(trusted_comment_names_version("", "1.3.20"));
}

}  // namespace
}  // namespace velmora::lifecycle
