/*
 * Answers accessibility queries on Linux through libatspi, for callers that know only the neutral
 * Tree and Node types. A runner owns one thread; posted jobs queue up and run there one by one,
 * each after pending bus messages are handled and the screen geometry is read anew. The tree turns
 * points into root pixels for hit tests and pixel extents back into points. Elements are shared
 * nodes that each own one AT-SPI reference, and a failed query comes back as none, null or false.
 * Roles are given as AX names, from a table or built from the toolkit's name.
 */
#include "linux/atspi_tree.h"

#include <atspi/atspi.h>

#include <array>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "linux/x11_screen_geometry.h"

namespace velmora::linux_platform {

namespace {

using accessibility::AtPoint;
using accessibility::ChildList;
using accessibility::Element;

// Bounds the walk down in element_at, so a tree that changes or loops while it is read cannot hold
// the thread for good.
constexpr int kMaxDescent = 64;
// Every child scanned costs calls to another process, so the fallback in child_at looks at no more
// than the first 64.
constexpr gint kMaxScannedChildren = 64;

// Owns one reference. A call fails when it reports an error.
template <class T>
struct Ref {
  T* object = nullptr;
  explicit Ref(T* o = nullptr) : object(o) {}
  Ref(Ref&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    // The swap leaves the old reference in `other`, whose destructor releases it. In element_at
    // this drops each parent once its child has been taken over.
    std::swap(object, other.object);
    return *this;
  }
  ~Ref() {
    if (object) g_object_unref(object);
  }
  explicit operator bool() const { return object != nullptr; }
};

// Holds the error of one GLib call and frees it. GLib expects the error pointer to be null when a
// call starts, so every call gets a fresh Failure instead of sharing one.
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

class AtspiNode final : public accessibility::Node {
 public:
  // Takes over the caller's reference without adding one; the caller must not release it
  // afterwards.
  explicit AtspiNode(AtspiAccessible* object) : object_(object) {}
  AtspiAccessible* get() const { return object_.object; }

