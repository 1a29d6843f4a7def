/*
 * Ties a level's path world, lifts, scripts, sounds and actors into one pump that routes queued
 * world messages and advances the moving objects each frame. The pump is made from the mission
 * scripts first, then linked to the actors, sound objects and combat, then connected to the
 * triggers and the floor chooser, and last attached to the frame loop. The contexts and callbacks
 * hold addresses of the pump's own members, so it must stay where it was allocated and outlive
 * their use. Most handlers only queue their work, which a later routing pass delivers.
 */
#include "level_world_pump.h"

#include <ostream>
#include <stdexcept>
#include <string>

#include "solo_actor_simulation.h"
#include "actor_world.h"
#include "actor_world_script_npcs.h"
#include "elevator.h"
#include "effect_service.h"
#include "gui_runtime.h"
#include "hotbox_registry.h"
#include "level_atmosphere.h"
#include "level_combat.h"
#include "level_lights.h"
#include "light_table.h"
#include "level_shatter.h"
#include "play_particle_state.h"
#include "level_frame_loop.h"
#include "level_mission_scripts.h"
#include "level_object_hooks.h"
#include "level_sound_posts.h"
#include "object_delivery_log.h"
#include "lift_gui_chooser.h"
#include "moving_scene_models.h"
#include "ni_event_world.h"
#include "path_world.h"
#include "play_frame_message_pump.h"
#include "play_sound_frame.h"
#include "sound_objects.h"

