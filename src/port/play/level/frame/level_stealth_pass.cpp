#include "level_stealth_pass.h"

#include <ostream>
#include <stdexcept>
#include <variant>
#include <vector>

#include "actor_world.h"
#include "darkness_level.h"
#include "level_frame_loop.h"
#include "level_lighting_step.h"
#include "level_lights.h"
#include "mission_script_host.h"
#include "player_camera_step.h"
#include "pose_matrix.h"
#include "solo_actor_simulation.h"

namespace tovik::play {
namespace {

std::uint32_t darkness_decreaser(MissionScriptHost& scripts, const char* name) {
    const Value& cell = scripts.context.engine_cell(name);
    if (const auto* word = std::get_if<std::uint32_t>(&cell)) return *word;
    throw std::runtime_error(std::string("Stealth pass: the engine variable ") + name +
                             " is not a number cell");
}

}  // namespace

void run_stealth_pass(StealthPassWorld& world, std::uint32_t frame, std::ostream& out) {
    if (world.scripts == nullptr)
        throw std::runtime_error("Stealth pass: game::DarknessDecreaser needs the mission scripts");
    const std::uint32_t player_decreaser =
        darkness_decreaser(*world.scripts, "game::DarknessDecreaser");
    const std::uint32_t npc_decreaser =
        darkness_decreaser(*world.scripts, "game::NpcDarknessDecreaser");
    ActorWorld& actors = *world.actors;
    if (!world.host)
        world.host = make_model_light_gather(actors.size(), player_decreaser, npc_decreaser);
    ModelLightGather& host = *world.host;
    while (host.levels.size() < actors.size()) add_light_gather_slot(host);
    host.lit_threshold = player_decreaser;
    host.dark_threshold = npc_decreaser;
    if (world.table == nullptr) {
        throw std::logic_error(world.loadout_first_frame
                                   ? "Stealth pass: the light table of the loadout screen's first "
                                     "frame (002c0380 before any figure draw 002bfa90: record "
                                     "+0x100 not modelled)"
                                   : "Stealth pass: no light table");
    }

    std::vector<StealthActorLight> inputs(actors.size());
    for (std::uint64_t slot = 0; slot < actors.size(); ++slot) {
        if (!actors.traversable(slot)) continue;
        SoloActorSimulation& actor = actors.actor(slot);
        StealthActorLight& input = inputs[slot];
        const std::array<std::uint8_t, 3> root = actor.root();
        input.active = root[0] != 0 ? 1 : 0;
        input.present = root[1] != 0 ? 1 : 0;
        input.excluded = root[2] != 0 ? 1 : 0;
        if (!actor.enabled()) continue;
        input.position = actor.current_position();
        input.model_transform = pose_matrix(actor.root_pose());
        input.threshold_choice = actor.is_player() ? 1 : 0;
        input.zero_level = world.targeted && world.targeted(slot) ? 1 : 0;
    }
    const std::uint32_t before = actor_light_level(host, 0);
    if (world.lights->lights_changed && !world.lights_seen_changed) host.needs_gather = true;
    world.lights_seen_changed = world.lights->lights_changed;
    update_actor_light_levels(host, *world.lights, *world.table, inputs, darkness_level);
    const std::uint32_t after = actor_light_level(host, 0);
    if (after != before)
        out << "Stealth +44 of the player at frame " << frame << ": " << after << "\n";
}

std::uint32_t stealth_level(const StealthPassWorld& world, std::uint64_t actor) {
    if (!world.host) return 0;
    // An actor the world gained since the last pass (a generator's spawn,
    // asked about in the frame that made it) is not gathered yet: unlit, as
    // every actor is before the first pass.
    if (actor >= world.host->levels.size() && world.actors != nullptr &&
        actor < world.actors->size())
        return 0;
    return actor_light_level(*world.host, actor);
}

void rebuild_stealth_light_table(StealthPassWorld& world, const CameraFrame& camera, float aspect) {
    if (world.lights == nullptr)
        throw std::logic_error("Stealth pass: the light table needs the level lights");
    camera_light_table(*world.lights, camera, aspect, world.camera_table);
    world.table = &world.camera_table;
    // The gather keeps its last result while an actor stands where it stood;
    // the camera's first view replaces the empty table of no view, a change
    // of the lights it must gather afresh.
    if (world.table_without_view) {
        world.table_without_view = false;
        if (world.host) world.host->needs_gather = true;
    }
}

void attach_stealth_pass(FrameLoop& loop, StealthPassWorld& world, const PlayerCameraStep& camera,
                         std::function<float()> aspect) {
    const auto rebuild = [&world, &camera, aspect = std::move(aspect)] {
        rebuild_stealth_light_table(world, camera.camera_frame(), aspect ? aspect() : 4.0f / 3.0f);
    };
    // The player camera takes its field of view in its first step, after the
    // first pass: until then it has no projection to see lights through, and
    // the first pass reads an empty table (as a level with no current
    // environment does) rather than stopping the level on a zero angle.
    if (camera.camera_frame().fov == 0.0f) {
        if (world.lights == nullptr)
            throw std::logic_error("Stealth pass: the light table needs the level lights");
        clear_light_table(world.camera_table);
        world.table = &world.camera_table;
        world.table_without_view = true;
    } else {
        rebuild();
    }
    after_each_stepped_camera(loop, "stealth_light", [rebuild](FrameLoop&, bool) { rebuild(); });
    loop.stages.add("stealth", [&world](FrameStageCall& c) { run_stealth_pass(world, c.loop.frame, c.loop.out); });
}

}  // namespace tovik::play
