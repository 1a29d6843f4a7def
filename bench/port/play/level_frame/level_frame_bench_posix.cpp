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

#include <algorithm>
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
    explicit LevelRun(const fs::path& disc = TOVIK_LEVEL_DISC_DIR)
        : work_(make_work(disc)), folder_(disc, TOVIK_PROGRAM, work_) {}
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
    static fs::path make_work(const fs::path& disc) {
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

// The first `count` processors the benchmark may run on, as taskset's list
// (fewer when it may run on fewer).
std::string allowed_cpus(int count) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return "0";
    std::string list;
    for (int cpu = 0; cpu < CPU_SETSIZE && count > 0; ++cpu) {
        if (!CPU_ISSET(cpu, &set)) continue;
        list += (list.empty() ? "" : ",") + std::to_string(cpu);
        --count;
    }
    return list.empty() ? "0" : list;
}

// The columns of a profile's frames: simulation, script and logic (both),
// wall clock; and the game thread's processor time over the logic.
struct PhaseColumns {
    std::vector<double> sim;
    std::vector<double> script;
    std::vector<double> logic;
    std::vector<double> logic_cpu;
    std::vector<double> render;
};
PhaseColumns phases_of(const fs::path& profile) {
    std::ifstream in(profile);
    PhaseColumns p;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line[0] == 'f') continue;
        std::istringstream fields(line);
        std::string field;
        std::vector<std::string> row;
        while (std::getline(fields, field, ',')) row.push_back(field);
        if (row.size() < 8) throw std::runtime_error("A short row in the profile: " + line);
        p.sim.push_back(std::stod(row[3]));
        p.script.push_back(std::stod(row[4]));
        p.logic.push_back(p.sim.back() + p.script.back());
        p.logic_cpu.push_back(std::stod(row[7]));
        p.render.push_back(std::stod(row[5]));
    }
    if (p.logic.empty()) throw std::runtime_error("The profile holds no frames.");
    return p;
}

void BM_LevelLogicFrames(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    try {
        LevelRun run;
        PhaseColumns p;
        const std::string cpu = std::to_string(first_allowed_cpu());
        for (auto _ : state) {
            run.play(frames, std::string(kLevel) + " --profile local/profile.csv", "",
                     "taskset -c " + cpu);
            p = phases_of(run.work() / "local" / "profile.csv");
        }
        // The statistics the program's own profile summary prints, and the
        // game thread's processor time beside them.
        const tovik::FrameStats stats = tovik::frame_stats(p.logic);
        state.counters["logic_mean_ms"] = stats.mean;
        state.counters["logic_p95_ms"] = stats.p95;
        state.counters["logic_worst_ms"] = stats.max;
        state.counters["logic_cpu_p95_ms"] = tovik::frame_stats(p.logic_cpu).p95;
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

// The q-th quantile (0..1) of `values`, by rank.
double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// The real-size levels of the size disc: the test level with 2, 16, 32 or
// 64 standing NPCs, 2,000 crates and 200 point lights, all active, on one
// processor or on two (the first the benchmark may run on). Reports p50, p95 and p99 of the simulation, the scripts and
// the logic (wall clock from the frame's start to the end of its world
// steps) and of the logic's processor time on the game thread, beside the
// 2 ms goal for the logic's p95; the cost per NPC is the difference of two
// rows' p50 over their NPC counts (flat means linear). On one processor the
// wall clock also counts the driver's rasteriser and the workers whenever
// they take the processor during the logic; the processor time does not.
constexpr char kRealSizeLevel[] = "--activate-all --navigation-tuning local/navigation.tuning --objects";

void BM_RealSizeLevelLogic(benchmark::State& state) {
    const int npcs = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    const int cores = static_cast<int>(state.range(2));
    try {
        if (!fs::is_regular_file(fs::path(TOVIK_REAL_SIZE_DISC_DIR) / "disc_identity.txt"))
            throw std::runtime_error("The real-size disc was not made (build tovik_level_disc_real_size).");
        LevelRun run(TOVIK_REAL_SIZE_DISC_DIR);
        const std::string mission = npcs < 10 ? "SIZE0" + std::to_string(npcs) : "SIZE" + std::to_string(npcs);
        const std::string cpus = allowed_cpus(cores);
        PhaseColumns p;
        for (auto _ : state) {
            run.play(frames,
                     std::string(kRealSizeLevel) + " --mission " + mission + " --profile local/profile.csv", "",
                     "taskset -c " + cpus);
            p = phases_of(run.work() / "local" / "profile.csv");
        }
        const auto report = [&](const char* name, const std::vector<double>& values) {
            state.counters[std::string(name) + "_p50_ms"] = quantile(values, 0.50);
            state.counters[std::string(name) + "_p95_ms"] = quantile(values, 0.95);
            state.counters[std::string(name) + "_p99_ms"] = quantile(values, 0.99);
        };
        report("sim", p.sim);
        report("script", p.script);
        report("logic", p.logic);
        report("logic_cpu", p.logic_cpu);
        // The frame draw after the logic (not in the goal): the scene's
        // filing, its glows and the draws handed to the render thread.
        report("render", p.render);
        state.counters["goal_p95_ms"] = kLogicP95GoalMs;
        state.counters["p95_over_goal"] = quantile(p.logic, 0.95) / kLogicP95GoalMs;
        state.counters["cpu_p95_over_goal"] = quantile(p.logic_cpu, 0.95) / kLogicP95GoalMs;
        state.counters["logic_p50_us_per_npc"] = 1000.0 * quantile(p.logic, 0.50) / npcs;
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_RealSizeLevelLogic)
    ->ArgNames({"npcs", "frames", "cores"})
    ->Args({2, 3000, 1})
    ->Args({16, 3000, 1})
    ->Args({32, 3000, 1})
    ->Args({64, 3000, 1})
    ->Args({2, 3000, 2})
    ->Args({16, 3000, 2})
    ->Args({32, 3000, 2})
    ->Args({64, 3000, 2})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace level_frame_bench
