/*
 * Binds the script operations on generators to the generator world. Each slot is a lambda without
 * captures that is handed the world and an ID when it is called, so the bundle keeps no pointer to
 * a world and stays usable when the level's world is replaced. The operations that change
 * something resolve the ID first, then change the state and, while a net host is to be had, pass
 * that on.
 */
#include "generator_script_host.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "generator_world.h"

namespace tovik {
namespace {

// An unknown ID ends the operation with an exception before anything is changed; the find slot
// below is the one that answers it with false.
GeneratorState& generator_of(GeneratorWorld& world, std::uint32_t id) {
    GeneratorState* const state = world.find(id);
    if (state == nullptr) {
        throw std::runtime_error("Generator " + std::to_string(id) +
                                 ": not a generator of the world");
    }
    return *state;
}

// Asked anew in each operation, so a `net_host` set or cleared between two calls takes effect at
// the next one.
std::optional<GeneratorNetHost> net_of(const GeneratorWorld& world) {
    if (!world.net_host) return std::nullopt;
    return world.net_host();
}

}  // namespace

GeneratorScriptHost generator_script_host() {
    GeneratorScriptHost host;
    host.find = [](GeneratorWorld& world, std::uint32_t id) { return world.find(id) != nullptr; };
    host.set_enabled = [](GeneratorWorld& world, std::uint32_t id, bool enable) {
        GeneratorState& g = generator_of(world, id);
        if (const auto net = net_of(world)) {
            if (enable) {
                GeneratorWorld::enable_network(g, *net, -1);
            } else {
                GeneratorWorld::disable_network(g, *net, -1);
            }
        } else if (enable) {
            GeneratorWorld::enable(g);
        } else {
            GeneratorWorld::disable(g);
        }
    };
    host.set_paused = [](GeneratorWorld& world, std::uint32_t id, bool paused) {
        GeneratorState& g = generator_of(world, id);
        if (paused) {
            GeneratorWorld::pause(g);
        } else {
            GeneratorWorld::unpause(g);
        }
        // The sender gets the generator but not the flag, so the pause has to be in the state
        // before this call.
        if (const auto net = net_of(world)) GeneratorWorld::send_pause(g, *net);
    };
    host.reset_pulse = [](GeneratorWorld& world, std::uint32_t id) {
        GeneratorState& g = generator_of(world, id);
        GeneratorWorld::reset_pulse(g);
        if (const auto net = net_of(world)) GeneratorWorld::send_reset_pulse(g, *net);
    };
    host.set_min_spawn_distance = [](GeneratorWorld& world, std::uint32_t id, float distance) {
        GeneratorState& g = generator_of(world, id);
        GeneratorWorld::set_min_spawn_distance(g, distance);
        if (const auto net = net_of(world)) GeneratorWorld::send_min_spawn_distance(g, *net);
    };
    return host;
}

GeneratorScriptHost emplace_generator_world(std::optional<GeneratorWorld>& slot,
                                            const Population& population) {
    // Pointers and references into the previous world are dead from here on.
    slot.reset();
    slot.emplace(population);
    return generator_script_host();
}

}  // namespace tovik
