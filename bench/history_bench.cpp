// The history library with 100,000 rows, each figure beside its yardstick in
// the same run:
//   the first page of 50 (no filter, a kind filter, a search), its 50 lstat
//     calls included: at most 3 ms median; beside it the sqlite3 CLI's .timer
//     figure for the same SELECT on the same file
//   get: at most 0.2 ms
//   all_items (one lstat each): at most 400 ms median
//   latest_available_screenshot: at most 2 ms
//   copy_atomically of a 100 MiB file: at most 1.3 times `cp` then `sync` of it
//
// The rows are inserted by one SQL statement; their media files do not exist,
// except the newest screenshot's, so every lstat happens and the newest
// available screenshot is found on the first page.

#include <algorithm>
#include <cstring>
#include <random>
#include <regex>

#include "bench_support.h"
#include "history/service.h"

namespace {

using namespace velmora;
using history::types::HistoryKind;
using history::types::HistoryQuery;

constexpr int kRows = 100'000;

struct Library {
  bench::Scratch folder;
  std::optional<history::service::HistoryService> service;
  std::string database;
  std::string newest_id;
};

std::string fill_sql(const std::string& media) {
  // Every tenth row a recording; ids are version 4 UUID texts.
  return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kRows) +
         ") INSERT INTO history_items (id, kind, created_at_ms, title, media_path, thumbnail_path, mime_type,"
         " width_pixels, height_pixels, duration_ms, thumbnail_time_ms, size_bytes, favorite, managed,"
         " source_session_id, edit_project_path) SELECT printf('%08x-0000-4000-8000-%012x', i, i),"
         " CASE WHEN i % 10 = 0 THEN 'recording' ELSE 'screenshot' END, 1700000000000 + i,"
         " printf('capture-%d.png', i), printf('" + media + "/%d.png', i), NULL,"
         " CASE WHEN i % 10 = 0 THEN 'video/mp4' ELSE 'image/png' END, 1920, 1080,"
         " CASE WHEN i % 10 = 0 THEN 1000 ELSE NULL END, NULL, 1000, 0, 1, NULL, NULL FROM n;";
}

Library& library() {
  static Library* made = [] {
    auto* lib = new Library;
    const std::string root = lib->folder.file("history");
    auto service = history::service::HistoryService::new_with_owned_roots(root, {});
    if (!service) return lib;
    lib->service.emplace(std::move(*service));
    lib->database = root + "/history.sqlite3";
    const std::string media = lib->folder.file("media");
    std::filesystem::create_directory(media);
    if (!bench::run({"sqlite3", lib->database, fill_sql(media)})) {
      lib->service.reset();
      return lib;
    }
    // Row 99,999 is the newest screenshot (row 100,000 is a recording).
    bench::write_file(media + "/99999.png", "png");
    lib->newest_id = "0001869f-0000-4000-8000-00000001869f";
    return lib;
  }();
  return *made;
}

void page(benchmark::State& state, HistoryQuery query) {
  auto& lib = library();
  if (!lib.service) {
    state.SkipWithError("the library was not built");
    return;
  }
  query.limit = 50;
  for (auto _ : state) {
    auto result = lib.service->database().query(query);
    if (!result || result->items.size() != 50) {
      state.SkipWithError("the page did not hold 50 items");
      break;
    }
  }
}

