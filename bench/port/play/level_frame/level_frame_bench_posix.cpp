// A level of the made-up disc played by the program itself, drawn on
// lavapipe: what a frame costs over hours rather than over one call.
//
// LevelWorkingSet plays the level with its NPCs and objects for N and for 4N
// frames (10,000) with the driver's shader cache on and off, and reports the
// working set and the peak working set the program prints at its shutdown
// for each and their growth per frame between them (goal: no growth; the
// driver once compiled the model stages again for every draw and kept each copy,
// 1.6 MB a frame), beside the same growth of the bare level (its scene and
// the player alone) as the peer.
// LevelLogicFrames plays it on one processor with --profile and reports the
// mean, p95 and worst of the frames' game logic (simulation and scripts)
// beside a 2 ms goal for the p95.

#include <benchmark/benchmark.h>

#include <sched.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame_timer.h"
#include "level_disc_play_folder.h"
#include "tovik_test_paths.h"

namespace level_frame_bench {
namespace {

namespace fs = std::filesystem;

constexpr double kLogicP95GoalMs = 2.0;

// The level with its NPCs and objects, and the bare level (its scene and
// the player alone), the peer of its growth.
constexpr char kLevel[] =
    "--activate-all --navigation-tuning local/navigation.tuning --objects";
constexpr char kBareLevel[] = "";

// A working folder of the program on the made-up disc, removed at the end.
class LevelRun {
public:
    LevelRun() : work_(make_work()), folder_(TOVIK_LEVEL_DISC_DIR, TOVIK_PROGRAM, work_) {}
    ~LevelRun() {
        std::error_code ignored;
        fs::remove_all(work_, ignored);
    }
    LevelRun(const LevelRun&) = delete;
    LevelRun& operator=(const LevelRun&) = delete;

    // Plays `frames` frames with `more` options under `environment`,
    // started through `launcher` (taskset); the program's standard output.
    std::string play(int frames, const std::string& more, const std::string& environment = "",
                     const std::string& launcher = "") {
        if (folder_.play(frames, more, environment, launcher) != 0) {
            throw std::runtime_error("The level run failed: " + folder_.err());
        }
        return folder_.out();
    }

    const fs::path& work() const { return work_; }

private:
    static fs::path make_work() {
        const fs::path disc = TOVIK_LEVEL_DISC_DIR;
        if (!fs::is_regular_file(disc / "disc_identity.txt")) {
            throw std::runtime_error("The made-up level disc was not made.");
        }
        if (std::getenv("DISPLAY") == nullptr) {
            throw std::runtime_error("No X server: run the benchmark under xvfb-run -a.");
        }
        std::string pattern = (fs::temp_directory_path() / "tovik_level_frame_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("Cannot make a work folder.");
        return pattern;
    }

    fs::path work_;
    tovik::test::LevelDiscPlayFolder folder_;
};

// The figures (KB) of the program's shutdown line.
tovik::test::ShutdownMemory shutdown_memory_of(const std::string& out) {
    const auto memory = tovik::test::shutdown_memory(out);
    if (!memory) throw std::runtime_error("No shutdown memory line in the run's output.");
    return *memory;
}

// The growth a frame (KB) of `options`' shutdown figures between N and 4N
// frames.
struct Growth {
    tovik::test::ShutdownMemory first;
    tovik::test::ShutdownMemory last;
    double working_per_frame = 0.0;
    double peak_per_frame = 0.0;
};
Growth growth_of(LevelRun& run, int frames, const std::string& options,
                 const std::string& environment) {
    Growth g;
    g.first = shutdown_memory_of(run.play(frames, options, environment));
    g.last = shutdown_memory_of(run.play(4 * frames, options, environment));
    g.working_per_frame =
        static_cast<double>(g.last.working_kb - g.first.working_kb) / (3.0 * frames);
    g.peak_per_frame = static_cast<double>(g.last.peak_kb - g.first.peak_kb) / (3.0 * frames);
    return g;
}

void BM_LevelWorkingSet(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    const bool cache = state.range(1) != 0;
    const std::string environment = cache ? "" : "MESA_SHADER_CACHE_DISABLE=true";
    try {
        LevelRun run;
        Growth level;
        Growth bare;
        for (auto _ : state) {
            level = growth_of(run, frames, kLevel, environment);
            bare = growth_of(run, frames, kBareLevel, environment);
        }
        state.counters["working_set_N_KB"] = static_cast<double>(level.first.working_kb);
        state.counters["working_set_4N_KB"] = static_cast<double>(level.last.working_kb);
        state.counters["peak_N_KB"] = static_cast<double>(level.first.peak_kb);
        state.counters["peak_4N_KB"] = static_cast<double>(level.last.peak_kb);
        state.counters["KB_per_frame"] = level.working_per_frame;
        state.counters["peak_KB_per_frame"] = level.peak_per_frame;
        state.counters["bare_KB_per_frame"] = bare.working_per_frame;
        state.counters["bare_peak_KB_per_frame"] = bare.peak_per_frame;
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_LevelWorkingSet)
    ->ArgNames({"frames", "shader_cache"})
    ->Args({2500, 1})
    ->Args({2500, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The first processor the benchmark may run on.
int first_allowed_cpu() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) return cpu;
    }
    return 0;
}

// The logic (simulation + script) milliseconds of each frame of a profile.
std::vector<double> logic_ms_of(const fs::path& profile) {
    std::ifstream in(profile);
    std::vector<double> values;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line[0] == 'f') continue;
        std::istringstream fields(line);
        std::string field;
        std::vector<std::string> row;
        while (std::getline(fields, field, ',')) row.push_back(field);
        if (row.size() < 5) throw std::runtime_error("A short row in the profile: " + line);
        values.push_back(std::stod(row[3]) + std::stod(row[4]));
    }
    if (values.empty()) throw std::runtime_error("The profile holds no frames.");
    return values;
}

void BM_LevelLogicFrames(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    try {
        LevelRun run;
        std::vector<double> logic;
        const std::string cpu = std::to_string(first_allowed_cpu());
        for (auto _ : state) {
            run.play(frames, std::string(kLevel) + " --profile local/profile.csv", "",
                     "taskset -c " + cpu);
            logic = logic_ms_of(run.work() / "local" / "profile.csv");
        }
        // The statistics the program's own profile summary prints.
        const tovik::FrameStats stats = tovik::frame_stats(logic);
        state.counters["logic_mean_ms"] = stats.mean;
        state.counters["logic_p95_ms"] = stats.p95;
        state.counters["logic_worst_ms"] = stats.max;
        state.counters["goal_p95_ms"] = kLogicP95GoalMs;
        state.counters["p95_over_goal"] = stats.p95 / kLogicP95GoalMs;
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_LevelLogicFrames)
    ->ArgNames({"frames"})
    ->Arg(1200)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace level_frame_bench
