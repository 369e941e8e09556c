/*
 * Answers a search's questions about accessible elements by sending D-Bus queries early and
 * reading the replies when they are needed. The element methods unwrap an Element to its bus
 * object and go through ask(), which uses a reply already on its way or sends the query, and feeds
 * the lookahead while it waits. A hit test first replays the previous one's queries at the new
 * point, and expect_walk() starts a plan that grows with the replies that come in. refresh() has
 * to run before each job, because queries, window origins and the recording belong to one job,
 * while the trust answer and the found applications outlast it until a change is counted.
 */
#include "capture/accessibility/linux/atspi_tree.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "capture/accessibility/linux/atspi_roles.h"

namespace velmora::capture::accessibility::linux {

namespace {

// Bounds the descent in element_at(), so elements that name each other as children in a circle
// cannot keep it going.
constexpr int kMaxDescent = 64;
// Bounds the fallback scan in child_at(), where a candidate costs up to two queries: its reference
// and its extents.
constexpr gint kMaxScannedChildren = 64;
// A hit test makes about 20 queries; a walk that makes more is not repeated whole.
constexpr std::size_t kMaxReplayed = 48;
// The lookahead's queries on their way at once: enough to keep a web process
// busy (a query costs it about 0.1 ms, a round trip through the bus about 0.2
// ms), few enough that none waits in it behind more than about 2 ms of others.
constexpr std::size_t kLookaheadQueries = 16;

// Owns one reference. A call fails when it reports an error.
template <class T>
struct Ref {
  T* object = nullptr;
  explicit Ref(T* o = nullptr) : object(o) {}
  Ref(Ref&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
  // Swapping leaves the old object with the other Ref, whose destructor releases it.
  Ref& operator=(Ref&& other) noexcept {
    std::swap(object, other.object);
    return *this;
  }
  ~Ref() {
    if (object) g_object_unref(object);
  }
  explicit operator bool() const { return object != nullptr; }
};

// Owns the error of one call. GLib expects the error pointer to be null going in, so every call
// needs a Failure of its own.
class Failure {
 public:
  GError** out() { return &error_; }
  bool failed() const { return error_ != nullptr; }
  ~Failure() {
    if (error_) g_error_free(error_);
  }

 private:
  GError* error_ = nullptr;
};

class AtspiNode final : public capture::accessibility::Node {
 public:
  explicit AtspiNode(BusObject object) : object_(std::move(object)) {}
  const BusObject& object() const { return object_; }

