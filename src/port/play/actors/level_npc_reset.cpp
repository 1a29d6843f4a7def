/*
 * Resets an authored NPC in place: its figure, animation and controller are made anew while the
 * actor handle and its place in the figure list stay the same. install_level_npc_reset fills the
 * level record and hooks it into the script NPCs, whose resets then arrive at reset_npc_actor.
 * That checks the request, takes the maximum health and pose, deactivates the actor, then runs
 * teardown and rebuild in that order. In a LAN game both go as callbacks to the network's NPC
 * control. One NpcReset carries the values taken beforehand across the teardown to the rebuild.
 */
#include "level_npc_reset.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <utility>

#include "actor_world.h"
#include "combat_play.h"
#include "host_slot.h"
#include "lan_net_core.h"
#include "level_combat.h"
#include "level_load_steps.h"
#include "level_mission_scripts.h"
#include "level_npc_figures.h"
#include "play_options.h"
#include "mission_script_host.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_roster.h"
#include "npc_perception.h"
#include "npc_route_client.h"
#include "npc_route_manager.h"
#include "pose_matrix.h"
#include "spawned_actor_services.h"
#include "spawned_npc_teardown.h"
#include "lan_net_npc_control.h"

namespace tovik::play {
namespace {

[[noreturn]] void reset_fail(const std::string& text) { throw std::runtime_error(text); }

constexpr const char* kReset = "ResetNpc 00148600";
// The roster keeps no appearance variant of an authored NPC: its look is
// taken whole, as the level's own figures take it.
constexpr std::int32_t kWholeLook = -1;

// One reset in progress: what the checks found, what the teardown keeps for
// the rebuild and what the rebuild answers.
struct NpcReset {
    explicit NpcReset(NpcResetLevel& on) : level(on) {}
    NpcResetLevel& level;
    std::uint32_t npc = 0;
    std::uint64_t actor = 0;
    std::size_t place = 0;  // the figure's place in the level's list
    const NpcRosterEntry* entry = nullptr;
    std::int32_t max_health = 0;
    Matrix16 pose{};
    // Only the report line uses this count.
    std::size_t child_calls = 0;
    ActorWorldScriptNpcs::ResetActor result;

