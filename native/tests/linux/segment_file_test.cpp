// Segment files written through FFmpeg, read back with ffprobe and ffmpeg.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <sstream>

#include "core/log.h"
#include "linux/media/av_encoded_samples.h"
#include "linux/media_writer/ffmpeg_media_writer.h"
#include "recording/camera_composite_recorder.h"
#include "recording/media_validator.h"
#include "recording/recording_errors.h"
#include "support/fake_capture_devices.h"
#include "support/fake_media_writer.h"
#include "support/segment_harness.h"
#include "testcam/pattern_camera.h"

namespace velmora::native::recording {
namespace {

namespace fs = std::filesystem;
using testing::host_ns;

constexpr std::uint64_t kEpoch = 50'000'000'000;

std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

bool have_ffprobe() { return ::access("/usr/bin/ffprobe", X_OK) == 0 && ::access("/usr/bin/ffmpeg", X_OK) == 0; }

struct TempFolder {
  fs::path path;
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "velmora-segment.XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path); }
};

struct FileSegment {
  struct Options {
    std::int32_t width = 1280, height = 720;
    VideoCodec codec = VideoCodec::h264;
    bool camera = false;
    bool audio = false;
    bool hold_clock = true;
  };

  TempFolder folder;
  std::string path = (folder.path / "seg.mp4").string();
  testing::FakeStream stream;
  std::shared_ptr<testing::FakeCameras> cameras = std::make_shared<testing::FakeCameras>();
  std::shared_ptr<testing::FakeAudioSources> audio = std::make_shared<testing::FakeAudioSources>();
  std::shared_ptr<testing::FakeHostClock> clock = std::make_shared<testing::FakeHostClock>();
  std::shared_ptr<CameraOverlaySource> camera;
  std::shared_ptr<MicrophoneCaptureSource> microphone;
  MediaWriter* writer = nullptr;
  std::unique_ptr<CameraCompositeRecorder> recorder;
  protocol::NativeResult<std::unique_ptr<CameraCompositeRecorder>> made = std::unexpected(protocol::NativeFailure{recording_failed()});

  explicit FileSegment(Options o) {
    core::log::set_program("velmora-native");
    if (o.hold_clock) clock->hold(kEpoch);
    SegmentInputs inputs;
    if (o.camera) {
      camera = std::make_shared<CameraOverlaySource>(cameras, std::nullopt, nullptr);
      EXPECT_TRUE(camera->start());
      cameras->device->deliver(testcam::pattern_frame(0, kEpoch));
      EXPECT_TRUE(camera->wait_for_first_frame());
      inputs.camera = camera;
      inputs.camera_pixel_size = camera->current_frame_size();
    }
    if (o.audio) {
      microphone = std::make_shared<MicrophoneCaptureSource>(audio, std::nullopt, nullptr);
      EXPECT_TRUE(microphone->start());
      inputs.microphone = microphone;
    }
    RecordingSegmentSettings settings{.frame_rate = 30, .codec = o.codec, .system_audio = o.audio, .microphone = o.audio};
    made = CameraCompositeRecorder::create(
        path, {o.width, o.height, 6'000'000}, settings, std::move(inputs),
        [this](const std::string& p) {
          auto w = linux_platform::open_ffmpeg_media_writer(p);
          if (w) writer = w->get();
          return w;
        },
        clock);
    if (!made) return;
    recorder = std::move(*made);
    EXPECT_TRUE(recorder->attach(stream));
  }

