/*
 * Carries out the mission scripts' operations for the play session, acting at once on the player's
 * actor, an NPC's actor or the shared random state, and passing the rest to callbacks installed
 * from outside. Most callback operations go through served_by, so an empty slot answers false,
 * while the queries answer an empty optional. Orders for an actor pass through actor_of, and
 * hotbox operations through live_hotbox, which looks in the player's registry.
 * record_hotbox_enables has to run before set_hotbox_enabled can reach a box that is not live
 * there. The player, random state and output stream are borrowed, so changes made here are seen by
 * their owners.
 */
#include "simulation_script_world.h"

#include <ostream>
#include <stdexcept>
#include <utility>

#include "actor_world.h"
#include "actor_world_random.h"
#include "animation_clip.h"
#include "solo_actor_simulation.h"

namespace tovik::play {
namespace {

// A handler of one operation: its answer, or false when it is not installed.
template <class Handler, class... Arguments>
bool served_by(const Handler& handler, Arguments&&... arguments) {
    // The test comes first because calling an empty std::function throws std::bad_function_call. A
    // handler that declines also answers false, so the caller cannot tell a refusal from a missing
    // handler.
    if (!handler) return false;
    return handler(std::forward<Arguments>(arguments)...);
}

// The object action the scripts ask of an actor at an interact object's node.
SoloActorSimulation::ObjectAction node_action(std::uint32_t action, std::uint32_t object,
                                              const MissionScriptWorld::ObjectNode& node,
                                              std::uint32_t link) {
    SoloActorSimulation::ObjectAction made;
    made.action = action;
    made.object_key = object;
    made.node_position = {node.x, node.y, node.z};
    made.node_yaw = node.yaw;
    made.has_node = 1;
    made.push_key = link;
    // -1 stands wherever no request supplies a time: player_node_action sends it unchanged, while
    // player_object_action and an NPC order with a request overwrite it.
    made.value = -1.0f;
    return made;
}

// Copies all 48 bytes as they are, zeros included, and adds no terminator. The action counts as
// named even when the bytes are all zero, so a caller that may have no motion must decide before
// calling, as perform_action does with has_motion.
void take_motion(SoloActorSimulation::ObjectAction& action,
                 const std::array<std::uint8_t, 48>& motion) {
    for (std::size_t i = 0; i < motion.size(); ++i) {
        action.motion_name[i] = static_cast<char>(motion[i]);
    }
    action.named = 1;
}

}  // namespace

// Both actor and state arrive as references, so the stored pointers start out non-null and the
// operations below use them without a check.
SimulationScriptWorld::SimulationScriptWorld(SoloActorSimulation& player,
                                             std::uint64_t& random_state, std::ostream& out)
    : player_(&player), random_state_(&random_state), out_(&out) {}

// Only type 5 records get an entry. A box with no links starts enabled; one whose links include
// (0xFFFFFFFF, 0xFFFFFFFF) starts disabled, whatever its other links are. Both halves must match:
// (0xFFFFFFFF, 3) leaves it enabled.
void SimulationScriptWorld::record_hotbox_enables(const Population& population) {
    for (const PopulationHotbox& box : population.hotboxes) {
        if (box.type != 5) continue;
        bool enabled = true;
        for (const PopulationReference& link : box.links) {
            if (link.first == 0xFFFFFFFFu && link.second == 0xFFFFFFFFu) enabled = false;
        }
        // Assignment lets a later record with the same ID win, and running this again puts a
        // switch made by a script back to the population's state.
        hotbox_enables[box.id] = enabled;
    }
}

// Without a number the answer is the player, even when no actor world is set. An NPC needs the
// actor world, the key lookup and a key for its number; if one is absent the result is null, which
// callers must test before use.
SoloActorSimulation* SimulationScriptWorld::actor_of(const NpcArgument& npc) {
    if (!npc) return player_;
    if (actor_world == nullptr || !npc_actor_key) return nullptr;
    const std::optional<std::uint64_t> key = npc_actor_key(*npc);
    if (!key) return nullptr;
    return &actor_world->actor(*key);
}

// The registry is searched by signed ID, so 0xFFFFFFFF is looked up as -1. A box that is found but
// not live counts as absent, and the index is looked up afresh for each operation instead of being
// kept.
std::optional<std::uint64_t> SimulationScriptWorld::live_hotbox(std::uint32_t object) {
    HotboxRegistry& boxes = player_->hotboxes();
    const std::optional<std::uint64_t> index = boxes.find_box(static_cast<std::int32_t>(object));
    if (!index || !boxes.boxes.at(*index).live()) return std::nullopt;
    return index;
}

bool SimulationScriptWorld::activate_body_toss(std::uint32_t object, bool on) {
    return served_by(body_toss_handler, object, on);
}

bool SimulationScriptWorld::enable_super_jump(std::uint32_t object, bool on) {
    return served_by(super_jump_handler, object, on);
}

bool SimulationScriptWorld::set_hotbox_enabled(std::uint32_t object, bool on) {
    // A live box takes the switch alone; an entry in hotbox_enables with the same ID keeps its old
    // value, so the two may differ.
    if (const std::optional<std::uint64_t> index = live_hotbox(object)) {
        player_->set_hotbox_value(*index, on ? 1 : 0);
        return true;
    }
    const auto found = hotbox_enables.find(object);
    // An ID that was never recorded is refused. Using find instead of the map's index operator
    // keeps such a query from adding an entry.
    if (found == hotbox_enables.end()) return false;
    found->second = on;
    return true;
}

std::optional<bool> SimulationScriptWorld::hotbox_occupied(std::uint32_t object) {
    const std::optional<std::uint64_t> index = live_hotbox(object);
    // An empty answer means there is no live box to ask, which differs from false, a live box with
    // an occupancy of 0. The recorded enable states cannot answer this question.
    if (!index) return std::nullopt;
    return player_->hotboxes().boxes.at(*index).occupancy > 0;
}

bool SimulationScriptWorld::set_hotbox_interact_message(std::uint32_t object,
                                                        const std::optional<std::string>& text) {
    const std::optional<std::uint64_t> index = live_hotbox(object);
    if (!index) return false;
    player_->set_hotbox_text(*index, text);
    return true;
}

bool SimulationScriptWorld::create_runtime_hotbox(std::uint32_t hotbox, std::uint32_t npc,
                                                  const HotboxBounds& box) {
    // The ID is converted to signed just as live_hotbox does for its search, so both use the same
    // number for one box.
    player_->add_runtime_box(static_cast<std::int32_t>(hotbox), static_cast<std::int32_t>(npc),
                             box.min, box.max);
    return true;
}

std::uint32_t SimulationScriptWorld::next_random() {
    // The namespace is spelled out because the member of the same name hides the free function
    // inside this class.
    return tovik::next_random(*random_state_);
}

// Hands out 0, 1, 2 and so on while the player's state serial stays the same, and starts again at
// 0 when it changes: three calls under serial 8 give 0, 1, 2, and the next under serial 9 gives 0.
// The random state itself is not touched; set_random_seed does that.
std::optional<std::uint32_t> SimulationScriptWorld::randomize_seed() {
    const std::uint32_t serial = player_->state_serial();
    if (serial != randomize_serial) {
        randomize_serial = serial;
        randomize_count = 0;
    }
    const auto seed = static_cast<std::uint32_t>(randomize_count);
    ++randomize_count;
    return seed;
}

// The 32-bit seed replaces the whole 64-bit state, so the upper half becomes zero and nothing of
// the earlier sequence remains.
bool SimulationScriptWorld::set_random_seed(std::uint32_t seed) {
    *random_state_ = seed;
    return true;
}

bool SimulationScriptWorld::atmosphere_effect(const AtmosphereEffect& effect) {
    // These three types never reach the recording below: without a weather handler the answer is
    // false, even if an atmosphere handler is installed.
    if (effect.type == 22 || effect.type == 23 || effect.type == 24) {
        return served_by(weather_handler, effect);
    }
    if (atmosphere_handler) return atmosphere_handler(effect);
    // Counts recordings that overwrote an earlier one: it stays 0 after the first effect and is 2
    // after the third.
    if (atmosphere_recorded) ++atmosphere_replaced;
    last_atmosphere = effect;
    atmosphere_recorded = true;
    atmosphere_a8 = effect.values[0];
    // The second and third values are offsets from the first. Values of 10, 5, 20 and 0.5 give a8
    // = 10, ac = 15, b0 = 30 and b4 = 0.5.
    atmosphere_ac = effect.values[1] + effect.values[0];
    atmosphere_b0 = effect.values[2] + effect.values[0];
    atmosphere_b4 = effect.values[3];
    std::ostream& out = *out_;
    // The frame number is the actor world's, or 0 without one, not the `frame` member that
    // request_level_end prints. std::dec must follow the type, since std::hex would otherwise
    // stick to the stream and change later integers.
    out << "Atmosphere effect (00232bf0 -> 00235df0, world +1a4 by 00177060) at frame "
        << (actor_world != nullptr ? actor_world->frame_count() : 0u) << ": type 0x" << std::hex
        << effect.type << std::dec << ", +a8 " << atmosphere_a8 << ", +ac " << atmosphere_ac
        << ", +b0 " << atmosphere_b0 << ", +b4 " << atmosphere_b4
        << " (no particle system: update 00234c40 / draw 00235a00 not hosted, not drawn)\n";
    // A recorded effect counts as served, so the script host sees success although no handler took
    // it.
    return true;
}

bool SimulationScriptWorld::add_checkpoint(std::uint32_t, const Position& position, float yaw,
                                           const std::string& label) {
    // The node number is unnamed because it plays no part here; the checkpoint is made from the
    // position, yaw and label alone.
    player_->add_checkpoint(position.x, position.y, position.z, yaw, label);
    return true;
}

bool SimulationScriptWorld::send_path_trigger(std::uint32_t object, std::uint32_t word_a,
                                              std::uint32_t word_b, std::uint32_t word_c,
                                              std::uint32_t word_d) {
    return served_by(path_trigger_notice_handler, object, word_a, word_b, word_c, word_d);
}

bool SimulationScriptWorld::send_respawn(std::optional<std::uint32_t> remote_player) {
    return served_by(respawn_notice_handler, remote_player);
}

bool SimulationScriptWorld::send_checkpoint(std::optional<std::uint32_t> remote_player,
                                            std::uint32_t node, const std::string& label) {
    return served_by(checkpoint_notice_handler, remote_player, node, label);
}

bool SimulationScriptWorld::player_node_action(std::uint32_t action, std::uint32_t object,
                                               const ObjectNode& node, std::uint32_t link) {
    player_->object_action(node_action(action, object, node, link));
    return true;
}

bool SimulationScriptWorld::player_object_action(const ActionRequest& request, std::uint32_t object,
                                                 const ObjectNode& node, std::uint32_t link) {
    SoloActorSimulation::ObjectAction action = node_action(request.action, object, node, link);
    // The request's time and flag go in after node_action, which would otherwise leave the time at
    // -1.
    action.value = request.time;
    action.flag = request.flag;
    take_motion(action, request.motion);
    player_->object_action(action);
    return true;
}

bool SimulationScriptWorld::npc_object_action(std::uint32_t npc, std::uint32_t action,
                                              const std::optional<ActionRequest>& request,
                                              std::uint32_t object, const ObjectNode& node,
                                              std::uint32_t link) {
    // The plain number becomes a filled optional, so NPC 0 means an NPC here and never falls back
    // to the player.
    SoloActorSimulation* actor = actor_of(npc);
    if (actor == nullptr) return false;
    SoloActorSimulation::ObjectAction made = node_action(action, object, node, link);
    // Without a request the order keeps the time of -1 and names no motion. The action number
    // comes from the `action` argument in both cases.
    if (request) {
        made.value = request->time;
        made.flag = request->flag;
        take_motion(made, request->motion);
    }
    actor->object_action(made);
    return true;
}

bool SimulationScriptWorld::perform_action(std::optional<std::uint32_t> npc,
                                           const ActionOrder& order) {
    SoloActorSimulation* actor = actor_of(npc);
    if (actor == nullptr) return false;
    // This order has no object behind it, so the node and key fields keep their defaults instead
    // of being filled by node_action.
    SoloActorSimulation::ObjectAction made;
    made.action = order.action;
    made.value = order.time;
    if (order.has_motion) take_motion(made, order.motion);
    actor->object_action(made);
    return true;
}

bool SimulationScriptWorld::stop_performing_action(std::optional<std::uint32_t> npc) {
    SoloActorSimulation* actor = actor_of(npc);
    if (actor == nullptr) return false;
    actor->request_cancel(2, 1);
    return true;
}

bool SimulationScriptWorld::set_radar_blip(std::uint32_t object, bool on) {
    // The handler's result is not used, so true says only that it was called.
    if (!radar_blip_handler) return false;
    radar_blip_handler(object, on);
    return true;
}

std::optional<TankObjectRef> SimulationScriptWorld::tank_target(std::uint32_t object) {
    if (!tank_target_handler) return std::nullopt;
    return tank_target_handler(object);
}

bool SimulationScriptWorld::set_player_weapons(std::int32_t first, std::int32_t second) {
    return served_by(player_weapons_handler, first, second);
}

bool SimulationScriptWorld::steal_player_weapons(std::uint32_t backpack, const WeaponSlots& slots) {
    return served_by(steal_weapons_handler, backpack, slots);
}

bool SimulationScriptWorld::create_blast(std::uint32_t object, std::int32_t kind, float a, float b,
                                         float c) {
    return served_by(blast_handler, object, kind, a, b, c);
}

bool SimulationScriptWorld::add_tremor(std::uint32_t object, float a, float b, float c) {
    return served_by(tremor_handler, object, a, b, c);
}

bool SimulationScriptWorld::spawn_particle(std::uint32_t object, std::uint8_t effect) {
    return served_by(spawn_particle_handler, object, effect);
}

bool SimulationScriptWorld::spawn_particle_at(std::uint32_t object, const Position& position,
                                              std::uint8_t effect) {
    return served_by(spawn_particle_at_handler, object, position, effect);
}

bool SimulationScriptWorld::spawn_light(std::uint32_t object, float a, float b) {
    return served_by(spawn_light_handler, object, a, b);
}

bool SimulationScriptWorld::spawn_light_at(std::uint32_t object, const Position& position, float a,
                                           float b) {
    return served_by(spawn_light_at_handler, object, position, a, b);
}

bool SimulationScriptWorld::shatter(std::uint32_t glass, const Position& position,
                                    std::uint32_t other, bool other_is_player) {
    // The notice below goes out whatever this answers, even with no shatter handler installed, but
    // the return value reflects the shatter handler alone.
    const bool shattered = served_by(shatter_handler, glass, position);
    if (shatter_notice_handler) shatter_notice_handler(glass, other, other_is_player);
    return shattered;
}

bool SimulationScriptWorld::set_fire_enabled(std::uint32_t object, bool on) {
    return served_by(fire_enable_handler, object, on);
}

bool SimulationScriptWorld::set_particle_object_enabled(std::uint32_t object, bool on) {
    return served_by(particle_object_enable_handler, object, on);
}

bool SimulationScriptWorld::scale_particle_object(std::uint32_t object, float scale) {
    return served_by(particle_object_scale_handler, object, scale);
}

bool SimulationScriptWorld::sound_object(std::uint32_t object, bool trigger) {
    return served_by(sound_object_handler, object, trigger);
}

bool SimulationScriptWorld::play_event_object(std::uint32_t object, bool light) {
    return served_by(event_play_handler, object, light);
}

bool SimulationScriptWorld::reset_event_object(std::uint32_t object) {
    return served_by(event_reset_handler, object);
}

bool SimulationScriptWorld::stop_event_object(std::uint32_t object) {
    return served_by(event_stop_handler, object);
}

bool SimulationScriptWorld::end_event_object(std::uint32_t object) {
    return served_by(event_end_state_handler, object);
}

bool SimulationScriptWorld::set_event_object_enabled(std::uint32_t object, bool on) {
    return served_by(event_enable_handler, object, on);
}

bool SimulationScriptWorld::set_event_camera(std::uint32_t object, bool deactivate) {
    return served_by(event_camera_handler, object, deactivate);
}

// The player's actor decides: a first byte of 0 means the request was ignored, otherwise the
// second picks between the fade-out and the direct state. The script gets true even for an ignored
// request, so the outcome shows only in the printed line.
bool SimulationScriptWorld::request_level_end(std::uint8_t kind) {
    const std::array<std::uint8_t, 2> answer = player_->request_level_end(kind);
    std::ostream& out = *out_;
    out << "RequestLevelEnd at frame " << frame << ": ";
    if (answer[0] == 0) {
        out << "ignored (already ending)";
    } else if (answer[1] != 0) {
        out << "state 0x13, 1 s fade-out";
    } else {
        out << "state 0x14";
    }
    out << "\n";
    return true;
}

std::optional<MissionScriptWorld::Position> SimulationScriptWorld::player_position() {
    const Float4 at = player_->world_transform();
    return Position{at[0], at[1], at[2], at[3]};
}

std::optional<MissionScriptWorld::Position> SimulationScriptWorld::object_position(
    std::uint32_t object) {
    if (!object_position_handler) return std::nullopt;
    return object_position_handler(object);
}

std::optional<MissionScriptWorld::Position> SimulationScriptWorld::remote_player_position(
    std::uint32_t object) {
    if (!remote_player_position_handler) return std::nullopt;
    return remote_player_position_handler(object);
}

std::optional<LoadedAnimation> SimulationScriptWorld::load_level_animation(
    const std::string& name) {
    // The graph, registry, clip bank and disc are all required, and the missing ones are caught
    // here before *clip_bank or the loader uses them. The extra model is optional.
    if (level_model.graph == nullptr || level_model.registry == nullptr || clip_bank == nullptr ||
        disc == nullptr) {
        return std::nullopt;
    }
    std::vector<HostedMotionModel> models;
    // The extra model goes in first so that it precedes the level's own in the list handed to
    // LoadAnimation.
    if (extra_model) models.push_back(*extra_model);
    models.push_back(level_model);
    // Local copies let the loader capture the disc pointer and bone count by value, without
    // holding on to this object.
    DiscImage* image = disc;
    const std::uint32_t bones = clip_bone_count;
    const AnimationClipLoader loader = [image, bones](const std::string& clip_file) {
        const std::vector<std::uint8_t> bytes =
            image->read_hog_member({"GAMEDATA", "COMMON", "SKALEVEL.HOG"}, clip_file);
        return read_animation_clip(bytes, bones);
    };
    return game::LoadAnimation(name, models, *clip_bank, loader);
}

bool SimulationScriptWorld::set_player_not_gasable(bool on) {
    player_->post_script_message(1, on ? 1 : 0, 0);
    return true;
}

bool SimulationScriptWorld::set_player_invulnerable(bool on) {
    player_->set_invulnerable(on ? 1 : 0);
    return true;
}

bool SimulationScriptWorld::set_player_footstep_radius(float radius) {
    player_->set_script_parameter(radius);
    return true;
}

bool SimulationScriptWorld::respawn_player() {
    player_->queue_notice(std::nullopt);
    return true;
}

bool SimulationScriptWorld::force_player_holster() {
    return served_by(force_holster_handler);
}

bool SimulationScriptWorld::set_hardpoint_visible(std::optional<std::uint32_t> npc,
                                                  std::uint8_t weapon_slot, bool visible) {
    return served_by(hardpoint_handler, npc, weapon_slot, visible);
}

bool SimulationScriptWorld::push_current(std::uint32_t camera) {
    player_->push_world_object(camera);
    return true;
}

bool SimulationScriptWorld::pop_current() {
    player_->pop_world_object();
    return true;
}

std::optional<std::uint32_t> SimulationScriptWorld::player_active_weapon() {
    if (!active_weapon_handler) return std::nullopt;
    return active_weapon_handler();
}

bool SimulationScriptWorld::add_player_weapon(std::int32_t weapon) {
    return served_by(add_weapon_handler, weapon);
}

bool SimulationScriptWorld::remove_player_weapon(std::int32_t weapon) {
    return served_by(remove_weapon_handler, weapon);
}

bool SimulationScriptWorld::remove_all_backpacks() {
    return served_by(remove_backpacks_handler);
}

bool SimulationScriptWorld::reset_level() {
    return served_by(reset_level_handler);
}

// Switching and restoring share the same two handlers, told apart by the leading flag: false
// switches to `other`, true restores.
bool SimulationScriptWorld::switch_bodies(std::optional<std::uint32_t> npc, std::uint32_t other) {
    if (!npc) return served_by(player_body_switch_handler, false, other);
    // The two cases differ when nothing is installed: the player's answers false, but an NPC's
    // throws std::runtime_error, which the caller must be ready for.
    if (!npc_body_switch_handler) {
        throw std::runtime_error("001b469c: 00390fc0 on an NPC's model without a figure");
    }
    return npc_body_switch_handler(false, *npc, other);
}

bool SimulationScriptWorld::restore_body(std::optional<std::uint32_t> npc) {
    // Restoring has no second body, so 0 merely fills the handler's last argument.
    if (!npc) return served_by(player_body_switch_handler, true, 0u);
    if (!npc_body_switch_handler) {
        throw std::runtime_error("001b46cc: 00391210 on an NPC's model without a figure");
    }
    return npc_body_switch_handler(true, *npc, 0u);
}

bool SimulationScriptWorld::shock_to_death(std::optional<std::uint32_t> npc) {
    // The optional number is passed on unresolved, so telling the player from an NPC is left to
    // the handler.
    return served_by(shock_to_death_handler, npc);
}

// The two callbacks are tested separately, so one may be installed without the other.
void PlayWaterSink::deliver(const WaterEffectRequest& request) {
    if (effect_handler) effect_handler(request);
}

void PlayWaterSink::splash(std::int32_t kind, const WaterVector& point,
                           const WaterVector& owner_position) {
    if (particle_handler) particle_handler(kind, point, owner_position);
}

void SimulationScriptWorld::list_empty_services(EmptyHostSlots& empty) const {
// Turns each entry of the service list into one list_if_empty call. The class declares its members
// from the same list, so a new entry is both declared and reported. The variadic tail holds the
// member's type, which may contain commas and is unused here; the #undef frees the name for the
// next inclusion.
#define TOVIK_SCRIPT_WORLD_SERVICE(name, serves, ...) \
    list_if_empty(empty, name, "SimulationScriptWorld", #name, serves);
#include "script_world_services.inl"
#undef TOVIK_SCRIPT_WORLD_SERVICE
}

}  // namespace tovik::play
