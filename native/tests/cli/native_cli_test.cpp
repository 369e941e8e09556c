/*
 * Runs commands through NativeCli inside the test process and compares the reply text and status
 * with exact expected values. Each test takes a set of services with fixed answers from
 * services(), swaps in the fakes it needs and passes the set to run(), which builds a new
 * NativeCli for the call. Most commands answer through the returned NativeExecution; record writes
 * to output_fd instead, and translate-text reads its request from input_fd, so those tests use
 * pipes. The expected replies carry no line feed at the end.
 */
#include "cli/native_cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "core/base64.h"
#include "core/unique_fd.h"
#include "support/test_pipe.h"
#include "support/wire_fixture.h"

namespace velmora::native::cli {
namespace {

using core::json::Json;
using models::PermissionStatus;

// Stands for a platform with no display, an undecided microphone and restricted camera and speech.
// Tests change the fields before handing the object to services().
struct FakeAccess final : permissions::PlatformAccess {
  bool display = false;
  PermissionStatus mic = PermissionStatus::notDetermined;
  PermissionStatus cam = PermissionStatus::restricted;
  PermissionStatus speech_status = PermissionStatus::restricted;

  bool display_reachable() const override { return display; }
  PermissionStatus microphone() const override { return mic; }
  PermissionStatus camera() const override { return cam; }
  PermissionStatus speech() const override { return speech_status; }
};

// One object can serve as the device or the speech permission service, since the single request()
// overrides both interfaces. It returns the status it was built with and prompts nobody.
struct FixedPermission final : recording::CaptureDevicePermissionService, screenshot::SpeechPermissionService {
  PermissionStatus status;
  explicit FixedPermission(PermissionStatus s) : status(s) {}
  PermissionStatus request() const override { return status; }
};

struct FakeListing final : screenshot::ScreenContentSource {
  screenshot::ScreenListing listing;
  protocol::NativeResult<screenshot::ScreenListing> read() const override { return listing; }
};

// Writes no image. It returns the path and sizes of the validated request, so the reply shows what
// the validation before it worked out.
struct FakeImageWriter final : screenshot::ScreenImageWriter {
  protocol::NativeResult<models::CapturedImagePayload> capture(const models::ValidatedCaptureRequest& r,
                                                     const std::optional<models::WindowInfo>&) const override {
    return models::CapturedImagePayload{r.request.output_path, r.output_pixel_size.width, r.output_pixel_size.height,
                                        r.display.scale_factor};
  }
};

// Every recognition and rendering service fails with words of its own, which
// the fixed replies must not show.
struct FailingMedia final : screenshot::HdrImageRenderer, screenshot::TextRecognitionService,
                            screenshot::QrRecognitionService {
  // Differs from the fixed replies in code, words and recoverable flag, so a leak of any one of
  // the three would break the comparison.
  static protocol::NativeFailure own() { return protocol::NativeServiceError{protocol::NativeErrorCode::captureFailed, "Own words.", false}; }
  protocol::NativeResult<models::OperationPayload> render(const std::string&, screenshot::HdrImageFormat) const override {
    return std::unexpected(own());
  }
  protocol::NativeResult<Json> recognize(const screenshot::ImageRecognitionRequest&) const override {
    return std::unexpected(own());
  }
  protocol::NativeResult<models::OperationPayload> warm() const override { return std::unexpected(own()); }
};

struct CountingSampler final : recording::RecordingSystemAudioSampler {
  // Mutable because sample() is const; it lets a test prove that a bad request was refused before
  // the sampler was reached.
  mutable int calls = 0;
  protocol::NativeResult<Json> sample(const std::string&) const override {
    ++calls;
    return Json::object({{"peak", 0.5}, {"rms", 0.25}, {"sampleCount", 10}});
  }
};

// Emits one event and returns 1, a value that can be told from the default success status when it
// comes back as the exit status.
struct EventRecorder final : recording::RecordingService {
  int run(const recording::RecordingRequestDTO&, int, recording::RecordingEventWriter& events) const override {
    events.write_line(R"({"event":"started"})");
    return 1;
  }
};

// Returns the text it was given, which proves that the body of the frame was decoded and reached
// the service.
struct EchoTranslation final : screenshot::TextTranslationService {
  protocol::NativeResult<Json> translate(const screenshot::TranslationRequest& r) const override {
    return Json::object({{"status", "translated"}, {"text", r.text}});
  }
};

struct FixedDisk final : recording::RecordingDiskCapacityService {
  // Needs more than 32 bits, so a narrowing on the way to the JSON number would change the reply.
  protocol::NativeResult<std::uint64_t> available_bytes() const override { return std::uint64_t{123456789012}; }
};

struct FakeDevices final : recording::RecordingInputDeviceService {
  protocol::NativeResult<std::vector<recording::RecordingInputDevice>> devices(recording::CaptureMediaType t) const override {
    // Only audio has a device; the empty list for the other type checks that the reply keeps an
    // empty array and does not drop the key.
    if (t == recording::CaptureMediaType::audio) return std::vector<recording::RecordingInputDevice>{{"mic-1", "Desk", true}};
    return std::vector<recording::RecordingInputDevice>{};
  }
};

using testing::Pipe;

constexpr std::int32_t kParent = 4242;

// All windows share display "1" and the same rectangle, so only id, process, application and layer
// can decide whether one is listed.
screenshot::ListedWindow window(std::string id, std::int32_t pid, std::string app, std::int64_t layer = 0) {
  return {models::WindowInfo{id, "1", pid, app, app, models::Rect{10, 10, 200, 100}, layer, 0, true}, app};
}

// Builds a new listing per call, so a test cannot disturb another one. The display measures 1000
// by 800 points at scale 2, hence 2000 by 1600 pixels.
std::shared_ptr<FakeListing> listing() {
  auto l = std::make_shared<FakeListing>();
  l->listing.displays = {models::DisplayInfo{"1", {0, 0, 1000, 800}, 2, {2000, 1600}, true}};
  // Window 1 belongs to the process that parent_pid reports, window 2 to an unrelated one, and
  // window 3 sits on layer 20 where the others have 0.
  l->listing.windows = {window("1", kParent, "velmora"), window("2", 77, "org.gnome.Nautilus"),
                        window("3", 78, "dock", 20)};
  return l;
}

// The test's runner: real stand-ins where nothing is set, fakes where a test says so.
NativeServices services(std::shared_ptr<FakeAccess> access = std::make_shared<FakeAccess>()) {
  // Takes a copy of the default services, so the replacements below and those made by a test stay
  // local to it.
  NativeServices s = NativeCli::with_defaults().services();
  s.access = access;
  // The three permission services copy their status now, while s.access keeps the shared object.
  // Changing the FakeAccess after this call would alter the status commands but not the request
  // commands.
  s.microphone_permission = std::make_shared<FixedPermission>(access->mic);
  s.camera_permission = std::make_shared<FixedPermission>(access->cam);
  s.speech_permission = std::make_shared<FixedPermission>(access->speech_status);
  s.parent_pid = [] { return kParent; };
  // Runs the work at once on the calling thread, so the tests need no event loop; the share test
  // replaces it to see the hand-over.
  s.on_main_thread = [](std::function<void()> work) { work(); };
  return s;
}

protocol::NativeExecution run(const NativeServices& s, std::vector<std::string> args) { return NativeCli(s).run(args); }

// Text is inserted unescaped, as the messages used here contain nothing that JSON would escape.
std::string failure(std::string_view code, std::string_view message, bool recoverable = true) {
  return R"({"error":{"code":")" + std::string(code) + R"(","message":")" + std::string(message) +
         R"(","recoverable":)" + (recoverable ? "true" : "false") + R"(},"ok":false,"schemaVersion":1})";
}