 private:
  BusObject object_;
};

Element wrap(std::optional<BusObject> object) {
  if (!object) return nullptr;
  return std::make_shared<AtspiNode>(std::move(*object));
}

// Gives null for an empty element and for a node of another tree. The pointer lies inside the
// node, so it is valid no longer than the element.
const BusObject* raw(const Element& e) {
  auto* node = dynamic_cast<const AtspiNode*>(e.get());
  return node ? &node->object() : nullptr;
}

// The right and bottom edges are outside: x 100 with width 50 holds 100 to 149, so a point on the
// border of two neighbours belongs to one of them.
bool holds(const Reply& extents, gint px, gint py) {
  const auto& r = extents.numbers;
  return extents.answered() && r[0] <= px && px < r[0] + r[2] && r[1] <= py && py < r[1] + r[3];
}

Query query(Ask ask, const BusObject& object, std::int32_t a = 0, std::int32_t b = 0) {
  return Query{ask, object, a, b};
}

}  // namespace

void AtspiTree::refresh() {
  // When the screen geometry cannot be read, the job goes on with a default one.
  geometry_ = geometry_reader_.read().value_or(platform::linux::ScreenGeometry{});
  lookahead_.stop();
  walk_until_.reset();
  sent_.clear();
  windows_.clear();
  recording_ = false;
}

bool AtspiTree::trusted() {
  if (!trust_) return false;
  // Without the status signals a stored answer could go stale unnoticed, so the question is asked
  // each time.
  if (!watch_.watching_status()) return trust_->trusted();
  if (!trust_at_ || *trust_at_ != watch_.status_changes()) {
    // The counter is read before asking: a change that is counted during the call leaves trust_at_
    // behind, and the next call asks again.
    std::uint64_t changes = watch_.status_changes();
    trust_answer_ = trust_->trusted();
    trust_at_ = changes;
  }
  return trust_answer_;
}

Element AtspiTree::application(std::int32_t pid) {
  if (pid <= 0) return nullptr;
  const std::uint64_t changes = watch_.application_changes();
  // Connections by bus name are kept just as long as the applications found; without a watch they
  // are dropped at every look-up.
  if (!watch_.watching_applications() || changes != known_at_) {
    known_.clear();
    known_at_ = changes;
  }
  auto look_up = [this](std::int32_t owner) { return find_application(owner); };
  if (!watch_.watching_applications()) return look_up(pid);
  return applications_.find(pid, changes, look_up);
}

// The element is ignored: the time-out holds for all later queries and for libatspi's own calls.
// Fractions round up, so 2.5 ms becomes 3, and anything below 1 ms or not finite becomes 1, which
// send_timeout() relies on as its upper bound.
bool AtspiTree::set_timeout(const Element&, capture::accessibility::Seconds timeout) {
  float ms = std::ceil(timeout.count() * 1000.0F);
  if (!std::isfinite(ms) || ms < 1) ms = 1;
  timeout_ms_ = static_cast<int>(ms);
  atspi_set_timeout(timeout_ms_, timeout_ms_);
  return true;
}

AtPoint AtspiTree::element_at(const Element& application, float x, float y) {
  const BusObject* app = raw(application);
  if (app == nullptr || !std::isfinite(x) || !std::isfinite(y)) return {};
  // Floor before the cast, since a cast alone rounds towards zero: -0.5 belongs to pixel -1, not
  // 0.
  const gint px = static_cast<gint>(std::floor(geometry_.pixel_x(x)));
  const gint py = static_cast<gint>(std::floor(geometry_.pixel_y(y)));
  end_walk();
  // Has to come before the first ask(), because it empties the recording and starts a new one.
  replay(*app, px, py);

  Reply count = ask(query(Ask::child_count, *app));
  if (!count.answered()) return {};
  bool any_component = false;
  std::optional<BusObject> current;
  for (std::int64_t i = 0; i < count.numbers[0] && !current; ++i) {
    Reply window = ask(query(Ask::child_at, *app, static_cast<std::int32_t>(i)));
    if (!window.answered() || !window.object) continue;
    Reply contains = ask(query(Ask::contains, *window.object, px, py));
    // A window without the component interface is passed over. If no window gets beyond this
    // point, which includes an application without windows, the result is not_implemented; a
    // containment query that merely failed still counts as a component.
    if (contains.status == Reply::Status::unsupported) continue;
    any_component = true;
    if (contains.answered() && contains.numbers[0] != 0) current = std::move(window.object);
  }
  if (!any_component) return {AtPoint::Status::not_implemented, nullptr};
  if (!current) return {};
  for (int step = 0; step < kMaxDescent; ++step) {
    std::optional<BusObject> child = child_at(*current, px, py);
    // The scan in child_at() does not compare its candidates with the parent, so an element listed
    // as its own child is caught here.
    if (!child || child->same(*current)) break;
    current = std::move(child);
  }
  return {AtPoint::Status::found, wrap(std::move(current))};
}

std::optional<std::string> AtspiTree::role(const Element& element) {
  const BusObject* object = raw(element);
  if (object == nullptr) return std::nullopt;
  Reply r = ask(query(Ask::role, *object));
  if (!r.answered()) return std::nullopt;
  const auto number = static_cast<AtspiRole>(r.numbers[0]);
  // The name is allocated for the caller, hence the g_free() below, which accepts null.
  gchar* name = atspi_role_get_name(number);
  std::string text = role_text(static_cast<int>(number), name ? name : "");
  g_free(name);
  return text;
}

std::optional<platform::types::Rect> AtspiTree::frame(const Element& element) {
  const BusObject* object = raw(element);
  if (object == nullptr) return std::nullopt;
  Reply r = screen_extents(*object);
  if (!r.answered()) return std::nullopt;
  const auto& n = r.numbers;
  return geometry_.to_points(static_cast<double>(n[0]), static_cast<double>(n[1]), static_cast<double>(n[2]),
                             static_cast<double>(n[3]));
}

bool AtspiTree::hidden(const Element& element) {
  const BusObject* object = raw(element);
  if (object == nullptr) return false;
  Reply states = ask(query(Ask::states, *object));
  // A failed read says nothing about visibility.
  if (!states.answered()) return false;
  // The reply holds the state set as 64 bits, with the AtspiStateType value as the bit's position.
  const auto bits = static_cast<std::uint64_t>(states.numbers[0]);
  // The role is asked for only when VISIBLE is missing, which is rare.
  if ((bits & (std::uint64_t{1} << ATSPI_STATE_VISIBLE)) != 0) return false;
  // If the role cannot be read, the states are judged with the invalid role instead of giving up.
  Reply r = ask(query(Ask::role, *object));
  return hidden_by_states(bits, r.answered() ? static_cast<int>(r.numbers[0]) : ATSPI_ROLE_INVALID);
}

Element AtspiTree::parent(const Element& element) {
  const BusObject* object = raw(element);
  if (object == nullptr) return nullptr;
  Reply r = ask(query(Ask::parent, *object));
  // A failed query and an element without a parent look the same to the caller: both give null.
  return r.answered() ? wrap(std::move(r.object)) : nullptr;
}

std::optional<std::int64_t> AtspiTree::count(const Element& element, ChildList) {
  const BusObject* object = raw(element);
  if (object == nullptr) return std::nullopt;
  Reply r = ask(query(Ask::child_count, *object));
  if (!r.answered()) return std::nullopt;
  return r.numbers[0];
}

// All or nothing: one child that is missing or fails makes the whole list fail, so a caller does
// not take a partial list for a complete one.
std::optional<std::vector<Element>> AtspiTree::copy_children(const Element& element, ChildList,
                                                             std::int64_t count) {
  const BusObject* object = raw(element);
  if (object == nullptr || count < 0) return std::nullopt;
  std::vector<Element> out;
  out.reserve(static_cast<std::size_t>(count));
  // With fewer than two children the single query saves nothing over asking by index.
  if (count >= 2 && lookahead_.placed(*object)) {
    Reply all = ask(query(Ask::children, *object));
    if (all.answered() && std::cmp_equal(all.children.size(), count)) {
      for (auto& child : all.children) {
        if (!child) return std::nullopt;
        // Adopted before the move on the next line empties the child. Its window decides later
        // which extents are asked for.
        windows_.adopt(object, *child);
        out.push_back(wrap(std::move(child)));
      }
      return out;
    }
  }
  // Every index is sent before the first reply is read, so the queries share the wait instead of
  // taking a round trip one after another.
  for (std::int64_t i = 0; i < count; ++i) prefetch(query(Ask::child_at, *object, static_cast<std::int32_t>(i)));
  for (std::int64_t i = 0; i < count; ++i) {
    Reply child = ask(query(Ask::child_at, *object, static_cast<std::int32_t>(i)));
    if (!child.answered() || !child.object) return std::nullopt;
    windows_.adopt(object, *child.object);
    out.push_back(wrap(std::move(child.object)));
  }
  return out;
}

// An empty element is not the same as anything, not even another empty one.
bool AtspiTree::same(const Element& a, const Element& b) {
  const BusObject* x = raw(a);
  const BusObject* y = raw(b);
  return x != nullptr && y != nullptr && x->same(*y);
}

void AtspiTree::expect_walk(const Element& root, std::uint32_t elements, std::uint32_t depth,
                            Clock::time_point until) {
  // Before the new end is set, because it clears walk_until_ and drops the previous plan's
  // queries.
  end_walk();
  const BusObject* object = raw(root);
  if (object == nullptr) return;
  walk_until_ = until;
  lookahead_.start(*object, elements, depth, [this](const BusObject& o) { return walk_reads(o); });
  // The first queries leave now, before the walk asks for anything.
  send_lookahead();
}

// Uses libatspi's own blocking calls, not the sent queries. A child that fails, has no application
// or cannot tell its process is skipped, so one broken application does not hide those after it.
Element AtspiTree::find_application(std::int32_t pid) {
  Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
  if (!desktop) return nullptr;
  Failure count_failure;
  gint count = atspi_accessible_get_child_count(desktop.object, count_failure.out());
  if (count_failure.failed()) return nullptr;
  for (gint i = 0; i < count; ++i) {
    Failure failure;
    Ref<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.object, i, failure.out()));
    if (failure.failed() || !app || app.object->parent.app == nullptr) continue;
    Failure pid_failure;
    guint owner = atspi_accessible_get_process_id(app.object, pid_failure.out());
    if (pid_failure.failed() || owner != static_cast<guint>(pid)) continue;
    AtspiApplication* found = app.object->parent.app;
    BusObject object{keep_application(found), found->bus_name ? found->bus_name : "", app.object->parent.path};
    // Later replies name objects by bus name; this entry lets with_connection() give them the
    // connection found here.
    known_[object.bus] = object.application;
    return wrap(std::move(object));
  }
  return nullptr;
}