 private:
  Ref<AtspiAccessible> object_;
};

// The reference passes into the node. A null object becomes a null Element, so results of libatspi
// calls can be passed in directly.
Element wrap(AtspiAccessible* object) {
  if (object == nullptr) return nullptr;
  return std::make_shared<AtspiNode>(object);
}

// Borrows the pointer, which stays valid only while the Element lives. A null Element or a node of
// another kind gives null, which the callers treat as a failed query.
AtspiAccessible* raw(const Element& e) {
  auto* node = dynamic_cast<const AtspiNode*>(e.get());
  return node ? node->get() : nullptr;
}

struct RoleName {
  AtspiRole role;
  std::string_view text;
};

// Several AT-SPI roles share one name, so the mapping cannot be reversed. The array size must
// follow the list: too many entries do not compile, too few leave zeroed ones with an empty name.
constexpr std::array<RoleName, 37> kRoles{{
    {ATSPI_ROLE_DOCUMENT_WEB, "AXWebArea"},
    {ATSPI_ROLE_PUSH_BUTTON, "AXButton"},
    {ATSPI_ROLE_TOGGLE_BUTTON, "AXButton"},
    {ATSPI_ROLE_LINK, "AXLink"},
    {ATSPI_ROLE_TABLE, "AXTable"},
    {ATSPI_ROLE_TABLE_ROW, "AXRow"},
    {ATSPI_ROLE_TABLE_CELL, "AXCell"},
    {ATSPI_ROLE_COLUMN_HEADER, "AXCell"},
    {ATSPI_ROLE_ROW_HEADER, "AXCell"},
    {ATSPI_ROLE_ENTRY, "AXTextField"},
    {ATSPI_ROLE_PASSWORD_TEXT, "AXSecureTextField"},
    {ATSPI_ROLE_TEXT, "AXTextArea"},
    {ATSPI_ROLE_STATIC, "AXStaticText"},
    {ATSPI_ROLE_LABEL, "AXStaticText"},
    {ATSPI_ROLE_FRAME, "AXWindow"},
    {ATSPI_ROLE_WINDOW, "AXWindow"},
    {ATSPI_ROLE_DIALOG, "AXWindow"},
    {ATSPI_ROLE_APPLICATION, "AXApplication"},
    {ATSPI_ROLE_SCROLL_PANE, "AXScrollArea"},
    {ATSPI_ROLE_TOOL_BAR, "AXToolbar"},
    {ATSPI_ROLE_MENU_BAR, "AXMenuBar"},
    {ATSPI_ROLE_MENU, "AXMenu"},
    {ATSPI_ROLE_CHECK_BOX, "AXCheckBox"},
    {ATSPI_ROLE_RADIO_BUTTON, "AXRadioButton"},
    {ATSPI_ROLE_COMBO_BOX, "AXPopUpButton"},
    {ATSPI_ROLE_LIST, "AXList"},
    {ATSPI_ROLE_LIST_BOX, "AXList"},
    {ATSPI_ROLE_IMAGE, "AXImage"},
    {ATSPI_ROLE_HEADING, "AXHeading"},
    {ATSPI_ROLE_SECTION, "AXGroup"},
    {ATSPI_ROLE_PANEL, "AXGroup"},
    {ATSPI_ROLE_GROUPING, "AXGroup"},
    {ATSPI_ROLE_FORM, "AXGroup"},
    {ATSPI_ROLE_LANDMARK, "AXGroup"},
    {ATSPI_ROLE_FILLER, "AXLayoutArea"},
    {ATSPI_ROLE_UNKNOWN, "AXUnknown"},
    {ATSPI_ROLE_INVALID, "AXUnknown"},
}};

std::optional<platform::types::Rect> extents(AtspiAccessible* object, const ScreenGeometry& g) {
  Ref<AtspiComponent> component(atspi_accessible_get_component_iface(object));
  if (!component) return std::nullopt;
  Failure failure;
  AtspiRect* r = atspi_component_get_extents(component.object, ATSPI_COORD_TYPE_SCREEN, failure.out());
  // The rectangle is the caller's to free, also when an error came with it.
  if (failure.failed() || r == nullptr) {
    if (r) g_free(r);
    return std::nullopt;
  }
  auto out = g.to_points(r->x, r->y, r->width, r->height);
  g_free(r);
  return out;
}

// Whether the object's screen extents, in root pixels, hold the pixel.
bool covers(AtspiAccessible* object, gint px, gint py) {
  Ref<AtspiComponent> component(atspi_accessible_get_component_iface(object));
  if (!component) return false;
  Failure failure;
  AtspiRect* r = atspi_component_get_extents(component.object, ATSPI_COORD_TYPE_SCREEN, failure.out());
  // Left and top edges belong to the object, right and bottom do not: x 100 with width 50 holds
  // pixels 100 to 149. Neighbours thus never share a pixel, and an object of zero width or height
  // holds none.
  bool inside = !failure.failed() && r != nullptr && r->x <= px && px < r->x + r->width && r->y <= py &&
                py < r->y + r->height;
  if (r) g_free(r);
  return inside;
}

class AtspiTree final : public accessibility::Tree {
 public:
  explicit AtspiTree(std::shared_ptr<const commands::AccessibilityTrust> trust) : trust_(std::move(trust)) {}

  // Run before each job, so all conversions within one job use the same geometry. When reading
  // fails, a default ScreenGeometry takes its place rather than the last one read.
  void refresh() { geometry_ = geometry_reader_.read().value_or(ScreenGeometry{}); }

  // Without a trust object the answer is no.
  bool trusted() override { return trust_ && trust_->trusted(); }

  Element application(std::int32_t pid) override {
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    // Refusing zero and negative ids here keeps the cast to an unsigned id below from turning them
    // into large numbers.
    if (!desktop || pid <= 0) return nullptr;
    Failure count_failure;
    gint count = atspi_accessible_get_child_count(desktop.object, count_failure.out());
    if (count_failure.failed()) return nullptr;
    for (gint i = 0; i < count; ++i) {
      Failure failure;
      Ref<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.object, i, failure.out()));
      // An application that fails to answer is skipped, so one broken peer does not hide the
      // others.
      if (failure.failed() || !app) continue;
      Failure pid_failure;
      guint owner = atspi_accessible_get_process_id(app.object, pid_failure.out());
      // The exchange empties `app`, so its destructor does not release the reference the Element
      // now owns.
      if (!pid_failure.failed() && owner == static_cast<guint>(pid)) return wrap(std::exchange(app.object, nullptr));
    }
    return nullptr;
  }