namespace tovik::play {
namespace {

// The three orientation rows of the pathed object (w 0) and its position (w 1).
PlayPlacement pathed_placement(const PathMotion& motion) {
    // The result is row by row with the translation in elements 12 to 14, the layout the collision
    // and model movers take as well.
    const PathBasis& basis = motion.basis();
    const PathPoint& at = motion.position();
    return {basis[0], basis[1], basis[2], 0.0f, basis[3], basis[4], basis[5], 0.0f,
            basis[6], basis[7], basis[8], 0.0f, at[0],    at[1],    at[2],    1.0f};
}

// A restarted object's references: its sound objects are queued for the
// next pump (only when the level built them); any other reference must be
// an object of the level.
PathedTriggerTargets restarted_object_targets(LevelWorldPump& pump, const Population& population,
                                              bool with_sounds) {
    // The targets point into the pump and the population and copy neither, so both must outlive
    // whatever keeps them.
    PathedTriggerTargets targets;
    targets.population = &population;
    // Null says that the level built no sound objects, which differs from a set that is merely
    // empty.
    targets.sound_objects = with_sounds ? &pump.sound_object_ids : nullptr;
    targets.references = &pump.restart_references;
    // A linear search by ID over the whole population; the captured address stays good after this
    // function returns, as long as the population does.
    targets.hosted_object = [population = &population](std::uint32_t key) {
        for (const PopulationObject& record : population->objects) {
            if (record.id == key) return true;
        }
        return false;
    };
    return targets;
}

void trigger_restarted_object_sounds(LevelWorldPump& pump, const Population& population,
                                     std::uint32_t object, bool with_sounds) {
    // The pump keeps the address of the manager pointer, so a manager set later is seen at the
    // next call. Either level may be null, and a null manager is then passed on.
    GameSoundManager* manager = pump.sound_manager != nullptr ? *pump.sound_manager : nullptr;
    route_pathed_trigger_event(manager, restarted_object_targets(pump, population, with_sounds),
                               object, pump.queues.sound_triggers, *pump.out);
}

// The path world's deliveries are logged, and a restart routed, over the
// sound objects the router holds now: made again when the router is linked.
void install_object_delivery_log(LevelWorldPump& pump) {
    // Without a population or an output there is nothing to resolve or write to, so the log is
    // emptied and one from an earlier link cannot linger.
    if (pump.scripts == nullptr || pump.scripts->population == nullptr || pump.out == nullptr) {
        pump.object_delivery = {};
        return;
    }
    // The log reads the manager through a second pointer. When the pump has none, this static null
    // gives it an address that lasts as long as any log.
    static GameSoundManager* const kNoManager = nullptr;
    ObjectDeliveryLog log;
    log.manager = pump.sound_manager != nullptr ? pump.sound_manager : &kNoManager;
    // Whether sounds take part is fixed here, when the log is built. A later change of the
    // router's sound objects takes effect only when this function runs again.
    log.targets = restarted_object_targets(pump, *pump.scripts->population,
                                           pump.router.sound_objects != nullptr);
    log.trigger_queue = &pump.queues.sound_triggers;
    // The address is stored, not the number, so a delivery can be logged with the frame it happens
    // in.
    log.frame = &pump.frame;
    log.out = pump.out;
    pump.object_delivery = log_object_delivery(std::move(log));
}

}  // namespace

LevelWorldPump::~LevelWorldPump() {
    // These callbacks point into the pump and would dangle after it. The scripts, NPCs and player
    // it was connected to must therefore still exist here; a null pointer means that connection
    // was never made.
    if (scripts != nullptr) {
        scripts->sound_object_link = nullptr;
        for (const auto& entry : scripts->lifts.world.entries()) entry.second->set_door_view(nullptr);
    }
    if (trigger_npcs != nullptr) trigger_npcs->set_type3_trigger_fallback(nullptr);
    if (interact_player != nullptr) {
        interact_player->set_hotbox_trigger_receiver(nullptr);
        interact_player->set_handle_receiver(nullptr);
    }
}

std::unique_ptr<LevelWorldPump> make_level_world_pump(MissionScriptLevel& scripts,
                                                      NiEventWorld* ni_world,
                                                      GameSoundManager* const* sound_manager,
                                                      std::ostream& out) {
    // Allocated before anything is wired, because the contexts and lambdas below keep addresses of
    // its members. Building it on the stack and moving it out would leave them pointing at the old
    // place.
    auto made = std::make_unique<LevelWorldPump>();
    LevelWorldPump& pump = *made;
    pump.scripts = &scripts;
    pump.mission_host = scripts.host != nullptr;
    pump.ni_world = ni_world;
    pump.sound_manager = sound_manager;
    pump.out = &out;
    if (scripts.population != nullptr) {
        for (const PopulationObject& object : scripts.population->objects) {
            if (object.kind == 2) {
                // Lifts and pathed objects share one list in population order, which is the order
                // handed to the frame's world steps.
                pump.stepped.push_back({kSteppedPathedObject, object.id});
                pump.pathed_ids.push_back(object.id);
            } else if (object.kind == 3) {
                pump.stepped.push_back({kSteppedLift, object.id});
            }
            // A lift's are its link keys, which its set-up read (leaving
            // out pairs that are no level key).
            if (object.kind == 2) {
                // A pair that cannot be packed throws here, so a bad pathed record fails the
                // making of the pump and not a later restart.
                pump.restart_references[object.id] = pathed_reference_keys(object);
            } else if (object.kind == 3) {
                const auto links = scripts.lifts.link_keys.find(object.id);
                // A lift without link keys still gets an entry, an empty list, so each moving
                // object of the level can be found in the map.
                pump.restart_references[object.id] =
                    links != scripts.lifts.link_keys.end() ? links->second
                                                           : std::vector<std::uint32_t>{};
            }
        }
        // These IDs let a restarted object's references be split into sound objects, which are
        // queued, and other keys, which must be objects of the level.
        for (const tovik::PopulationSoundObject& sound : scripts.population->sound_objects)
            pump.sound_object_ids.insert(sound.id);
    }

    LiftEffectsContext& lifts = pump.lift_effects;
    // Set by address, so the lift code sees later changes of the frame, the queues and the
    // geometry map without being linked again.
    lifts.geometry = &pump.geometry;
    lifts.frame = &pump.frame;
    lifts.recipient_boxes = &scripts.lifts.recipient_boxes;
    lifts.other_boxes = &pump.other_boxes;
    lifts.queues = &pump.queues;
    // Zero means no player yet; linking the router puts the real handle here.
    lifts.local_player = 0;
    lifts.pathed_ids = &pump.pathed_ids;
    lifts.path_world = &scripts.paths;
    lifts.carried = &pump.carried;
    lifts.population = scripts.population != nullptr ? &scripts.population->objects : nullptr;
    lifts.trace = &out;
    // Each lift reads its doors as the level has them now: a pathed door at
    // its waypoint, a carried one where it is carried.
    for (const auto& entry : scripts.lifts.world.entries()) {
        // The view captures the pump's lift context, not the pump's scripts, and is cleared again
        // when the pump is destroyed.
        entry.second->set_door_view(
            [held = &lifts](std::uint32_t key) { return lift_door(*held, key); });
    }

    WorldRouterContext& router = pump.router;
    router.queues = &pump.queues;
    if (scripts.host) {
        // The bound scripts are stored in the pump because the router keeps only a pointer to
        // them.
        pump.world_scripts = bind_world_scripts(*scripts.host);
        router.scripts = &pump.world_scripts;
    }
    router.ni_world = ni_world;
    router.lifts = &scripts.lifts.world;
    router.generators = scripts.generators.get();
    router.interact_states = &pump.interact_states;
    router.population = lifts.population;
    router.frame = &pump.frame;
    router.generator_load_messages = &pump.generator_load_messages;
    router.interact_load_messages = &pump.interact_load_messages;
    router.lift_effects = &pump.lift_effects;
    router.trace = &out;
    // The link answers whether the target was one of the level's sound objects, so its caller can
    // tell a queued switch from an ID that is not a sound object.
    scripts.sound_object_link = [held = &pump](std::uint32_t target, bool enable) {
        return queue_level_sound_object_link(*held, target, enable);
    };
    if (scripts.population != nullptr) {
        const Population* population = scripts.population;
        router.trigger_attached_sounds = [held = &pump, population](std::uint32_t object,
                                                                    SoundGOBJ* sounds) {
            // Only the presence of the sound objects matters here: the triggers go into the pump's
            // queue and not straight to the object passed in.
            trigger_restarted_object_sounds(*held, *population, object, sounds != nullptr);
        };
    }
    install_object_delivery_log(pump);
    return made;
}

namespace {

// Each lift and pathed object with collision moves it with its pose; the
// actor world derives the geometry's velocity from the step, which the
// support step reads.
void link_object_geometry(LevelWorldPump& pump, const LevelRouterParts& parts) {
    // With any of these missing, the geometry mover stays unset, and the step hooks then leave out
    // collision for pathed objects too.
    if (parts.object_geometry == nullptr || parts.actors == nullptr || pump.scripts == nullptr ||
        pump.scripts->population == nullptr)
        return;
    for (const PopulationObject& object : pump.scripts->population->objects) {
        if (object.kind != 2 && object.kind != 3) continue;
        // An object without collision is passed over. Lifts go into the map the lift effects read,
        // pathed objects into the one the step hooks read.
        const auto found = parts.object_geometry->find(object.id);
        if (found == parts.object_geometry->end()) continue;
        (object.kind == 3 ? pump.geometry : pump.pathed_geometry)[object.id] = found->second;
    }
    ActorWorld* actors = parts.actors;
    // The mover takes a geometry handle, not an object ID; callers look the handle up in the maps
    // filled above.
    pump.lift_effects.move_geometry = [actors](std::uint64_t geometry, const PathMatrix& pose) {
        // The pose's fourth column carries nothing the collision reads.
        CollisionTransform placed = pose;
        // Elements 3, 7 and 11 become 0 and element 15 becomes 1, so whatever the pose holds
        // there, the collision gets plain rotation rows and a position.
        placed[3] = placed[7] = placed[11] = 0.0f;
        placed[15] = 1.0f;
        actors->move_geometry(geometry, placed);
    };
}

// A lift's drawn model (and that of a door it carries) moves with each of
// its poses, as a pathed object's does with its path.
void link_object_models(LevelWorldPump& pump, const LevelRouterParts& parts) {
    MovingSceneModels* models = parts.moving_models;
    // Stored even when null, so linking again without models also drops the model hooks built from
    // this pointer.
    pump.moving_models = models;
    if (models == nullptr) return;
    pump.lift_effects.move_scene_object = [models](std::uint32_t id, const PathMatrix& placement) {
        // False tells the lift code that this object has no drawn model to move.
        if (!models->has(id)) return false;
        models->move(id, placement);
        return true;
    };
}

}  // namespace

WorldActors level_world_actors(ActorWorld& actors) {
    WorldActors made;
    ActorWorld* world = &actors;
    const auto actor_of = [world](std::uint64_t actor) -> SoloActorSimulation& {
        // The index is checked at each call, not when the functions are bound, so it is held
        // against the world's size at that moment. With three actors 0 to 2 pass and 3 throws.
        if (actor >= world->size()) {
            throw std::runtime_error("Interact triggers: actor " + std::to_string(actor) +
                                     " is not an actor of the level's world");
        }
        return world->actor(actor);
    };
    made.height = [actor_of](std::uint64_t actor) { return actor_of(actor).position()[2]; };
    made.object_action = [actor_of](std::uint64_t actor, std::int32_t code, std::uint32_t object,
                                    const MissionScriptHost::InteractNode& node, float value) {
        SoloActorSimulation::ObjectAction action;
        // The signed code keeps its bits: -1 is passed on as 0xffffffff.
        action.action = static_cast<std::uint32_t>(code);
        action.object_key = object;
        action.node_position = {node.pose.x, node.pose.y, node.pose.z};
        action.node_yaw = node.pose.yaw;
        action.has_node = 1;
        action.push_key = node.last_reference;
        action.value = value;
        actor_of(actor).object_action(action);
    };
    made.request_cancel = [actor_of](std::uint64_t actor, std::uint8_t kind,
                                     std::uint32_t argument) {
        actor_of(actor).request_cancel(kind, argument);
    };
    made.deleted = [world](std::uint64_t actor) { return world->deleted(actor); };
    made.count = [world] { return static_cast<std::size_t>(world->size()); };
    return made;
}

void link_level_world_router(LevelWorldPump& pump, const LevelRouterParts& parts) {
    WorldRouterContext& router = pump.router;
    if (parts.actors != nullptr) {
        ActorWorld& actors = *parts.actors;
        // Checked before the handle is read, so a wrong player index stops the link with a
        // sentence that names it.
        if (parts.player >= actors.size()) {
            throw std::runtime_error("World message routing: the local player " +
                                     std::to_string(parts.player) +
                                     " is not an actor of the level's world");
        }
        // Lift triggers and lift events tell the player from other agents
        // by its handle, never by its index (handle 0 is "no source").
        const std::uint64_t handle = actors.actor(parts.player).handle();
        // The router and the lift effects must hold the same handle, or a trigger of the local
        // player would be taken for another agent's in one of them.
        router.local_player = handle;
        pump.lift_effects.local_player = handle;
    }
    router.actors = parts.actors;
    if (parts.actors != nullptr) {
        pump.interact_actors = level_world_actors(*parts.actors);
        pump.interact.actors = &pump.interact_actors;
    }
    // Must be set before the delivery log is installed below, since that looks at this pointer to
    // decide whether restarted objects have sounds.
    router.sound_objects = parts.sound_objects;
    router.sound_objects_here_only = parts.sound_objects_here_only;
    install_object_delivery_log(pump);
    link_object_geometry(pump, parts);
    link_object_models(pump, parts);
    // Combat and blast objects name actors by key, so the index-to-key table is demanded for
    // either, before the combat binding below dereferences it.
    if (parts.combat != nullptr || parts.blast_objects != nullptr) {
        if (parts.actor_ids == nullptr) {
            throw std::runtime_error(
                "World message routing: the combat session's actors need their key table");
        }
    }
    if (parts.combat != nullptr) {
        // Kept in the pump, as the router holds only its address. Linking again overwrites the
        // binding in place.
        pump.world_combat = bind_world_combat(*parts.combat);
        if (parts.actors != nullptr) {
            // Hearing needs both the actors and their keys. It is held by a shared pointer, so the
            // sound function made from it and the pump can each keep it.
            pump.hearing = std::make_shared<const NpcSoundWorld>(
                level_sound_world(*parts.actors, *parts.actor_ids, parts.npc_figures,
                                  parts.combat->combat_throws()));
            pump.world_combat.ai_sound = world_ai_sound(pump.hearing);
        }
        router.combat = &pump.world_combat;
    }
    // The pump remembers the table itself and not its contents. The keys the router points to are
    // filled from it at the start of each routing pass.
    pump.actor_ids = parts.actor_ids;
    router.actor_keys = parts.actor_ids != nullptr ? &pump.actor_keys : nullptr;
    router.blast_objects = parts.blast_objects;
}

bool route_level_type3_trigger(LevelWorldPump& pump, const HotboxType3Trigger& trigger) {
    const auto target = static_cast<std::uint32_t>(trigger.target);
    const char* kind = nullptr;
    // A pathed object is tried before a sound object, so an ID present in both goes to the path
    // world alone.
    if (pump.scripts->paths.find_receiver(target) != nullptr) {
        pump.scripts->paths.post(
            target, ObjectMessage{0, static_cast<std::uint32_t>(trigger.zero0), -1,
                                  static_cast<std::uint32_t>(trigger.zero1),
                                  static_cast<std::uint32_t>(trigger.box_id)});
        kind = "pathed object ";
    } else if (pump.router.sound_objects != nullptr &&
               pump.router.sound_objects->contains(target)) {
        // This is the same queue that restarted objects and delay ends use, so these sounds are
        // triggered along with theirs.
        pump.queues.sound_triggers.push_back(target);
        kind = "sound object ";
    } else {
        // Nothing has been queued or written at this point; false leaves the trigger to the
        // caller.
        return false;
    }
    *pump.out << "Hotbox " << trigger.box_id << " (00172598): GOBJTriggerEventMsg -> " << kind
              << target << " (queued)\n";
    return true;
}

void connect_level_type3_triggers(LevelWorldPump& pump, ActorWorldScriptNpcs& npcs) {
    LevelWorldPump* held = &pump;
    // Remembered so that the destructor can take the fallback off again.
    pump.trigger_npcs = &npcs;
    npcs.set_type3_trigger_fallback(
        [held](const HotboxType3Trigger& trigger) { return route_level_type3_trigger(*held, trigger); });
}

void connect_level_interact_triggers(LevelWorldPump& pump, SoloActorSimulation& player,
                                     std::uint64_t agent) {
    InteractTriggerContext& context = pump.interact;
    context.agents.local_agent_key = agent;
    if (pump.scripts->host) {
        // Without a mission host the node lookup stays empty. The raw pointer is captured, so the
        // host must outlive the interact context.
        const MissionScriptHost* host = pump.scripts->host.get();
        context.interact_gobj_node = [host](std::uint32_t id) { return host->interact_gobj_node(id); };
    }
    context.pair_states = &pump.pair_states;
    context.path_world = &pump.scripts->paths;
    context.pathed_ids = &pump.pathed_ids;
    context.lifts = &pump.scripts->lifts.world;
    context.queues = &pump.queues;
    // Copied from the router as it is now, so the router must be linked before this call or the
    // interact triggers would see no sound objects.
    context.sound_objects = pump.router.sound_objects;
    context.population = pump.router.population;
    context.trace = pump.out;
    context.frame = &pump.frame;
    // The destructor uses this to remove both receivers set below.
    pump.interact_player = &player;
    LevelWorldPump* held = &pump;
    // The agent key is captured by value and passed with each trigger, so what the player touches
    // is handled as that agent's.
    player.set_hotbox_trigger_receiver([held, agent](const HotboxTrigger& trigger) {
        return handle_interact_trigger(held->interact, agent, trigger);
    });
    // An object's notice to the player is an InteractGOBJ's compare-and-set.
    player.set_handle_receiver([held, agent](std::uint64_t object, std::int32_t value) {
        handle_interact_cas(held->interact, agent, object, value);
    });
}

void connect_level_floor_chooser(LevelWorldPump& pump, gui::GuiRuntime& runtime, bool gui_overlay,
                                 std::uint32_t player) {
    // Set before the test for a chooser, so the router counts on an overlay even when the
    // interface file has no menu to choose floors with.
    pump.router.has_overlay = true;
    WorldMessageQueues* queues = &pump.queues;
    runtime.chooser_answer_hook = [queues](std::int32_t receiver, void* context,
                                           std::int32_t choice) {
        // An answer is queued and not acted on inside the interface's callback. The context
        // pointer travels as a 64-bit integer, through uintptr_t so that no bits are lost.
        queues->menu_choices.push_back(
            {static_cast<std::uint32_t>(receiver),
             static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(context)), choice});
    };
    pump.lift_effects.gui_overlay = gui_overlay;
    // The answer hook above stays installed; only the lifts go without a chooser.
    if (runtime.chooser == nullptr) return;  // GAMEGUI without "choosemenu"
    pump.floor_chooser = gui_floor_chooser(runtime, player);
    pump.lift_effects.chooser = &pump.floor_chooser;
}

