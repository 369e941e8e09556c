/*
 * Gives tests a tree they can build by hand and two ways to run jobs against it. Nodes are known
 * by their index in one vector; handles carry that index out to the code under test and back in.
 * InlineRunner finishes a job before post returns, while HeldRunner queues jobs so that a test can
 * act between posting and running. The tree has no lock of its own, so it must not be changed
 * while a job may be running.
 */
#pragma once
// An accessibility tree held in memory: nodes with a role, a frame, a hidden
// flag and children, answering as the AT-SPI tree does (the element at a point
// is found by descending through the first child that contains it). Counts
// every call, so tests can tell that nothing was asked.

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/accessibility/tree.h"

namespace velmora::capture::accessibility::testing {

class FakeTree final : public Tree {
 public:
  struct Node {
    std::string role;
    std::optional<Rect> frame;
    bool hidden = false;
    int parent = -1;
    std::vector<int> children;
  };

  // The add methods append, so an index stays good for later calls, but a reference from at() may
  // not survive the next add.
  std::vector<Node> nodes;
  std::map<std::int32_t, int> applications;  // pid -> node
  bool trust = true;
  bool at_point_implemented = true;
  int calls = 0;

  int add_application(std::int32_t pid) {
    nodes.push_back({"AXApplication", std::nullopt, false, -1, {}});
    applications[pid] = static_cast<int>(nodes.size()) - 1;
    return applications[pid];
  }
  int add(int parent, std::string role, std::optional<Rect> frame) {
    nodes.push_back({std::move(role), frame, false, parent, {}});
    int index = static_cast<int>(nodes.size()) - 1;
    // Looked up after the push, which may have moved the vector's storage.
    nodes[static_cast<std::size_t>(parent)].children.push_back(index);
    return index;
  }
  Node& at(int index) { return nodes[static_cast<std::size_t>(index)]; }

  bool trusted() override {
    ++calls;
    return trust;
  }
  Element application(std::int32_t pid) override {
    ++calls;
    auto it = applications.find(pid);
    return it == applications.end() ? nullptr : handle(it->second);
  }
  bool set_timeout(const Element&, Seconds) override {
    ++calls;
    return true;
  }
  AtPoint element_at(const Element& app, float x, float y) override {
    ++calls;
    if (!at_point_implemented) return {AtPoint::Status::not_implemented, nullptr};
    int current = index(app);
    // Goes down one child at a time without backing up, so overlapping siblings are settled by
    // insertion order, and a child without a frame hides what lies under it. Right and bottom
    // borders are outside: a button at x 120, 80 wide, holds 120 but not 200.
    for (bool deeper = true; deeper;) {
      deeper = false;
      for (int child : at(current).children) {
        const auto& f = at(child).frame;
        if (f && f->x <= x && x < f->x + f->width && f->y <= y && y < f->y + f->height) {
          current = child;
          deeper = true;
          break;
        }
      }
    }
    if (current == index(app)) return {};
    return {AtPoint::Status::found, handle(current)};
  }
  std::optional<std::string> role(const Element& e) override {
    ++calls;
    return at(index(e)).role;
  }
  std::optional<Rect> frame(const Element& e) override {
    ++calls;
    return at(index(e)).frame;
  }
  bool hidden(const Element& e) override {
    ++calls;
    return at(index(e)).hidden;
  }
  Element parent(const Element& e) override {
    ++calls;
    int up = at(index(e)).parent;
    return up < 0 ? nullptr : handle(up);
  }
  std::optional<std::int64_t> count(const Element& e, ChildList) override {
    ++calls;
    return static_cast<std::int64_t>(at(index(e)).children.size());
  }
  std::optional<std::vector<Element>> copy_children(const Element& e, ChildList, std::int64_t n) override {
    ++calls;
    std::vector<Element> out;
    for (int child : at(index(e)).children) {
      if (static_cast<std::int64_t>(out.size()) == n) break;
      out.push_back(handle(child));
    }
    return out;
  }
  // Handles are made anew for each answer, so two for one node differ as pointers and have to be
  // compared by index.
  bool same(const Element& a, const Element& b) override {
    ++calls;
    return index(a) == index(b);
  }

 private:
  struct Handle final : capture::accessibility::Node {
    explicit Handle(int i) : index(i) {}
    int index;
  };
  static Element handle(int i) { return std::make_shared<Handle>(i); }
  // The cast is unchecked: e must be non-null and come from this class.
  static int index(const Element& e) { return static_cast<const Handle&>(*e).index; }
};

// Runs each job at once on the posting thread. `owner` keeps the tree alive
// for threads that may outlive the test body.
class InlineRunner final : public TreeRunner {
 public:
  explicit InlineRunner(Tree& tree, std::shared_ptr<const void> owner = nullptr)
      : owner_(std::move(owner)), tree_(tree) {}
  bool post(std::function<void(Tree&)> job) override {
    // Held while the job runs, so jobs from several threads take turns; a job must not post to its
    // own runner.
    std::lock_guard lock(mutex_);
    job(tree_);
    return true;
  }

 private:
  std::shared_ptr<const void> owner_;
  std::mutex mutex_;
  Tree& tree_;
};

// Keeps jobs until release(), then runs them on a thread of its own.
class HeldRunner final : public TreeRunner {
 public:
  explicit HeldRunner(Tree& tree) : tree_(tree) {}
  // Jobs still held run here and are waited for, so the tree must outlive the runner.
  ~HeldRunner() override {
    release();
    if (thread_.joinable()) thread_.join();
  }
  bool post(std::function<void(Tree&)> job) override {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    posted_.notify_all();
    return true;
  }
  void wait_for_job() {
    std::unique_lock lock(mutex_);
    posted_.wait(lock, [&] { return !jobs_.empty(); });
  }
  void release() {
    std::lock_guard lock(mutex_);
    // The first call takes the queue; a job posted after it stays queued and does not run.
    if (thread_.joinable()) return;
    // Moving the queue into the thread lets the jobs run without the lock, so a slow job does not
    // block post.
    thread_ = std::thread([this, jobs = std::move(jobs_)]() mutable {
      for (auto& job : jobs) job(tree_);
    });
  }

 private:
  Tree& tree_;
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void(Tree&)>> jobs_;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace velmora::capture::accessibility::testing
