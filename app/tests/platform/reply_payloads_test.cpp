// The payload checks of the replies that other modules decode, run through the
// same decoder they use.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "history/thumbnail.h"
#include "platform/capture_payloads.h"
#include "platform/editor_payloads.h"
#include "platform/helper_protocol.h"
#include "platform/linux/one_shot_run.h"

namespace velmora::platform {
namespace {

using helper_protocol::decode_response;

// The data text goes into the reply unescaped, so it has to be a JSON value in itself. The outcome
// is compared exactly, so rewording a check's message means changing the rows that expect it.
struct Case {
  const char* name;
  std::string data;
  std::string outcome;  // "ok", "malformed", or the check's message
};

// Wraps the data in a successful reply, decodes it as T and reduces the result to one string. A
// row that expects "malformed" says the JSON could not be read as a T; a row that expects a
// message says it was read and then failed the payload's own check. Another kind of error becomes
// "other", which no table here expects, so it fails the row.
template <class T>
void check_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode_response<T>(R"({"data":)" + c.data + R"(,"ok":true,"schemaVersion":1})");
    std::string outcome = "ok";
    if (!decoded) {
      // The error is a variant, and only InvalidPayload carries a message of its own to compare.
      if (auto* p = std::get_if<helper_protocol::InvalidPayload>(&decoded.error())) {
        outcome = p->message;
      } else if (std::holds_alternative<helper_protocol::MalformedJson>(decoded.error())) {
        outcome = "malformed";
      } else {
        outcome = "other";
      }
    }
    EXPECT_EQ(outcome, c.outcome) << c.data;
  }
}

std::string amplitudes(std::size_t count, const std::string& value) {
  std::string out = "[";
  // The comma goes before each element except the first, so three times "0" gives [0,0,0]. The
  // value is pasted as text, which keeps spellings such as -0.0 and 1.0001 exactly as the row
  // wrote them.
  for (std::size_t i = 0; i < count; ++i) out += (i ? "," : "") + value;
  return out + "]";
}

TEST(ReplyPayloads, Waveform) {
  const std::string bad = "video audio waveform is invalid";
  // The declared count and the array are passed separately so that a row can make them disagree,
  // as "count differs" does with 64 declared and 65 sent.
  auto waveform = [](const std::string& path, int count, const std::string& amps) {
    return R"({"sourcePath":")" + path + R"(","sampleCount":)" + std::to_string(count) + R"(,"amplitudes":)" + amps +
           R"(,"peak":1})";
  };
  // Both ends of the sample range are tried from each side: 64 and 2048 pass, 63 and 2049 fail
  // although their counts agree with their arrays. Amplitudes run from 0 to 1 inclusive, and -0.0
  // passes because it compares equal to zero. The path has to be absolute and without a ".." step.
  check_cases<editor_payloads::VideoAudioWaveform>({
      {"64 samples", waveform("/v/a.mp4", 64, amplitudes(64, "0.5")), "ok"},
      {"2048 ones", waveform("/v/a.mp4", 2048, amplitudes(2048, "1")), "ok"},
      {"negative zero", waveform("/v/a.mp4", 64, amplitudes(64, "-0.0")), "ok"},
      {"63 samples", waveform("/v/a.mp4", 63, amplitudes(63, "0")), bad},
      {"2049 samples", waveform("/v/a.mp4", 2049, amplitudes(2049, "0")), bad},
      {"count differs", waveform("/v/a.mp4", 64, amplitudes(65, "0")), bad},
      {"above one", waveform("/v/a.mp4", 64, amplitudes(64, "1.0001")), bad},
      {"negative", waveform("/v/a.mp4", 64, amplitudes(64, "-0.1")), bad},
      {"relative", waveform("v/a.mp4", 64, amplitudes(64, "0")), bad},
      {"parent step", waveform("/v/../a.mp4", 64, amplitudes(64, "0")), bad},
  });
}

TEST(ReplyPayloads, ExportAndThumbnailMetadata) {
  auto exported = [](const std::string& path, int duration) {
    return R"({"outputPath":")" + path + R"(","durationMs":)" + std::to_string(duration) +
           R"(,"widthPixels":1920,"heightPixels":1080,"sizeBytes":10,"codec":"h264"})";
  };
  // A duration of 0 can be read and is then refused by the metadata check, while -1 already fails
  // the reading and so gives "malformed" instead of the check's message.
  check_cases<editor_payloads::NativeExportPayload>({
      {"good", exported("/e/out.mp4", 1), "ok"},
      {"no duration", exported("/e/out.mp4", 0), "video export metadata is invalid"},
      {"relative", exported("out.mp4", 1), "video export metadata is invalid"},
      {"negative duration", exported("/e/out.mp4", -1), "malformed"},
  });
  auto thumbnail = [](const std::string& path, int width) {
    return R"({"outputPath":")" + path + R"(","widthPixels":)" + std::to_string(width) +
           R"(,"heightPixels":10,"sizeBytes":99})";
  };
  // The payload may also come as an array with its members in order. That form goes through the
  // same reader, so "positional" passes with a width, height and size of 1.
  check_cases<history::thumbnail::NativeThumbnailPayload>({
      {"good", thumbnail("/c/t.jpg", 10), "ok"},
      {"positional", R"(["/c/t.jpg",1,1,1])", "ok"},
      {"no width", thumbnail("/c/t.jpg", 0), "thumbnail metadata is invalid"},
      {"parent step", thumbnail("/c/../t.jpg", 10), "thumbnail metadata is invalid"},
  });
}

