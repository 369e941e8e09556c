#pragma once
// The accessibility tree over AT-SPI: every query of a search goes out as a
// D-Bus call on libatspi's connections (atspi_calls.h), sent ahead when the
// search can tell what it will ask next (a hit test repeats the last one's
// queries at the new point, an announced walk plans its own) and read when
// needed. One job at a time uses it, on the runner's thread (atspi_runner.h).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/accessibility_trust.h"
#include "capture/accessibility/application_cache.h"
#include "capture/accessibility/linux/atspi_calls.h"
#include "capture/accessibility/linux/atspi_lookahead.h"
#include "capture/accessibility/linux/atspi_sent_queries.h"
#include "capture/accessibility/linux/atspi_watch.h"
#include "capture/accessibility/linux/atspi_window_origin.h"
#include "capture/accessibility/tree.h"
#include "platform/linux/x11_screen_geometry.h"

namespace velmora::capture::accessibility::linux {

class AtspiTree final : public capture::accessibility::Tree {
 public:
  explicit AtspiTree(std::shared_ptr<const bridge::AccessibilityTrust> trust) : trust_(std::move(trust)) {}

  // Before every job: what the last job sent or learnt about windows is not
  // used again, and only the job that searches from a point records what it
  // asks.
  void refresh();
  void start_watching() { watch_.start(); }
  void stop_watching() { watch_.stop(); }

  // Answered from memory until the launcher reports a change.
  bool trusted() override;

  Element application(std::int32_t pid) override;

  bool set_timeout(const Element&, capture::accessibility::Seconds timeout) override;

  // The window holding the point, then down through the element under it.
  // The queries the last search made are sent first, all at once, with this
  // point: when the pointer is still over the same elements, the search and
  // the climb after it find every answer on its way.
  AtPoint element_at(const Element& application, float x, float y) override;

  std::optional<std::string> role(const Element& element) override;

  std::optional<platform::types::Rect> frame(const Element& element) override;

  bool hidden(const Element& element) override;

  Element parent(const Element& element) override;

  // An application's windows are its children on AT-SPI.
  std::optional<std::int64_t> count(const Element& element, ChildList) override;

  // All asked at once: inside an announced walk in one query when its answer
  // has as many children as counted, else each by its index.
  std::optional<std::vector<Element>> copy_children(const Element& element, ChildList,
                                                    std::int64_t count) override;

  bool same(const Element& a, const Element& b) override;

  // Until the next walk, the next search from a point or the end of the job.
  void expect_walk(const Element& root, std::uint32_t elements, std::uint32_t depth,
                   Clock::time_point until) override;

 private:
  // The desktop's children in order, the first of the process.
  Element find_application(std::int32_t pid);

  // The child under a point: nothing under an element without children, else
  // the component's own answer, else the first child whose extents hold the
  // point. Toolkit containers that embed another process's tree (a web view's
  // plug) often answer nothing themselves. An element without children answers
  // with itself or nothing, so it is not asked, which spares a web process its
  // costliest question once the search reaches the element under the pointer.
  // When the answers were not on their way already, what the search and the
  // climb ask next about this element goes with the questions.
  std::optional<BusObject> child_at(const BusObject& parent, int px, int py);

  // Sends the last search's queries again, at this point, when it began at
  // the same application.
  void replay(const BusObject& app, int px, int py);

  bool prefetching(const Query& q) const { return sent_.holds(q); }

  bool asked(const Query& q) const;

  void prefetch(Query q) { sent_.send(std::move(q), send_timeout()); }

  // The job's time-out, and inside a walk no later than its end: the time-out
  // the walk last set holds from when it was set, and queries sent ahead go out
  // later than that. At least 1 ms, as set_timeout gives.
  int send_timeout() const;

  // The reply sent for earlier when one is held, else the query goes now. The
  // wait reads every reply that comes meanwhile and keeps the lookahead going.
  Reply ask(Query q);

  // What a walk announced before left planned or on its way is not used: a
  // new attempt asks afresh what may have changed since.
  void end_walk();

  // A child listed ahead of the walk belongs to its parent's window, as it
  // will when the walk lists it.
  void plan_from(const Query& asked, const Reply& reply);

  void send_lookahead();

  // What a walk asks about an element (see Tree::expect_walk), as frame() and
  // hidden() ask it.
  std::vector<Query> walk_reads(const BusObject& object);

  // The extents queries frame() makes: in window coordinates inside a window
  // whose origin is known or still to be learnt, both kinds for a window's
  // reference element while it is not, else in screen coordinates.
  std::vector<Ask> frame_asks(const BusObject& object) const;

  // In screen pixels: the window extents moved by the window's origin when it
  // is known, learnt first from the window's reference when it is not yet.
  Reply screen_extents(const BusObject& object);

  // A reference into another application that libatspi connects to keeps that
  // application's connection.
  Reply with_connection(Reply reply);

  std::shared_ptr<const bridge::AccessibilityTrust> trust_;
  platform::linux::ScreenGeometryReader geometry_reader_;
  platform::linux::ScreenGeometry geometry_;
  AtspiWatch watch_;
  std::optional<std::uint64_t> trust_at_;  // the status changes the answer was read at
  bool trust_answer_ = false;
  capture::accessibility::ApplicationCache applications_;
  // The applications found since the last change, by bus name.
  std::map<std::string, std::shared_ptr<AtspiApplication>> known_;
  std::uint64_t known_at_ = 0;
  int timeout_ms_ = 25'000;  // libatspi's own until a job sets one
  SentQueries sent_;          // this job's, not yet asked for
  WalkLookahead lookahead_;   // this job's walk, when it announced one
  std::optional<Clock::time_point> walk_until_;  // its end
  WindowOrigins windows_;     // of the elements this job listed
  std::vector<Query> asked_;  // since the last element_at, for the next one
  bool recording_ = false;
};

}  // namespace velmora::capture::accessibility::linux
