#pragma once
// A pipe for tests that hand a program or a writer a descriptor and read back
// what it wrote.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/unique_fd.h"

namespace velmora::native::testing {

struct Pipe {
  core::UniqueFd read_end, write_end;
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
  }
  // Closes the write end and reads everything written.
  std::string drain() {
    write_end.reset();
    std::string all;
    char buf[65536];
    for (ssize_t n; (n = read(read_end.get(), buf, sizeof buf)) > 0;) all.append(buf, static_cast<std::size_t>(n));
    return all;
  }
};

}  // namespace velmora::native::testing
