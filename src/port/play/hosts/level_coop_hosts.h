#pragma once
// The host bundles through which the co-op library's partner step reaches
// one partner of a running level: its actor in the level's actor world, its
// NPC controller, the player, the combat session (with --combat) and the
// renderer's clip results. What the level cannot serve stays an empty slot,
// so that a step that needs it fails naming it ("<owner>: the host's <slot>
// is not linked").

#include <cstdint>
#include <functional>
#include <optional>

#include "coop_partner_step.h"

namespace tovik {
class ActorWorld;
class CombatPlaySession;
class NpcAiController;
class SoloActorSimulation;
struct NpcAiComponent;
}  // namespace tovik

namespace tovik::play {

// What a partner's hosts are bound to; all of it outlives the hosts.
struct LevelCoopHostSources {
    ActorWorld* world = nullptr;
    std::uint64_t actor = 0;
    std::uint64_t player = 0;
    NpcAiController* controller = nullptr;
    const NpcNodeGraph* graph = nullptr;
    float height_tolerance = 3.0f;
    CombatPlaySession* combat = nullptr;  // with --combat
    // The renderer: whether the partner actor's last clip result was
    // "outside the view" (none without a result); empty without a renderer.
    std::function<std::optional<bool>()> last_clip_outside;
    // The level's collision between two points and the route manager's
    // region at a point (negative for none); empty when not served.
    std::function<bool(const NpcVec4& from, const NpcVec4& to)> segment_blocked;
    std::function<std::int32_t(const NpcVec4& point)> region;
    // Whether the level's collision hides a place from a camera position.
    std::function<bool(const NpcVec4& camera, const NpcVec4& place)> place_hidden_from;
    // The positions of the partners before this one.
    std::function<std::vector<CoopPoint>()> earlier_partners;
};

struct LevelCoopHosts {
    CoopPartnerJobsHost jobs;
    CoopPartnerLifeHost life;
    CoopPartnerOrderHost orders;
    CoopPartnerCombatHost combat;
    CoopPickupHost pickups;
    CoopFollowDriverHost follow;
    CoopPartnerMoveHost moves;
    CoopPartnerBoxHost boxes;
    std::function<void(std::int32_t)> set_link_code;
    // The breadcrumb step's two turns (empty with breadcrumbs off).
    std::function<void()> record_breadcrumbs;
    std::function<bool(bool with_player, bool blocked, bool busy)> follow_breadcrumbs;

    CoopPartnerStepHosts step() const;
};

// The status record's words as the partner logic numbers them: 0 the
// state word, 1 the action-state flags, 3 the motion flags (bit 1 crouch),
// 5 the current action; 0 for any other.
std::uint32_t level_actor_status_word(SoloActorSimulation& actor, int word);

void bind_level_coop_hosts(LevelCoopHosts& hosts, const LevelCoopHostSources& sources);

// The partner's hold fire is its controller's fire permission, held at the
// partner logic's priority (100) so that the NPC's own cover moves cannot
// lift it; released, the NPC decides again. A release leaves alone what a
// higher priority set.
void level_partner_hold_fire(NpcAiComponent& component, bool on);

}  // namespace tovik::play
