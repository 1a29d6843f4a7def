// Queries the rest of the game asks of a loaded population: where an NPC
// spawns, the spawn as a matrix, a path node's heading and a hotbox's
// catch-all association.

#include "population.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "console_float.h"
#include "zh_math.h"

namespace tovik {

namespace {

// Never returns, so a caller may use the tested value right after its check without an else
// branch.
[[noreturn]] void population_queries_fail(const char* message) {
    throw std::runtime_error(message);
}

// The console keeps no subnormal values: an input that is one reads as a zero
// of its sign (a product with 1 flushes it and changes nothing else).
float console_input(float value) {
    return mul_flush_denormal(value, 1.0f);
}

}  // namespace

// Takes the position from the start node when start_node is zero or more, otherwise from the NPC
// record. The basis comes from the NPC record in both cases. start_node is an index into
// population.nodes, not an id.
NpcSpawn resolve_npc_spawn(const Population& population, std::uint64_t npc_index) {
    if (npc_index >= population.npcs.size()) {
        population_queries_fail("NPC spawn index is outside population");
    }
    const PopulationNpc& npc = population.npcs[static_cast<std::size_t>(npc_index)];
    NpcSpawn spawn;
    spawn.npc_id = npc.id;
    spawn.position = npc.position;
    spawn.basis = npc.basis;
    spawn.from_node = npc.start_node >= 0;
    if (spawn.from_node) {
        const auto node = static_cast<std::uint64_t>(npc.start_node);
        if (node >= population.nodes.size()) {
            population_queries_fail("NPC spawn node is outside population");
        }
        spawn.position = population.nodes[static_cast<std::size_t>(node)].position;
    }
    // Tested after the node override so that whichever position was chosen is covered.
    if (!std::isfinite(spawn.position.x) || !std::isfinite(spawn.position.y) ||
        !std::isfinite(spawn.position.z)) {
        population_queries_fail("Nonfinite NPC spawn position");
    }
    for (std::size_t row = 0; row < 3; ++row) {
        float& x = spawn.basis[row * 3];
        float& y = spawn.basis[row * 3 + 1];
        float& z = spawn.basis[row * 3 + 2];
        // Each run of three consecutive floats is scaled to unit length: (0, 3, 4) has length 5
        // and becomes about (0, 0.6, 0.8). A zero, NaN or overflowing length throws before the
        // division below.
        const float length = std::sqrt((y * y + x * x) + z * z);
        if (!std::isfinite(length) || !(length > 0.0f)) {
            population_queries_fail("Invalid NPC spawn basis column");
        }
        const float k = 1.0f / length;
        x *= k;
        y *= k;
        z *= k;
    }
    return spawn;
}

// Row-vector layout: the three basis rows fill elements 0-2, 4-6 and 8-10, and the translation
// fills 12-14, the places rigid_inverse_matrix4 reads.
std::array<float, 16> npc_spawn_matrix(const NpcSpawn& spawn) {
    const PopulationBasis& b = spawn.basis;
    const PopulationVec3& p = spawn.position;
    return {b[0], b[1], b[2], 0, b[3], b[4], b[5], 0, b[6], b[7], b[8], 0, p.x, p.y, p.z, 1};
}

// Normalizes (a, b), takes the arc cosine of the scaled b, and uses the sign of the scaled a to
// choose the half turn. (-1, 0) gives about 1.571 and (1, 0) about 4.712.
float node_yaw(const PopulationNode& node) {
    constexpr float kPi = 3.14159274101257324f;  // the float nearest pi
    const float a = console_input(node.basis[3]);
    const float b = console_input(node.basis[4]);
    if (!std::isfinite(a) || !std::isfinite(b)) {
        population_queries_fail("Node yaw: nonfinite basis row");
    }
    const float s = add_flush_denormal(
        add_flush_denormal(mul_flush_denormal(b, b), mul_flush_denormal(a, a)), 0.0f);
    // A zero sum would divide by zero; the largest float stands in for k, so a = b = 0 still
    // yields x = y = 0 and a yaw of about 4.712.
    const float k = s == 0.0f ? std::numeric_limits<float>::max()
                              : div_flush_denormal(1.0f, std::sqrt(std::fabs(s)));
    const float x = mul_flush_denormal(k, a);
    const float y = mul_flush_denormal(k, b);
    const float c = add_flush_denormal(add_flush_denormal(mul_flush_denormal(x, 0.0f), y), 0.0f);
    float h = zh_math::acosf(c);
    // Mirrors h to 2 pi - h when x is not negative. Exactly 0 and pi stay as they are.
    if (h != 0.0f && h != kPi && !(x < 0.0f)) {
        h = add_flush_denormal(sub_flush_denormal(kPi, h), kPi);
    }
    // Headings just short of a full turn collapse to 0: (0.05, 1) first gives about 6.233, then 0.
    if (static_cast<double>(h) >= 6.2) {
        h = 0.0f;
    }
    return h;
}

// Both words of the same pair must be all ones; an empty list gives false.
bool hotbox_has_all_ones_association(const PopulationHotbox& hotbox) {
    for (const auto& association : hotbox.associations) {
        if (association.first == 0xffffffffu && association.second == 0xffffffffu) {
            return true;
        }
    }
    return false;
}

}  // namespace tovik