  bool set_timeout(const Element&, accessibility::Seconds timeout) override {
    // The timeout applies to libatspi as a whole, which is why the element is ignored. Rounding
    // goes up: 0.25 s gives 250 ms and 0.0004 s gives 1 ms. Values that are not finite or fall
    // below 1 also become 1 ms.
    float ms = std::ceil(timeout.count() * 1000.0F);
    if (!std::isfinite(ms) || ms < 1) ms = 1;
    atspi_set_timeout(static_cast<gint>(ms), static_cast<gint>(ms));
    return true;
  }

  AtPoint element_at(const Element& application, float x, float y) override {
    AtspiAccessible* app = raw(application);
    if (app == nullptr || !std::isfinite(x) || !std::isfinite(y)) return {};
    // floor and not a plain cast, which rounds towards zero: -0.5 belongs to pixel -1, while a
    // cast would give 0.
    const gint px = static_cast<gint>(std::floor(geometry_.pixel_x(x)));
    const gint py = static_cast<gint>(std::floor(geometry_.pixel_y(y)));
    Failure count_failure;
    gint count = atspi_accessible_get_child_count(app, count_failure.out());
    if (count_failure.failed()) return {};
    // Tells an application whose windows offer no geometry at all, reported as not_implemented,
    // from one that simply has no window at this point.
    bool any_component = false;
    Ref<AtspiAccessible> current;
    // The first window in child order that holds the point wins, and the search stops there.
    for (gint i = 0; i < count && !current; ++i) {
      Failure failure;
      Ref<AtspiAccessible> window(atspi_accessible_get_child_at_index(app, i, failure.out()));
      if (failure.failed() || !window) continue;
      Ref<AtspiComponent> component(atspi_accessible_get_component_iface(window.object));
      if (!component) continue;
      any_component = true;
      Failure contains_failure;
      if (atspi_component_contains(component.object, px, py, ATSPI_COORD_TYPE_SCREEN, contains_failure.out()) &&
          !contains_failure.failed())
        current = std::move(window);
    }
    if (!any_component) return {AtPoint::Status::not_implemented, nullptr};
    if (!current) return {};
    // Goes one level down per step until no child holds the point. If the step limit is reached,
    // the deepest object so far is still returned as found.
    for (int step = 0; step < kMaxDescent; ++step) {
      Ref<AtspiAccessible> child = child_at(current.object, px, py);
      if (!child || equal(child.object, current.object)) break;
      current = std::move(child);
    }
    return {AtPoint::Status::found, wrap(std::exchange(current.object, nullptr))};
  }

  // The child under a point: the component's own answer, else the first child
  // whose extents hold the point. Toolkit containers that embed another
  // process's tree (a web view's plug) often answer nothing themselves.
  Ref<AtspiAccessible> child_at(AtspiAccessible* parent, gint px, gint py) {
    Ref<AtspiComponent> component(atspi_accessible_get_component_iface(parent));
    if (!component) return Ref<AtspiAccessible>();
    Failure failure;
    Ref<AtspiAccessible> child(
        atspi_component_get_accessible_at_point(component.object, px, py, ATSPI_COORD_TYPE_SCREEN, failure.out()));
    // Some components answer with the parent itself. That is no progress, so it counts as no
    // answer and the scan below gets its turn.
    if (!failure.failed() && child && !equal(child.object, parent)) return child;
    Failure count_failure;
    gint count = atspi_accessible_get_child_count(parent, count_failure.out());
    if (count_failure.failed()) return Ref<AtspiAccessible>();
    // Children are tried in index order, so where siblings overlap the first one is returned.
    for (gint i = 0; i < count && i < kMaxScannedChildren; ++i) {
      Failure child_failure;
      Ref<AtspiAccessible> candidate(atspi_accessible_get_child_at_index(parent, i, child_failure.out()));
      if (child_failure.failed() || !candidate) continue;
      // By extents: some embedded objects answer their extents but not a
      // containment query.
      if (covers(candidate.object, px, py)) return candidate;
    }
    return Ref<AtspiAccessible>();
  }

