/*
 * Runs CameraCompositeRecorder on a fake writer with fake capture devices and a clock set by hand,
 * and checks which samples reach which track, at what time and with which picture. The Segment
 * fixture builds and attaches one recorder; a test pushes frames and audio into it, calls settle
 * to drain and detach, and reads the appended samples from the shared Control. The clock stands
 * still until a test moves it, so the heartbeat's repeats appear only where they are wanted.
 * Stalling a track stands for an encoder without room, while finish, cancel and the start signal
 * show how failures reach the callers.
 */
#include <gtest/gtest.h>

#include <future>
#include <numeric>

#include "core/log.h"
#include "recording/camera_composite_recorder.h"
#include "recording/recording_errors.h"
#include "support/fake_capture_devices.h"
#include "support/fake_media_writer.h"
#include "support/segment_harness.h"

namespace velmora::native::recording {
namespace {

using testing::Appended;
using testing::FakeMediaWriter;
using testing::host_ns;
using testing::screen_frame;

constexpr std::uint64_t kHostEpoch = 50'000'000'000;  // a host time well past zero
// Whole nanoseconds, so 33'333'333 and a trifle short of a real thirtieth. Times built from it
// land just before their grid time, and the recorder's rounding brings them onto it.
constexpr std::uint64_t kFrame = 1'000'000'000 / 30;

// A failure of another kind becomes a marker error, so the comparison in the test fails with a
// message and no exception is thrown.
protocol::NativeServiceError service_error(const protocol::NativeFailure& failure) {
  const auto* e = std::get_if<protocol::NativeServiceError>(&failure);
  return e != nullptr ? *e : protocol::NativeServiceError{protocol::NativeErrorCode::internalError, "not a service error", false};
}

// One segment on a fake writer with the clock held at the epoch, so no
// heartbeat runs unless a test lets the clock go.
struct Segment {
  // Shared with the fake writer, which the recorder owns, so a test can stall tracks and read what
  // was appended without reaching into the recorder.
  std::shared_ptr<FakeMediaWriter::Control> control = std::make_shared<FakeMediaWriter::Control>();
  std::shared_ptr<testing::FakeHostClock> clock = std::make_shared<testing::FakeHostClock>();
  testing::FakeStream stream;
  std::shared_ptr<testing::FakeCameras> cameras = std::make_shared<testing::FakeCameras>();
  std::shared_ptr<testing::FakeAudioSources> audio = std::make_shared<testing::FakeAudioSources>();
  std::shared_ptr<CameraOverlaySource> camera;
  std::shared_ptr<MicrophoneCaptureSource> microphone;
  // Atomic because the failure handler need not run on the test's thread; tests poll it with
  // eventually.
  std::atomic<int> failures = 0;

  // Counts audio buffers as the recorder takes them in, including those it then drops for coming
  // before the epoch or after a failure. settle relies on this.
  struct Health final : RecordingHealthMonitor {
    std::atomic<int> frames = 0, audio = 0;
    void wrote_screen_frame() override { ++frames; }
    void received_audio(const AudioBuffer&, RecordingAudioLane) override { ++audio; }
  };
  std::shared_ptr<Health> health = std::make_shared<Health>();
  int audio_sent = 0;
  // Declared last so that it is destroyed first, while the counters, the clock and the stream it
  // may still use are alive.
  std::unique_ptr<CameraCompositeRecorder> recorder;

  struct Options {
    bool camera = false;
    bool camera_size = true;
    bool system_audio = false;
    bool microphone = false;
  };

