#pragma once
// The level-wide NPC AI services of a pass: the AI system with its pacing,
// the route manager over the level's regions, the line-of-sight service, the
// --npc-trace route trace and, when the AI is hosted, the disguise table of
// the level's SKL.HOG.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "appearance_manifest.h"
#include "npc_ai_system.h"
#include "npc_los_service.h"
#include "npc_region_groups.h"
#include "npc_route_manager.h"
#include "solo_npc_actor_host.h"

namespace tovik {
struct DiscImage;
}

namespace tovik::play {

struct LevelNodeGraph;
struct LevelPopulation;
struct StepTime;

// Filled while the NPC figures are built.
struct NpcPartStatistics {
    std::uint64_t parts = 0;
    std::uint64_t blank_texture = 0;
    std::uint64_t undecodable_image = 0;
    std::uint64_t faces_bound = 0;
    std::uint64_t hands_bound = 0;
};

struct LevelNpcServices {
    // The route manager and the AI system point at each other and at the
    // regions, so none of them moves once made.
    std::unique_ptr<NpcAiSystem> ai;
    std::unique_ptr<NpcRegionGroups> regions;
    std::unique_ptr<NpcRouteManager> routes;
    std::unique_ptr<NpcLosService> los;
    // How the AI reads and moves the level's actors.
    std::unique_ptr<SoloNpcActorHost> actors;
    // Set by the per-frame route callback, read by the route trace.
    std::shared_ptr<std::uint32_t> route_trace_frame = std::make_shared<std::uint32_t>(0);
    std::int32_t disguise_members = 0;
    std::optional<DisguiseTable> disguises;
    // SKL.HOG's members in archive order, their registry keys and their
    // packed appearance blocks (AI hosted).
    std::vector<std::string> skeleton_member_names;
    std::vector<std::string> skeleton_member_keys;
    std::vector<AppearancePacking> skeleton_member_packings;
    NpcPartStatistics part_statistics;
};

// The AI frame divisor for a pass: max(1, lround(0.033367 / dt)) when the
// step time is neither traced nor measured, else 1.
std::int32_t ai_frame_divisor(const StepTime& step, bool measured_dt);

// Prints the divisor line, the route trace lines (with --npc-trace) and the
// disguise line. `ai_hosted` reads and packs SKL.HOG's members; otherwise they
// are only counted.
LevelNpcServices build_level_npc_services(DiscImage& disc, const std::string& level,
                                          const LevelPopulation& population,
                                          const LevelNodeGraph& nodes, const StepTime& step,
                                          bool measured_dt, bool npc_trace, bool ai_hosted,
                                          std::ostream& out);

// Throws "00407830: the disguise counts disagree" when the packed table's
// count is not the archive's.
void check_disguise_count(const DisguiseTable& table, std::int32_t archive_count);

// "Route trace (" label ") for actor " ... for one route request.
std::string route_trace_line(const NpcRouteManager& routes, const NpcRouteRequest& request,
                             std::string_view label, std::uint32_t frame);

}  // namespace tovik::play