  std::optional<std::string> role(const Element& element) override {
    AtspiAccessible* object = raw(element);
    if (object == nullptr) return std::nullopt;
    Failure failure;
    AtspiRole r = atspi_accessible_get_role(object, failure.out());
    if (failure.failed()) return std::nullopt;
    gchar* name = atspi_role_get_name(r);
    // The table in role_text goes by the role number; the name matters only for roles it lacks.
    // libatspi allocates the name, hence the g_free, which accepts null.
    std::string text = role_text(static_cast<int>(r), name ? name : "");
    g_free(name);
    return text;
  }

  std::optional<platform::types::Rect> frame(const Element& element) override {
    AtspiAccessible* object = raw(element);
    if (object == nullptr) return std::nullopt;
    return extents(object, geometry_);
  }

  bool hidden(const Element& element) override {
    AtspiAccessible* object = raw(element);
    if (object == nullptr) return false;
    Ref<AtspiStateSet> states(atspi_accessible_get_state_set(object));
    if (!states) return false;
    // Packs the states into one word, the bit number being the state's value, which is the form
    // hidden_by_states takes.
    std::uint64_t bits = 0;
    GArray* list = atspi_state_set_get_states(states.object);
    for (guint i = 0; list != nullptr && i < list->len; ++i) {
      const auto state = static_cast<unsigned>(g_array_index(list, AtspiStateType, i));
      // Shifting a 64-bit value by 64 or more is undefined, so higher states are left out.
      if (state < 64) bits |= std::uint64_t{1} << state;
    }
    if (list != nullptr) g_array_free(list, TRUE);
    // A failed read gives a set holding DEFUNCT alone, which says nothing
    // about visibility.
    if (bits == (std::uint64_t{1} << ATSPI_STATE_DEFUNCT)) return false;
    // The role is asked for only when VISIBLE is missing, which is rare.
    if ((bits & (std::uint64_t{1} << ATSPI_STATE_VISIBLE)) != 0) return false;
    // The states alone do not decide: a scroll pane is not called hidden even when VISIBLE is
    // missing.
    return hidden_by_states(bits, atspi_accessible_get_role(object, nullptr));
  }

  Element parent(const Element& element) override {
    AtspiAccessible* object = raw(element);
    if (object == nullptr) return nullptr;
    Failure failure;
    AtspiAccessible* up = atspi_accessible_get_parent(object, failure.out());
    if (failure.failed()) {
      // An object that arrives together with an error still carries a reference and must be
      // released.
      if (up) g_object_unref(up);
      return nullptr;
    }
    return wrap(up);
  }

  // An application's windows are its children on AT-SPI.
  std::optional<std::int64_t> count(const Element& element, ChildList) override {
    AtspiAccessible* object = raw(element);
    if (object == nullptr) return std::nullopt;
    Failure failure;
    gint n = atspi_accessible_get_child_count(object, failure.out());
    if (failure.failed()) return std::nullopt;
    return n;
  }

  std::optional<std::vector<Element>> copy_children(const Element& element, ChildList,
                                                    std::int64_t count) override {
    AtspiAccessible* object = raw(element);
    if (object == nullptr || count < 0) return std::nullopt;
    std::vector<Element> out;
    out.reserve(static_cast<std::size_t>(count));
    // All or nothing: if the list shrank since `count` was taken, say from 5 to 4, the fifth
    // lookup fails and the result is none. A returned list therefore has exactly `count` entries,
    // entry i being child i.
    for (std::int64_t i = 0; i < count; ++i) {
      Failure failure;
      AtspiAccessible* child = atspi_accessible_get_child_at_index(object, static_cast<gint>(i), failure.out());
      if (failure.failed() || child == nullptr) {
        if (child) g_object_unref(child);
        return std::nullopt;
      }
      out.push_back(wrap(child));
    }
    return out;
  }

  // Each query wraps its result in a new node, so comparing Element pointers would miss equal
  // objects. A null element is the same as nothing, not even another null.
  bool same(const Element& a, const Element& b) override {
    AtspiAccessible* x = raw(a);
    AtspiAccessible* y = raw(b);
    return x != nullptr && y != nullptr && equal(x, y);
  }

 private:
  // The same object when the bus name and the object path agree.
  static bool equal(AtspiAccessible* a, AtspiAccessible* b) {
    if (a == b) return true;
    const AtspiObject& x = a->parent;
    const AtspiObject& y = b->parent;
    // A path is unique only within one bus connection, so both parts are needed. When either is
    // absent, the objects count as different.
    if (x.app == nullptr || y.app == nullptr || x.path == nullptr || y.path == nullptr) return false;
    return g_strcmp0(x.app->bus_name, y.app->bus_name) == 0 && g_strcmp0(x.path, y.path) == 0;
  }