void BM_FirstPage(benchmark::State& state) { page(state, {}); }
BENCHMARK(BM_FirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstPageOfRecordings(benchmark::State& state) {
  HistoryQuery query;
  query.kind = HistoryKind::recording;
  page(state, query);
}
BENCHMARK(BM_FirstPageOfRecordings)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstPageOfSearch(benchmark::State& state) {
  HistoryQuery query;
  query.search = "9";
  page(state, query);
}
BENCHMARK(BM_FirstPageOfSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sqlite3 shell's own timer around the page statement (51 rows, no lstat),
// as the median of its runs.
void BM_SqliteCliPage(benchmark::State& state) {
  auto& lib = library();
  const std::string script = lib.folder.file("page.sql");
  const std::string columns =
      "id, kind, created_at_ms, title, media_path, thumbnail_path, mime_type, width_pixels, height_pixels, "
      "duration_ms, thumbnail_time_ms, size_bytes, favorite, managed, source_session_id, edit_project_path";
  const char* filters[] = {"", "kind = 'recording' AND ", "title LIKE '%9%' ESCAPE '\\' AND "};
  std::string text = ".timer on\n.output /dev/null\n";
  for (const char* filter : filters) {
    text += "SELECT " + columns + " FROM history_items WHERE " + filter +
            "1 ORDER BY created_at_ms DESC, id DESC LIMIT 51;\n";
  }
  bench::write_file(script, text);
  const std::string out = lib.folder.file("timer.txt");
  std::vector<double> figures[3];
  for (auto _ : state) {
    if (!bench::run({"sqlite3", lib.database}, out, script)) {
      state.SkipWithError("sqlite3 failed");
      break;
    }
    const std::string printed = bench::read_file(out);
    std::regex real("Run Time: real ([0-9.]+)");
    int k = 0;
    for (auto it = std::sregex_iterator(printed.begin(), printed.end(), real); it != std::sregex_iterator() && k < 3;
         ++it, ++k) {
      figures[k].push_back(std::stod((*it)[1]) * 1000);
    }
  }
  const char* names[] = {"cli_page_ms", "cli_kind_page_ms", "cli_search_page_ms"};
  for (int k = 0; k < 3; ++k) {
    if (figures[k].empty()) continue;
    std::sort(figures[k].begin(), figures[k].end());
    state.counters[names[k]] = figures[k][figures[k].size() / 2];
  }
}
BENCHMARK(BM_SqliteCliPage)->Iterations(21)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Get(benchmark::State& state) {
  auto& lib = library();
  for (auto _ : state) {
    if (!lib.service || !lib.service->database().get(lib.newest_id)) {
      state.SkipWithError("get failed");
      break;
    }
  }
}
BENCHMARK(BM_Get)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_AllItems(benchmark::State& state) {
  auto& lib = library();
  if (!lib.service) {
    state.SkipWithError("the library was not built");
    return;
  }
  for (auto _ : state) {
    auto items = lib.service->all_items();
    if (!items || items->size() != kRows) {
      state.SkipWithError("all_items did not list every row");
      break;
    }
  }
}
BENCHMARK(BM_AllItems)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LatestAvailableScreenshot(benchmark::State& state) {
  auto& lib = library();
  if (!lib.service) {
    state.SkipWithError("the library was not built");
    return;
  }
  for (auto _ : state) {
    auto latest = lib.service->latest_available_screenshot();
    if (!latest || !*latest || (*latest)->id != lib.newest_id) {
      state.SkipWithError("the newest screenshot was not found");
      break;
    }
  }
}
BENCHMARK(BM_LatestAvailableScreenshot)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::string& large_file() {
  static const std::string path = [] {
    const std::string file = library().folder.file("large.bin");
    std::string bytes(100 * 1024 * 1024, '\0');
    std::mt19937_64 random(3);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      const std::uint64_t word = random();
      std::memcpy(bytes.data() + i, &word, 8);
    }
    bench::write_file(file, bytes);
    return file;
  }();
  return path;
}

void BM_CopyAtomically(benchmark::State& state) {
  const std::string destination = library().folder.file("copy.bin");
  const std::string& source = large_file();  // made before the clock runs
  for (auto _ : state) {
    if (!history::service::copy_atomically(source, destination)) {
      state.SkipWithError("copy_atomically failed");
      break;
    }
  }
}
BENCHMARK(BM_CopyAtomically)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CpThenSync(benchmark::State& state) {
  const std::string destination = library().folder.file("cp.bin");
  bench::time_program(state, {"sh", "-c", "cp \"$0\" \"$1\" && sync \"$1\"", large_file(), destination});
}
BENCHMARK(BM_CpThenSync)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
