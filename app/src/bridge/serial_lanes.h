#pragma once
// Lanes over the blocking pool: work posted to one lane runs one piece at a
// time, in posting order; different lanes, and work posted to no lane, run side
// by side on the pool's threads.
//
// Lanes exist while they hold work: a lane that has run everything posted to it
// is forgotten, so one lane per session costs nothing once the session is quiet.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>

namespace velmora::bridge {

class SerialLanes : public std::enable_shared_from_this<SerialLanes> {
 public:
  static std::shared_ptr<SerialLanes> create(asio::any_io_executor pool) {
    return std::shared_ptr<SerialLanes>(new SerialLanes(std::move(pool)));
  }

  // Runs `work` on the pool: after every earlier work of `lane`, or, for an
  // empty lane name, with no order at all.
  template <class F>
  void post(std::string lane, F work) {
    if (lane.empty()) {
      asio::post(pool_, std::move(work));
      return;
    }
    auto strand = enter(lane);
    asio::post(strand, [self = shared_from_this(), lane = std::move(lane), work = std::move(work)]() mutable {
      struct Leave {
        SerialLanes& lanes;
        const std::string& lane;
        ~Leave() { lanes.leave(lane); }
      } leave{*self, lane};
      work();
    });
  }

  // Lanes that hold work now (tests).
  std::size_t open_lanes() const;

 private:
  using Strand = asio::strand<asio::any_io_executor>;
  explicit SerialLanes(asio::any_io_executor pool) : pool_(std::move(pool)) {}

  Strand enter(const std::string& lane);
  void leave(const std::string& lane);

  struct Lane {
    Strand strand;
    std::size_t queued = 0;
  };

  asio::any_io_executor pool_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Lane> lanes_;  // guarded by mutex_
};

}  // namespace velmora::bridge