std::optional<BusObject> AtspiTree::child_at(const BusObject& parent, int px, int py) {
  Query at = query(Ask::at_point, parent, px, py);
  Query count_query = query(Ask::child_count, parent);
  // If either query is already out, a replay has covered this element and nothing more is sent
  // ahead.
  if (!prefetching(count_query) && !prefetching(at)) {
    prefetch(count_query);
    for (Ask next : {Ask::role, Ask::parent}) prefetch(query(next, parent));
    // The extents may have been read already, when the scan below chose this element as its
    // parent's child.
    if (!asked(query(Ask::extents, parent))) prefetch(query(Ask::extents, parent));
    // Last: the others need not wait behind it when it is not used.
    prefetch(at);
  }
  Reply count = ask(count_query);
  // Returns without waiting for the point query, even though it was sent.
  if (count.answered() && count.numbers[0] == 0) return std::nullopt;
  Reply child = ask(at);
  if (child.status == Reply::Status::unsupported) return std::nullopt;
  // An answer that is empty or names the parent itself proves nothing about the children, so the
  // scan below decides.
  if (child.answered() && child.object && !child.object->same(parent)) return std::move(child.object);
  if (!count.answered()) return std::nullopt;
  for (std::int64_t i = 0; i < count.numbers[0] && i < kMaxScannedChildren; ++i) {
    // Asked one by one, as the scan ends at the first child that holds the point.
    Reply candidate = ask(query(Ask::child_at, parent, static_cast<std::int32_t>(i)));
    if (!candidate.answered() || !candidate.object) continue;
    // By extents: some embedded objects answer their extents but not a
    // containment query.
    if (holds(ask(query(Ask::extents, *candidate.object)), px, py)) return std::move(candidate.object);
  }
  return std::nullopt;
}

