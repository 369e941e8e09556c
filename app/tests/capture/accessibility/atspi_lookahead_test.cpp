#include "capture/accessibility/linux/atspi_lookahead.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace velmora::capture::accessibility::linux {
namespace {

// A tree by element name; "/" is the root.
using Children = std::map<std::string, std::vector<std::string>>;

BusObject object(const std::string& name) { return BusObject{nullptr, ":1.2", name}; }

std::vector<Query> reads(const BusObject& o) {
  return {Query{Ask::role, o}, Query{Ask::states, o}, Query{Ask::window_extents, o}, Query{Ask::child_count, o}};
}

std::string text(const Query& q) {
  switch (q.ask) {
    case Ask::role:
      return q.object.path + " role";
    case Ask::child_count:
      return q.object.path + " count";
    case Ask::child_at:
      return q.object.path + " child " + std::to_string(q.a);
    case Ask::children:
      return q.object.path + " children";
    default:
      return q.object.path + " read";
  }
}

// The tree's answer to a planned query, as the application would give it.
Reply answer(const Children& tree, const Query& q) {
  Reply r{Reply::Status::answered, {}, std::nullopt, {}};
  auto it = tree.find(q.object.path);
  const std::vector<std::string> none;
  const auto& kids = it == tree.end() ? none : it->second;
  if (q.ask == Ask::child_count) r.numbers[0] = static_cast<std::int64_t>(kids.size());
  if (q.ask == Ask::child_at) r.object = object(kids.at(static_cast<std::size_t>(q.a)));
  if (q.ask == Ask::children)
    for (const auto& kid : kids) r.children.push_back(object(kid));
  return r;
}

// Sends the plan's queries in order, each answered before the next is taken,
// and lists them without the reads that are neither count nor children.
std::vector<std::string> sent(WalkLookahead& plan, const Children& tree) {
  std::vector<std::string> out;
  while (std::optional<Query> q = plan.next()) {
    if (q->ask == Ask::role || q->ask == Ask::child_count || q->ask == Ask::child_at || q->ask == Ask::children)
      out.push_back(text(*q));
    plan.answered(*q, answer(tree, *q));
  }
  return out;
}

const Children kPage{{"/", {"/table", "/footer"}}, {"/table", {"/row1", "/row2"}}, {"/row1", {"/cell"}}};

// Children come in one query, or by index when there is one.
TEST(WalkLookahead, PlansInTheOrderOfADepthFirstWalk) {
  WalkLookahead plan;
  plan.start(object("/"), 512, 31, reads);
  EXPECT_EQ(sent(plan, kPage), (std::vector<std::string>{"/ role", "/ count", "/ children",            //
                                                         "/table role", "/table count", "/table children",  //
                                                         "/row1 role", "/row1 count", "/row1 child 0",      //
                                                         "/cell role", "/cell count",                       //
                                                         "/row2 role", "/row2 count",                       //
                                                         "/footer role", "/footer count"}));
  EXPECT_TRUE(plan.empty());
}

TEST(WalkLookahead, StopsAtItsElementAndDepthLimits) {
  struct Case {
    const char* name;
    std::uint32_t elements;
    std::uint32_t depth;
    std::vector<std::string> roles;
  } cases[] = {
      {"every element", 512, 31, {"/", "/table", "/row1", "/cell", "/row2", "/footer"}},
      {"three elements", 3, 31, {"/", "/table", "/footer"}},
      {"children of the root only", 512, 1, {"/", "/table", "/footer"}},
      {"two levels", 512, 2, {"/", "/table", "/row1", "/row2", "/footer"}},
      {"the root alone", 1, 31, {"/"}},
      {"nothing", 0, 31, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WalkLookahead plan;
    plan.start(object("/"), c.elements, c.depth, reads);
    std::vector<std::string> roles;
    for (const auto& s : sent(plan, kPage))
      if (s.ends_with(" role")) roles.push_back(s.substr(0, s.size() - 5));
    EXPECT_EQ(roles, c.roles);
  }
}

// Takes the next `n` planned queries, answering all but child counts, which
// are returned as still on their way.
std::vector<Query> send(WalkLookahead& plan, int n, bool answer_counts = true) {
  std::vector<Query> on_the_way;
  for (int i = 0; i < n; ++i) {
    std::optional<Query> q = plan.next();
    if (!q) break;
    if (q->ask == Ask::child_count && !answer_counts) on_the_way.push_back(*q);
    else plan.answered(*q, answer(kPage, *q));
  }
  return on_the_way;
}

std::vector<std::string> rest(WalkLookahead& plan) {
  std::vector<std::string> out;
  while (std::optional<Query> q = plan.next()) out.push_back(text(*q));
  return out;
}

// The walk skips the table (by its role, say): once it asks about the footer,
// what is left of the table's goes, and a count of the table that comes late
// lists no children.
TEST(WalkLookahead, DropsWhatTheWalkHasPassed) {
  const std::vector<std::string> footer{"/footer role", "/footer read", "/footer read", "/footer count"};
  {
    WalkLookahead plan;
    plan.start(object("/"), 512, 31, reads);
    send(plan, 4 + 1 + 1);  // the root's reads and children, the table's role
    plan.reached(object("/table"));
    plan.reached(object("/footer"));
    EXPECT_EQ(rest(plan), footer);
  }
  {
    WalkLookahead plan;
    plan.start(object("/"), 512, 31, reads);
    send(plan, 4 + 1);
    std::vector<Query> counts = send(plan, 4, false);  // the table's reads
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts.front().object.path, "/table");
    plan.reached(object("/footer"));
    plan.answered(counts.front(), answer(kPage, counts.front()));
    EXPECT_EQ(rest(plan), footer);
  }
}

}  // namespace
}  // namespace velmora::capture::accessibility::linux