bool queue_level_sound_object_link(LevelWorldPump& pump, std::uint32_t target, bool enable) {
    // An ID that is no sound object is refused before queuing, so the link queue holds only
    // targets that existed when they were added.
    if (pump.router.sound_objects == nullptr || !pump.router.sound_objects->contains(target))
        return false;
    pump.queues.sound_links.push_back({target, static_cast<std::uint8_t>(enable ? 1 : 0)});
    return true;
}

PlayWorldStepHooks level_world_step_hooks(LevelWorldPump& pump) {
    PlayWorldStepHooks hooks;
    // The hooks are built from what the pump holds at this moment. A part that is null leaves its
    // hook empty, so a level without glass or weather simply has no such step.
    MissionScriptLevel& scripts = *pump.scripts;
    hooks.mission_host = pump.mission_host;
    PathWorld* paths = &scripts.paths;
    hooks.advance_pathed = [paths](std::uint32_t id, float frame_time) {
        paths->step(id, frame_time);
    };
    LevelWorldPump* held = &pump;
    hooks.advance_lift = [held](std::uint32_t id, float frame_time) {
        // Looked up by ID at each step; false reports that the level has no such lift and nothing
        // was moved.
        ElevatorGOBJ* lift = held->scripts->lifts.world.find_lift(id);
        if (lift == nullptr) return false;
        lift->step(frame_time);
        // The effects come after the step because they read the lift's new state; applied first,
        // doors, geometry and models would trail by a frame.
        apply_lift_effects(held->lift_effects, id, *lift, false);
        return true;
    };
    hooks.take_path_events = [paths] {
        std::vector<PlayPathEvent> events;
        for (const MotionNoticeEntry& notice : paths->take_motion_notices()) {
            events.push_back({notice.object_id, notice.name, notice.value});
        }
        return events;
    };
    hooks.placement = [paths](std::uint32_t key) { return pathed_placement(paths->receiver(key)); };
    // The mover exists only when actors, population and geometry were all linked, so its presence
    // decides whether pathed objects move collision at all.
    if (pump.lift_effects.move_geometry) {
        hooks.has_collision = [held](std::uint32_t key) {
            return held->pathed_geometry.contains(key);
        };
        hooks.move_collision = [held](std::uint32_t key, const PlayPlacement& placement) {
            // A key without geometry throws from the lookup, so has_collision has to be asked
            // first.
            held->lift_effects.move_geometry(held->pathed_geometry.at(key), placement);
        };
    }
    if (MovingSceneModels* models = pump.moving_models; models != nullptr) {
        hooks.has_render_model = [models](std::uint32_t key) { return models->has(key); };
        hooks.move_render_model = [models](std::uint32_t key, const PlayPlacement& placement) {
            models->move(key, placement);
        };
    }
    // A delay end's sounds are queued for the sound objects like any other
    // trigger of theirs.
    if (const SoundGOBJ* sounds = pump.router.sound_objects; sounds != nullptr) {
        // The flag, the ID test and the queue are set together, so a level without sound objects
        // offers none of the three.
        hooks.sound_objects_enabled = true;
        hooks.sound_object_known = [sounds](std::uint32_t id) { return sounds->contains(id); };
        hooks.triggered_sounds = &pump.queues.sound_triggers;
    }
    if (scripts.population != nullptr) {
        const Population* population = scripts.population;
        hooks.lift_door_extra = [population, held](std::uint32_t key, const char* tag) {
            // Read when a door plays its sound, not when the hook is made; the player function may
            // be handed null.
            GameSoundManager* manager =
                held->sound_manager != nullptr ? *held->sound_manager : nullptr;
            play_lift_door_extra(manager, *population, key, tag, *held->out);
        };
    }
    // An environment switch blends over its time, frame by frame; the
    // frame's fog and near distance are then kept for its draw. A level
    // without an environment keeps no snapshot (its draw has no fog).
    if (LevelLights* lights = pump.lights; lights != nullptr)
        hooks.level_lights = [lights, held] {
            // The blend advances before the snapshot is taken; the other way round, the draw would
            // use the lighting of the frame before.
            advance_transition(*lights, held->frame_time);
            if (lights->current() != nullptr) take_frame_snapshot(*lights);
        };
    if (EffectService* service = pump.effect_service; service != nullptr)
        hooks.effect_components = [service, held] { service->advance(held->frame_time); };
    if (LevelAtmosphere* atmosphere = pump.atmosphere; atmosphere != nullptr) {
        hooks.smoke_field = [atmosphere, held] {
            step_level_smoke_field(*atmosphere, held->frame_time);
        };
        hooks.weather_field = [atmosphere, held] {
            step_level_weather_field(*atmosphere, held->frame_time);
        };
    }
    if (LevelShatter* shatter = pump.shatter; shatter != nullptr) {
        hooks.breakable_glass = [shatter, held] {
            step_level_shatter(*shatter, held->frame_time, held->frame, *held->out);
        };
    }
    if (PlayParticleState* particles = pump.particles; particles != nullptr)
        hooks.particle_objects = [particles, held] {
            step_level_particle_objects(*particles, held->frame_time, held->frame);
        };
    // The NI event objects run every step (0023e9b0) once their blasts have
    // the combat session's host; without one they stand where the level put
    // them.
    if (NiEventWorld* world = pump.ni_world; world != nullptr && pump.ni_blast && *pump.ni_blast) {
        // The step uses the time the frame loop stored in the pump. Since the hooks are made again
        // for each run, these objects start moving on the first run after the blast host is set.
        hooks.ni_events = [world, held] {
            world->step(held->frame_time);
            // Runs after the step, so owners are brought up to date with the objects' new state;
            // an empty function is passed over.
            if (held->nie_collision_owners) held->nie_collision_owners(held->frame);
            // Each blast, sound and light record reached its host as the step
            // made it; the lists only hand them on, and kept they would grow
            // with every event for as long as the level runs.
            world->take_sounds();
            world->take_light_changes();
            world->take_blasts();
        };
    }
    return hooks;
}