  // A separate constructor, because a default argument could not use Options{} here: the nested
  // struct's member initializers are not usable until Segment is complete.
  Segment() : Segment(Options{}) {}
  explicit Segment(Options o) {
    core::log::set_program("velmora-native");
    // Held before the recorder exists, so not even its first look at the clock sees a running
    // time.
    clock->hold(kHostEpoch);
    SegmentInputs inputs;
    if (o.camera) {
      camera = std::make_shared<CameraOverlaySource>(cameras, std::nullopt, nullptr);
      EXPECT_TRUE(camera->start());
      // With camera_size off, the recorder gets a camera but no size for it, a mismatch that has
      // to end the segment.
      if (o.camera_size) inputs.camera_pixel_size = models::Size{320, 240};
      inputs.camera = camera;
    }
    if (o.microphone) {
      microphone = std::make_shared<MicrophoneCaptureSource>(audio, std::nullopt, nullptr);
      EXPECT_TRUE(microphone->start());
      inputs.microphone = microphone;
    }
    inputs.failure_handler = [this] { ++failures; };
    inputs.health = health;
    RecordingSegmentSettings settings{.frame_rate = 30, .system_audio = o.system_audio, .microphone = o.microphone};
    auto made = CameraCompositeRecorder::create(
        "/nonexistent/seg.mp4", {640, 360, 4'000'000}, settings, std::move(inputs),
        [c = control](const std::string&) -> std::expected<std::unique_ptr<MediaWriter>, MediaWriterError> {
          // The path is ignored and the fake keeps everything in memory, so a folder that does not
          // exist will do.
          return std::make_unique<FakeMediaWriter>(c);
        },
        clock);
    EXPECT_TRUE(made);
    if (!made) return;
    recorder = std::move(*made);
    EXPECT_TRUE(recorder->attach(stream));
  }
  // Tests that called settle have detached already, so detach has to accept being called twice.
  ~Segment() {
    if (recorder) recorder->detach(stream);
  }

