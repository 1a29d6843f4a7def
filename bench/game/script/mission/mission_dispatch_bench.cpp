// One hosted_call of a void native late in the dispatcher's chain
// (game::TeamSetEnemy, after every name tried before it) beside a flat loop
// that compares the same name against the chain's names in the same order.
// The dispatcher keeps no cache, so this is the cost of every native call
// before its own work.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "mission_script_host.h"
#include "script_image_writer.h"

namespace tovik {

struct HostedCallBench {
    static std::optional<Value> call(MissionScriptHost& host, const Script& script,
                                     const Function& function, const std::vector<Value>& arguments,
                                     bool& served) {
        return host.hosted_call(script, function, arguments, served);
    }
};

}  // namespace tovik

namespace {

// The names the chain compares before it reaches the team natives.
const std::vector<std::string> kChainNames = {
    "game::SetFootstepSoundRadius", "game::TeamDelEnemyAllPlayers",
    "game::TeamSetEnemyAllPlayers", "game::TeamDelEnemyAllNpcs",
    "game::TeamSetEnemyAllNpcs",    "game::TeamDelEnemy",
    "game::TeamSetEnemy",           "game::TeamEnemy",
};

void HostedCallLateVoidNative(benchmark::State& state) {
    tovik::MissionScriptWorld world;
    tovik::Population population;
    population.npcs.resize(1);
    tovik::MissionScriptHost host({}, population, world, tovik::MissionObjectiveInputs{});
    tovik::test::ScriptBuilder builder;
    const std::uint32_t index =
        builder.native("game::TeamSetEnemy", {tovik::kTypeInt, tovik::kTypeInt}, tovik::kTypeNone);
    const tovik::Script script = builder.build();
    const tovik::Function& function = script.functions.at(index);
    const std::vector<tovik::Value> arguments = {tovik::Value{std::uint32_t{5}},
                                                 tovik::Value{std::uint32_t{6}}};
    bool served = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            tovik::HostedCallBench::call(host, script, function, arguments, served));
        benchmark::DoNotOptimize(served);
    }
}
BENCHMARK(HostedCallLateVoidNative);

void FlatNameLoop(benchmark::State& state) {
    const std::string name = "game::TeamSetEnemy";
    for (auto _ : state) {
        std::size_t found = kChainNames.size();
        for (std::size_t i = 0; i < kChainNames.size(); ++i) {
            if (kChainNames[i] == name) {
                found = i;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(FlatNameLoop);

}  // namespace
