/*
 * Stands in for the encoder behind the recorder and keeps its state in a Control block that the
 * test shares. Adding a track returns its id, rendering returns a numbered picture, and each
 * accepted append is logged with its track and time, so a test can tell which render ended up
 * where. Stalling a track or refusing appends makes them fail, and releasing a track calls the
 * readiness observer. A separate host clock can be frozen at a chosen time.
 */
#pragma once
// A MediaWriter that writes nothing: it keeps every append, and a test can make
// a track stall (not ready) or refuse, then release it as an encoder would.

#include <map>
#include <mutex>

#include "recording/media_writer.h"
#include "recording/recording_clocks.h"

namespace velmora::native::testing {

struct FakePicture final : recording::MediaPicture {
  explicit FakePicture(int id) : id(id) {}
  int id;
};

struct Appended {
  recording::TrackId track;
  recording::MediaTime pts;
  int picture = -1;  // the render it came from; -1 for audio
  bool operator==(const Appended&) const = default;
};

class FakeMediaWriter final : public recording::MediaWriter {
 public:
  // Shared with the writer, so the log can still be read after the code under test has destroyed
  // the writer. The mutex guards the other fields once the writer is in use on another thread.
  struct Control {
    std::mutex mutex;
    std::vector<Appended> appended;
    std::map<recording::TrackId, bool> stalled;
    bool refuse_appends = false;
    int minimum_video_size = 2;
    int renders = 0;
    // One entry per track, true for video; a track's id is its index here, so with a video track
    // added first it gets 0 and the audio track after it 1.
    std::vector<bool> video_tracks;
    std::function<void()> observer;
    recording::MediaWriterStatus status = recording::MediaWriterStatus::unknown;

    void set_stalled(recording::TrackId track, bool value) {
      // The observer is copied and called after the lock is released, because it may well call
      // is_ready() or append straight away and both take this mutex. Only a release notifies, as
      // stalling leaves nothing to resume.
      std::function<void()> notify;
      {
        std::lock_guard lock(mutex);
        stalled[track] = value;
        notify = observer;
      }
      if (!value && notify) notify();
    }
    std::vector<Appended> of_track(recording::TrackId track) {
      std::lock_guard lock(mutex);
      std::vector<Appended> out;
      for (const auto& a : appended)
        if (a.track == track) out.push_back(a);
      return out;
    }
  };

  explicit FakeMediaWriter(std::shared_ptr<Control> control) : c_(std::move(control)) {}

  std::optional<recording::TrackId> add_video_track(const recording::VideoTrackSettings& s) override {
    std::lock_guard lock(c_->mutex);
    // A size below the minimum on either side yields no track and uses up no id.
    if (s.width < c_->minimum_video_size || s.height < c_->minimum_video_size) return std::nullopt;
    c_->video_tracks.push_back(true);
    return static_cast<recording::TrackId>(c_->video_tracks.size() - 1);
  }
  std::optional<recording::TrackId> add_audio_track() override {
    std::lock_guard lock(c_->mutex);
    c_->video_tracks.push_back(false);
    return static_cast<recording::TrackId>(c_->video_tracks.size() - 1);
  }
  bool start_writing() override {
    std::lock_guard lock(c_->mutex);
    c_->status = recording::MediaWriterStatus::writing;
    return true;
  }
  recording::MediaPicturePtr render(recording::TrackId, const recording::BgrxImage&) override {
    std::lock_guard lock(c_->mutex);
    // Numbers the pictures from 0 across all tracks, in the order they were rendered.
    return std::make_shared<FakePicture>(c_->renders++);
  }
  bool is_ready(recording::TrackId track) const override {
    std::lock_guard lock(c_->mutex);
    // A track that was never stalled gets a false entry on first lookup and so counts as ready.
    return !c_->stalled[track];
  }
  bool append_picture(recording::TrackId track, const recording::MediaPicturePtr& picture,
                      const recording::MediaTime& pts) override {
    std::lock_guard lock(c_->mutex);
    if (c_->refuse_appends || c_->stalled[track]) return false;
    // The cast holds only for pictures made by this fake's render().
    c_->appended.push_back({track, pts, static_cast<const FakePicture*>(picture.get())->id});
    return true;
  }
  bool append_audio(recording::TrackId track, const recording::AudioBufferPtr&,
                    const recording::MediaTime& pts) override {
    std::lock_guard lock(c_->mutex);
    if (c_->refuse_appends || c_->stalled[track]) return false;
    c_->appended.push_back({track, pts, -1});
    return true;
  }
  void set_readiness_observer(std::function<void()> observer) override {
    std::lock_guard lock(c_->mutex);
    c_->observer = std::move(observer);
  }
  // Has no effect here: a finished track still accepts appends.
  void mark_finished(recording::TrackId) override {}
  void finish_writing(std::function<void()> completion) override {
    {
      std::lock_guard lock(c_->mutex);
      c_->status = recording::MediaWriterStatus::completed;
    }
    // Runs on the caller's thread before finish_writing() returns, with the lock released so that
    // the callback can read status().
    completion();
  }
  void cancel_writing() override {
    std::lock_guard lock(c_->mutex);
    c_->status = recording::MediaWriterStatus::cancelled;
  }
  recording::MediaWriterStatus status() const override {
    std::lock_guard lock(c_->mutex);
    return c_->status;
  }
  // Stays empty even after refused appends, which show only in their false return.
  std::optional<recording::MediaWriterError> error() const override { return std::nullopt; }

 private:
  std::shared_ptr<Control> c_;
};

// A host clock that follows CLOCK_MONOTONIC until a test holds it.
class FakeHostClock final : public recording::HostClock {
 public:
  std::optional<std::uint64_t> now_nanoseconds() const override {
    std::lock_guard lock(mutex_);
    if (held_) return *held_;
    return recording::RecordingHostClock::now_nanoseconds();
  }
  // Freezes the time until release(); a second hold simply moves it, in either direction.
  void hold(std::uint64_t ns) {
    std::lock_guard lock(mutex_);
    held_ = ns;
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_.reset();
  }

 private:
  mutable std::mutex mutex_;  // guards held_
  std::optional<std::uint64_t> held_;
};

}  // namespace velmora::native::testing
