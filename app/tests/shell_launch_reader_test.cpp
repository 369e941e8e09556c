/*
 * Drives a LaunchReader through the two functions it is built with, one that reads a connection
 * and one that starts a thread, both supplied here. Connections are socket pairs: submit gets our
 * end, and the test watches the peer's end to see whether it was closed. Reads is shared between
 * the test and the reading thread and holds that thread back until released. Started threads are
 * kept outside the reader's scope and joined once the reader is destroyed.
 */
#include "shell/launch_reader.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace velmora::shell {
namespace {

using core::UniqueFd;

// A connection as the listener accepts it, and the peer's end.
struct Connection {
  UniqueFd ours;
  UniqueFd peer;
};

Connection connection() {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// True when the peer's end sees the connection closed: an end, or a reset
// when ours was closed with the peer's byte unread.
bool closed_for_peer(int peer) {
  char byte;
  // MSG_DONTWAIT keeps an open but silent connection from blocking the test: recv then fails with
  // EAGAIN and the answer is false.
  const ssize_t got = ::recv(peer, &byte, 1, MSG_DONTWAIT);
  return got == 0 || (got < 0 && errno == ECONNRESET);
}

// Records each connection's first byte; the first read waits until released.
struct Reads {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<char> bytes;
  std::size_t entered = 0;
  bool released = false;

  // The mutex is held during recv, so the peer must have sent its byte beforehand or the test's
  // own waits would block too.
  void read(int fd) {
    std::unique_lock lock(mutex);
    ++entered;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
    char byte = 0;
    if (::recv(fd, &byte, 1, 0) == 1) bytes.push_back(byte);
    changed.notify_all();
  }
  void release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
  bool wait_entered() {
    std::unique_lock lock(mutex);
    // The time limit turns a reader that never starts into a failed test instead of a hang.
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return entered > 0; });
  }
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return bytes.size() >= count; });
  }
};

TEST(ShellLaunchReader, OneThreadReadsABoundedQueueInOrder) {
  Reads reads;
  int threads = 0;
  std::vector<std::thread> started;
  {
    LaunchReader reader([&](int fd) { reads.read(fd); },
                        [&](std::function<void()> body) {
                          ++threads;
                          started.emplace_back(std::move(body));
                        });
    std::vector<Connection> peers;
    // Sends the byte before handing over our end, so a later read finds it at once, and keeps the
    // peer's end open in peers.
    auto submit = [&](char byte) {
      Connection c = connection();
      EXPECT_EQ(::send(c.peer.get(), &byte, 1, 0), 1);
      const bool queued = reader.submit(std::move(c.ours));
      peers.push_back(std::move(c));
      return queued;
    };
    // One in reading, then kMaxWaiting waiting, then no more.
    ASSERT_TRUE(submit('a'));
    // Once the first read has begun, 'a' no longer takes a waiting place; without this wait the
    // last of the kMaxWaiting submits could be refused.
    ASSERT_TRUE(reads.wait_entered());
    for (std::size_t i = 1; i <= LaunchReader::kMaxWaiting; ++i) EXPECT_TRUE(submit(static_cast<char>('a' + i))) << i;
    for (char extra : {'x', 'y', 'z'}) {
      EXPECT_FALSE(submit(extra));
      EXPECT_TRUE(closed_for_peer(peers.back().peer.get()));
    }
    reads.release();
    ASSERT_TRUE(reads.wait_for(LaunchReader::kMaxWaiting + 1));
    // Declared after the reader, so the lock is released before the reader is destroyed.
    std::lock_guard lock(reads.mutex);
    std::vector<char> expected;
    for (std::size_t i = 0; i <= LaunchReader::kMaxWaiting; ++i) expected.push_back(static_cast<char>('a' + i));
    EXPECT_EQ(reads.bytes, expected);
  }
  EXPECT_EQ(threads, 1);
  for (std::thread& t : started) t.join();
}

// A process short of threads must not end: the connection is closed and the
// next one tries again.
TEST(ShellLaunchReader, AThreadThatCannotStartRefusesTheConnectionOnly) {
  Reads reads;
  // Released beforehand, so reads here never wait.
  reads.release();
  int attempts = 0;
  std::vector<std::thread> started;
  {
    LaunchReader reader([&](int fd) { reads.read(fd); },
                        [&](std::function<void()> body) {
                          // The error std::thread itself throws when the system cannot give it a
                          // thread.
                          if (++attempts == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                          started.emplace_back(std::move(body));
                        });
    Connection first = connection();
    EXPECT_FALSE(reader.submit(std::move(first.ours)));
    EXPECT_TRUE(closed_for_peer(first.peer.get()));

    Connection second = connection();
    ASSERT_EQ(::send(second.peer.get(), "z", 1, 0), 1);
    EXPECT_TRUE(reader.submit(std::move(second.ours)));
    ASSERT_TRUE(reads.wait_for(1));
    EXPECT_EQ(reads.bytes, std::vector<char>{'z'});
  }
  // The second submit started a thread anew, so a failed start does not count as a running one.
  EXPECT_EQ(attempts, 2);
  for (std::thread& t : started) t.join();
}

}  // namespace
}  // namespace velmora::shell