  std::shared_ptr<const commands::AccessibilityTrust> trust_;
  ScreenGeometryReader geometry_reader_;
  ScreenGeometry geometry_;
};

// Runs every job on one thread, in the order posted. The tree has no lock of its own because only
// that thread uses it once started.
class AtspiRunner final : public accessibility::TreeRunner {
 public:
  explicit AtspiRunner(std::shared_ptr<const commands::AccessibilityTrust> trust) : tree_(std::move(trust)) {}

  ~AtspiRunner() override {
    {
      std::lock_guard lock(mutex_);
      // Set under the mutex so the worker cannot miss it between testing its condition and going
      // to sleep. The join then waits for a job already running, so the tree outlives it.
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // Kept apart from the constructor so that the thread sees a finished object. It writes thread_
  // without the lock and therefore has to return before the runner is shared with callers of post.
  void start() { thread_ = std::thread([this] { run(); }); }

  bool post(std::function<void(accessibility::Tree&)> job) override {
    {
      std::lock_guard lock(mutex_);
      // False means the job will never run. True means only that it was queued, since shutdown may
      // still drop it.
      if (stopping_ || !thread_.joinable()) return false;
      jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
    return true;
  }

 private:
  void run() {
    GMainContext* context = nullptr;
    bool ready = false;
    for (;;) {
      std::function<void(accessibility::Tree&)> job;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        // Tested before the queue, so stopping does not wait for queued jobs to be worked off.
        if (stopping_) break;
        // Moved out so the job runs without the lock: others can post meanwhile, and a job may
        // itself post another.
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Setup waits for the first job, so an unused runner never connects to the bus. It has to
      // happen on this thread, as a thread-default context belongs to the thread that pushes it.
      if (!ready) {
        // A private main context keeps libatspi's bus traffic off the GTK loop.
        context = g_main_context_new();
        g_main_context_push_thread_default(context);
        atspi_set_main_context(context);
        ready = atspi_init() <= 1;  // 1: set up already
      }
      // Deliver what the bus sent since the last job (cache updates, gone peers).
      while (g_main_context_iteration(context, FALSE)) {
      }
      tree_.refresh();
      job(tree_);
    }
    // Jobs still queued at shutdown never run; their waiters give up by their
    // own deadlines.
    if (context) {
      // Must run on the thread that pushed the context, so it stands here and not in the
      // destructor, and the pop comes before the reference is given up.
      g_main_context_pop_thread_default(context);
      g_main_context_unref(context);
    }
  }

  AtspiTree tree_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void(accessibility::Tree&)>> jobs_;  // guarded by mutex_
  bool stopping_ = false;                                        // guarded by mutex_
  std::thread thread_;
};

}  // namespace

bool hidden_by_states(std::uint64_t states, int role) {
  // An empty set means nothing is known about the object, so it is not called hidden.
  if (states == 0 || role == ATSPI_ROLE_SCROLL_PANE) return false;
  return (states & (std::uint64_t{1} << ATSPI_STATE_VISIBLE)) == 0;
}

std::string role_text(int role, std::string_view name) {
  for (const auto& r : kRoles)
    if (static_cast<int>(r.role) == role) return std::string(r.text);
  // Roles outside the table get a built name: blanks, dashes and underscores vanish and the letter
  // after each is raised, so "tree item" becomes "AXTreeItem". An empty name gives just "AX".
  std::string out = "AX";
  bool upper = true;
  for (char c : name) {
    if (c == ' ' || c == '-' || c == '_') {
      upper = true;
      continue;
    }
    // Only ASCII a to z is raised, whatever the locale; other bytes are copied as they are.
    out.push_back(upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    upper = false;
  }
  return out;
}

std::shared_ptr<accessibility::TreeRunner> start_atspi_runner(
    std::shared_ptr<const commands::AccessibilityTrust> trust) {
  auto runner = std::make_shared<AtspiRunner>(std::move(trust));
  try {
    runner->start();
  } catch (const std::system_error&) {
    // Without the thread every job is refused and the searches give nothing.
  }
  return runner;
}

}  // namespace velmora::linux_platform
