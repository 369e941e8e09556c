/*
 * Checks how output formats are parsed, how a name pattern becomes a file name and how a free name
 * is found in a folder. A pattern is expanded with a time and a counter, the result is compared
 * with what exists on disk, and the counter rises until a name is free or the attempts run out.
 * default_output_name joins these steps with the user's settings and turns failures into command
 * errors. A fixed time keeps most of the expected names predictable.
 */
#include <gtest/gtest.h>

#include <regex>

#include "capture/session/output_format.h"
#include "capture/session/output_naming.h"
#include "capture/session/session_commands.h"
#include "session_test_support.h"

namespace velmora::capture::session {
namespace {

using testing::ScratchFolder;
using testing::touch;

// The fields after the year all differ and are below ten, so a swapped token or a missing zero
// shows up: {MM} must give 03 and {mm} must give 06.
const LocalDateTime kMarch4{.year = 2026, .month = 3, .day = 4, .hour = 5, .minute = 6, .second = 7};

TEST(OutputFormat, ParsesAndMatchesWithoutAsciiCase) {
  struct Case {
    std::string text;
    std::optional<OutputFormat> parsed;
  };
  // The text is not trimmed, so png with a trailing space is refused.
  const Case cases[] = {{"png", OutputFormat::png}, {"PNG", OutputFormat::png},   {"jpg", OutputFormat::jpeg},
                        {"JPEG", OutputFormat::jpeg}, {"Jpeg", OutputFormat::jpeg}, {"", std::nullopt},
                        {"gif", std::nullopt},      {"png ", std::nullopt},       {"jpe", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_output_format(c.text);
    if (c.parsed) {
      ASSERT_TRUE(parsed);
      EXPECT_EQ(*parsed, *c.parsed);
    } else {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error().kind, SessionErrorKind::unsupported_output_format);
    }
  }
  EXPECT_TRUE(matches_extension(OutputFormat::jpeg, "JPG"));
  EXPECT_TRUE(matches_extension(OutputFormat::jpeg, "jpeg"));
  EXPECT_FALSE(matches_extension(OutputFormat::png, "jpg"));
  EXPECT_FALSE(matches_extension(OutputFormat::png, ""));
  // Both spellings are recognised, but jpg is the one written.
  EXPECT_EQ(extension(OutputFormat::jpeg), "jpg");
}

TEST(OutputNaming, ExpandsTheSevenTokensOnly) {
  struct Case {
    std::string pattern;
    std::uint32_t counter;
    std::string stem;
  };
  // Tokens are case-sensitive and unknown ones stay as text: {Mm} and {date} come through
  // unchanged, as does %Y. The counter is filled in at both places where it occurs and is not cut
  // to four digits.
  const Case cases[] = {
      {"velmora-{yyyy}{MM}{dd}-{HH}{mm}{ss}", 1, "velmora-20260304-050607"},
      {"shot-%Y", 1, "shot-%Y"},
      {"{counter}-{counter}", 10000, "10000-10000"},
      {"{MM}{mm}{Mm}{date}", 3, "0306{Mm}{date}"},
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(expand_pattern_stem(kMarch4, c.pattern, c.counter), c.stem);
  }
  // The year is padded to four digits.
  EXPECT_EQ(expand_pattern_stem(LocalDateTime{.year = 7}, "{yyyy}", 1), "0007");
}

TEST(OutputNaming, FindsTheFirstFreeName) {
  struct Case {
    std::vector<std::string> taken;
    std::string pattern;
    std::string extension;
    std::string expected;
  };
  // Without {counter} the plain name is tried first and suffixes start at 2, so with shot.png and
  // shot-2.png taken the answer is shot-3.png. If just shot-2.png exists, the plain name is still
  // free. With {counter} the number is part of the name from 1 on, so no suffix is added. A file
  // with a different extension does not take the name.
  const Case cases[] = {
      {{"shot.png", "shot-2.png"}, "shot", "png", "shot-3.png"},
      {{"shot-2.png"}, "shot", "png", "shot.png"},
      {{"shot-1.png"}, "shot-{counter}", "png", "shot-2.png"},
      {{}, "shot-{counter}", "png", "shot-1.png"},
      {{"shot.png"}, "shot", "mp4", "shot.mp4"},
      {{"shot.gif", "shot-2.gif"}, "shot", "gif", "shot-3.gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ScratchFolder folder;
    for (const auto& name : c.taken) touch(folder.path() / name);
    auto path = blocking::available_file_path(folder.path(), c.pattern, kMarch4, c.extension);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, folder.path() / c.expected);
  }
}

TEST(OutputNaming, LinksAndFoldersTakeANameAndBadExtensionsAreRefused) {
  ScratchFolder folder;
  // The link's target does not exist, so a check that follows links would report this name as
  // free.
  std::filesystem::create_symlink(folder.path() / "missing", folder.path() / "shot.png");
  std::filesystem::create_directory(folder.path() / "shot-2.png");
  EXPECT_EQ(blocking::available_file_path(folder.path(), "shot", kMarch4, "png").value(), folder.path() / "shot-3.png");
  // This call wants the extension exactly as it is written to disk; jpeg is refused although
  // parse_output_format reads it.
  for (std::string ext : {"PNG", ".png", "jpeg", "webp", ""}) {
    SCOPED_TRACE(ext);
    auto refused = blocking::available_file_path(folder.path(), "shot", kMarch4, ext);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, SessionErrorKind::unsupported_output_format);
  }
  // A folder name has no extension to keep at the end, so -2 follows the whole text. The dangling
  // link above still holds shot.png.
  EXPECT_EQ(blocking::available_directory_path(folder.path(), "shot.png", kMarch4).value(),
            folder.path() / "shot.png-2");
}

TEST(OutputNaming, GivesUpAfterTenThousandAttempts) {
  ScratchFolder folder;
  // Attempt n expands s{counter} to s followed by n, so these files occupy each name the search
  // may try.
  for (std::uint32_t n = 1; n <= kNameAttempts; ++n) touch(folder.path() / ("s" + std::to_string(n) + ".png"), "");
  auto exhausted = blocking::available_file_path(folder.path(), "s{counter}", kMarch4, "png");
  ASSERT_FALSE(exhausted);
  EXPECT_EQ(exhausted.error().kind, SessionErrorKind::output_name_unavailable);
  EXPECT_EQ(to_command_error(exhausted.error()).message, "No available screenshot filename could be allocated.");
  // The folder search appends no extension, so the pattern spells out .png to run into the same
  // files.
  EXPECT_EQ(blocking::available_directory_path(folder.path(), "s{counter}.png", kMarch4).error().kind,
            SessionErrorKind::output_name_unavailable);
}

TEST(DefaultOutputName, ProposesANameOrAFullPath) {
  ScratchFolder folder;
  touch(folder.path() / "shot.png");
  touch(folder.path() / "shot-2.png");
  settings::AppSettings with_folder;
  with_folder.default_save_directory = folder.path().string();
  with_folder.file_name_pattern = "shot";
  // With a save folder set, existing files count and the full path is returned.
  EXPECT_EQ(default_output_name(with_folder, "png", kMarch4).value(), (folder.path() / "shot-3.png").string());

  // Without a save folder only a bare name is proposed, whatever exists where
  // the user will save it.
  settings::AppSettings plain;
  // The real clock makes the digits vary, so the shape of the name is matched instead. JPEG in
  // capitals still yields .jpg.
  auto bare = default_output_name(plain, "JPEG", local_now());
  ASSERT_TRUE(bare);
  EXPECT_TRUE(std::regex_match(*bare, std::regex(R"(^velmora-[0-9]{8}-[0-9]{6}\.jpg$)"))) << *bare;

  ScratchFolder other;
  touch(other.path() / "shot-1.png");
  settings::AppSettings counted;
  counted.default_save_directory = other.path().string();
  counted.file_name_pattern = "shot-{counter}";
  // shot-1.png is taken, so the counter moves on to 2.
  EXPECT_EQ(default_output_name(counted, "png", kMarch4).value(), (other.path() / "shot-2.png").string());
}

TEST(DefaultOutputName, RefusesWithTheCommandErrors) {
  struct Case {
    // The settings arrive as a result, so a failure to load them is passed straight in and must
    // come out as a command error.
    std::expected<settings::AppSettings, settings::SettingsError> current;
    std::string format;
    bridge::CommandError error;
  };
  using bridge::CommandError;
  using bridge::PublicErrorCode;
  settings::AppSettings not_utf8;
  // The byte FF occurs in no valid UTF-8 text. These settings name no save folder, so the refusal
  // covers a bare name too.
  not_utf8.file_name_pattern = "shot-\xff";
  // The two settings errors map to different codes: a shortcut conflict becomes settings_invalid,
  // an unavailable state becomes internal.
  const Case cases[] = {
      {settings::AppSettings{}, "gif", CommandError(PublicErrorCode::output_failed, "Choose PNG or JPEG output.", true)},
      {std::unexpected(settings::SettingsError::ShortcutConflict), "png",
       CommandError(PublicErrorCode::settings_invalid, "The settings are invalid or contain a shortcut conflict.", true)},
      {std::unexpected(settings::SettingsError::StateUnavailable), "png",
       CommandError(PublicErrorCode::internal, "Velmora could not update its local settings.", true)},
      {not_utf8, "png",
       CommandError(PublicErrorCode::output_failed, "The configured screenshot filename is unavailable.", true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.message);
    auto refused = default_output_name(c.current, c.format, kMarch4);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), c.error);
  }
}

}  // namespace
}  // namespace velmora::capture::session
