#pragma once
// A completed recording with its editor service, a fixed inspector and fake
// helper scripts: what the assist jobs (captions, narration, waveform) run on.

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "core/uuid.h"
#include "editor/commands/editor_job.h"
#include "editor_completed_session.h"
#include "editor_test_support.h"

namespace velmora::editor::testing {

// Answers the completed session's source: 10 s at 1920x1080, one microphone track.
class FixedInspector final : public helper::VideoSourceInspector {
 public:
  asio::awaitable<helper::InspectionResult> inspect_source(std::string session_id, std::filesystem::path source,
                                                           recording::types::RecordingSettings) override {
    types::VideoEditSource inspected;
    inspected.session_id = session_id;
    inspected.path = source;
    inspected.duration_ms = 10'000;
    inspected.width_pixels = 1920;
    inspected.height_pixels = 1080;
    inspected.audio_tracks = {{1, types::AudioRole::microphone}};
    co_return inspected;
  }
};

struct EditorJobFixture : ::testing::Test {
  EditorJobFixture() {
    EXPECT_TRUE(session.persist());
    std::filesystem::create_directories(scripts);
  }
  ~EditorJobFixture() override {
    std::error_code ignored;
    std::filesystem::remove_all(scripts, ignored);
  }

  template <class T>
  static T run_on_io(asio::awaitable<T> work) {
    asio::io_context io;
    auto future = asio::co_spawn(io, std::move(work), asio::use_future);
    io.run();
    return future.get();
  }

  // Installs `body` as the helper; "$@" are its arguments.
  void helper_script(const std::string& body) {
    std::ofstream(context.helper) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(context.helper, std::filesystem::perms::owner_all);
  }

  types::VideoEditProject stored_project() {
    auto project = run_on_io(commands::load_project(context, session.id()));
    EXPECT_TRUE(project.has_value()) << project.error().message;
    return project ? std::move(*project) : types::VideoEditProject{};
  }

  std::filesystem::path exports() const { return session.folder() / "exports"; }
  std::vector<std::string> export_names() const {
    std::vector<std::string> out;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(exports(), ignored))
      out.push_back(entry.path().filename());
    std::ranges::sort(out);
    return out;
  }

  CompletedSession session;
  commands::VideoEditorService service{session.recordings()};
  FixedInspector inspector;
  std::atomic<std::uint64_t> running_jobs{0};
  std::filesystem::path scripts =
      std::filesystem::temp_directory_path() / ("velmora-fake-helper-" + core::Uuid::v4().to_string());
  commands::EditorJobContext context{service, inspector, scripts / "velmora-native", running_jobs};
  std::string operation_id = core::Uuid::v4().to_string();
};

// Shell lines that set $out to the request file's `outputPath` (the request
// file path is the third argument).
inline constexpr const char* kReadOutputPath =
    "out=$(sed -n 's/.*\"outputPath\":\"\\([^\"]*\\)\".*/\\1/p' \"$3\")\nbase=\"${out%.mp4}\"\n";

}  // namespace velmora::editor::testing
