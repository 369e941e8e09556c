/*
 * Checks how replies from the native helper are decoded into typed payloads or a protocol error. A
 * reply passes a size limit, a strict envelope parse and the payload's own validation, and a
 * captured image must also name a path inside the expected folder. Most tests are tables of raw
 * JSON text with the exact error each row must give, so they also fix which check wins when a
 * reply has several faults. The worker's ready line is read by a separate function with a stricter
 * shape, tested last.
 */
#include "platform/helper_protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/capture_payloads.h"

namespace velmora::platform::helper_protocol {
namespace {

using types::CaptureContextPayload;
using types::CapturedImagePayload;
using types::NativeErrorCode;
using types::OperationPayload;

// The error of a decode, or none when it succeeded.
template <class T>
std::optional<ProtocolError> error_of(const Decoded<T>& decoded) {
  if (decoded) return std::nullopt;
  return decoded.error();
}

// Reads the bytes unchanged. A file that cannot be opened yields an empty string, so a missing
// fixture shows up as a failed decode and not as a read error.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(VELMORA_FIXTURE_DIR) + "/wire/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// An envelope around `data` with the members a one-shot reply carries.
std::string success(const std::string& data) { return R"({"data":)" + data + R"(,"ok":true,"schemaVersion":1})"; }

// The accepted rows of EnvelopeRules compare against these same values written out as a struct, so
// the two must change together.
const std::string image = R"({"path":"/tmp/s/a.png","widthPixels":20,"heightPixels":10,"scaleFactor":2})";
const std::string native_error = R"({"code":"windowNotFound","message":"Gone.","recoverable":true})";

TEST(DecodeResponse, SharedReplyFixtures) {
  EXPECT_EQ(decode_response<OperationPayload>(fixture("reply-operation-completed.json")), OperationPayload{true});
  types::NativeErrorPayload gone{NativeErrorCode::window_not_found, "The selected window is no longer available.", true};
  EXPECT_EQ(error_of(decode_response<OperationPayload>(fixture("reply-window-not-found.json"))), ProtocolError{Native{gone}});
  types::NativeErrorPayload fallback{NativeErrorCode::internal_error, "The native response could not be encoded.", true};
  EXPECT_EQ(error_of(decode_response<CapturedImagePayload>(fixture("reply-encode-fallback.json"))), ProtocolError{Native{fallback}});
  // This fixture holds the bare payload, unlike the reply fixtures above, so it needs an envelope
  // put around it.
  auto listing = decode_response<CaptureContextPayload>(success(fixture("capture-context.json")));
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->windows.at(0).owner_pid, 501);
}

TEST(DecodeResponse, EnvelopeRules) {
  struct Case {
    const char* name;
    std::string reply;
    std::optional<ProtocolError> error;  // none: decodes
  };
  // Malformed means the text does not parse into the envelope's types: a missing or repeated
  // member, a wrong type, or anything but whitespace around the one value. Schema 1.0 and "1" fall
  // here, whereas 2 is a proper integer and gets UnsupportedSchema{2}.
  const ProtocolError malformed = MalformedJson{};
  // Here the envelope parses but contradicts itself. With ok true there must be data and no error,
  // with ok false the reverse. A null counts as absent, so "error":null beside data passes and
  // "data":null with ok true does not.
  const ProtocolError disagree = MalformedEnvelope{};
  // The positional form is schema, ok, data, error and needs all four places, so the trailing null
  // cannot be left out. Typing comes before the schema check: data of {"path":1} under schema 9
  // gives malformed, not UnsupportedSchema{9}. A width of 0 is well typed and so gets as far as
  // the payload check.
  const Case cases[] = {
      {"plain success", success(image), std::nullopt},
      {"with a line feed", success(image) + "\n", std::nullopt},
      {"surrounding whitespace", " \t\r\n" + success(image) + "\r\n\t ", std::nullopt},
      {"members in another order", R"({"schemaVersion":1,"ok":true,"data":)" + image + "}", std::nullopt},
      {"extra members skipped", R"({"requestId":"r1","x":[1,{"y":null}],"data":)" + image +
                                    R"(,"ok":true,"schemaVersion":1,"z":{}})", std::nullopt},
      {"error null", R"({"data":)" + image + R"(,"error":null,"ok":true,"schemaVersion":1})", std::nullopt},
      {"positional", "[1,true," + image + ",null]", std::nullopt},
      {"positional three", "[1,true," + image + "]", malformed},
      {"positional five", "[1,true," + image + ",null,0]", malformed},
      {"a second object", success(image) + "{}", malformed},
      {"stray character", success(image) + "x", malformed},
      {"empty", "", malformed},
      {"only whitespace", " \n", malformed},
      {"byte-order mark", "\xEF\xBB\xBF" + success(image), malformed},
      {"a string", R"("ok")", malformed},
      {"null", "null", malformed},
      {"schema 2", R"({"data":)" + image + R"(,"ok":true,"schemaVersion":2})", UnsupportedSchema{2}},
      {"schema 1.0", R"({"data":)" + image + R"(,"ok":true,"schemaVersion":1.0})", malformed},
      {"schema as string", R"({"data":)" + image + R"(,"ok":true,"schemaVersion":"1"})", malformed},
      {"schema -1", R"({"data":)" + image + R"(,"ok":true,"schemaVersion":-1})", malformed},
      {"schema missing", R"({"data":)" + image + R"(,"ok":true})", malformed},
      {"schema null", R"({"data":)" + image + R"(,"ok":true,"schemaVersion":null})", malformed},
      {"ok missing", R"({"data":)" + image + R"(,"schemaVersion":1})", malformed},
      {"ok as number", R"({"data":)" + image + R"(,"ok":1,"schemaVersion":1})", malformed},
      {"ok twice", R"({"data":)" + image + R"(,"ok":true,"ok":true,"schemaVersion":1})", malformed},
      {"duplicate inside data", R"({"data":{"path":"/a","path":"/a","widthPixels":1,"heightPixels":1,)"
                                R"("scaleFactor":1},"ok":true,"schemaVersion":1})", malformed},
      {"ok with error too", R"({"data":)" + image + R"(,"error":)" + native_error + R"(,"ok":true,"schemaVersion":1})",
       disagree},
      {"ok without data", R"({"ok":true,"schemaVersion":1})", disagree},
      {"ok with data null", R"({"data":null,"ok":true,"schemaVersion":1})", disagree},
      {"failure", R"({"error":)" + native_error + R"(,"ok":false,"schemaVersion":1})",
       Native{{NativeErrorCode::window_not_found, "Gone.", true}}},
      {"failure with helper-only code",
       R"({"error":{"code":"recordingStorageLow","message":"Disk is full.","recoverable":false},"ok":false,"schemaVersion":1})",
       Native{{NativeErrorCode::recording_storage_low, "Disk is full.", false}}},
      {"failure with unknown code",
       R"({"error":{"code":"newCode","message":"m","recoverable":true},"ok":false,"schemaVersion":1})", malformed},
      {"failure without error", R"({"ok":false,"schemaVersion":1})", disagree},
      {"failure with both", R"({"data":)" + image + R"(,"error":)" + native_error + R"(,"ok":false,"schemaVersion":1})",
       disagree},
      {"bad data under failure", R"({"data":{"path":1},"error":)" + native_error + R"(,"ok":false,"schemaVersion":1})",
       malformed},
      {"bad data under wrong schema", R"({"data":{"path":1},"ok":true,"schemaVersion":9})", malformed},
      {"payload check", success(R"({"path":"/a","widthPixels":0,"heightPixels":1,"scaleFactor":1})"),
       InvalidPayload{"captured image dimensions are invalid"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode_response<CapturedImagePayload>(c.reply);
    if (!c.error) {
      // Must be an ASSERT, since the next line dereferences the result and that is undefined when
      // it holds an error. It also leaves the test, so later rows do not run after such a failure.
      ASSERT_TRUE(decoded) << c.reply;
      EXPECT_EQ(*decoded, (CapturedImagePayload{"/tmp/s/a.png", 20, 10, 2}));
    } else {
      ASSERT_FALSE(decoded) << c.reply;
      EXPECT_EQ(decoded.error(), *c.error) << c.reply;
    }
  }
}

TEST(DecodeResponse, SizeLimitComesFirst) {
  // Padded with trailing spaces to exactly the limit: still parsed.
  std::string reply = success(R"({"completed":true})");
  // Trailing whitespace is legal in a reply, so the padding changes nothing but the size.
  reply.resize(reply_limit, ' ');
  EXPECT_EQ(decode_response<OperationPayload>(reply), OperationPayload{true});
  // One byte more is still valid JSON, so the size alone must cause the refusal.
  reply.push_back(' ');
  EXPECT_EQ(error_of(decode_response<OperationPayload>(reply)), ProtocolError{ResponseTooLarge{}});
}

TEST(DecodeResponse, CaptureContextChecks) {
  const std::string display = R"({"id":"1","framePoints":{"x":-1440,"y":-900,"width":1440,"height":900},)"
                              R"("scaleFactor":2,"pixelSize":{"width":2880,"height":1800},"isPrimary":false})";
  const std::string window = R"({"id":"9","displayId":"1","ownerName":"o","title":"t","framePoints":)"
                             R"({"x":-100,"y":-50,"width":10,"height":10},"layer":0,"zIndex":1,"isOnScreen":false})";
  const std::string element = R"({"id":"u","displayId":"1","label":"Bar","kind":"menuBarItem","framePoints":)"
                              R"({"x":0,"y":0,"width":10,"height":10},"zIndex":2})";
  // Each argument is the inside of a JSON array: one object, or an empty string for an empty list.
  auto context = [](const std::string& displays, const std::string& windows, const std::string& elements) {
    return R"({"permission":"granted","displays":[)" + displays + R"(],"windows":[)" + windows +
           R"(],"uiElements":[)" + elements + "]}";
  };
  // Works on a copy and replaces the first match, so in `window` the text "width":10 hits the
  // frame's width. `from` must occur in the text, otherwise find gives npos and replace throws.
  auto edit = [](std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string no_display = "capture context did not include a display";
  const std::string bad_display = "capture context included invalid display geometry";
  const std::string bad_window = "capture context included an invalid window";
  const std::string bad_element = "capture context included an invalid UI element";
  struct Case {
    const char* name;
    std::string data;
    std::string message;  // empty: valid
  };
  // Sizes must be strictly above zero: -0.0 compares equal to zero and fails, while 5e-324, the
  // smallest positive double, passes. The "no display" row still carries a window and the last row
  // breaks both lists, and in both the display's message is the one reported. So displays are
  // judged before windows.
  const Case cases[] = {
      {"valid, negative origins", context(display, window, element), ""},
      {"no display", context("", window, ""), no_display},
      {"scale 0", context(edit(display, R"("scaleFactor":2)", R"("scaleFactor":0)"), "", ""), bad_display},
      {"pixel width 0", context(edit(display, R"("width":2880)", R"("width":0)"), "", ""), bad_display},
      {"empty id", context(edit(display, R"("id":"1")", R"("id":"")"), "", ""), bad_display},
      {"negative zero height", context(edit(display, R"("height":900)", R"("height":-0.0)"), "", ""), bad_display},
      {"tiny positive width", context(edit(display, R"("width":1440)", R"("width":5e-324)"), "", ""), ""},
      {"window on no display", context(display, edit(window, R"("displayId":"1")", R"("displayId":"2")"), ""),
       bad_window},
      {"window width 0", context(display, edit(window, R"("width":10)", R"("width":0)"), ""), bad_window},
      {"element without label", context(display, "", edit(element, R"("label":"Bar")", R"("label":"")")),
       bad_element},
      {"display fault wins", context(edit(display, R"("scaleFactor":2)", R"("scaleFactor":0)"),
                                     edit(window, R"("width":10)", R"("width":0)"), ""),
       bad_display},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode_response<CaptureContextPayload>(success(c.data));
    if (c.message.empty()) {
      EXPECT_TRUE(decoded) << c.data;
    } else {
      EXPECT_EQ(error_of(decoded), ProtocolError{InvalidPayload{c.message}});
    }
  }
}

TEST(DecodeResponse, NonFiniteGeometryIsInvalid) {
  // JSON cannot carry an infinity, but a listing built in memory can.
  types::DisplayInfo display{.id = "1", .frame_points = {0, 0, 10, 10}, .scale_factor = 1, .pixel_size = {10, 10}};
  for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    SCOPED_TRACE(bad);
    CaptureContextPayload context{.displays = {display}};
    // Spoils the origin and not the size, because an origin may be negative and a plain sign test
    // would therefore not catch it.
    context.displays[0].frame_points.x = bad;
    EXPECT_EQ(context.validate(), std::unexpected("capture context included invalid display geometry"));
    // The display has to be repaired first. Its fault is reported ahead of a window's, so the
    // second expectation would otherwise see the display message again.
    context.displays[0] = display;
    context.windows.push_back(types::WindowInfo{.id = "w", .display_id = "1", .frame_points = {0, bad, 1, 1}});
    EXPECT_EQ(context.validate(), std::unexpected("capture context included an invalid window"));
  }
}

TEST(DecodeCapturedResponse, PathMustLieInTheExpectedFolder) {
  struct Case {
    const char* path;
    bool passes;
  };
  // The folder is matched by path components and not as a text prefix, so "/out/s2/a.png" fails
  // although it starts with "/out/s". Doubled slashes and "." are ignored, and the folder itself
  // passes. A ".." is refused even in "/out/s/x/../a.png", which would resolve to a place inside.
  const Case cases[] = {
      {"/out/s/a.png", true},   {"/out//s/./a.png", true}, {"/out/s", true},          {"/out/s/", true},
      {"/out/s2/a.png", false}, {"out/s/a.png", false},    {"/out/s/../x.png", false}, {"/out/s/x/../a.png", false},
      {"/out/a.png", false},    {"/out", false},           {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string reply = success(std::string(R"({"path":")") + c.path +
                                R"(","widthPixels":1,"heightPixels":1,"scaleFactor":1})");
    auto decoded = decode_captured_response(reply, "/out/s");
    if (c.passes) {
      ASSERT_TRUE(decoded);
      // The path comes back exactly as sent: "/out//s/./a.png" is accepted but not normalised.
      EXPECT_EQ(decoded->path, c.path);
    } else {
      EXPECT_EQ(error_of(decoded), ProtocolError{UnsafePath{}});
    }
  }
  // The dimensions are checked before the path is looked at.
  EXPECT_EQ(error_of(decode_captured_response(success(R"({"path":"../x","widthPixels":1,"heightPixels":1,"scaleFactor":-1})"),
                                     "/out/s")), ProtocolError{InvalidPayload{"captured image dimensions are invalid"}});
  // JSON allows a slash to be written as "\/". It must be unescaped before the folder check, and a
  // trailing slash on the expected folder must make no difference.
  EXPECT_TRUE(decode_captured_response(success(R"({"path":"\/out\/s\/b.png","widthPixels":1,"heightPixels":1,)"
                                               R"("scaleFactor":1})"),
                                       "/out/s/"));
}

TEST(CaptureWorkerReadyLine, ExactlyTwoMembers) {
  struct Case {
    const char* line;
    bool reads;
  };
  // Unlike a reply envelope, this line may carry no extra member, so "pid" makes it unreadable.
  // Only the shape is judged: "ready":false still reads, which leaves the value for the caller to
  // act on. The positional form is schema first, then ready.
  const Case cases[] = {
      {R"({"ready":true,"schemaVersion":1})", true},
      {R"({"schemaVersion":1,"ready":false})", true},
      {R"([1,true])", true},
      {R"([1])", false},
      {R"([1,true,1])", false},
      {R"({"ready":true,"schemaVersion":1,"pid":1})", false},
      {R"({"schemaVersion":1})", false},
      {R"({"ready":true,"ready":true,"schemaVersion":1})", false},
      {R"({"ready":"yes","schemaVersion":1})", false},
      {R"({"ready":true,"schemaVersion":1} x)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(read_capture_worker_ready(c.line).has_value(), c.reads);
  }
  EXPECT_EQ(read_capture_worker_ready(R"({"ready":true,"schemaVersion":1})"), (CaptureWorkerReady{1, true}));
}

}  // namespace
}  // namespace velmora::platform::helper_protocol