std::string permission_reply(std::string_view word) {
  return R"({"data":{"permission":")" + std::string(word) + R"("},"ok":true,"schemaVersion":1})";
}

std::string b64(std::string_view json) { return core::base64::encode(json); }

// Separates the commands that report a permission from those that ask for it. With no display the
// status is "notDetermined", but the request answers "denied". A refused microphone or camera is
// an error with status 1, while refused speech is a normal reply carrying "denied" and status 0.
TEST(NativeCli, PermissionQuestionsAnswerFromWhatThePlatformHas) {
  auto none = std::make_shared<FakeAccess>();
  auto all = std::make_shared<FakeAccess>();
  all->display = true;
  all->mic = all->cam = all->speech_status = PermissionStatus::granted;
  auto denied_speech = std::make_shared<FakeAccess>();
  denied_speech->speech_status = PermissionStatus::denied;

  struct Case {
    std::shared_ptr<FakeAccess> access;
    std::string command;
    protocol::NativeExecution expected;
  };
  const std::string mic_denied = failure("microphoneDenied", "Microphone access is required when microphone recording is enabled.");
  const std::string cam_denied = failure("cameraDenied", "Camera access is required when camera picture-in-picture is enabled.");
  // Comes from the restricted state, which is how a machine with no camera appears here; a denied
  // camera gives the cameraDenied code instead.
  const std::string no_camera = failure("cameraUnavailable", "No camera was found. Connect a camera to record with it.");
  auto camera_refused = std::make_shared<FakeAccess>();
  camera_refused->cam = PermissionStatus::denied;
  const Case cases[] = {
      {none, "status", {permission_reply("notDetermined"), 0}},
      {all, "status", {permission_reply("granted"), 0}},
      {none, "interaction-permission-status", {permission_reply("notDetermined"), 0}},
      {all, "interaction-permission-status", {permission_reply("granted"), 0}},
      {none, "request-interaction-permission", {permission_reply("denied"), 0}},
      {all, "request-interaction-permission", {permission_reply("granted"), 0}},
      {none, "microphone-status", {permission_reply("notDetermined"), 0}},
      {none, "camera-status", {permission_reply("restricted"), 0}},
      {all, "speech-permission-status", {permission_reply("granted"), 0}},
      {none, "request-microphone-permission", {mic_denied, 1}},
      {all, "request-microphone-permission", {permission_reply("granted"), 0}},
      {none, "request-camera-permission", {no_camera, 1}},
      {camera_refused, "request-camera-permission", {cam_denied, 1}},
      {all, "request-camera-permission", {permission_reply("granted"), 0}},
      {denied_speech, "request-speech-permission", {permission_reply("denied"), 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(run(services(c.access), {c.command}), c.expected);
  }
}

TEST(NativeCli, ListLeavesOutOnlyWhatItsContentServiceExcludes) {
  NativeServices s = services();
  // Excludes window 2 by its application, so the runs with and without the flag give opposite
  // results.
  s.content = screenshot::ContentService(listing(), {"org.gnome.Nautilus"}, {});

  // Checks the status first and prints the reply on a mismatch, because a failure envelope has no
  // windows to collect.
  auto ids = [](const protocol::NativeExecution& e) {
    EXPECT_EQ(e.status, 0) << e.reply;
    std::vector<std::string> out;
    const Json reply = Json::parse(e.reply);
    for (const auto& w : reply["data"]["windows"]) out.push_back(w["id"]);
    return out;
  };
  // The flag replaces the runner's exclusions by the parent process alone; the
  // dock window's layer is never listed.
  EXPECT_EQ(ids(run(s, {"list", "--exclude-parent-application"})), (std::vector<std::string>{"2"}));
  EXPECT_EQ(ids(run(s, {"list"})), (std::vector<std::string>{"1"}));
  // With no exclusions given, the parent's own window is listed as well, so leaving it out depends
  // on the flag or on the service's settings.
  s.content = screenshot::ContentService(listing());
  EXPECT_EQ(ids(run(s, {"list"})), (std::vector<std::string>{"1", "2"}));
}

TEST(NativeCli, CaptureChecksTheRequestAgainstAFreshListing) {
  NativeServices s = services();
  s.capture = screenshot::CaptureService(screenshot::ContentService(listing()), std::make_shared<FakeImageWriter>());
  // Encodes the request on each call, so the cases can be written as readable JSON.
  auto capture = [&](std::string_view json) { return run(s, {"capture", "--request-json", b64(json)}); };
  const std::string rect = R"("rectPoints":{"x":10,"y":10,"width":200,"height":100})";

  // The region of 200 by 100 points on a display of scale 2 becomes 400 by 200 pixels.
  EXPECT_EQ(capture(R"({"kind":"region","displayId":"1",)" + rect + R"(,"outputPath":"/tmp/a/shot.png"})"),
            (protocol::NativeExecution{R"({"data":{"heightPixels":200,"path":"/tmp/a/shot.png","scaleFactor":2,"widthPixels":400},"ok":true,"schemaVersion":1})",
                             0}));
  EXPECT_EQ(capture("{}"), (protocol::NativeExecution{failure("invalidRequest", "The capture request could not be decoded."), 2}));
  // The same region on a display id that the listing lacks: the JSON decodes, and the failure
  // comes from comparing it with the listing.
  EXPECT_EQ(capture(R"({"kind":"region","displayId":"9",)" + rect + R"(,"outputPath":"/tmp/shot.png"})"),
            (protocol::NativeExecution{failure("displayNotFound", "The selected display is no longer available."), 2}));
  // Window 1 belongs to the parent: with the exclusion it is gone from the listing.
  EXPECT_EQ(capture(R"({"kind":"window","displayId":"1","windowId":"1",)" + rect +
                    R"(,"outputPath":"/tmp/shot.png","excludeParentApplication":true})"),
            (protocol::NativeExecution{failure("windowNotFound", "The selected window moved or resized. Select it again."), 2}));
  // The previous request without the exclusion. It succeeds, which shows that the flag caused the
  // error and not the window or its rectangle.
  EXPECT_EQ(capture(R"({"kind":"window","displayId":"1","windowId":"1",)" + rect + R"(,"outputPath":"/tmp/shot.png"})")
                .status,
            0);
}

// Unusable request texts must be answered in the words of the command they were sent to. The
// recognition and prepare-capture commands report them as invalid arguments, the others as invalid
// requests, and recover-recording alone uses status 1.
TEST(NativeCli, RequestTextsThatAreNoRecordGiveEachCommandsOwnError) {
  NativeServices s = services();
  auto sampler = std::make_shared<CountingSampler>();
  s.system_audio_sampler = sampler;
  const std::string not_json = "eA==";
  struct Case {
    std::vector<std::string> args;
    protocol::NativeExecution expected;
  };
  const std::string bad_encoding = failure("invalidArguments", "The capture request is not valid base64 data.");
  // The failures lie at different depths: an empty argument, a record lacking its fields, an array
  // in place of an object, an empty displayId, and two JSON values in a row for thumbnail.
  const Case cases[] = {
      {{"recognize-text", "--request-json", ""}, {bad_encoding, 2}},
      {{"recognize-qr", "--request-json", not_json}, {bad_encoding, 2}},
      {{"prepare-capture", "--request-json", b64(R"({"schemaVersion":1})")}, {bad_encoding, 2}},
      {{"record", "--request-json", not_json}, {failure("invalidRequest", "The recording request could not be decoded."), 2}},
      {{"sample-recording-system-audio", "--request-json", b64(R"({"displayId":""})")},
       {failure("invalidRequest", "The recording request could not be decoded."), 2}},
      {{"recover-recording", "--request-json", not_json},
       {failure("invalidRequest", "The recording recovery request is invalid."), 1}},
      {{"inspect-edit-source", "--request-json", b64("[]")},
       {failure("invalidRequest", "The video inspection request could not be decoded."), 2}},
      {{"audio-waveform", "--request-json", not_json},
       {failure("invalidRequest", "The audio waveform request could not be decoded."), 2}},
      {{"export-edit", "--request-json", not_json}, {failure("invalidRequest", "The video edit export request is invalid."), 2}},
      {{"export-gif", "--request-json", not_json},
       {failure("invalidRequest", "The GIF export request exceeds its safe limits."), 2}},
      {{"thumbnail", "--request-json", b64("{} {}")}, {failure("invalidRequest", "The thumbnail request is not valid JSON."), 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(run(s, c.args), c.expected);
  }
  // The table holds a sampling request with an empty displayId; a count of zero shows it was
  // turned away before the service. The valid request that follows raises the count to one, so the
  // zero is not just a sampler that was never connected.
  EXPECT_EQ(sampler->calls, 0);
  EXPECT_EQ(run(s, {"sample-recording-system-audio", "--request-json", b64(R"({"displayId":"1"})")}),
            (protocol::NativeExecution{R"({"data":{"peak":0.5,"rms":0.25,"sampleCount":10},"ok":true,"schemaVersion":1})", 0}));
  EXPECT_EQ(sampler->calls, 1);
}

TEST(NativeCli, FixedRepliesDropTheServicesOwnError) {
  NativeServices s = services();
  auto media = std::make_shared<FailingMedia>();
  s.hdr_renderer = media;
  s.text_recognition = media;
  s.qr_recognition = media;
  // A valid request, so that the recognition commands get past decoding and reach the failing
  // service.
  const std::string request = b64(R"({"schemaVersion":1,"sessionId":"s","sourcePath":"/tmp/a.png"})");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"render-hdr", "--directory", "/tmp/hdr"}, "HDR image rendering is unavailable."},
      {{"recognize-text", "--request-json", request}, "Text recognition is unavailable."},
      {{"warm-text-recognition"}, "Text recognition is unavailable."},
      {{"recognize-qr", "--request-json", request}, "QR recognition is unavailable."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The expected code is outputFailed and the recoverable flag is true, although the service
    // reported captureFailed and false.
    EXPECT_EQ(run(s, c.args), (protocol::NativeExecution{failure("outputFailed", c.message), 1}));
  }
}

TEST(NativeCli, RecordWritesEventsAndNoEnvelope) {
  Pipe out;
  NativeServices s = services();
  s.recorder = std::make_shared<EventRecorder>();
  // Hands over the bare descriptor number; the pipe object keeps the descriptor and closes it
  // below.
  s.output_fd = out.write_end.get();
  // The reply is empty because the events have already gone to the descriptor, and the recorder's
  // return value becomes the status.
  EXPECT_EQ(run(s, {"record", "--request-json", b64(testing::fixture_text("wire/recording/record-request.json"))}),
            (protocol::NativeExecution{"", 1}));
  // Closed before reading, so that read returns 0 and does not block if no event was written.
  out.write_end.reset();
  char buf[64] = {};
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(read(out.read_end.get(), buf, sizeof buf))),
            "{\"event\":\"started\"}\n");
}

