// Rules of the shell that need no display: percent-encoding, byte ranges, the
// access list, the page wire and the XDG folders.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <variant>

#include "shell/access_list.h"
#include "shell/app_folders.h"
#include "shell/byte_range.h"
#include "shell/content_type.h"
#include "shell/ipc_message.h"
#include "shell/percent_encoding.h"

namespace velmora::shell {
namespace {

using core::json::Json;

// Each row runs both ways, so encoding must lose nothing. The slash is escaped too, which makes a
// whole path a single URL segment. Escapes are made per byte, not per character, with upper-case
// hex: é is the two UTF-8 bytes C3 A9 and becomes %C3%A9.
TEST(ShellPercentEncoding, EncodesAllButTheUnreservedMarks) {
  struct Case {
    std::string path;
    std::string encoded;
  };
  const Case cases[] = {
      {"/home/u/.cache/a.png", "%2Fhome%2Fu%2F.cache%2Fa.png"},
      {"AZaz09-_.!~*'()", "AZaz09-_.!~*'()"},
      {"a b#c?d%e&f+g=h", "a%20b%23c%3Fd%25e%26f%2Bg%3Dh"},
      {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(percent_encoding::encode(c.path), c.encoded);
    EXPECT_EQ(percent_encoding::decode(c.encoded), c.path);
  }
}

// One bad escape refuses the whole text instead of letting it through as typed. %00 is well formed
// but refused as well, because a NUL would end a path early in a C file call.
TEST(ShellPercentEncoding, RefusesMalformedEscapesAndNul) {
  for (const char* text : {"%", "%2", "%zz", "a%G1", "%00", "/x%00.png"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(percent_encoding::decode(text), std::nullopt);
  }
  // Hex digits count in either case. The result is not read as a path, so dot segments come out as
  // they are.
  EXPECT_EQ(percent_encoding::decode("%2e%2E"), "..");
}

// Both ends of a Partial are inclusive, so the last offset here is 999. A header that cannot be
// read, or asks for several ranges, is ignored and gives the whole file; a readable range that
// selects no byte is Unsatisfiable.
TEST(ShellByteRange, DecidesForAFileOf1000Bytes) {
  using namespace byte_range;
  struct Case {
    std::string header;
    Decision expected;
  };
  // An end past the file is clamped: 500-5000 becomes 500-999. A suffix counts from the end, so
  // -100 starts at 1000 - 100 = 900, and -5000 starts at 0 instead of going negative. The reversed
  // 20-10 is treated as unreadable, and so is a start too large for 64 bits, although it would lie
  // past the end.
  const Case cases[] = {
      {"", WholeFile{}},
      {"bytes=0-99", Partial{0, 99}},
      {"bytes=0-0", Partial{0, 0}},
      {"bytes=900-", Partial{900, 999}},
      {"bytes=500-5000", Partial{500, 999}},
      {"bytes=-100", Partial{900, 999}},
      {"bytes=-5000", Partial{0, 999}},
      {"Bytes=10-19 ", Partial{10, 19}},
      {"bytes=999-999", Partial{999, 999}},
      {"bytes=1000-", Unsatisfiable{}},
      {"bytes=1000-1001", Unsatisfiable{}},
      {"bytes=-0", Unsatisfiable{}},
      {"bytes=20-10", WholeFile{}},
      {"bytes=0-9,20-29", WholeFile{}},
      {"bytes=-", WholeFile{}},
      {"bytes=+1-2", WholeFile{}},
      {"bytes=1--2", WholeFile{}},
      {"items=0-9", WholeFile{}},
      {"bytes=99999999999999999999999-", WholeFile{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(decide(c.header, 1000), c.expected);
  }
  // An empty file has no first byte to serve and no last offset to clamp to, so even 0- is
  // Unsatisfiable.
  EXPECT_EQ(decide("bytes=0-", 0), Decision(Unsatisfiable{}));
  EXPECT_EQ(decide("bytes=-1", 0), Decision(Unsatisfiable{}));
}

// The limit is a number of bytes while the end is inclusive: 1000 bytes from 100 end at 100 + 1000
// - 1 = 1099. The start never moves, and a range within the limit is returned unchanged.
TEST(ShellByteRange, CapsLongRangesFromTheirStart) {
  EXPECT_EQ(byte_range::cap({100, 9999}, 1000), (byte_range::Partial{100, 1099}));
  EXPECT_EQ(byte_range::cap({100, 199}, 1000), (byte_range::Partial{100, 199}));
}

// A pattern must cover the whole label, so "coordinator" does not match "coordinator2". A star may
// stand for nothing, as in "pin-*" on "pin-", but the text around it is required, so the hyphen
// rules out "pinned". The empty pattern matches just the empty label.
TEST(ShellAccessList, GlobPatterns) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  };
  const Case cases[] = {
      {"pin-*", "pin-", true},          {"pin-*", "pin-42", true},       {"pin-*", "pinned", false},
      {"coordinator", "coordinator", true}, {"coordinator", "coordinator2", false},
      {"capture-*", "capture-a-b", true}, {"*", "", true},               {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},         {"history-editor-*", "history-editor", false},
      {"", "", true},                    {"", "x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.label);
    EXPECT_EQ(glob_match(c.pattern, c.label), c.matches);
  }
}

// A command passes only if its key is listed, the label matches one of that key's patterns and the
// page has the app's origin. A key without an entry is refused for every label.
TEST(ShellAccessList, GrantsByKeyLabelAndOrigin) {
  AccessList list({{"plugin:window|close", {"history-editor-*", "pin-*"}},
                   {"plugin:window|hide", {"coordinator"}},
                   {"plugin:dialog|save", {"capture-*", "settings"}}});
  struct Case {
    const char* key;
    const char* label;
    bool app_origin;
    bool allowed;
  };
  // Grants belong to one key: "coordinator" may hide a window but not close one. The two hide rows
  // differ in origin alone, which shows that a matching label is not enough.
  const Case cases[] = {
      {"plugin:window|close", "pin-1", true, true},
      {"plugin:window|close", "coordinator", true, false},
      {"plugin:window|hide", "coordinator", true, true},
      {"plugin:window|hide", "coordinator", false, false},
      {"plugin:dialog|save", "capture-x", true, true},
      {"plugin:dialog|open", "capture-x", true, false},
      {"plugin:event|listen", "recording-border", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " from " + c.label);
    auto result = list.check(c.key, c.label, c.app_origin);
    EXPECT_EQ(result.has_value(), c.allowed);
    // The message is the same whichever condition failed, and it names the key but not the label
    // or origin.
    if (!result) {
      EXPECT_EQ(result.error(), std::string("Command ") + c.key + " not allowed by ACL");
    }
  }
}

TEST(ShellIpc, ParsesPageMessages) {
  auto message = ipc::parse_page_message(R"({"cmd":"begin_capture","args":{"a":1},"call":"k-7"})");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->cmd, "begin_capture");
  EXPECT_EQ(message->args, Json({{"a", 1}}));
  EXPECT_EQ(message->call, "k-7");
  // Missing args become an empty object, not null.
  auto bare = ipc::parse_page_message(R"({"cmd":"x","call":"1"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->args, Json::object());
  // A refusal keeps the call id when there is one, so that call is still answered.
  struct Case {
    const char* text;
    const char* call;
  };
  // The id survives when the text parses as an object whose call is a non-empty string. A repeated
  // key refuses the text as a whole, so its call "3" is lost with it, and the number 4 is not
  // converted to an id.
  for (const Case& bad : {Case{"", ""}, Case{"[]", ""}, Case{R"({"args":{},"call":"3"})", "3"}, Case{R"({"cmd":7,"call":"3"})", "3"},
                          Case{R"({"cmd":"a","cmd":"b","call":"3"})", ""}, Case{"{", ""}, Case{R"({"cmd":"x"})", ""},
                          Case{R"({"cmd":"x","call":""})", ""}, Case{R"({"cmd":"x","call":4})", ""}}) {
    SCOPED_TRACE(bad.text);
    auto refused = ipc::parse_page_message(bad.text);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().call, bad.call);
    EXPECT_TRUE(refused.error().reason.starts_with("invalid message: ")) << refused.error().reason;
  }
}

// A page's message is bounded before it is parsed: by length, and by depth
// while it is read, so arguments nested 100,000 deep never reach a command.
TEST(ShellIpc, RefusesOverlongAndOverdeepMessagesBeforeAnyCommand) {
  // The message object is itself one level, so kMaxNestingDepth - 1 arrays inside it reach the
  // limit exactly and still parse.
  const auto nested = [](std::size_t depth) {
    return R"({"cmd":"x","call":"1","args":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  EXPECT_TRUE(ipc::parse_page_message(nested(core::json::kMaxNestingDepth - 1)));
  const auto deep = ipc::parse_page_message(nested(100'000));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().reason, "invalid message: The JSON text nests objects and arrays too deeply.");

  // One byte past the limit: refused on its length, whatever it holds.
  std::string overlong = R"({"cmd":"x","call":"1","args":")";
  // Padding to the limit less one and then adding the closing quote and brace gives limit + 1
  // bytes. The text stays well-formed JSON, so a syntax error cannot be what refuses it.
  overlong.resize(ipc::kMaxPageMessageBytes - 1, 'A');
  overlong += "\"}";
  ASSERT_EQ(overlong.size(), ipc::kMaxPageMessageBytes + 1);
  EXPECT_EQ(ipc::parse_page_message(overlong).error().reason, "invalid message: too large");
}

// Names are groups of lower-case letters and digits joined by single hyphens, and a group may be
// digits alone, as in "x1-2".
TEST(ShellIpc, EventNamesAreKebabCase) {
  for (const char* good : {"history-updated", "a", "recording-state-changed", "x1-2"}) {
    SCOPED_TRACE(good);
    EXPECT_TRUE(ipc::is_event_name(good));
  }
  for (const char* bad : {"", "-a", "a-", "a--b", "History-updated", "a_b", "a b", "a:b", "a\"b"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ipc::is_event_name(bad));
  }
}

// A marker is an object with exactly one key and a non-negative integer id. With a second key it
// is ordinary data, so a page value that merely contains the key is not taken for a channel.
TEST(ShellIpc, ChannelMarkersAndEnvelopes) {
  EXPECT_EQ(ipc::channel_id_of(Json{{"__velmoraChannel", 7}}), 7u);
  EXPECT_EQ(ipc::channel_id_of(Json{{"__velmoraChannel", -1}}), std::nullopt);
  EXPECT_EQ(ipc::channel_id_of(Json{{"__velmoraChannel", "7"}}), std::nullopt);
  EXPECT_EQ(ipc::channel_id_of(Json{{"__velmoraChannel", 7}, {"x", 1}}), std::nullopt);
  EXPECT_EQ(ipc::channel_id_of(Json(7)), std::nullopt);

  // Keys keep the order they were inserted in, so "b" stays before "a". The channels member
  // appears only when there are channels, and its ids become strings because JSON keys must be.
  EXPECT_EQ(ipc::reply_envelope({true, Json{{"b", 1}, {"a", 2}}}, {}), R"({"ok":true,"value":{"b":1,"a":2}})");
  EXPECT_EQ(ipc::reply_envelope({false, "Command x not found"}, {}), R"({"ok":false,"error":"Command x not found"})");
  EXPECT_EQ(ipc::reply_envelope({true, nullptr}, {{3, 4}}), R"({"ok":true,"value":null,"channels":{"3":4}})");
  // A NaN cannot cross as JSON: the page is told so instead of getting null.
  EXPECT_EQ(ipc::reply_envelope({true, std::nan("")}, {}),
            R"({"ok":false,"error":"The command answered with a value that is not JSON."})");
  // The call id is escaped into a string literal, but the envelope is inserted as it stands, so it
  // must already be serialised JSON. event_script differs: it takes a Json value and serialises it
  // itself.
  EXPECT_EQ(ipc::answer_script("a\"b", R"({"ok":true,"value":1})"),
            R"(window.__VELMORA_IPC__.answer("a\"b",{"ok":true,"value":1});)");
  EXPECT_EQ(ipc::event_script("a-b", Json{{"x", "</script>"}}),
            R"(window.__VELMORA_IPC__.event("a-b",{"x":"</script>"});)");
}

// The extension is compared without regard to case and must follow a dot inside the last path
// component, not at its start. Anything else falls back to the generic binary type.
TEST(ShellContentType, ByExtension) {
  EXPECT_EQ(content_type_for("/a/b.MP4"), "video/mp4");
  EXPECT_EQ(content_type_for("/a/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type_for("/a/.png"), "application/octet-stream");
  EXPECT_EQ(content_type_for("/a.b/file"), "application/octet-stream");
  // What the asset scheme and the media server may answer with.
  const std::pair<const char*, std::optional<std::string_view>> media[] = {
      {"/a/b.PNG", "image/png"}, {"/a/b.heic", "image/heic"}, {"/a/b.mov", "video/quicktime"},
      {"/a/b.wav", "audio/wav"}, {"/a/b.svg", std::nullopt},  {"/a/b.html", std::nullopt},
      {"/a/b.js", std::nullopt},  {"/a/b.json", std::nullopt}, {"/a/b", std::nullopt},
  };
  // There is no fallback here: an unlisted type yields nullopt. HTML has a type in
  // content_type_for but none here, so the two functions are not interchangeable.
  for (const auto& [path, type] : media) EXPECT_EQ(media_content_type_for(path), type) << path;
}

TEST(ShellAppFolders, FollowTheXdgRules) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<AppFolders> expected;
  };
  const std::string id = "com.velmora.desktop";
  // A trailing slash on a base folder is dropped before the id is joined. HOME is needed only for
  // folders without a usable XDG value: with all three set it may be missing, while a relative
  // HOME and no XDG values resolve to nothing.
  const Case cases[] = {
      {{{"HOME", "/home/u"}},
       AppFolders{"/home/u/.config/" + id, "/home/u/.local/share/" + id, "/home/u/.cache/" + id}},
      {{{"HOME", "/home/u/"}, {"XDG_CONFIG_HOME", "/x/cfg/"}, {"XDG_DATA_HOME", "/x/data"}, {"XDG_CACHE_HOME", "/x/c"}},
       AppFolders{"/x/cfg/" + id, "/x/data/" + id, "/x/c/" + id}},
      // Relative or empty XDG values are ignored, as the rules say.
      {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "rel/cfg"}, {"XDG_CACHE_HOME", ""}},
       AppFolders{"/h/.config/" + id, "/h/.local/share/" + id, "/h/.cache/" + id}},
      {{{"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/k"}},
       AppFolders{"/c/" + id, "/d/" + id, "/k/" + id}},
      {{}, std::nullopt},
      {{{"HOME", "relative"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Reads the row's map in place of the process environment, keeping unset (nullopt) apart from
    // set but empty.
    auto lookup = [&](std::string_view name) -> std::optional<std::string> {
      auto found = c.env.find(std::string(name));
      if (found == c.env.end()) return std::nullopt;
      return found->second;
    };
    auto folders = resolve_app_folders(lookup, id);
    SCOPED_TRACE(c.expected ? c.expected->config : "no folders");
    // Must be an ASSERT: it stops the test before the dereference of c.expected below when only
    // one side has a value.
    ASSERT_EQ(folders.has_value(), c.expected.has_value());
    if (folders) {
      EXPECT_EQ(*folders, *c.expected);
    }
  }
}

}  // namespace
}  // namespace velmora::shell