void route_level_world_messages(LevelWorldPump& pump, ActorMessagePump& actors,
                                const GameSoundManager::MessagePump* sound) {
    // The actors' pump is the step's own; the router holds it only while it
    // routes.
    struct HeldPump {
        // The guard clears the pointer on every way out, an exception included, so the router
        // never keeps a pump that belongs to a finished step.
        WorldRouterContext& router;
        ~HeldPump() { router.actor_pump = nullptr; }
    } held{pump.router};
    pump.router.actor_pump = &actors;
    if (pump.actor_ids != nullptr) {
        // Reuses the table's storage: a steady frame allocates nothing.
        const std::vector<std::int32_t>& ids = *pump.actor_ids;
        // Refilled on each pass so that changes in the actor table reach the router before any
        // message is routed. An ID of -1 becomes the key 0xffffffff.
        pump.actor_keys.resize(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            pump.actor_keys[i] = static_cast<std::uint32_t>(ids[i]);
        }
    }
    // Everything the router reads, the actor pump and the keys, must be in place before this call,
    // which does the delivering.
    pump_game_sound_messages({&pump.scripts->paths, &pump.object_delivery, &pump.router}, sound);
}

void attach_level_world_pump(LevelWorldPump& pump, FrameLoop& loop) {
    LevelWorldPump* held = &pump;
    loop.fill_pump = [held](FrameLoop& l, PlayFramePumpContext& context) {
        // Stored first because the callbacks set below, the lift context and the delivery log read
        // the frame and its time from the pump.
        held->frame = l.frame;
        held->frame_time = context.frame_time;
        // The world's message delivery is installed only for a level with generators; otherwise
        // the context keeps what it had.
        if (held->router.generators != nullptr) {
            context.deliver_world_messages = [held](ActorMessagePump& actors,
                                                    const GameSoundManager::MessagePump* sound) {
                route_level_world_messages(*held, actors, sound);
            };
        }
        // The hooks are built when the steps run and not when the context is filled, so parts
        // linked or queued in between are included.
        context.world_steps = [held] {
            run_play_world_steps(level_world_step_hooks(*held), held->stepped, held->frame_time,
                                 held->frame, *held->out);
        };
    };
}

}  // namespace tovik::play