  // Feeds `count` frames of 1/30 s with audio up to each frame's time, waiting
  // for the encoders between frames as a real-time source would. `sounds`
  // picks the 20 ms buffers (by their time in the segment) the sources hand
  // over, and `make` what they hold.
  using SoundFilter = std::function<bool(std::uint64_t offset_ns)>;
  using SoundMaker = std::function<AudioBufferPtr(float level, std::uint64_t pts_ns)>;
  void feed(int count, bool with_audio, const SoundFilter& sounds = nullptr,
            const SoundMaker& make = [](float level, std::uint64_t pts) { return testing::stereo_buffer(960, level, pts); }) {
    std::uint64_t audio_at = kEpoch;
    for (int i = 0; i < count; ++i) {
      const std::uint64_t at = kEpoch + static_cast<std::uint64_t>(i) * 1'000'000'000 / 30;
      // The first frame starts the writer; from then on its queues may be full.
      // The recorder takes each frame on its own queue: once it has, the
      // writer's readiness says whether the next one has room.
      if (i > 0) {
        recorder->recorded_duration();
        ASSERT_TRUE(testing::eventually([&] {
          for (TrackId t = 0; t < 4; ++t)
            if (t < tracks() && !writer->is_ready(t)) return false;
          return true;
        }));
      }
      if (camera) cameras->device->deliver(testcam::pattern_frame(i, at));
      stream.screen(testing::screen_frame(1280, 720, static_cast<std::uint8_t>(i * 3)), host_ns(at));
      while (with_audio && audio_at + 20'000'000 <= at + 33'000'000) {
        audio_at += 20'000'000;
        if (sounds && !sounds(audio_at - kEpoch)) continue;
        stream.audio(make(0.2f, audio_at));
        audio->microphone->deliver(make(-0.2f, audio_at));
      }
    }
  }
  TrackId tracks() const { return 1 + (camera ? 1 : 0) + (microphone ? 2 : 0); }

