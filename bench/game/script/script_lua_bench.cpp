// The loop of script_vm_bench.cpp in Lua 5.4, for the ratio of the two.

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <stdexcept>

#include "script_loop.h"

namespace {

// Defines a global Lua function with a local helper, which LuaLoop compiles once outside the
// timing and then calls once per benchmark iteration. Only sum is returned; f is computed and
// dropped.
const char* const kLoopSource = R"(
local function helper(x) return x + 1 end
function loop(n)
  local sum, i, f = 0, 0, 0.0
  while i < n do
    i = i + 1
    sum = helper(sum + i)
    f = f * 0.5 + 1.0
  end
  return sum
end
)";

void LuaLoop(benchmark::State& state) {
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    if (luaL_dostring(lua, kLoopSource) != LUA_OK) {
        throw std::runtime_error(lua_tostring(lua, -1));
    }
    for (auto _ : state) {
        lua_getglobal(lua, "loop");
        lua_pushinteger(lua, tovik::bench::kLoopIterations);
        // Consumes the function and its argument and leaves one result, which the pop below
        // removes, so the stack does not grow over the iterations.
        lua_call(lua, 1, 1);
        benchmark::DoNotOptimize(lua_tointeger(lua, -1));
        lua_pop(lua, 1);
    }
    lua_close(lua);
    state.SetItemsProcessed(state.iterations() * tovik::bench::kLoopIterations);
}
BENCHMARK(LuaLoop)->Unit(benchmark::kMillisecond);

}  // namespace
