/*
 * Turns what the host may or may not supply into a plain value or a thrown error, so that mode
 * code can use the result without checking again. The other helpers read component flags or build
 * a record and cannot fail.
 */
#include "npc_mode_support.h"

#include <cmath>
#include <stdexcept>

#include "npc_ai_component.h"
#include "npc_perception.h"

namespace tovik {

bool target_seen(const NpcAiComponent& c) {
    // Both bits have to be set. A target in the cone behind a wall has 0x01 alone, and 0x01 is not
    // 0x05, so it is not seen.
    constexpr std::uint8_t both = kNpcTargetInCone | kNpcTargetClear;
    return (c.perception_flags & both) == both;
}

NpcAttackHost& attack_of(NpcAiHost& host) {
    if (host.attack == nullptr) {
        throw std::runtime_error("NPC AI: the attack stages need their host (NpcAiHost::attack)");
    }
    return *host.attack;
}

void require_sense(const NpcAiHost& host) {
    if (host.perception == nullptr || host.sense == nullptr) {
        throw std::runtime_error(
            "NPC AI: the attack stages read the perception (+1ac), which is not hosted");
    }
}

NpcMatrix host_world_matrix(NpcAiHost& host) {
    if (!host.world_matrix) throw std::runtime_error("NPC AI host: world_matrix");
    return host.world_matrix();
}

NpcVec4f own_position(NpcAiHost& host) {
    const NpcMatrix m = host_world_matrix(host);
    // Elements 12 to 15 are the matrix's fourth row, its translation.
    return {m[12], m[13], m[14], m[15]};
}

std::uint64_t resolved_target(const NpcAiHost& host) {
    // Both pointers are followed unchecked, so the caller tests them first, as require_sense does.
    return host.perception->resolve(*host.sense, host.perception->target,
                                    host.perception->target_id);
}

float distance3(const NpcVec4f& a, const NpcVec4f& b) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void send_record(NpcAiHost& host, const NpcAiSend& record) {
    if (!host.send) throw std::runtime_error("NPC AI host: send");
    host.send(record);
}

NpcAiSend action_record(std::int32_t number, std::uint8_t argument) {
    NpcAiSend s;
    s.kind = 2;
    s.action = number;
    s.action_arg = argument;
    return s;
}

bool moving(const NpcAiComponent& c) { return c.move_state == 1; }

}  // namespace tovik