TEST(ReplyPayloads, Inspection) {
  auto inspected = [](const std::string& tracks) {
    return R"({"sourcePath":"/r/a.mp4","durationMs":5,"widthPixels":2,"heightPixels":2,"audioTracks":)" + tracks + "}";
  };
  const std::string mapping = "video inspection audio mapping is invalid";
  // A source index and a role may each occur once among the tracks, and "mixed" excludes separate
  // roles. The last fault has its own message, although its indexes 1 and 2 and its roles differ.
  // The extra member "x" in "two roles" is ignored, unlike the unknown members in the caption and
  // capture payloads below.
  check_cases<editor_payloads::NativeInspectionPayload>({
      {"no audio", inspected("[]"), "ok"},
      {"two roles", inspected(R"([{"sourceTrackIndex":1,"role":"microphone","x":1},{"sourceTrackIndex":2,"role":"system"}])"),
       "ok"},
      {"same index", inspected(R"([{"sourceTrackIndex":1,"role":"microphone"},{"sourceTrackIndex":1,"role":"system"}])"),
       mapping},
      {"same role", inspected(R"([{"sourceTrackIndex":1,"role":"system"},{"sourceTrackIndex":2,"role":"system"}])"),
       mapping},
      {"mixed beside system", inspected(R"([{"sourceTrackIndex":1,"role":"mixed"},{"sourceTrackIndex":2,"role":"system"}])"),
       "mixed audio cannot be combined with separate roles"},
      {"zero width", R"({"sourcePath":"/r/a.mp4","durationMs":5,"widthPixels":0,"heightPixels":2,"audioTracks":[]})",
       "video inspection metadata is invalid"},
  });
}

TEST(ReplyPayloads, CaptionSummary) {
  const std::string bad = "invalid caption summary";
  // The cue count depends on the status: "ready" needs 1 to 2048 cues, while "noSpeech" with 1 cue
  // is refused. An unknown member or status stops at the reader, before this rule is applied.
  check_cases<editor_payloads::CaptionSummary>({
      {"ready 1", R"({"status":"ready","cueCount":1})", "ok"},
      {"ready 2048", R"({"status":"ready","cueCount":2048})", "ok"},
      {"failed 0", R"({"status":"failed","cueCount":0})", "ok"},
      {"ready 0", R"({"status":"ready","cueCount":0})", bad},
      {"no speech 1", R"({"status":"noSpeech","cueCount":1})", bad},
      {"ready 2049", R"({"status":"ready","cueCount":2049})", bad},
      {"unknown member", R"({"status":"ready","cueCount":1,"language":"en-US"})", "malformed"},
      {"unknown status", R"({"status":"done","cueCount":1})", "malformed"},
  });
}

