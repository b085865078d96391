// project_snapshot over 100,000 snapshots shaped like a typical order (a labelled status, two
// items, one note with surrounding spaces, a fetch instant), without and with avatar ids. Each
// projection iteration also copies the same snapshots, and reports the ratio of the two times
// as copy_ratio: the projection's cost in units of a plain std::vector<OrderSnapshot> copy.
//
// With avatar ids, XDG_DATA_HOME points to a temporary folder in which half of the 64 distinct
// avatar files exist, so each card asks the platform for the folder and tests one file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "dashboard/external.hpp"
#include "dashboard/projection.hpp"
#include "dashboard/types.hpp"

namespace {

namespace fs = std::filesystem;
using dashboard::OrderSnapshot;

constexpr std::size_t SNAPSHOT_COUNT = 100'000;
constexpr std::size_t DISTINCT_AVATARS = 64;

std::string avatar_id(std::size_t index) {
  return "cust-" + std::to_string(index % DISTINCT_AVATARS);
}

std::vector<OrderSnapshot> make_snapshots(bool with_avatars) {
  std::vector<OrderSnapshot> snapshots;
  snapshots.reserve(SNAPSHOT_COUNT);
  for (std::size_t i = 0; i < SNAPSHOT_COUNT; ++i) {
    snapshots.push_back(OrderSnapshot{
        .id = "r-" + std::to_string(i),
        .customer_name = "Morgan",
        .contact = std::nullopt,
        .avatar_id = with_avatars ? dashboard::OptionalText(avatar_id(i)) : std::nullopt,
        .customer_id = std::nullopt,
        .order_id = std::nullopt,
        .extra_text_1 = std::nullopt,
        .status = "In Transit",
        .status_date = "2026-02-27",
        .items = {"Hoodie", "Mug"},
        .extra_pairs = {},
        .notes = {{"2026-02-27", "  Packed and waiting pickup  "}},
        .partial_payload = false,
        .fetched_at = dashboard::unix_epoch_plus_seconds(100),
        .extra_flag = false,
        .extra_text_2 = std::nullopt,
        .extra_text_3 = std::nullopt,
        .extra_text_4 = std::nullopt,
        .extra_text_5 = std::nullopt,
        .extra_text_6 = std::nullopt,
        .extra_list_1 = {},
        .extra_list_2 = {},
    });
  }
  return snapshots;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void copy_snapshots(benchmark::State& state) {
  const std::vector<OrderSnapshot> snapshots = make_snapshots(false);
  for (auto _ : state) {
    std::vector<OrderSnapshot> copy = snapshots;
    benchmark::DoNotOptimize(copy.data());
    state.PauseTiming();
    copy = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * SNAPSHOT_COUNT));
}

// The projection is timed by hand (manual time), the copy of the same snapshots right after
// it, so both see the same state of the machine; construction only, destruction untimed.
void project_snapshots(benchmark::State& state, bool with_avatars) {
  const std::vector<OrderSnapshot> snapshots = make_snapshots(with_avatars);
  const dashboard::Instant now = dashboard::unix_epoch_plus_seconds(160);
  double projection_seconds = 0;
  double copy_seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::vector<dashboard::DashboardCard> cards = dashboard::project_snapshot(snapshots, "", now);
    benchmark::DoNotOptimize(cards.data());
    const double projection = seconds_since(start);

    start = std::chrono::steady_clock::now();
    std::vector<OrderSnapshot> copy = snapshots;
    benchmark::DoNotOptimize(copy.data());
    copy_seconds += seconds_since(start);

    projection_seconds += projection;
    state.SetIterationTime(projection);
    cards = {};
    copy = {};
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * SNAPSHOT_COUNT));
  state.counters["copy_ratio"] = projection_seconds / copy_seconds;
}

void project_without_avatars(benchmark::State& state) {
  project_snapshots(state, false);
}
void project_with_avatars(benchmark::State& state) {
  project_snapshots(state, true);
}

BENCHMARK(copy_snapshots)->Unit(benchmark::kMillisecond);
BENCHMARK(project_without_avatars)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(project_with_avatars)->UseManualTime()->Unit(benchmark::kMillisecond);

// A fresh data folder holding the even-numbered avatar files; removed at exit.
fs::path make_avatar_data_folder() {
  std::string pattern = (fs::temp_directory_path() / "projection-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    return {};
  }
  const fs::path folder = fs::path(pattern) / "Querlin" / "avatars";
  fs::create_directories(folder);
  for (std::size_t i = 0; i < DISTINCT_AVATARS; i += 2) {
    std::ofstream(folder / (avatar_id(i) + ".png")) << "png";
  }
  return pattern;
}

fs::path avatar_data_folder;

void remove_avatar_data_folder() {
  std::error_code ignored;
  fs::remove_all(avatar_data_folder, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  avatar_data_folder = make_avatar_data_folder();
  if (avatar_data_folder.empty()) {
    return 1;
  }
  std::atexit(remove_avatar_data_folder);
  setenv("XDG_DATA_HOME", avatar_data_folder.c_str(), 1);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