// Takes the length separately from the body, so a test can announce more or fewer bytes than it
// sends.
std::string frame(std::string_view body, std::uint32_t length) {
  // Four bytes with the highest first, each cast keeping the low eight bits. The length 524,289
  // becomes 00 08 00 01.
  std::string f{static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
                static_cast<char>(length)};
  return f + std::string(body);
}

TEST(NativeCli, TranslateTextReadsOneFrameFromStandardInput) {
  const std::string body = R"({"schemaVersion":1,"text":"Hello /x","sourceLanguage":"auto","targetLanguage":"fr"})";
  const protocol::NativeExecution unexpected{failure("internalError", "The native helper encountered an unexpected error."), 1};
  struct Case {
    const char* name;
    std::string input;
    protocol::NativeExecution expected;
  };
  // The body has 83 bytes. Announcing 84 makes the input end one byte early, and 524,289 is 512 *
  // 1024 + 1. The header case passes an explicit size, because a string built from the literal
  // alone would stop at its first zero byte.
  const Case cases[] = {
      {"a complete frame, trailing bytes ignored", frame(body, static_cast<std::uint32_t>(body.size())) + "garbage",
       {R"({"data":{"status":"translated","text":"Hello /x"},"ok":true,"schemaVersion":1})", 0}},
      {"zero length", frame("", 0), unexpected},
      {"length over the limit", frame(body, 524'289), unexpected},
      {"input ends inside the body", frame(body, static_cast<std::uint32_t>(body.size() + 1)), unexpected},
      {"input ends inside the header", std::string("\0\0", 2), unexpected},
      {"body that is not a request", frame("{}", 2), unexpected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe in;
    // The whole input is written before the command runs on this same thread, so it must fit into
    // the pipe's buffer; larger cases would block here.
    ASSERT_EQ(write(in.write_end.get(), c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
    // Without this the shortened inputs would leave the reader waiting for more bytes and the test
    // would hang; closing the end turns them into an end of input.
    in.write_end.reset();
    NativeServices s = services();
    s.translation = std::make_shared<EchoTranslation>();
    s.input_fd = in.read_end.get();
    EXPECT_EQ(run(s, {"translate-text"}), c.expected);
  }
}

TEST(NativeCli, DeviceAndCapacityReplies) {
  NativeServices s = services();
  s.disk_capacity = std::make_shared<FixedDisk>();
  s.input_devices = std::make_shared<FakeDevices>();
  EXPECT_EQ(run(s, {"recording-available-bytes"}),
            (protocol::NativeExecution{R"({"data":123456789012,"ok":true,"schemaVersion":1})", 0}));
  EXPECT_EQ(run(s, {"recording-input-devices"}),
            (protocol::NativeExecution{R"({"data":{"cameras":[],"microphones":[{"id":"mic-1","isDefault":true,"name":"Desk"}]},"ok":true,"schemaVersion":1})",
                             0}));
}

// Replaces the hand-over with a second thread that plays the main thread, then compares thread ids
// to learn where the share service was made.
TEST(NativeCli, ShareRunsOnTheMainThread) {
  NativeServices s = services();
  std::thread::id ran_on;
  s.on_main_thread = [&](std::function<void()> work) {
    std::thread main_stand_in([&] {
      ran_on = std::this_thread::get_id();
      work();
    });
    // Waits until the work is done, so the command has its result on return and the ids can be
    // read without a race.
    main_stand_in.join();
  };
  // Static so that the captureless factory below can write to it.
  static std::thread::id made_on;
  s.make_share_service = []() -> std::unique_ptr<screenshot::ShareService> {
    made_on = std::this_thread::get_id();
    struct Done final : screenshot::ShareService {
      protocol::NativeResult<void> share_image(const std::string&) override { return {}; }
    };
    return std::make_unique<Done>();
  };
  EXPECT_EQ(run(s, {"share", "--path", "/tmp/a.png"}),
            (protocol::NativeExecution{R"({"data":{"completed":true},"ok":true,"schemaVersion":1})", 0}));
  EXPECT_EQ(made_on, ran_on);
  // Rules out that the factory simply ran on the calling thread, which is the one that called
  // run().
  EXPECT_NE(made_on, std::this_thread::get_id());
}

}  // namespace
}  // namespace velmora::native::cli