TEST(ReplyPayloads, TextTranslationAndQr) {
  std::string many_lines;
  // The doubled backslash puts the JSON escape for a line feed into the text, since a raw line
  // feed is not allowed inside a JSON string.
  for (int i = 0; i < 4096; ++i) many_lines += "a\\n";
  // A final line feed does not open another line: 4096 times "a" plus a line feed counts as 4096
  // lines, and one more "b" makes 4097. That text is only some 8 thousand characters long, so the
  // line count is what refuses it. The "too long" row is a single line of 262145 characters, so
  // there it is the length.
  check_cases<capture_payloads::TextPayload>({
      {"empty", R"({"text":""})", "ok"},
      {"4096 lines and a final line feed", R"({"text":")" + many_lines + R"("})", "ok"},
      {"4097 lines", R"({"text":")" + many_lines + R"(b"})", "Invalid text result."},
      {"too long", R"({"text":")" + std::string(262'145, 'a') + R"("})", "Invalid text result."},
      {"unknown member", R"({"text":"a","confidence":1})", "malformed"},
  });
  // Text and status have to agree: "translated" needs text that is not empty, and "failed" must
  // not carry any. A null text counts as absent, as the "sameLanguage" row shows.
  check_cases<capture_payloads::TranslationPayload>({
      {"translated", R"({"status":"translated","text":"Hallo"})", "ok"},
      {"same language, text null", R"({"status":"sameLanguage","text":null})", "ok"},
      {"translated without text", R"({"status":"translated"})", "Invalid translation result."},
      {"translated empty", R"({"status":"translated","text":""})", "Invalid translation result."},
      {"failed with text", R"({"status":"failed","text":"x"})", "Invalid translation result."},
      {"unknown member", R"({"status":"failed","detail":"x"})", "malformed"},
  });
  // Eight values are the most a result may hold, and an empty string is not accepted as a value.
  check_cases<capture_payloads::QrPayload>({
      {"eight", R"({"values":["1","2","3","4","5","6","7","8"]})", "ok"},
      {"nine", R"({"values":["1","2","3","4","5","6","7","8","9"]})", "invalid QR result"},
      {"empty text", R"({"values":[""]})", "invalid QR result"},
      {"unknown member", R"({"values":[],"format":"qr"})", "malformed"},
  });
  check_cases<types::OperationPayload>({
      {"completed", R"({"completed":true})", "ok"},
      {"not completed", R"({"completed":false})", "operation did not complete"},
  });
}

// The helper's recognize-text and recognize-qr replies, written by its own
// tests to these files, read the way the OCR and QR commands read them.
TEST(ReplyPayloads, SharedRecognitionReplyFixtures) {
  // A file that cannot be opened gives an empty string, which then fails the ASSERT on the decoded
  // reply instead of passing unnoticed.
  auto fixture = [](const std::string& name) {
    std::ifstream in(std::string(VELMORA_FIXTURE_DIR) + "/wire/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  auto text = linux::decode_helper_result<capture_payloads::TextPayload>(true, fixture("reply-recognize-text.json"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, "Velmora OCR 123");
  auto qr = linux::decode_helper_result<capture_payloads::QrPayload>(true, fixture("reply-recognize-qr.json"));
  ASSERT_TRUE(qr);
  EXPECT_EQ(qr->values, (std::vector<std::string>{"code 1", "code 2", "code 3", "code 4", "code 5", "code 6",
                                                  "code 7", "code 8"}));
}

TEST(ReplyPayloads, PreparedCapture) {
  auto display = [](const std::string& id, double scale) {
    return R"({"id":")" + id + R"(","framePoints":{"x":0,"y":0,"width":100,"height":50},"scaleFactor":)" +
           std::to_string(scale) + R"(,"pixelSize":{"width":200,"height":100},"isPrimary":true})";
  };
  auto capture = [](const std::string& id, double scale, int width) {
    return R"({"displayId":")" + id + R"(","image":{"path":"/p/0.png","widthPixels":)" + std::to_string(width) +
           R"(,"heightPixels":100,"scaleFactor":)" + std::to_string(scale) + "}}";
  };
  // The discovery time is passed as text so that a row can send a fraction such as 65000.5.
  auto prepared = [](const std::string& displays, const std::string& captures, const std::string& discovery = "3") {
    return R"({"context":{"permission":"granted","displays":[)" + displays + R"(],"windows":[]},"captures":[)" +
           captures + R"(],"discoveryMs":)" + discovery + R"(,"captureMs":25494})";
  };
  const std::string a = display("1", 2);
  const std::string b = display("2", 2);
  // The rows also fix the order of the checks. With no display and no capture, the context's fault
  // is reported, and an image width of 0 gives the image's own message instead of a mismatch with
  // the display. Captures are matched to displays by position, so swapping two good ones fails.
  // For a display scale of 2, a capture scale of 2.001 still matches and 2.002 does not, while the
  // pixel width must be exact: 199 against 200 fails.
  check_cases<capture_payloads::PreparedPayload>({
      {"two displays in order", prepared(a + "," + b, capture("1", 2, 200) + "," + capture("2", 2.001, 200)), "ok"},
      {"context fault first", prepared("", ""), "capture context did not include a display"},
      {"missing capture", prepared(a + "," + b, capture("1", 2, 200)), "invalid prepared capture"},
      {"discovery too slow", prepared(a, capture("1", 2, 200), "65000.5"), "invalid prepared capture"},
      {"out of order", prepared(a + "," + b, capture("2", 2, 200) + "," + capture("1", 2, 200)),
       "inconsistent prepared display"},
      {"scale differs", prepared(a, capture("1", 2.002, 200)), "inconsistent prepared display"},
      {"size differs", prepared(a, capture("1", 2, 199)), "inconsistent prepared display"},
      {"empty image", prepared(a, capture("1", 2, 0)), "captured image dimensions are invalid"},
  });
}

}  // namespace
}  // namespace velmora::platform
