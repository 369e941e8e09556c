// One primary per user: the wire of a forwarded launch, the private folder, and
// real processes racing for the lock.

#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/main_thread.h"
#include "shell/single_instance.h"

namespace velmora::shell {
namespace {

namespace fs = std::filesystem;

// Encoding and decoding must be inverses, also for an empty list, non-ASCII bytes and an empty
// argument, and decoding must answer a bad frame with nullopt instead of part of its arguments.
TEST(ShellSingleInstanceWire, RoundTripsAndRefusesBadFrames) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"--show-coordinator"}, {"velmora://capture/area", "x y", "\xC3\xA9", ""}};
  for (const auto& args : cases) {
    auto frame = instance_wire::encode(args);
    ASSERT_TRUE(frame);
    EXPECT_EQ(instance_wire::decode(*frame), args);
  }
  auto good = *instance_wire::encode({"a"});
  std::string length_too_long = good;
  // A frame starts with its payload length in four bytes, highest first, so raising byte 3 by one
  // announces one byte more than follows.
  length_too_long[3] = static_cast<char>(length_too_long[3] + 1);
  // The explicit count of 4 keeps the zero bytes of a length, where a plain C string would end.
  // The payload `[]` has the right length but is no object, and `{"args":[1]}`, 12 bytes or 0x0c,
  // holds a number where a string belongs. The last frame announces 0x7f000000 bytes and brings
  // none.
  const std::string bad[] = {"", "\0\0\0", good.substr(0, good.size() - 1), length_too_long,
                             std::string("\0\0\0\x02", 4) + "[]", std::string("\0\0\0\x0c", 4) + R"({"args":[1]})",
                             std::string("\x7f\0\0\0", 4)};
  for (const std::string& frame : bad) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(instance_wire::decode(frame), std::nullopt);
  }
  // The argument alone fills the limit, so with the JSON around it the message is too long and
  // encode must refuse it.
  EXPECT_FALSE(instance_wire::encode({std::string(instance_wire::kMaxMessage, 'a')}));
}

// Gives each test a new folder, so that it cannot meet the lock of another test or of an instance
// that is really running.
class ShellSingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so it needs a mutable string, and it creates
    // the folder with mode 0700.
    std::string pattern = (fs::temp_directory_path() / "velmora-instance-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string folder_;
};

TEST_F(ShellSingleInstance, UsesOnlyAPrivateRuntimeFolder) {
  ::chmod(folder_.c_str(), 0700);
  EXPECT_EQ(instance_folder(folder_), folder_);
  ::chmod(folder_.c_str(), 0755);
  // The fallback carries the user id, so two users never share it. It must be chosen for a folder
  // others can read (0755), for no folder at all and for a relative path.
  std::string fallback = "/tmp/velmora-" + std::to_string(::getuid());
  for (const std::optional<std::string>& runtime : {std::optional<std::string>(folder_), std::optional<std::string>(),
                                                    std::optional<std::string>("relative")}) {
    auto chosen = instance_folder(runtime);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, fallback);
    struct stat st {};
    ASSERT_EQ(::stat(chosen->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

// In a child: takes part in the race, then leaves with 0 (forwarded), 10 (primary
// that received `expected` launches) or 1.
[[noreturn]] void race(const std::string& folder, int index, int expected) {
  auto instance = SingleInstance::acquire(folder, "test.app", {"launch", std::to_string(index)});
  // Each way out of the child is _exit, which skips destructors and exit handlers, so the test
  // runner's state copied by fork is not wound up a second time.
  if (!instance) ::_exit(1);
  if (instance->role() == SingleInstance::Role::forwarded) ::_exit(0);
  main_thread::adopt_current_thread();
  int received = 0;
  // Adds 1 only for a launch of the expected shape, two arguments starting with "launch", so a
  // mangled one does not count towards `expected`.
  instance->serve([&](std::vector<std::string> args) { received += args.size() == 2 && args[0] == "launch"; });
  while (received < expected) g_main_context_iteration(nullptr, TRUE);
  ::_exit(10);
}

TEST_F(ShellSingleInstance, FiveLaunchesAtOnceLeaveOnePrimaryThatGetsTheOthers) {
  std::vector<pid_t> children;
  for (int i = 0; i < 5; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // race never returns, so a child cannot go on with this loop and fork children of its own. The
    // primary waits for 4 launches, the five children less itself; with two primaries at most 3
    // would be forwarded and neither would leave.
    if (pid == 0) race(folder_, i, 4);
    children.push_back(pid);
  }
  int primaries = 0, forwarded = 0;
  for (pid_t pid : children) {
    int status = 0;
    // The order in which the children end does not matter: one that ended early keeps its status
    // until it is waited for.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    primaries += WEXITSTATUS(status) == 10;
    forwarded += WEXITSTATUS(status) == 0;
  }
  EXPECT_EQ(primaries, 1);
  EXPECT_EQ(forwarded, 4);
}

TEST_F(ShellSingleInstance, ALaterLaunchReachesTheRunningPrimary) {
  main_thread::adopt_current_thread();
  auto primary = SingleInstance::acquire(folder_, "test.app", {});
  ASSERT_TRUE(primary);
  ASSERT_EQ(primary->role(), SingleInstance::Role::primary);
  std::vector<std::vector<std::string>> launches;
  // Launches are handed over by the main loop, so the parent has to iterate it until one arrives
  // and only then waits for the child.
  primary->serve([&](std::vector<std::string> args) { launches.push_back(std::move(args)); });
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto second = SingleInstance::acquire(folder_, "test.app", {"velmora://history/open"});
    ::_exit(second && second->role() == SingleInstance::Role::forwarded ? 0 : 1);
  }
  while (launches.empty()) g_main_context_iteration(nullptr, TRUE);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(launches, std::vector<std::vector<std::string>>{{"velmora://history/open"}});
}

}  // namespace
}  // namespace velmora::shell
