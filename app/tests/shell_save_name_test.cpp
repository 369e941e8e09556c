#include "shell/save_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::shell::save_name {
namespace {

TEST(SaveName, ANameWithoutTheShownTypesExtensionGetsIt) {
  const std::vector<std::string> images{"png", "jpg", "jpeg"};
  struct Case {
    const char* typed;
    std::string_view extension;
    const char* expected;
  };
  const Case cases[] = {
      {"/home/u/shot", "png", "/home/u/shot.png"},
      {"/home/u/shot", "jpg", "/home/u/shot.jpg"},
      {"/home/u/shot.png", "png", "/home/u/shot.png"},
      {"/home/u/shot.JPEG", "png", "/home/u/shot.JPEG"},  // another listed type is the user's choice
      {"/home/u/shot.v2", "png", "/home/u/shot.v2.png"},
      {"/home/u/shot.", "png", "/home/u/shot.png"},
      {"/home/u/.png", "png", "/home/u/.png.png"},  // a hidden file's name, not an extension
      {"/home/u.d/shot", "png", "/home/u.d/shot.png"},  // a dot in a folder's name is no extension
      {"/home/u/shot", "", "/home/u/shot"},  // a dialog without file types adds nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(with_extension(c.typed, images, c.extension), c.expected);
  }
}

}  // namespace
}  // namespace velmora::shell::save_name