    // Looks the slot up on each call, so it answers the old figure until rebuild replaces the
    // entry and the new one afterwards.
    LevelNpcFigure& figure() const { return *level.figures[place]; }
    void teardown(const std::function<void()>& network_step);
    void rebuild();
};

void NpcReset::teardown(const std::function<void()>& network_step) {
    LevelNpcFigure& old = figure();
    SoloActorSimulation& who = level.world.actor(actor);
    // The dereference holds because reset_npc_actor accepts only a figure that has a controller.
    NpcAiController& controller = *old.controller;
    // The same steps a released spawned NPC's teardown takes: a hand's
    // looping fire sound stops with the frame's sounds.
    const NpcTeardownParts parts =
        npc_teardown_parts(level.teardown_steps, who, static_cast<std::uint32_t>(actor),
                           old.actor_id, &level.ai, controller);

    AuthoredNpcResetServices services;
    // Answers a function instead of doing the work, so the controller is torn down when that
    // function is called, not when it is asked for. The controller object itself stays with the
    // old figure.
    services.release_controller = [&controller, &who](const SpawnedNpcTeardownContext&) {
        return std::function<void()>([&controller, &who] { controller.reset_teardown(who); });
    };
    services.network_game = level.lan != nullptr ? 1 : 0;
    services.network_cleanup = network_step;
    child_calls = reset_authored_npc(parts.input, parts.context, services).size();
    if (level.host != nullptr) level.host->reset_npc_item_list(npc);
}

void NpcReset::rebuild() {
    LevelNpcFigure& old = figure();
    const std::string label = "NPC record " + std::to_string(old.identity) + " (ResetNpc)";
    // The pose was taken before the teardown, so the NPC comes back where it stood at the reset
    // and not at its record's spawn.
    std::optional<RebuiltNpcBody> body =
        host_slot(level.build_body, "NpcResetLevel", "build_body", 0x001b8130)(*entry, label, pose);
    if (!body || !body->figure || body->animation == nullptr)
        reset_fail(std::string(kReset) + ": NPC " + std::to_string(npc) +
                   "'s manifest resolves no parts");
    std::shared_ptr<LevelNpcFigure> fresh = std::move(body->figure);
    // The body builder fills little beyond the drawn figure, so what must survive the reset is
    // copied by hand: node, actor id and population words come from the old figure, while health
    // goes to the maximum.
    fresh->kind = LevelNpcFigure::Kind::npc;
    fresh->identity = entry->record_index;
    fresh->parameters = old.parameters;
    fresh->parameters.health = max_health;
    fresh->lower_bound = std::numeric_limits<float>::lowest();
    fresh->start_node = old.start_node;
    fresh->actor_id = old.actor_id;
    fresh->start_transform = pose;
    fresh->actor = actor;

    ActorWorld& world = level.world;
    // The constructor takes the world's random state, so the point at which it runs is part of the
    // order in which that state is used.
    fresh->controller = std::make_unique<NpcAiController>(level.ai, level.nodes, fresh->start_node,
                                                          fresh->actor_id, *world.random_state());
    SoloActorConfig config;
    // Elements 12 to 14 of the pose are row 3, the position. The rotation travels in the spawn
    // transform copied below, and the yaw stays zero.
    config.position = {pose[12], pose[13], pose[14], 1.0f};
    config.yaw_degrees = 0.0f;
    config.population_parameters = fresh->parameters;
    config.start_value = fresh->lower_bound;
    config.step = level.step_time;
    std::copy(pose.begin(), pose.end(), config.spawn_transform.rows.begin());
    config.spawn_transform.present = 1;
    SoloActorController controller;
    // A plain pointer: the new figure owns the controller and must stay alive as long as the actor
    // uses it.
    controller.ai = fresh->controller.get();
    // The rebuilt actor starts from a fresh status record; whether its
    // weapon inventory is mirrored into its inventory view is the level's
    // (every actor of a combat level is), so it stays as it was.
    const auto inventory_view = world.actor(actor).status_record().inventory_view;
    // Rebuilding under the same handle lets holders of that handle still find the actor. The
    // animation pointer remains good although the figure was moved out of the body, because the
    // new figure now owns the animation.
    world.rebuild(actor, config, body->animation, level.tuning, controller, false,
                  SoloActorControlFields{}, false);
    world.actor(actor).status_record().inventory_view = inventory_view;

    // The old figure's body, animation and controller live as long as the
    // world: a message of this step may still be reading them.
    world.retain(std::shared_ptr<void>(level.figures[place]));
    // The retain above must come first, as this assignment gives up the list's hold on the old
    // figure. From here a search of the list by actor handle meets the new one.
    level.figures[place] = fresh;
    LevelNpcFigure& now = *fresh;

    if (level.lan != nullptr)
        host_slot(level.assign_stable_key, "NpcResetLevel", "assign_stable_key")(now);
    if (now.figure.character) now.figure.character->play(level.motion, MotionInstallMode::replace);
    if (level.actor_made_keyed) level.actor_made_keyed(actor, now.actor_id);
    if (level.actor_made) level.actor_made(actor);

    if (level.combat != nullptr) {
        std::optional<SecondaryMotionRegistry> registry;
        if (level.motion_registry) registry = level.motion_registry(now);
        std::optional<ActorHitModel> model;
        if (now.figure.attach_model) model = actor_hit_model(*now.figure.attach_model);
        // An item word of 0xFFFFFFFF means no weapon and becomes -1; a word of 0x12 becomes 18.
        const auto weapon = [this](std::size_t i) {
            return entry->item_words[i] == 0xFFFFFFFFu ? -1
                                                       : static_cast<std::int32_t>(entry->item_words[i]);
        };
        level.combat->reset_actor(actor, std::move(model), ActorLoadoutEntry{weapon(0), weapon(1), 1},
                                  std::move(registry));
        // The first entry with this handle must be the figure just stored. An earlier entry
        // carrying the same handle would also end in the error.
        const auto listed = std::find_if(level.figures.begin(), level.figures.end(), [&](const auto& f) {
            return f && f->actor && *f->actor == actor;
        });
        if (listed == level.figures.end() || listed->get() != &now)
            reset_fail(std::string(kReset) + ": the combat figures do not follow the actor world");
        // The link is asked for after reset_actor has replaced the actor's combat state, and it
        // goes to the new controller, which starts without the old one's links.
        now.controller->set_combat_link(level.combat->npc_combat_link(actor));
        if (level.perception != nullptr) now.controller->set_perception_link(*level.perception);
    }
    if (level.clear_light_level) level.clear_light_level(actor);
    if (level.rebuilt != nullptr) *level.rebuilt = 1;

    // Used for the report only. A negative start node skips the lookup and prints -1.
    const std::int32_t node =
        now.start_node >= 0 ? now.controller->node_group(now.start_node) : -1;
    level.out << kReset << " of NPC " << npc << " at frame " << world.frame_count() << ": actor "
              << actor << " destroyed (001b57c0, " << child_calls
              << " child calls), rebuilt (001b8130) in place as actor " << *now.actor
              << ": inactive, node " << node << ", health " << max_health << ", serial "
              << kWholeLook << ", at (" << pose[12] << ", " << pose[13] << ", "
              << pose[14] << ")\n";
    result = {*now.actor, now.controller.get()};
}

}  // namespace

// The order matters: every check of the request runs before deactivate, so a refused reset throws
// with the actor still as it was. The handle stays valid throughout, while the figure behind it
// changes.
ActorWorldScriptNpcs::ResetActor reset_npc_actor(NpcResetLevel& level, std::uint32_t npc,
                                                 std::uint64_t actor,
                                                 const std::function<void()>& deactivate) {
    NpcReset reset(level);
    reset.npc = npc;
    reset.actor = actor;
    const auto found = std::find_if(level.figures.begin(), level.figures.end(), [&](const auto& f) {
        return f && f->controller && f->actor && *f->actor == actor;
    });
    if (found == level.figures.end())
        reset_fail(std::string(kReset) + ": no NPC figure for actor " + std::to_string(actor));
    reset.place = static_cast<std::size_t>(found - level.figures.begin());
    const LevelNpcFigure& figure = **found;
    // Handles are 64 bits wide but the spawned table takes 32. Without the range test a handle of
    // 0x100000005 would be looked up as 5.
    if (figure.spawned || (level.spawned != nullptr && actor <= 0xFFFFFFFFu &&
                           level.spawned->contains(static_cast<std::uint32_t>(actor))))
        reset_fail(std::string(kReset) + ": a generator-spawned actor passed the +3598 gate");
    if (figure.kind == LevelNpcFigure::Kind::partner)
        reset_fail(std::string(kReset) + " of the co-op partner (port-only actor) is not hosted");
    // The pointer goes into the level's roster and is read again in rebuild, so the roster must
    // not change during a reset.
    for (const NpcRosterEntry& entry : level.roster)
        if (entry.record_index == figure.identity) reset.entry = &entry;
    if (reset.entry == nullptr || reset.entry->record_word != npc)
        reset_fail(std::string(kReset) + ": NPC " + std::to_string(npc) + " has no roster record");

    SoloActorSimulation& who = level.world.actor(actor);
    // Health and pose are read before deactivation and teardown can touch the actor.
    reset.max_health = who.health().max_hit_points;
    reset.pose = pose_matrix(who.root_pose());
    deactivate();

    if (level.lan != nullptr) {
        level.lan->npc_control().reset_authored_npc(
            npc, [&reset](const std::function<void()>& step) { reset.teardown(step); },
            [&reset] { reset.rebuild(); });
        // Runs after the rebuild, so figure() passes the new figure.
        host_slot(level.publish_named_npc, "NpcResetLevel", "publish_named_npc")(reset.figure());
        level.out << "LAN ResetNpc: +c/+10 0x" << npc_word_hex(npc) << " rebuilt at actor " << actor
                  << " after network teardown; no InitNetwork publication\n";
    } else {
        // An empty function: outside a LAN game there is no network step to run.
        reset.teardown({});
        reset.rebuild();
    }
    return reset.result;
}

NpcResetBodyBuilder npc_reset_body_builder(LevelFigureBuilders& builders,
                                           const NpcActorServices& services) {
    // Both references are kept in the returned function, so the builders and services must outlive
    // it.
    return [&builders, &services](const NpcRosterEntry& entry, const std::string& label,
                                  const Matrix16& pose) -> std::optional<RebuiltNpcBody> {
        std::shared_ptr<LevelNpcFigure> figure =
            build_placed_npc_figure(builders, entry.name, kWholeLook, label, 0.0f, pose);
        if (!figure) return std::nullopt;
        figure->identity = entry.record_index;
        give_npc_animation(*figure, services);
        // Taken before the figure is moved into the result. The braces are evaluated left to
        // right, so reading it there would go through an emptied pointer.
        SoloActorAnimation* animation = figure->animation.get();
        return RebuiltNpcBody{std::move(figure), animation};
    };
}

void install_npc_reset(ActorWorldScriptNpcs& npcs, NpcResetLevel& level) {
    npcs.set_reset_host([&level](std::uint32_t npc, std::uint64_t actor,
                                 const std::function<void()>& deactivate) {
        return reset_npc_actor(level, npc, actor, deactivate);
    });
    // In a LAN game the step runs inside a load transaction; otherwise it is called directly.
    npcs.set_reset_wrapper([&level](const std::function<void()>& step) {
        if (level.lan != nullptr) {
            level.lan->run_load_transaction(step);
        } else {
            step();
        }
    });
}

std::unique_ptr<LevelNpcReset> install_level_npc_reset(LevelLoad& load,
                                                       MissionScriptLevel& mission,
                                                       LevelCombat* combat,
                                                       const PlayOptions& options,
                                                       std::ostream& out) {
    if (!load.script_npcs || !load.npc.ai || !load.figure_builders) return nullptr;
    LevelActorWorld& actors = *load.actors;
    // Made on the heap because the body builder and the hooks keep references to its members,
    // which must not move. The last field stays null until the hooks are in, so an error before
    // then leaves the destructor nothing to undo.
    auto made = std::unique_ptr<LevelNpcReset>(new LevelNpcReset{
        NpcActorServices{actors, *load.npc.ai, load.nodes.graph, load.player.clips, options.motion,
                         load.shared_animation_flag, load.npc_tuning, load.step.dt},
        NpcResetLevel{*actors.world, *load.npc.ai, load.nodes.graph, load.npc_figures,
                      load.roster.entries, {}, load.npc_tuning, options.motion, load.step.dt, out},
        nullptr});
    NpcResetLevel& level = made->level;
    level.build_body = npc_reset_body_builder(*load.figure_builders, made->services);
    level.host = mission.host.get();
    // Without a combat session level.combat is not set here, and rebuild skips its combat part
    // when it is null.
    if (combat != nullptr && combat->session) {
        level.combat = combat->session.get();
        level.teardown_steps = combat_teardown_steps(*combat->session);
        level.motion_registry = combat->motion_registry;
    }
    install_npc_reset(*load.script_npcs, level);
    made->installed = load.script_npcs.get();
    return made;
}

// The hooks refer to this object's level record, so they are cleared before it goes. The script
// NPCs must still exist at this point.
LevelNpcReset::~LevelNpcReset() {
    if (installed == nullptr) return;
    installed->set_reset_host({});
    installed->set_reset_wrapper({});
}

}  // namespace tovik::play