void AtspiTree::replay(const BusObject& app, int px, int py) {
  std::vector<Query> last = std::move(asked_);
  // A moved-from vector has no promised content, so it is emptied before recording starts.
  asked_.clear();
  recording_ = true;
  // The first query element_at() records is the application's child count, so the front entry
  // tells which application the recording belongs to.
  if (last.empty() || !last.front().object.same(app)) return;
  // Other processes first (a web view's web process): they take longest.
  std::stable_partition(last.begin(), last.end(), [&](const Query& q) { return q.object.bus != app.bus; });
  for (Query& q : last) {
    // Just these two carry a point. A child_at query keeps its index, and the others go out as
    // they were.
    if (q.ask == Ask::at_point || q.ask == Ask::contains) {
      q.a = px;
      q.b = py;
    }
    prefetch(std::move(q));
  }
}

bool AtspiTree::asked(const Query& q) const {
  for (const auto& a : asked_)
    if (a.same(q)) return true;
  return false;
}

// With a 10 ms time-out and 4.7 ms left in the walk this gives 4; after the walk's end the
// remainder is negative and it gives 1.
int AtspiTree::send_timeout() const {
  if (!walk_until_) return timeout_ms_;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*walk_until_ - Clock::now()).count();
  return static_cast<int>(std::clamp<std::int64_t>(left, 1, timeout_ms_));
}

Reply AtspiTree::ask(Query q) {
  // Beyond kMaxReplayed the recording stops growing, but the queries are still asked.
  if (recording_ && asked_.size() < kMaxReplayed) asked_.push_back(q);
  lookahead_.reached(q.object);
  // Sent ahead and out of time before anyone waited for it: most likely it
  // was queued behind others, so it goes again.
  if (sent_.ran_out(q)) sent_.drop(q);
  if (!sent_.holds(q)) sent_.send(q, send_timeout());
  // Ends at the latest when the query's time is up: receive() returns then, and take() yields a
  // failed reply.
  for (;;) {
    if (std::optional<Reply> reply = sent_.take(q)) {
      // The connection is filled in before planning, so that queries planned for the objects in
      // this reply can carry it.
      Reply r = with_connection(std::move(*reply));
      plan_from(q, r);
      return r;
    }
    send_lookahead();
    sent_.receive(q);
    // Replies for other lookahead queries extend the plan here; what they add goes out when a
    // later wait calls send_lookahead().
    for (auto& [asked, reply] : sent_.arrived_lookahead()) plan_from(asked, with_connection(std::move(reply)));
  }
}

