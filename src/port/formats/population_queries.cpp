// Queries the rest of the game asks of a loaded population: where an NPC
// spawns, the spawn as a matrix, a path node's heading and a hotbox's
// catch-all association.

#include "population.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#if __has_include("zh_math.h")
#include "zh_math.h"
// Set only when the header is found; without it the file still compiles, and node_yaw throws once
// it reaches the arccosine.
#define TOVIK_POPULATION_HAS_CONSOLE_ACOS 1
#endif

namespace tovik {

namespace {

[[noreturn]] void fail(const char* message) {
    throw std::runtime_error(message);
}

// The console keeps no subnormal values: each becomes a zero of its sign.
float flush(float value) {
    // 1e-40f becomes 0 and -1e-40f becomes -0; infinities and NaN pass through for the callers to
    // reject.
    return std::fpclassify(value) == FP_SUBNORMAL ? std::copysign(0.0f, value) : value;
}

float console_acos(float x) {
#ifdef TOVIK_POPULATION_HAS_CONSOLE_ACOS
    return zh_math::acosf(x);
#else
    (void)x;
    fail("Node yaw needs the console arccosine, which this build does not include yet.");
#endif
}

}  // namespace

NpcSpawn resolve_npc_spawn(const Population& population, std::uint64_t npc_index) {
    if (npc_index >= population.npcs.size()) {
        fail("NPC spawn index is outside population");
    }
    const PopulationNpc& npc = population.npcs[static_cast<std::size_t>(npc_index)];
    NpcSpawn spawn;
    spawn.npc_id = npc.id;
    spawn.position = npc.position;
    spawn.basis = npc.basis;
    // The sign is tested before the unsigned cast below, since -1 would turn into a huge index; a
    // negative start node keeps the NPC's own position.
    spawn.from_node = npc.start_node >= 0;
    if (spawn.from_node) {
        const auto node = static_cast<std::uint64_t>(npc.start_node);
        if (node >= population.nodes.size()) {
            fail("NPC spawn node is outside population");
        }
        spawn.position = population.nodes[static_cast<std::size_t>(node)].position;
    }
    // Checked after the choice above, so a node's position is covered as well as the NPC's own.
    if (!std::isfinite(spawn.position.x) || !std::isfinite(spawn.position.y) ||
        !std::isfinite(spawn.position.z)) {
        fail("Nonfinite NPC spawn position");
    }
    for (std::size_t row = 0; row < 3; ++row) {
        float& x = spawn.basis[row * 3];
        float& y = spawn.basis[row * 3 + 1];
        float& z = spawn.basis[row * 3 + 2];
        const float length = std::sqrt((y * y + x * x) + z * z);
        // Zero, NaN and overflowed lengths all stop here, before the division. A valid triple such
        // as (0, 3, 4) has length 5 and becomes about (0, 0.6, 0.8).
        if (!std::isfinite(length) || !(length > 0.0f)) {
            fail("Invalid NPC spawn basis column");
        }
        const float k = 1.0f / length;
        x *= k;
        y *= k;
        z *= k;
    }
    return spawn;
}

std::array<float, 16> npc_spawn_matrix(const NpcSpawn& spawn) {
    const PopulationBasis& b = spawn.basis;
    const PopulationVec3& p = spawn.position;
    // Each basis triple is followed by a 0, and the position fills elements 12 to 14.
    return {b[0], b[1], b[2], 0, b[3], b[4], b[5], 0, b[6], b[7], b[8], 0, p.x, p.y, p.z, 1};
}

float node_yaw(const PopulationNode& node) {
    constexpr float kPi = 3.14159274101257324f;  // the float nearest pi
    const float a = flush(node.basis[3]);
    const float b = flush(node.basis[4]);
    if (!std::isfinite(a) || !std::isfinite(b)) {
        fail("Node yaw: nonfinite basis row");
    }
    const float s = flush(flush(flush(b * b) + flush(a * a)) + 0.0f);
    const float k = s == 0.0f ? std::numeric_limits<float>::max()
                              : flush(1.0f / flush(std::sqrt(std::fabs(s))));
    const float x = flush(k * a);
    const float y = flush(k * b);
    const float c = flush(flush(flush(x * 0.0f) + y) + 0.0f);
    float h = console_acos(c);
    // The arccosine covers only half a turn, so the sign of x picks the side: a = -1, b = 0 stays
    // near 1.571, while a = 1 mirrors to about 4.712.
    if (h != 0.0f && h != kPi && !(x < 0.0f)) {
        h = flush(flush(kPi - h) + kPi);
    }
    // Headings just short of a full turn snap to 0.
    if (static_cast<double>(h) >= 6.2) {
        h = 0.0f;
    }
    return h;
}

bool hotbox_has_all_ones_association(const PopulationHotbox& hotbox) {
    for (const auto& association : hotbox.associations) {
        // Both words must be all ones in the same association; an empty list gives false.
        if (association.first == 0xffffffffu && association.second == 0xffffffffu) {
            return true;
        }
    }
    return false;
}

}  // namespace tovik
