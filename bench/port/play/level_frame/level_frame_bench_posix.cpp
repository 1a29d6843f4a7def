// A level of the made-up disc played by the program itself, drawn on
// lavapipe: what a frame costs over hours rather than over one call.
//
// LevelWorkingSet plays the level for N and for 4N frames (10,000) with the
// driver's shader cache on and off, and reports the working set the program
// prints at its shutdown for each and the growth per frame between them
// (goal: 0; the driver once compiled the model stages again for every draw
// and kept each copy, 1.6 MB a frame).
// LevelLogicFrames plays it on one processor with --profile and reports the
// mean, p95 and worst of the frames' game logic (simulation and scripts)
// beside a 2 ms goal for the p95.

#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame_timer.h"
#include "tovik_test_paths.h"

namespace level_frame_bench {
namespace {

namespace fs = std::filesystem;

constexpr double kLogicP95GoalMs = 2.0;

std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A working folder laid out as the level disc tests lay theirs: the image
// and its companions under local/, the program beside them.
class LevelRun {
public:
    LevelRun() {
        const fs::path disc = TOVIK_LEVEL_DISC_DIR;
        if (!fs::is_regular_file(disc / "disc_identity.txt")) {
            throw std::runtime_error("The made-up level disc was not made.");
        }
        if (std::getenv("DISPLAY") == nullptr) {
            throw std::runtime_error("No X server: run the benchmark under xvfb-run -a.");
        }
        std::string pattern = (fs::temp_directory_path() / "tovik_level_frame_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("Cannot make a work folder.");
        work_ = pattern;
        fs::create_directories(work_ / "config");
        fs::create_directories(work_ / "local");
        fs::copy_file(disc / "work" / "config" / "disc_us.json", work_ / "config" / "disc_us.json");
        for (const char* name :
             {"TESTLVL.iso", "graph.manifest", "actor.tuning", "navigation.tuning"}) {
            link_or_copy(disc / name, work_ / "local" / name);
        }
        fs::copy(disc / "work" / "local", work_ / "local", fs::copy_options::recursive);
        link_or_copy(TOVIK_PROGRAM, work_ / "tovik_play");
        std::ofstream(work_ / "local" / "script.txt") << "1000 0 0 0 0\n";
        identity_ = text_of(disc / "disc_identity.txt");
    }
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
        const std::string command =
            "cd '" + work_.string() + "' && " + environment + " " + vulkan_driver() +
            "TOVIK_TEST_DISC_IDENTITY='" + identity_ + "' " + launcher +
            " ./tovik_play --iso local/TESTLVL.iso --graph local/graph.manifest --tuning "
            "local/actor.tuning --part 1HEAD_FAC_AAAA0.SKM --tex 1HEAD_FAC_AAAA0.TDX --morph-part "
            "1HAND2GLOVE_000.SKM --hard-mesh 1HARD_BOD_DEFA0.SKM --motion idle --mission TESTLVL "
            "--script local/script.txt --hidden --activate-all --navigation-tuning "
            "local/navigation.tuning --objects --frames " +
            std::to_string(frames) + " " + more + " > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            throw std::runtime_error("The level run failed: " + text_of(work_ / "err.txt"));
        }
        return text_of(work_ / "out.txt");
    }

    const fs::path& work() const { return work_; }

private:
    static void link_or_copy(const fs::path& from, const fs::path& to) {
        std::error_code error;
        fs::create_hard_link(from, to, error);
        if (error) fs::copy_file(from, to);
    }
    static std::string vulkan_driver() {
        for (const char* icd : {"/usr/share/vulkan/icd.d/lvp_icd.x86_64.json",
                                "/usr/share/vulkan/icd.d/lvp_icd.json"}) {
            if (fs::exists(icd))
                return std::string("VK_ICD_FILENAMES=") + icd + " VK_DRIVER_FILES=" + icd + " ";
        }
        return "";
    }

    fs::path work_;
    std::string identity_;
};

// The working set (KB) of the program's shutdown line.
double shutdown_working_set_kb(const std::string& out) {
    static const std::regex line("shut down: .*working set ([0-9]+) KB");
    std::smatch found;
    if (!std::regex_search(out, found, line))
        throw std::runtime_error("No shutdown working set in the run's output.");
    return std::stod(found[1]);
}

void BM_LevelWorkingSet(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    const bool cache = state.range(1) != 0;
    const std::string environment = cache ? "" : "MESA_SHADER_CACHE_DISABLE=true";
    try {
        LevelRun run;
        double first = 0.0;
        double last = 0.0;
        for (auto _ : state) {
            first = shutdown_working_set_kb(run.play(frames, "", environment));
            last = shutdown_working_set_kb(run.play(4 * frames, "", environment));
        }
        state.counters["working_set_N_KB"] = first;
        state.counters["working_set_4N_KB"] = last;
        state.counters["KB_per_frame"] = (last - first) / (3.0 * frames);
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
            run.play(frames, "--profile local/profile.csv", "", "taskset -c " + cpu);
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