  std::string finish_and_log() {
    ::testing::internal::CaptureStderr();
    recorder->detach(stream);
    EXPECT_TRUE(recorder->finish());
    return ::testing::internal::GetCapturedStderr();
  }
};

// The presentation times of one stream's packets, in seconds, in time order.
std::vector<double> packet_times(const std::string& path, const char* stream) {
  std::istringstream lines(output_of(std::string("ffprobe -v error -select_streams ") + stream +
                                     " -show_entries packet=pts_time -of csv=p=0 " + path));
  std::vector<double> times;
  for (std::string line; std::getline(lines, line);) times.push_back(std::stod(line));
  std::sort(times.begin(), times.end());
  return times;
}

// The number after `key=` in the recorder's summary line.
std::optional<long> summary_value(const std::string& log, const std::string& key) {
  const auto at = log.find(" " + key + "=");
  if (at == std::string::npos) return std::nullopt;
  return std::strtol(log.c_str() + at + key.size() + 2, nullptr, 10);
}

// What every recording of `fed` frames of 1/30 s must show, however busy the
// machine that made it (a busy encoder may leave frame slots empty, so the
// count itself is not fixed): the screen track starts at zero, the frames after
// the first lie on one frame grid (with audio the file starts them a fraction
// of a frame late, behind the audio encoder's delay) within the time that was
// fed, no slot comes twice, the summary counts exactly the frames the file
// holds and its delivery share is that count against the slots the track
// covers, and the camera has a frame beside every screen frame.
void expect_frames_follow_their_times(const std::string& path, const std::string& log, int fed, bool camera) {
  const std::vector<double> screen = packet_times(path, "v:0");
  ASSERT_FALSE(screen.empty());
  EXPECT_EQ(screen.front(), 0.0);
  const double phase = screen.size() > 1 ? screen[1] * 30 - std::floor(screen[1] * 30 + 0.01) : 0.0;
  std::vector<long> slots{0};
  for (std::size_t k = 1; k < screen.size(); ++k) {
    const double at = screen[k] * 30 - phase;
    const long slot = std::lround(at);
    EXPECT_NEAR(at, static_cast<double>(slot), 0.01) << "frame at " << screen[k] << " s is off the grid";
    EXPECT_LT(slot, fed) << "frame at " << screen[k] << " s was never fed";
    EXPECT_GT(slot, slots.back()) << "two frames at " << screen[k] << " s";
    slots.push_back(slot);
  }
  const long frames = static_cast<long>(screen.size());
  EXPECT_EQ(summary_value(log, "screenFrames"), frames) << log;
  const long covered = std::max(1L, slots.back());
  EXPECT_EQ(summary_value(log, "videoDeliveryPermille"),
            std::min(1000L, std::lround(1000.0 * static_cast<double>(frames) / static_cast<double>(covered))))
      << log;
  if (camera) {
    EXPECT_EQ(packet_times(path, "v:1"), screen);
    EXPECT_EQ(summary_value(log, "cameraFrames"), frames) << log;
  } else {
    EXPECT_EQ(summary_value(log, "cameraFrames"), 0) << log;
  }
}

TEST(SegmentFile, TenSecondsWithCameraAndBothAudioLanes) {
  if (!have_ffprobe()) GTEST_SKIP() << "ffprobe is not installed";
  FileSegment s({.camera = true, .audio = true});
  ASSERT_TRUE(s.recorder);
  s.feed(300, true);
  const std::string log = s.finish_and_log();
  EXPECT_EQ(log.find("recording-writer-failed"), std::string::npos) << log;
  expect_frames_follow_their_times(s.path, log, 300, true);

  EXPECT_EQ(output_of("ffprobe -v error -show_entries stream=codec_name,width,height,sample_rate,channels -of csv=p=0 " +
                      s.path),
            "h264,1280,720\nh264,1280,720\naac,48000,2\naac,48000,2\n");
  std::istringstream packets(output_of("ffprobe -v error -show_entries packet=pts,dts -of csv=p=0 " + s.path));
  int count = 0;
  for (std::string line; std::getline(packets, line); ++count) {
    const auto comma = line.find(',');
    ASSERT_NE(comma, std::string::npos) << line;
    EXPECT_GE(std::stoll(line.substr(0, comma)), std::stoll(line.substr(comma + 1))) << "pts before dts: " << line;
  }
  EXPECT_GT(count, 600);
}

TEST(SegmentFile, AWrittenSegmentPassesTheFinalizeChecks) {
  FileSegment s({.camera = true, .audio = true});
  ASSERT_TRUE(s.recorder);
  s.feed(60, true);
  s.finish_and_log();
  const auto validated = validate_recording(linux_platform::media::AvEncodedSampleReader{}, s.path,
                                            s.recorder->recorded_duration(), 2, 2, 30);
  ASSERT_TRUE(validated.has_value());
  EXPECT_LE(std::abs(validated->duration_ms - positive_milliseconds(s.recorder->recorded_duration())), 250);
  EXPECT_EQ(validated->size_bytes, static_cast<std::int64_t>(fs::file_size(s.path)));
}

// A 1 kHz tone that runs on across buffers: one buffer per 20 ms of host time.
AudioBufferPtr tone(float level, std::uint64_t pts_ns) {
  auto buffer = std::make_shared<AudioBuffer>();
  buffer->channels = 2;
  buffer->sample_rate = 48000;
  buffer->pts_ns = pts_ns;
  const std::int64_t first = static_cast<std::int64_t>(pts_ns / 1000 * 48 / 1000);
  for (std::int64_t i = 0; i < 960; ++i) {
    const float v = level * static_cast<float>(std::sin(2 * M_PI * 1000.0 * static_cast<double>(first + i) / 48000.0));
    buffer->samples.push_back(v);
    buffer->samples.push_back(v);
  }
  return buffer;
}

// Whether each 100 ms of a decoded sound track holds sound; '?' where a
// boundary of the pattern falls too near to tell.
std::string sound_map(const std::string& path, const char* track, const std::vector<double>& boundaries) {
  const std::string pcm = output_of("ffmpeg -nostdin -v error -i " + path + " -map 0:" + track + " -ac 1 -f f32le -");
  std::vector<float> samples(pcm.size() / sizeof(float));
  std::memcpy(samples.data(), pcm.data(), samples.size() * sizeof(float));
  std::string map;
  for (std::size_t from = 0; from + 4800 <= samples.size(); from += 4800) {
    const double t = static_cast<double>(from) / 48000.0;
    if (std::any_of(boundaries.begin(), boundaries.end(), [&](double b) { return b > t - 0.05 && b < t + 0.15; })) {
      map += '?';
      continue;
    }
    double sum = 0;
    for (std::size_t i = from; i < from + 4800; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / 4800);
    map += rms > 0.05 ? '#' : rms < 0.005 ? '.' : '~';
  }
  return map;
}

// Sound that starts late, breaks off or ends early lies at its own time, the
// rest of the track is silence, and the segment passes its finalize checks.
TEST(SegmentFile, SoundLiesAtItsTimeAndSilenceFillsTheRest) {
  if (!have_ffprobe()) GTEST_SKIP() << "ffprobe is not installed";
  struct Case {
    const char* name;
    std::function<bool(double seconds)> sounds;
    std::vector<double> boundaries;
    std::string map;  // 100 ms each, 3 s
  } cases[] = {
      {"first sound after a second", [](double t) { return t > 1.0; }, {1.0}, ".........??###################"},
      {"a hole of a second", [](double t) { return t <= 1.0 || t > 2.0; }, {1.0, 2.0},
       "#########??........??#########"},
      {"last sound at one second", [](double t) { return t <= 1.0; }, {1.0}, "#########??..................."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileSegment s({.width = 320, .height = 180, .audio = true});
    ASSERT_TRUE(s.recorder);
    s.feed(90, true, [&](std::uint64_t ns) { return c.sounds(static_cast<double>(ns) / 1e9); }, tone);
    s.finish_and_log();
    const auto validated = validate_recording(linux_platform::media::AvEncodedSampleReader{}, s.path,
                                              s.recorder->recorded_duration(), 1, 2, 30);
    EXPECT_TRUE(validated.has_value()) << "the tracks start and end together";
    // The map's length is the track's, to the nearest 100 ms below.
    for (const char* track : {"a:0", "a:1"}) EXPECT_EQ(sound_map(s.path, track, c.boundaries), c.map) << track;
  }
}

TEST(SegmentFile, WithoutCameraOrAudio) {
  if (!have_ffprobe()) GTEST_SKIP() << "ffprobe is not installed";
  FileSegment s({});
  ASSERT_TRUE(s.recorder);
  s.feed(45, false);
  const std::string log = s.finish_and_log();
  EXPECT_NE(log.find(" systemAudioDriftMs=missing microphoneDriftMs=missing cameraDriftMs=missing screenFrames="),
            std::string::npos)
      << log;
  expect_frames_follow_their_times(s.path, log, 45, false);
  EXPECT_EQ(output_of("ffprobe -v error -show_entries stream=codec_name,pix_fmt,color_primaries,color_transfer,color_space "
                      "-of csv=p=0 " + s.path),
            "h264,yuv420p,bt709,bt709,bt709\n");
}

TEST(SegmentFile, HevcIsTaggedForPlayers) {
  if (!have_ffprobe()) GTEST_SKIP() << "ffprobe is not installed";
  FileSegment s({.width = 320, .height = 240, .codec = VideoCodec::hevc});
  ASSERT_TRUE(s.recorder);
  s.feed(15, false);
  s.finish_and_log();
  EXPECT_EQ(output_of("ffprobe -v error -show_entries stream=codec_name,codec_tag_string,width,height -of csv=p=0 " +
                      s.path),
            "hevc,hvc1,320,240\n");
}

// A still screen's repeats must not be held back as if each were a picture of
// its own: half a second of them is taken while the encoder is still on the
// first, and every one is in the file.
TEST(SegmentFile, RepeatsOfOnePictureQueueForHalfASecond) {
  if (!have_ffprobe()) GTEST_SKIP() << "ffprobe is not installed";
  TempFolder folder;
  const std::string path = (folder.path / "seg.mp4").string();
  auto opened = linux_platform::open_ffmpeg_media_writer(path);
  ASSERT_TRUE(opened);
  MediaWriter& writer = **opened;
  ASSERT_EQ(writer.add_video_track({VideoCodec::h264, 1280, 720, 4'000'000, 30}), 0);
  ASSERT_TRUE(writer.start_writing());
  const std::vector<std::uint8_t> pixels(1280 * 720 * 4, 0x50);
  const MediaPicturePtr picture = writer.render(0, BgrxImage{pixels.data(), 1280, 720, 1280 * 4});
  ASSERT_TRUE(picture);
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(writer.append_picture(0, picture, MediaTime::make(i, 30))) << "frame " << i;
  std::promise<void> done;
  writer.finish_writing([&] { done.set_value(); });
  done.get_future().wait();
  EXPECT_EQ(writer.status(), MediaWriterStatus::completed);
  EXPECT_EQ(output_of("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 " + path), "15\n");
}

TEST(SegmentFile, SizeTheEncoderRefuses) {
  FileSegment s({.width = 8, .height = 8, .codec = VideoCodec::hevc});
  ASSERT_FALSE(s.made);
  const auto* e = std::get_if<protocol::NativeServiceError>(&s.made.error());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(*e, codec_unavailable());
}

TEST(SegmentFile, AnExistingFileIsNotOverwritten) {
  TempFolder folder;
  const std::string path = (folder.path / "seg.mp4").string();
  { std::FILE* f = std::fopen(path.c_str(), "w"); std::fputs("kept", f); std::fclose(f); }
  auto writer = linux_platform::open_ffmpeg_media_writer(path);
  ASSERT_FALSE(writer);
  EXPECT_EQ(writer.error().domain, "FFmpeg");
  ASSERT_TRUE(writer.error().underlying);
  EXPECT_EQ(*writer.error().underlying, (std::pair<std::string, std::int64_t>{"POSIX", EEXIST}));
  EXPECT_EQ(fs::file_size(path), 4u);
}

// The end of the last packet of one stream, from ffprobe's packet list.
double stream_end(const std::string& path, const char* stream) {
  const std::string packets = output_of(std::string("ffprobe -v error -select_streams ") + stream +
                                        " -show_entries packet=pts_time,duration_time -of csv=p=0 " + path);
  double end = 0;
  std::istringstream lines(packets);
  for (std::string line; std::getline(lines, line);) {
    double pts = 0, duration = 0;
    if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) == 2) end = std::max(end, pts + duration);
  }
  return end;
}

// Audio reaches the recorder later than the picture of the same moment; a
// killed recorder still leaves the two ending together in its last fragment.
class KilledRecorder : public ::testing::TestWithParam<bool> {};

TEST_P(KilledRecorder, LeavesAReadableFile) {
  if (!have_ffprobe()) GTEST_SKIP() << "ffprobe is not installed";
  const bool with_audio = GetParam();
  TempFolder folder;
  const std::string path = (folder.path / "seg.mp4").string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The recorder in its own process, fed in real time until it is killed
    // (or for two minutes, should nobody kill it).
    testing::FakeStream stream;
    auto made = CameraCompositeRecorder::create(path, {640, 360, 2'000'000},
                                                {.frame_rate = 30, .system_audio = with_audio}, {},
                                                linux_platform::open_ffmpeg_media_writer);
    if (!made || !(*made)->attach(stream)) ::_exit(3);
    constexpr std::uint64_t kAudioLag = 400'000'000;
    std::optional<std::uint64_t> audio_at;
    for (int i = 0; i < 3600; ++i) {
      const std::uint64_t now = RecordingHostClock::now_nanoseconds().value();
      stream.screen(testing::screen_frame(640, 360, static_cast<std::uint8_t>(i)), host_ns(now));
      if (with_audio) {
        if (!audio_at) audio_at = now;
        while (*audio_at + 20'000'000 + kAudioLag <= now) {
          stream.audio(testing::stereo_buffer(960, 0.2f, *audio_at));
          *audio_at += 20'000'000;
        }
      }
      std::this_thread::sleep_for(std::chrono::nanoseconds(1'000'000'000 / 30));
    }
    ::_exit(4);
  }
  // The plug is pulled once the file holds a second of the recording, however
  // long a busy machine takes to write it.
  auto written = [&] {
    const std::string text = output_of("ffprobe -v error -show_entries format=duration -of csv=p=0 " + path + " 2>/dev/null");
    return !text.empty() && std::isdigit(static_cast<unsigned char>(text[0])) && std::stod(text) >= 1.0;
  };
  int status = 0;
  bool reached = false;
  while (!(reached = written()) && ::waitpid(child, &status, WNOHANG) == 0) ::usleep(100'000);
  if (reached) {
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
  }
  ASSERT_TRUE(reached) << "the recorder ended before it had written a second: " << WEXITSTATUS(status);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the recorder ended before it was killed: " << WEXITSTATUS(status);
  const std::string duration = output_of("ffprobe -v error -show_entries format=duration -of csv=p=0 " + path);
  ASSERT_FALSE(duration.empty());
  EXPECT_GE(std::stod(duration), 1.0);
  const std::string errors = output_of("ffmpeg -nostdin -v error -i " + path + " -f null - 2>&1");
  EXPECT_LE(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  if (with_audio) {
    const double video = stream_end(path, "v:0");
    const double audio = stream_end(path, "a:0");
    EXPECT_GE(video, 1.0);
    EXPECT_NEAR(audio, video, 0.1) << "video ends at " << video << " s, audio at " << audio << " s";
  }
}

INSTANTIATE_TEST_SUITE_P(SegmentFile, KilledRecorder, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithLateAudio" : "PictureOnly"; });

}  // namespace
}  // namespace velmora::native::recording