  // Takes a position in frame intervals after the epoch: 0.6 is about 20 ms. It must not be
  // negative, as the result is cast to an unsigned number; a test that needs an earlier stamp
  // builds it directly.
  void frame_at(double frames, std::uint8_t shade = 0x40) {
    stream.screen(screen_frame(64, 36, shade), host_ns(kHostEpoch + static_cast<std::uint64_t>(frames * kFrame)));
  }
  void mic(std::uint64_t pts) {
    // Raised before the delivery, so the count of received buffers cannot get ahead of the number
    // settle waits for.
    ++audio_sent;
    audio->microphone->deliver(testing::stereo_buffer(960, 0.1f, pts));
  }
  void system(std::uint64_t pts) {
    ++audio_sent;
    // System audio comes through the screen stream, while the microphone has its own source, so
    // the two can arrive by different routes.
    stream.audio(testing::stereo_buffer(960, 0.1f, pts));
  }
  // Every sample handed in so far has been through the writer queue.
  void settle() {
    // Waits on the audio count first, since a detach before that could lose buffers still on their
    // way. Call it once the last sample is in.
    EXPECT_TRUE(testing::eventually([this] { return health->audio == audio_sent; }));
    recorder->detach(stream);
  }
  // Track 0 is the screen. The values count thirtieths of a second from the first frame, so each
  // is a slot number on the frame grid.
  std::vector<std::int64_t> screen_pts() {
    std::vector<std::int64_t> out;
    for (const auto& a : control->of_track(0)) out.push_back(a.pts.value);
    return out;
  }
  // The picture number tells which render a frame shows, counted from 0. Equal neighbours mean
  // that a picture was repeated.
  std::vector<int> screen_pictures() {
    std::vector<int> out;
    for (const auto& a : control->of_track(0)) out.push_back(a.picture);
    return out;
  }
};

// The rate is width times height times frames a second times a factor: 0.1 for H.264 standard and
// 0.16 for high, 0.065 and 0.1 for HEVC. So 1280x720 at 30 gives 27'648'000 pixels a second and
// 2'764'800 bits.
TEST(SegmentWriter, CameraBitRateTable) {
  struct Case {
    std::int32_t w, h, fps;
    VideoCodec codec;
    RecordingQuality quality;
    // Small results are raised to 2'000'000 for H.264 and 1'500'000 for HEVC, which also covers a
    // width of zero. Large ones are cut by codec and quality: 3840x2160 at 60 in H.264 standard
    // comes to 49'766'400 and is held at 35'000'000.
    std::int64_t want;
  } cases[] = {
      {1280, 720, 30, VideoCodec::h264, RecordingQuality::standard, 2'764'800},
      {320, 240, 30, VideoCodec::h264, RecordingQuality::standard, 2'000'000},
      {1280, 720, 30, VideoCodec::h264, RecordingQuality::high, 4'423'680},
      {3840, 2160, 60, VideoCodec::h264, RecordingQuality::high, 60'000'000},
      {3840, 2160, 60, VideoCodec::h264, RecordingQuality::standard, 35'000'000},
      {1280, 720, 30, VideoCodec::hevc, RecordingQuality::standard, 1'797'120},
      {320, 240, 30, VideoCodec::hevc, RecordingQuality::standard, 1'500'000},
      {1920, 1080, 60, VideoCodec::hevc, RecordingQuality::high, 12'441'600},
      {3840, 2160, 60, VideoCodec::hevc, RecordingQuality::high, 40'000'000},
      {3840, 2160, 60, VideoCodec::hevc, RecordingQuality::standard, 24'000'000},
      {0, 720, 1, VideoCodec::h264, RecordingQuality::standard, 2'000'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "@" + std::to_string(c.fps));
    EXPECT_EQ(camera_bit_rate(c.w, c.h, c.fps, c.codec, c.quality), c.want);
  }
}

// A stamp goes to the nearest slot. In the second case 0.6 and 1.4 both round to slot 1: the first
// is written there, the second only becomes the current picture, which then fills slot 2 before
// the frame at 3 arrives.
TEST(SegmentWriter, FramesLandOnTheGrid) {
  struct Case {
    const char* name;
    std::vector<double> frames;  // stream stamps, in frame intervals after the epoch
    // A gap is filled with at most three repeats before the new frame. From 0 to 5 that gives
    // slots 1, 2 and 3 and then 5, leaving slot 4 empty; from 0 to 10 there are still just three.
    std::vector<std::int64_t> pts;
    std::vector<int> pictures;  // which render each appended frame shows
  } cases[] = {
      {"five intervals late: three repeats, then the frame", {0, 5}, {0, 1, 2, 3, 5}, {0, 0, 0, 0, 1}},
      {"two frames on one grid time: the second only replaces the picture", {0, 0.6, 1.4, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}},
      {"a dropped frame's picture fills the gap", {0, 0.49, 2}, {0, 1, 2}, {0, 1, 2}},
      {"steady thirty frames a second", {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}},
      {"a long gap is bridged by three repeats only", {0, 10}, {0, 1, 2, 3, 10}, {0, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new segment for each case, since the first frame sets the epoch for all that follow.
    Segment s;
    for (double f : c.frames) s.frame_at(f);
    s.settle();
    EXPECT_EQ(s.screen_pts(), c.pts);
    EXPECT_EQ(s.screen_pictures(), c.pictures);
    for (const auto& a : s.control->of_track(0)) EXPECT_EQ(a.pts.timescale, 30);
  }
}

TEST(SegmentWriter, FirstSampleWithAnImageStartsTheSegment) {
  Segment s;
  s.stream.screen(nullptr, host_ns(kHostEpoch - kFrame));  // an idle sample
  s.frame_at(0);
  s.settle();
  // If the idle sample had started the segment, the epoch would lie one interval earlier and this
  // frame would be at 1.
  EXPECT_EQ(s.screen_pts(), (std::vector<std::int64_t>{0}));
  EXPECT_EQ(s.recorder->epoch_host_time_nanoseconds(), kHostEpoch);
  ASSERT_TRUE(s.recorder->signals().wait_until_started(std::chrono::seconds(1)));
}

// The clock is moved by hand, so what the heartbeat writes follows from the
// times alone, not from how often a busy machine let its timer run.
TEST(SegmentWriter, HeartbeatKeepsAnIdleScreenMoving) {
  Segment s;
  // The clock still stands at slot 0 while these frames fill slots 0 to 9, so the heartbeat finds
  // no slot to fill.
  for (int i = 0; i < 10; ++i) s.frame_at(i, 1);
  // All ten must be written before the clock jumps, or repeats of an earlier picture could take
  // slots meant for these frames.
  ASSERT_TRUE(testing::eventually([&] { return s.screen_pts().size() == 10; }));
  // The screen goes still for a second: the heartbeat repeats the last picture
  // in every slot up to the present, however late its tick comes.
  s.clock->hold(kHostEpoch + 40 * kFrame + kFrame / 2);
  // Slots 0 to 40 make 41 frames. The clock stands between slots 40 and 41, clear of either edge,
  // so the count does not hang on rounding.
  ASSERT_TRUE(testing::eventually([&] { return s.screen_pts().size() >= 41; }));
  for (int i = 41; i < 46; ++i) s.frame_at(i, 2);
  s.settle();
  // The expected list is each slot from 0 to 45 once, so one comparison finds a hole, a double and
  // a frame out of order alike.
  std::vector<std::int64_t> every_slot(46);
  std::iota(every_slot.begin(), every_slot.end(), 0);
  EXPECT_EQ(s.screen_pts(), every_slot) << "no hole, no slot twice, none ahead of the clock";
  const std::vector<int> pictures = s.screen_pictures();
  ASSERT_EQ(pictures.size(), 46u);
  // Compared with the last picture before the pause, not with a fixed number, as only the
  // repeating matters here.
  for (std::size_t i = 10; i <= 40; ++i) EXPECT_EQ(pictures[i], pictures[9]) << "slot " << i << " repeats the last picture";
  EXPECT_NE(pictures[41], pictures[40]);
}

// The first frame is written a while after its capture (five frames here, as
// the encoder's first picture can take): the slots since then are repeated at
// once, so the next sample, which repeats at most three slots itself, leaves
// no hole before it.
TEST(SegmentWriter, ALateFirstFrameIsCaughtUpBeforeTheNextSample) {
  Segment s;
  s.clock->hold(kHostEpoch + 5 * kFrame + kFrame / 2);
  // Stamped at slot 0 while the clock already stands past slot 5, as if writing it had taken that
  // long.
  s.frame_at(0, 1);
  ASSERT_TRUE(testing::eventually([&] { return !s.screen_pts().empty(); }));
  // Without the catch-up this frame would add only three repeats of its own, giving 0, 1, 2, 3, 6
  // with slots 4 and 5 missing.
  s.frame_at(6, 2);
  s.settle();
  EXPECT_EQ(s.screen_pts(), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(s.screen_pictures(), (std::vector<int>{0, 0, 0, 0, 0, 0, 1}));
}

// The clock jumps ten frames while the encoder has no room: once it has room
// again, the repeats fill every slot up to the present, so the file has no
// holes and ends where the time it covers ends.
TEST(SegmentWriter, ALateOrParkedRepeatFillsTheSlotsUpToThePresent) {
  Segment s;
  s.frame_at(0);
  // The first frame must be in the file before the stall, or it would be parked itself and no
  // repeat would be due.
  ASSERT_TRUE(testing::eventually([&] { return s.screen_pts().size() == 1; }));
  s.control->set_stalled(0, true);
  s.clock->hold(kHostEpoch + 10 * kFrame + kFrame / 2);
  // The heartbeat's timer runs in real time although the clock is held, so this gives it time to
  // come due while the encoder is full.
  std::this_thread::sleep_for(std::chrono::nanoseconds(3 * kFrame));
  s.control->set_stalled(0, false);
  ASSERT_TRUE(testing::eventually([&] { return s.screen_pts().size() >= 2; }));
  // Ticks that find the clock still on the same slot add nothing.
  std::this_thread::sleep_for(std::chrono::nanoseconds(5 * kFrame));
  s.settle();
  // Slot 10 is where the clock stands. All eleven frames show picture 0, because no second frame
  // was ever sent.
  EXPECT_EQ(s.screen_pts(), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(s.screen_pictures(), std::vector<int>(11, 0));
}

// A busy screen on a machine that cannot encode every frame: whatever was
// dropped, the file reaches the moment of the stop, with the newest picture.
// The encoder's backlog can take longer to drain than a busy moment (a second
// here): the closing picture waits for it.
TEST(SegmentWriter, TheNewestPictureClosesTheSegmentAtItsEnd) {
  // A short and a long stall must end the same way; the long one shows that finish waits out a
  // backlog of a full second.
  for (const auto stall : {std::chrono::milliseconds(50), std::chrono::milliseconds(1000)}) {
    SCOPED_TRACE(stall.count());
    Segment s;
    s.frame_at(0);
    ASSERT_TRUE(testing::eventually([&] { return s.screen_pts().size() == 1; }));
    s.control->set_stalled(0, true);
    // One interval past the last frame's stamp, so the end of the segment and the newest picture
    // have different times.
    s.clock->hold(kHostEpoch + 60 * kFrame);
    s.frame_at(59);  // rendered, but the encoder has no room for it
    s.settle();
    // finish blocks this thread while it waits for the encoder, so another thread has to make
    // room.
    std::thread release([&] {
      std::this_thread::sleep_for(stall);
      s.control->set_stalled(0, false);
    });
    const auto finished = s.recorder->finish();
    // A thread must be joined before it is destroyed, and the lambda uses s, which goes away at
    // the end of the round.
    release.join();
    EXPECT_TRUE(finished);
    // The waiting render is written at the stop time, slot 60, and not at its own slot 59. The
    // slots between stay empty.
    EXPECT_EQ(s.screen_pts(), (std::vector<std::int64_t>{0, 60}));
    EXPECT_EQ(s.screen_pictures(), (std::vector<int>{0, 1})) << "the second render closes the file";
  }
}

// While the encoder is full just one frame is kept, the newest, and it is written as soon as there
// is room, without a new sample to push it along.
TEST(SegmentWriter, ParkedFrameWaitsForTheEncoder) {
  Segment s;
  s.control->set_stalled(0, true);
  s.frame_at(0, 1);
  s.frame_at(1, 2);  // replaces the parked frame
  // A parked frame is not in the file yet, so it does not count towards the duration.
  EXPECT_EQ(s.recorder->recorded_duration(), MediaTime::zero());
  EXPECT_TRUE(s.screen_pts().empty());
  s.control->set_stalled(0, false);
  ASSERT_TRUE(testing::eventually([&] { return s.screen_pts().size() == 1; }));
  s.frame_at(2, 3);
  s.settle();
  // The file starts at slot 1: the first frame set the epoch but was replaced before it could be
  // written. Its render still counts, so the pictures are 1 and 2.
  EXPECT_EQ(s.screen_pts(), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(s.screen_pictures(), (std::vector<int>{1, 2}));
}

// One way to break a segment: run sends the samples that do it, stage is the word expected in the
// log line, and error is what finish and the waiters must return.
struct FailureCase {
  const char* name;
  Segment::Options options;
  std::function<void(Segment&)> run;
  std::string stage;
  protocol::NativeServiceError error;
};

// Whatever breaks the segment, the outcome has the same form: one log line, one call of the
// failure handler, and the same error for everyone who asks.
TEST(SegmentWriter, FailuresPrintOneLineAndEndTheSegment) {
  const FailureCase cases[] = {
      {"a stamp that is no number after the first frame", {},
       [](Segment& s) {
         // The first frame is good, so the start has succeeded. Two bad stamps follow, yet one
         // failure is reported: after the first, the segment takes nothing more.
         s.frame_at(0);
         s.stream.screen(screen_frame(64, 36), MediaTime::invalid());
         s.stream.screen(screen_frame(64, 36), MediaTime::indefinite());
       },
       "screen-timestamp", recording_failed()},
      {"a camera that delivered no frame", {.camera = true},
       [](Segment& s) { s.frame_at(0); }, "camera-frame-unavailable", camera_unavailable()},
      {"a camera given without a size", {.camera = true, .camera_size = false},
       [](Segment& s) {
         // The camera does deliver a frame here, so only the missing size can be what fails.
         s.cameras->device->deliver(testing::solid_frame(320, 240));
         ASSERT_TRUE(s.camera->wait_for_first_frame());
         s.frame_at(0);
       },
       "camera-frame-unavailable", camera_unavailable()},
      {"a frame from before the epoch", {},
       [](Segment& s) {
         // This first frame sets the epoch, so the next one lies two intervals before it and would
         // get a negative time.
         s.frame_at(2);
         s.frame_at(0);
       },
       "screen-snapshot", recording_failed()},
      {"the encoder refuses a frame", {},
       [](Segment& s) {
         s.control->refuse_appends = true;
         s.frame_at(0);
       },
       "append-screen", recording_failed()},
      {"a microphone stalled past half a second", {.microphone = true},
       [](Segment& s) {
         s.frame_at(0);
         // Audio counts only once the epoch is known, so the stall begins after the segment has
         // started.
         ASSERT_TRUE(s.recorder->signals().wait_until_started(std::chrono::seconds(5)));
         s.control->set_stalled(1, true);
         // Forty buffers 20 ms apart make 800 ms, well past the half second that may wait for a
         // stalled track.
         for (int i = 0; i < 40; ++i)
           s.mic(kHostEpoch + (i + 1) * 20'000'000ull);
       },
       "audio-backpressure", recording_failed()},
      {"system audio stalled past half a second", {.system_audio = true},
       [](Segment& s) {
         s.frame_at(0);
         ASSERT_TRUE(s.recorder->signals().wait_until_started(std::chrono::seconds(5)));
         // Without a microphone, system audio is track 1, the same number the microphone has in
         // the case above.
         s.control->set_stalled(1, true);
         for (int i = 0; i < 40; ++i) s.system(kHostEpoch + (i + 1) * 20'000'000ull);
       },
       "audio-backpressure", recording_failed()},
      {"two microphone buffers at one time", {.microphone = true},
       [](Segment& s) {
         s.frame_at(0);
         ASSERT_TRUE(s.recorder->signals().wait_until_started(std::chrono::seconds(5)));
         // The second buffer is not later than the first. The error names the microphone, since
         // its stamps are what went wrong.
         s.mic(kHostEpoch + 20'000'000);
         s.mic(kHostEpoch + 20'000'000);
       },
       "non-monotonic-audio", microphone_unavailable()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Segment s(c.options);
    ::testing::internal::CaptureStderr();
    c.run(s);
    s.settle();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Compares the whole output, so a second line or any other message on stderr fails the case
    // too.
    EXPECT_EQ(err, "velmora-native recording-writer-failed stage=" + c.stage +
                       " status=1 domain=none code=0 underlyingDomain=none underlyingCode=0\n");
    EXPECT_EQ(s.failures, 1);
    // finish comes after the failure and must report its cause, not a general error about ending a
    // broken file.
    auto finished = s.recorder->finish();
    ASSERT_FALSE(finished);
    EXPECT_EQ(service_error(finished.error()), c.error);
    // Some cases have already waited with success. A later failure replaces that result, so a new
    // wait gets the error.
    auto waited = s.recorder->signals().wait_until_started(std::chrono::seconds(1));
    ASSERT_FALSE(waited);
    EXPECT_EQ(service_error(waited.error()), c.error) << "waiters get the segment's failure";
  }
}

// The start signal and the writer fail separately: a wait that times out settles the signal for
// good, while the writer goes on and can still produce a good file.
TEST(SegmentWriter, StalledStartFailsOnlyTheSignals) {
  Segment s;
  ::testing::internal::CaptureStderr();
  auto first = s.recorder->signals().wait_until_started(std::chrono::milliseconds(100));
  ASSERT_FALSE(first);
  EXPECT_EQ(service_error(first.error()), screen_stalled());
  EXPECT_EQ(service_error(first.error()).message,
            "Screen frames stopped being written. Recording sources were retained for recovery.");
  s.frame_at(0);
  s.settle();
  EXPECT_EQ(s.screen_pts(), (std::vector<std::int64_t>{0})) << "the writer kept taking frames";
  // A frame has been written by now, yet the answer remains the timeout's. A later caller must not
  // see a start that an earlier one was told had failed.
  auto second = s.recorder->signals().wait_until_started(std::chrono::seconds(5));
  ASSERT_FALSE(second);
  EXPECT_EQ(service_error(second.error()), screen_stalled());
  // The failure handler is for the writer's own failures, and the log line checked below is
  // missing for the same reason.
  EXPECT_EQ(s.failures, 0);
  EXPECT_TRUE(s.recorder->finish()) << "the file itself is fine";
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("recording-writer-failed"), std::string::npos);
}

// With both lanes on, the tracks are screen 0, system audio 1 and microphone 2. The first screen
// frame sets time zero for all of them, and audio stamped before it is dropped.
TEST(SegmentWriter, AudioIsTimedFromTheFirstScreenFrame) {
  Segment s({.system_audio = true, .microphone = true});
  s.mic(kHostEpoch - 40'000'000);  // before any frame
  // The buffer has to be handled before the frame is sent; otherwise it might arrive after the
  // epoch is set and test the same path as the next one.
  ASSERT_TRUE(testing::eventually([&] { return s.health->audio == 1; }));
  s.frame_at(0);
  ASSERT_TRUE(s.recorder->signals().wait_until_started(std::chrono::seconds(5)));
  s.mic(kHostEpoch - 20'000'000);  // before the epoch
  s.mic(kHostEpoch + 20'000'000);
  s.system(kHostEpoch + 20'000'000);  // same time, other lane
  s.settle();
  const auto microphone = s.control->of_track(2);
  // Three buffers went in and one came out: those at 40 ms and 20 ms before the epoch are gone.
  ASSERT_EQ(microphone.size(), 1u);
  // The stamp is kept relative to the epoch: 20 ms after it becomes 20/1000, not a slot of the
  // frame grid.
  EXPECT_EQ(microphone[0].pts, MediaTime::make(20, 1000));
  // An equal stamp on the other lane is no error, because the order of stamps is kept for each
  // lane by itself.
  EXPECT_EQ(s.control->of_track(1).size(), 1u);
  EXPECT_EQ(s.failures, 0);
}

TEST(SegmentWriter, MicrophoneAfterAFailureIsDropped) {
  Segment s({.microphone = true});
  s.frame_at(0);
  ASSERT_TRUE(s.recorder->signals().wait_until_started(std::chrono::seconds(5)));
  ::testing::internal::CaptureStderr();
  s.stream.screen(screen_frame(64, 36), MediaTime::invalid());
  // Waits for the failure so that all the microphone buffers come after it.
  ASSERT_TRUE(testing::eventually([&] { return s.failures == 1; }));
  // Nothing can be written any more: kept, these would pile up until detach.
  for (int i = 0; i < 10; ++i) s.mic(kHostEpoch + (i + 1) * 20'000'000ull);
  // settle returns only when all ten buffers were counted as received, so they were taken in and
  // dropped, not left waiting.
  s.settle();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("stage=screen-timestamp"), std::string::npos);
  EXPECT_TRUE(s.control->of_track(1).empty());
}

// Audio that waits for room at the stop still belongs to the recording, so finish holds on until
// the track can take it.
TEST(SegmentWriter, FinishWaitsForABusyAudioInput) {
  Segment s({.microphone = true});
  s.frame_at(0);
  ASSERT_TRUE(s.recorder->signals().wait_until_started(std::chrono::seconds(5)));
  s.control->set_stalled(1, true);
  // Five buffers make 100 ms, far below the half second that would end the segment.
  for (int i = 0; i < 5; ++i) s.mic(kHostEpoch + (i + 1) * 20'000'000ull);
  s.settle();
  // The track gets room only after finish has most likely begun to wait, which is the situation
  // under test.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s.control->set_stalled(1, false);
  });
  auto finished = s.recorder->finish();
  release.join();
  EXPECT_TRUE(finished) << "a short busy spell does not fail the stop";
  // All five must be there; ending with fewer would cut the sound short without an error.
  EXPECT_EQ(s.control->of_track(1).size(), 5u);
}

// No frame means nothing worth keeping: finish cancels the writer and does not close an empty
// file.
TEST(SegmentWriter, FinishWithoutAFrameCancelsTheFile) {
  Segment s({.camera = true, .camera_size = false});
  s.settle();
  auto finished = s.recorder->finish();
  ASSERT_FALSE(finished);
  // The camera without a size is the reason for the failure, so its error comes before the general
  // one for a recording without frames.
  EXPECT_EQ(service_error(finished.error()), camera_unavailable()) << "the segment's own failure error";
  EXPECT_EQ(s.control->status, MediaWriterStatus::cancelled);
  EXPECT_EQ(s.recorder->recorded_duration(), MediaTime::zero());
  // The epoch comes from the first screen frame, so without one there is no value, not a zero.
  EXPECT_EQ(s.recorder->epoch_host_time_nanoseconds(), std::nullopt);
}

TEST(SegmentWriter, CancelReleasesTheWaiter) {
  Segment s;
  // The wait may begin before or after the cancel, and both orders must give the same answer. The
  // limit of 30 seconds is far away, so the wait ends through the cancel.
  auto waiting = std::async(std::launch::async, [&] { return s.recorder->signals().wait_until_started(std::chrono::seconds(30)); });
  s.recorder->cancel();
  auto waited = waiting.get();
  ASSERT_FALSE(waited);
  // A timeout would have given the error for a stalled screen, so this also shows which of the two
  // ended the wait.
  EXPECT_EQ(service_error(waited.error()), recording_failed());
  EXPECT_EQ(s.control->status, MediaWriterStatus::cancelled);
}

TEST(SegmentWriter, RefusedScreenSizeIsAnUnavailableCodec) {
  auto control = std::make_shared<FakeMediaWriter::Control>();
  // The screen below is 8x8, under this minimum, so the fake writer refuses its video track.
  control->minimum_video_size = 16;
  auto made = CameraCompositeRecorder::create(
      "/nonexistent/seg.mp4", {8, 8, 1'000'000}, {.frame_rate = 30, .codec = VideoCodec::hevc}, {},
      [control](const std::string&) -> std::expected<std::unique_ptr<MediaWriter>, MediaWriterError> {
        return std::make_unique<FakeMediaWriter>(control);
      });
  // The refusal shows when the recorder is created, before any stream is attached, so a recording
  // cannot start with a codec that does not work.
  ASSERT_FALSE(made);
  EXPECT_EQ(service_error(made.error()), codec_unavailable());
  // The message is checked word for word, as it is meant to be read by the user.
  EXPECT_EQ(service_error(made.error()).message, "The selected recording codec is unavailable on this computer.");
}

}  // namespace
}  // namespace velmora::native::recording