void AtspiTree::end_walk() {
  lookahead_.stop();
  walk_until_.reset();
  // Drops what was sent as lookahead; queries sent by prefetch() stay held for ask().
  sent_.drop_lookahead();
}

void AtspiTree::plan_from(const Query& asked, const Reply& reply) {
  if (!lookahead_.placed(asked.object)) return;
  // Before the lookahead hears of the reply: walk_reads() chooses the extents query by the
  // element's window, so a new child needs its window first.
  if (asked.ask == Ask::child_at && reply.answered() && reply.object) windows_.adopt(&asked.object, *reply.object);
  if (asked.ask == Ask::children && reply.answered())
    for (const auto& child : reply.children)
      if (child) windows_.adopt(&asked.object, *child);
  lookahead_.answered(asked, reply);
}

void AtspiTree::send_lookahead() {
  // Stops when less than 1 ms of the walk is left, too little for the shortest time-out.
  if (!walk_until_ || Clock::now() + std::chrono::milliseconds(1) > *walk_until_) return;
  while (sent_.lookahead_on_its_way() < kLookaheadQueries) {
    std::optional<Query> q = lookahead_.next();
    if (!q) return;
    // With 10 on their way up to 6 more leave. A planned query that is already held is used up
    // without being sent or counted.
    if (!sent_.holds(*q)) sent_.send(std::move(*q), send_timeout(), true);
  }
}

std::vector<Query> AtspiTree::walk_reads(const BusObject& object) {
  std::vector<Query> reads{query(Ask::role, object), query(Ask::states, object)};
  for (Ask a : frame_asks(object)) reads.push_back(query(a, object));
  reads.push_back(query(Ask::child_count, object));
  return reads;
}

// Has to choose as screen_extents() does: a query of the wrong kind would be sent ahead for
// nothing, and the walk would wait for the right one.
std::vector<Ask> AtspiTree::frame_asks(const BusObject& object) const {
  const WindowOrigin* window = windows_.of(object);
  if (window == nullptr || window->state() == WindowOrigin::State::unusable) return {Ask::extents};
  if (window->reference().same(object))
    return window->state() == WindowOrigin::State::unknown ? std::vector{Ask::extents, Ask::window_extents}
                                                           : std::vector{Ask::extents};
  return {Ask::window_extents};
}

Reply AtspiTree::screen_extents(const BusObject& object) {
  WindowOrigin* window = windows_.of(object);
  if (window != nullptr && window->state() == WindowOrigin::State::unknown) {
    const BusObject reference = window->reference();
    // Sent first so that it travels together with the screen query asked next; learning the origin
    // then costs about one wait instead of two.
    prefetch(query(Ask::window_extents, reference));
    Reply screen = ask(query(Ask::extents, reference));
    window->learn(screen, ask(query(Ask::window_extents, reference)));
    // The reference's own screen extents were just read, so they are the answer whether or not the
    // origin could be learnt.
    if (reference.same(object)) return screen;
  }
  // Reached without a window, or when learning gave no usable origin; the window's reference is
  // also asked directly.
  if (window == nullptr || window->state() != WindowOrigin::State::known || window->reference().same(object))
    return ask(query(Ask::extents, object));
  // With the window's origin at 300, 200, extents of 10, 20, 80, 30 in the window become 310, 220,
  // 80, 30 on the screen.
  return moved_to_screen(ask(query(Ask::window_extents, object)), *window->offset());
}

Reply AtspiTree::with_connection(Reply reply) {
  auto keep = [this](std::optional<BusObject>& object) {
    // An object that already has its application keeps it; a bus name not in known_ leaves the
    // object as it came.
    if (!object || object->application) return;
    if (auto it = known_.find(object->bus); it != known_.end()) object->application = it->second;
  };
  keep(reply.object);
  for (auto& child : reply.children) keep(child);
  return reply;
}

}  // namespace velmora::capture::accessibility::linux
