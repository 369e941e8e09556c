// The helper as one program per command family: every family's program is
// built beside velmora-native, loads none of the other families' heavy
// libraries, velmora-native itself loads none at all, and a command whose
// program is missing fails plainly.
#include "cli/command_family.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/helper_process.h"

namespace velmora::native::cli {
namespace {

namespace fs = std::filesystem;
using enum CommandFamily;

constexpr CommandFamily kFamilies[] = {screen, devices, clipboard, share, text, qr,
                                       translation, media, narration, edit, captions, record};

fs::path bin_dir() { return fs::path(VELMORA_NATIVE_BINARY).parent_path(); }

// Reads `count` records of T at `offset`; empty when the file is shorter.
template <class T>
std::vector<T> read_records(std::ifstream& in, std::uint64_t offset, std::uint64_t count) {
  std::vector<T> records(count);
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(records.data()), static_cast<std::streamsize>(count * sizeof(T)));
  if (!in) records.clear();
  return records;
}

// The DT_NEEDED names of a 64-bit ELF file, read from its section table.
std::set<std::string> needed_libraries(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  auto header = read_records<Elf64_Ehdr>(in, 0, 1);
  if (header.empty()) return {};
  auto sections = read_records<Elf64_Shdr>(in, header[0].e_shoff, header[0].e_shnum);
  std::set<std::string> names;
  for (const Elf64_Shdr& dynamic : sections) {
    if (dynamic.sh_type != SHT_DYNAMIC || dynamic.sh_link >= sections.size()) continue;
    const Elf64_Shdr& strings = sections[dynamic.sh_link];
    auto entries = read_records<Elf64_Dyn>(in, dynamic.sh_offset, dynamic.sh_size / sizeof(Elf64_Dyn));
    auto text = read_records<char>(in, strings.sh_offset, strings.sh_size);
    if (text.empty() || text.back() != '\0') return {};
    for (const Elf64_Dyn& entry : entries)
      if (entry.d_tag == DT_NEEDED && entry.d_un.d_val < text.size()) names.emplace(text.data() + entry.d_un.d_val);
  }
  return names;
}

TEST(CommandFamily, EveryFamilyHasItsProgramBesideTheHelper) {
  for (CommandFamily family : kFamilies) {
    const fs::path program = bin_dir() / program_name(family);
    SCOPED_TRACE(program.string());
    EXPECT_EQ(::access(program.c_str(), X_OK), 0);
    EXPECT_FALSE(needed_libraries(program).empty());
  }
}

// The start-up of a one-shot command is the loading of its program's
// libraries: each program keeps the heavy ones of other families out.
TEST(CommandFamily, ProgramsLoadOnlyTheirFamiliesLibraries) {
  struct Case {
    CommandFamily family;
    std::vector<std::string> absent;
  };
  const std::vector<std::string> heavy = {"libgtk-3.so.0",     "libtesseract.so.5",    "libavcodec.so.59",
                                          "libavformat.so.59", "libavfilter.so.8",     "libzbar.so.0",
                                          "libpocketsphinx.so.3", "libheif.so.1",      "libtiff.so.6",
                                          "libwebpdemux.so.2", "libgif.so.7",          "libpulse.so.0",
                                          "libcld2.so.0",      "libfftw3f.so.3",       "libicuuc.so.72",
                                          "libgio-2.0.so.0"};
  const auto all_but = [&](std::set<std::string> kept) {
    std::vector<std::string> absent;
    for (const auto& name : heavy)
      if (!kept.contains(name)) absent.push_back(name);
    return absent;
  };
  const Case cases[] = {
      {screen, all_but({})},
      {qr, all_but({"libzbar.so.0"})},
      {text, all_but({"libtesseract.so.5"})},
      {translation, all_but({"libcld2.so.0"})},
      // The rarer still-image formats' libraries open on their first image.
      {clipboard, all_but({})},
      // Edit requests' texts are measured in graphemes, with ICU.
      {media, all_but({"libavcodec.so.59", "libavformat.so.59", "libfftw3f.so.3", "libicuuc.so.72"})},
      // A cache hit is answered without the media libraries.
      {narration, all_but({"libicuuc.so.72"})},
      // Device names are sorted by ICU's collation.
      {devices, all_but({"libpulse.so.0", "libicuuc.so.72"})},
  };
  for (const Case& c : cases) {
    const std::set<std::string> needed = needed_libraries(bin_dir() / program_name(c.family));
    SCOPED_TRACE(program_name(c.family));
    ASSERT_FALSE(needed.empty());
    for (const auto& name : c.absent) EXPECT_FALSE(needed.contains(name)) << name;
  }
}

// Every command passes through velmora-native on its way to its family's
// program: it loads the C runtime (and a sanitizer build's runtimes) and
// nothing else.
TEST(CommandFamily, TheFrontLoadsNoFamilysLibraries) {
  const std::vector<std::string> runtime = {"libc.so.", "libm.so.", "libgcc_s.so.", "libstdc++.so.", "ld-linux-",
                                            "libasan.so.", "libubsan.so."};
  const std::set<std::string> needed = needed_libraries(VELMORA_NATIVE_BINARY);
  ASSERT_FALSE(needed.empty());
  for (const auto& name : needed)
    EXPECT_TRUE(std::ranges::any_of(runtime, [&](const std::string& stem) { return name.starts_with(stem); })) << name;
}

// A command line that does not parse is answered by whichever program got it,
// with the same bytes as velmora-native's.
TEST(CommandFamily, RejectionsAreAnsweredByAnyProgram) {
  const std::vector<std::vector<std::string>> lines = {{"no-such-command"}, {"copy", "--path", "rel.png"}, {}};
  for (const auto& line : lines) {
    const testing::HelperRun front = testing::run_helper(line);
    for (CommandFamily family : {screen, qr, media, record}) {
      SCOPED_TRACE(program_name(family) + " " + (line.empty() ? "" : line[0]));
      const testing::HelperRun run = testing::run_helper_binary(bin_dir() / program_name(family), line);
      EXPECT_EQ(run.status, front.status);
      EXPECT_EQ(run.out, front.out);
    }
  }
}

// A command of another family is handed on, whichever program receives it.
TEST(CommandFamily, ProgramsHandForeignCommandsToTheirFamily) {
  const testing::HelperRun front = testing::run_helper({"speech-permission-status"});
  ASSERT_EQ(front.status, 0) << front.out;
  ASSERT_TRUE(front.out.starts_with(R"({"data":{"permission":)")) << front.out;
  for (CommandFamily family : {screen, qr, record}) {
    SCOPED_TRACE(program_name(family));
    const testing::HelperRun run =
        testing::run_helper_binary(bin_dir() / program_name(family), {"speech-permission-status"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, front.out);
  }
}

// Without its family's program beside it, the helper answers an internal
// error instead of hanging or claiming success.
TEST(CommandFamily, MissingFamilyProgramIsAnInternalError) {
  const fs::path lone = fs::path(::testing::TempDir()) / ("velmora-lone-" + std::to_string(::getpid()));
  fs::create_directories(lone);
  std::error_code linked;
  fs::create_hard_link(VELMORA_NATIVE_BINARY, lone / "velmora-native", linked);
  if (linked) fs::copy_file(VELMORA_NATIVE_BINARY, lone / "velmora-native");
  const testing::HelperRun run = testing::run_helper_binary(lone / "velmora-native", {"recognize-qr", "--request-json", ""});
  fs::remove_all(lone);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            R"({"error":{"code":"internalError","message":"The native helper encountered an unexpected error.",)"
            R"("recoverable":true},"ok":false,"schemaVersion":1})"
            "\n");
}

}  // namespace
}  // namespace velmora::native::cli
