/*
 * Binds the population generators to a level: the constructor fills tables of callbacks over the
 * actor world, the script host and the spawned NPC records, and the world's logic-done hook runs
 * the generator step with them. A spawn builds a figure and, once combat is joined, enters the
 * combat tables in step with the actor world. A despawned NPC is torn down later by a scheduled
 * release. Notices for the scripts are queued and handed over after the step. A lent network adds
 * to these callbacks or takes their place, so it has to be lent before the frames that need it.
 */
#include "level_generators.h"
#include "lan_net_received.h"

#include <bit>
#include <ostream>
#include <stdexcept>

#include "actor_world.h"
#include "actor_world_random.h"
#include "actor_world_script_npcs.h"
#include "combat_play.h"
#include "combat_throws.h"
#include "generator_frame_step.h"
#include "host_slot.h"
#include "level_combat.h"
#include "level_load_steps.h"
#include "level_mission_scripts.h"
#include "level_npc_figures.h"
#include "mission_script_host.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_perception.h"
#include "npc_route_client.h"
#include "npc_route_manager.h"
#include "pose_matrix.h"
#include "script_scheduler.h"
#include "solo_actor_simulation.h"
#include "spawned_actor_services.h"
#include "spawned_npc_teardown.h"
#include "world_los.h"

namespace tovik::play {
namespace {

[[noreturn]] void level_generators_fail(const std::string& message) {
    throw std::runtime_error(message);
}

constexpr const char* kNetwork = "GeneratorFrameNetwork";

}  // namespace

// The steps hold raw pointers to the session and its throws, so both must outlive them. The hand
// step is set for every session. The three steps that need throws stay empty when the session has
// none, and npc_teardown_parts tests each of them before use.
SpawnedNpcTeardownSteps combat_teardown_steps(CombatPlaySession& session) {
    SpawnedNpcTeardownSteps steps;
    CombatPlaySession* combat = &session;
    steps.release_hand = [combat](std::uint32_t actor, std::uint32_t hand) {
        combat->add_frame_events(
            combat->hand_weapon_events(actor, static_cast<std::uint8_t>(hand)));
    };
    CombatThrows* throws = session.combat_throws();
    if (throws == nullptr) return steps;
    steps.effect_slot_off = [throws](std::uint32_t actor, std::uint32_t slot) {
        throws->release_effect_slot(actor, slot);
    };
    // A timer of exactly 0 still counts as stunned and only a negative one does not, in line with
    // the -1.0 that npc_teardown_parts writes for an actor that is not stunned.
    steps.stunned = [throws](std::uint32_t actor) {
        return throws->stun_entry(actor).timer >= 0.0f;
    };
    steps.stop_stun_sound = [throws](std::uint32_t actor) { throws->stop_stun_sound(actor); };
    return steps;
}

// The join borrows the combat's parts by pointer, so the combat must outlive it. Blasts and
// perception are looked at only here: a part that does not exist yet stays unset in the join even
// if the combat gains it later, and join_spawned_npc refuses a spawn when the blast objects are
// null.
SpawnedNpcCombatJoin spawned_npc_combat_join(LevelCombat& combat) {
    SpawnedNpcCombatJoin join;
    join.session = combat.session.get();
    join.actor_ids = &combat.stage.actor_ids;
    if (combat.blasts) join.blasts = &combat.blasts->objects;
    if (combat.perception) join.perception = &*combat.perception;
    join.motion_registry = combat.motion_registry;
    return join;
}

LevelGenerators::LevelGenerators(LevelGeneratorInputs inputs) : in_(std::move(inputs)) {
    // The lambdas below capture these local references by reference, which binds them to the
    // objects named and not to the locals, so they stay valid after the constructor returns. Many
    // also hold this, so the object must keep its address for as long as a callback can run.
    ActorWorld& world = in_.world;
    SpawnedNpcRecords& records = records_;
    MissionScriptHost& host = in_.host;

    // The prelogic host: every question names the console field it stands
    // for, and an actor no generator made is refused with it.
    actors_.actor_id = [&records, &world](std::uint32_t actor) {
        const SpawnedNpcRecord& record = spawned_npc_record(records, actor, "prelogic +c");
        // A record can still be found after its actor was deleted, so the lookup above does not
        // settle whether the actor exists and the world is asked as well.
        if (world.deleted(actor)) {
            level_generators_fail(
                "Generator prelogic: +c of a deleted actor (freed by 0040bf50) is not hosted");
        }
        return record.network_word;
    };
    actors_.activity = [&records, &world](std::uint32_t actor) {
        spawned_npc_record(records, actor, "prelogic activity");
        return world.actor(actor).enabled();
    };
    actors_.controller_58 = [this, &world](std::uint32_t actor) -> std::optional<bool> {
        const SpawnedNpcRecord& record = spawned_npc_record(records_, actor, "prelogic +58");
        // Whether the generator may wake its NPC again: any living NPC, and
        // a body only while its corpse may be removed.
        return figure_of(record).controller->corpse_removable(world.actor(actor));
    };
    actors_.activate_5c = [&records, &world](std::uint32_t actor) {
        spawned_npc_record(records, actor, "prelogic +5c");
        world.activate(actor);
    };
    actors_.deactivate_60 = [&records, &world](std::uint32_t actor) {
        spawned_npc_record(records, actor, "prelogic +60");
        world.deactivate(actor, true);
    };
    actors_.life_108 = [&records, &world](std::uint32_t actor) {
        spawned_npc_record(records, actor, "prelogic +108");
        return world.actor(actor).life_state();
    };
    actors_.spawned_msg = [this](std::uint32_t actor) {
        const SpawnedNpcRecord& record = spawned_npc_record(records_, actor, "SpawnedNPCMsg");
        // In a network game the notice goes to the generator's object, as
        // every generator message does there: which console's scripts take
        // it is the network game's rule.
        if (network_ && network_->spawned_notice) {
            const bool posted = network_->spawned_notice(record.generator, record.network_word);
            in_.out << "LAN: generator " << record.generator << "'s SpawnedNPCMsg of +c 0x"
                    << npc_word_hex(record.network_word) << " (actor " << actor << ") "
                    << (posted ? "posted to its object (003c9420)"
                               : "queued for this console's scripts (no network object of the "
                                 "generator or the NPC here)")
                    << " at frame " << frame_ << "\n";
            // Returning here keeps a posted notice out of the local queue. Without it
            // deliver_notices would hand the same spawn to this console's scripts as well.
            if (posted) return;
        }
        // The last value is the notice's kind: 1 for a spawn here, 2 where the despawner falls
        // back to the queue. The actor is queued instead of its script ID, because deliver_notices
        // looks the ID up only when the notice is handed over.
        notices_.push_back({record.generator, actor, 1});
    };
    // Takes the actor out of the world's traversal but leaves its record alone, since
    // schedule_release and tear_down still look the actor up by it.
    actors_.unregister_40b720 = [this, &world](std::uint32_t actor) {
        const SpawnedNpcRecord& record = spawned_npc_record(records_, actor, "0040b720");
        world.remove(actor);
        in_.out << "Generator " << record.generator << " despawned NPC 0x"
                << npc_word_hex(record.network_word) << " (actor " << actor << ") at frame "
                << frame_ << ": out of the traversal from the next frame (0040b720)\n";
    };
    // The script host knows the NPC by object_id, while the network calls in this class take
    // network_word. The two are not interchangeable.
    actors_.script_drop_3d9f40 = [&records, &host](std::uint32_t actor) {
        host.remove_npc_from_groups(spawned_npc_record(records, actor, "003d9f40").object_id);
    };
    actors_.object_magic = [&records, &world](std::uint32_t actor) {
        spawned_npc_record(records, actor, "+4 magic");
        return !world.deleted(actor);
    };
    actors_.release_3cb230 = [this](std::uint32_t actor) { schedule_release(actor); };

    release_host_.deleted = [&world](std::uint32_t actor) { return world.deleted(actor); };
    release_host_.removal_pending = [&world](std::uint32_t actor) {
        return world.removal_pending(actor);
    };
    release_host_.in_traversal = [&world](std::uint32_t actor) { return world.traversable(actor); };
    release_host_.slot_key = [&world](std::uint32_t actor) { return world.key(actor); };
    release_host_.teardown = [this](std::uint32_t actor) { return tear_down(actor); };
    // This callback and network_delete use network_ without testing it, so they may be called only
    // when a network was lent. schedule_release takes a deletion order only in that case.
    release_host_.deletion_current = [this](std::uint64_t deletion) {
        return host_slot(network_->deletion_current, kNetwork, "deletion_current")(deletion);
    };
    release_host_.network_delete =
        [this](std::uint32_t actor,
               std::uint64_t deletion) -> std::optional<SpawnedNpcTeardownResult> {
        // The result comes back through torn, which the inner lambda captures by reference, so
        // delete_spawned has to run that lambda before it returns. If it reports false, the empty
        // optional tells the caller that nothing was deleted and torn is dropped.
        SpawnedNpcTeardownResult torn;
        const bool deleted = host_slot(network_->delete_spawned, kNetwork, "delete_spawned")(
            deletion, [this, actor, &torn](std::function<void()> controller_cleanup,
                                           std::function<void()> network_cleanup) {
                torn = tear_down(actor, &controller_cleanup, &network_cleanup);
            });
        if (!deleted) return std::nullopt;
        return torn;
    };
    release_host_.stop_loop_sound = [this](const std::string& sound) {
        host_slot(teardown_steps.stop_loop_sound, "SpawnedNpcTeardownSteps",
                  "stop_loop_sound")(sound);
    };
    release_host_.delete_actor = [&world](std::uint32_t actor) { world.delete_actor(actor); };
    // Each table that knows the script ID has to drop it: the script host, the level's script NPCs
    // when it has them, and the network's console objects when lent. The false marks the removal,
    // against the true that register_spawned passes.
    release_host_.drop_script_id = [this, &host](std::uint32_t id) {
        host.delete_spawned_npc(id);
        if (in_.script_npcs != nullptr) in_.script_npcs->remove(id);
        if (network_ && network_->console_object) network_->console_object(id, false);
    };

    // The creation of a spawned NPC.
    handle_.scripts_ready = in_.script_npcs != nullptr;
    handle_.population = &in_.population;
    handle_.records = &records_;
    handle_.build_npc = [this, &host](const GeneratorSpawnCall& call,
                                      const PopulationGenerator& record, const std::string& label) {
        std::shared_ptr<LevelNpcFigure> figure =
            host_slot(in_.build_npc, "LevelGeneratorInputs", "build_npc")(call, record, label);
        // A figure without an actor or a controller is refused before anything is recorded for it.
        // The code below and figure_of's callers dereference both without a further test.
        if (!figure || !figure->actor || !figure->controller) {
            level_generators_fail(call.context + ": the +64 manifest \"" + record.label +
                                  "\" resolves no parts (an undrawn actor is not hosted)");
        }
        host.bind_entity_script(call.object_id, record.label_b);
        // A received spawn's place message puts the NPC where it was built.
        std::array<std::array<float, 4>, 4> placed{};
        // Rows 0 to 2 hold the axes and row 3 the position. Without a basis the rows start at zero
        // and the diagonal is set after the loop, so a spawn at (5, 0, 2) gives (1,0,0,0),
        // (0,1,0,0), (0,0,1,0) and (5,0,2,1).
        for (std::size_t row = 0; row < 3; ++row)
            placed[row] = call.basis ? (*call.basis)[row] : std::array<float, 4>{};
        if (!call.basis) placed[0][0] = placed[1][1] = placed[2][2] = 1.0f;
        placed[3] = {call.position[0], call.position[1], call.position[2], 1.0f};
        placed_at_[static_cast<std::uint32_t>(*figure->actor)] = placed;
        in_.figures.push_back(figure);
        if (actor_made) actor_made(*figure->actor, call.object_id);
        // Only NPCs built after join_combat enter the combat tables here. The join itself does not
        // go back over figures made earlier.
        if (combat_) join_spawned_npc(call, *figure);
        // The index is taken after the push above, so with 12 figures before this spawn the new
        // one is reported as 12. Nothing may be appended to the list between the push and this
        // line.
        return GeneratorSpawnedActor{static_cast<std::uint32_t>(*figure->actor),
                                     in_.figures.size() - 1};
    };
    handle_.deleted = [&world](std::uint32_t actor) { return world.deleted(actor); };
    handle_.in_traversal = [&world](std::uint32_t actor) { return world.traversable(actor); };
    handle_.drop_script_id = [this, &host](std::uint32_t id) {
        host.delete_spawned_npc(id);
        in_.script_npcs->remove(id);
        if (network_ && network_->console_object) network_->console_object(id, false);
    };
    handle_.register_spawned = [this, &host](std::uint32_t id, std::uint32_t key,
                                             std::uint32_t actor) {
        // The scripts' actor ID of the NPC is its key, which the combat and
        // the network name it by (in a network game the owner's slot + 1 in
        // its top byte; the scripts' ID keeps only the low 24 bits).
        host.add_spawned_npc(id, key);
        // The figure the spawn just built is the last of the list.
        LevelNpcFigure& figure = *in_.figures.back();
        in_.script_npcs->add(id, actor, *figure.controller);
        if (network_) host_slot(network_->console_object, kNetwork, "console_object")(id, true);
    };
    handle_.out = &in_.out;

    // The spawn session bound to the level.
    session_.population = &in_.population;
    session_.nodes = &in_.nodes;
    session_.records = &records_;
    session_.id_counters = &id_counters_;
    // The question goes to the script host's table of object kinds, so an ID is checked against
    // the objects the scripts know and not just against the spawned NPCs' records.
    session_.id_in_use = [&host](std::uint32_t id) { return host.objects.kinds.contains(id); };
    session_.serial_counter = &serial_counter_;
    session_.ai = in_.ai;
    // The view is built anew on each call, so position and forward are those of that moment. The
    // line-of-sight callback keeps only a pointer to the level's world, which therefore has to
    // outlive the view.
    session_.player = [this, &world] {
        SoloActorSimulation& player = world.actor(in_.player);
        GeneratorPlayerView view;
        view.position = player.position();
        const Matrix16 pose = pose_matrix(player.root_pose());
        // Elements 4 to 7 of the pose are taken as the forward direction. actor_view below takes
        // the same four for an NPC, so the two must stay in agreement.
        view.forward = {pose[4], pose[5], pose[6], pose[7]};
        view.collision_handle = player.handle();
        const NpcLosWorld* los = &in_.los;
        view.los = [los](const LosServiceRequest& request) {
            return answer_los_request(*los, request);
        };
        return view;
    };
    session_.actor_view = [&world](std::uint32_t actor) {
        const SoloActorSimulation::Pose pose = world.actor(actor).root_pose();
        return GeneratorActorView{world.actor(actor).life_state(),
                                  {pose[4], pose[5], pose[6], pose[7]}};
    };
    // The serial is drawn from the world's shared random state, so an added or dropped draw here
    // shifts the numbers that later users of that state get.
    session_.draw_serial = [&world] {
        return static_cast<std::int32_t>(next_random(*world.random_state()));
    };
    session_.activate_actor = [&world](std::uint32_t actor) { world.activate(actor); };
    session_.handle_spawn = [this](const GeneratorSpawnCall& call) {
        return handle_generator_spawn(call, handle_);
    };
    session_.out = &in_.out;
}

LevelGenerators::~LevelGenerators() {
    // The hook's lambda holds this, so it has to be cleared before the object goes. The world and
    // the script host must both still exist at this point.
    in_.world.set_logic_done_hook(nullptr);
    // A release still waiting would run on a step that is gone; a failed
    // scheduler was emptied and keeps none.
    ScriptScheduler& scheduler = in_.host.context.scheduler();
    if (!scheduler.failed()) {
        // run_release does not take its handle out of releases_, so this list also holds handles
        // of releases that have already run, and unschedule is called for those too.
        for (const std::uint32_t handle : releases_) scheduler.unschedule(handle);
    }
}

// Until this is called the callbacks are bound but no generator frame runs. The hook keeps a bare
// this, which the destructor clears again.
void LevelGenerators::install() {
    in_.world.set_logic_done_hook([this](std::uint32_t frame_count) { frame(frame_count); });
}

void LevelGenerators::schedule_release(std::uint32_t actor) {
    const SpawnedNpcRecord& record = spawned_npc_record(records_, actor, "003cb230");
    const std::uint32_t generator = record.generator;
    const std::uint32_t word = record.network_word;
    // In a network game the release must still find the incarnation its
    // generator let go: the core's deletion order is taken now.
    std::optional<std::uint64_t> deletion;
    if (network_ && network_->capture_deletion) deletion = network_->capture_deletion(word);
    // The world's key for the actor is captured now, ahead of the delay. When the release runs,
    // release_host_.slot_key reads the key again, so the release has both the old and the current
    // one.
    const DeferredNpcRelease release =
        schedule_npc_release(records_, actor, in_.world.key(actor), deletion);
    // The task owns a copy of the release, so it does not depend on this call's locals, but it
    // holds a bare this. Keeping the handle lets the destructor unschedule a task that is still
    // waiting.
    releases_.push_back(in_.host.context.scheduler().schedule(
        static_cast<std::int32_t>(release.delay_ms), [this, release] { run_release(release); }));
    in_.out << "Generator " << generator << ": deferred release of NPC 0x" << npc_word_hex(word)
            << " in " << release.delay_ms << " ms (003cb230)\n";
}

// The step refers to the parameter by reference, so load_transaction has to run it before
// returning. A core that kept the step for later would find the release gone.
void LevelGenerators::run_release(DeferredNpcRelease release) {
    const std::function<void()> step = [this, &release] {
        release_deferred_npc(records_, release, release_host_, in_.out);
    };
    // With a network core the whole release, its checks of the captured
    // deletion included, is one load transaction: a release that falls due
    // while a level loads pauses the core's load pump instead of meeting it.
    if (network_) {
        host_slot(network_->load_transaction, kNetwork, "load_transaction")(step);
    } else {
        step();
    }
}

// The returned callbacks refer to steps by reference, so steps must outlive the parts; tear_down
// passes its own member. A callback whose step is missing is left empty rather than filled with
// one that would fail when called.
NpcTeardownParts npc_teardown_parts(const SpawnedNpcTeardownSteps& steps, SoloActorSimulation& who,
                                    std::uint32_t actor, std::uint32_t key, const NpcAiSystem* ai,
                                    const NpcAiController& controller) {
    NpcTeardownParts parts;
    SpawnedNpcTeardownInput& input = parts.input;
    input.actor_key = key;
    const std::array<std::uint8_t, 3> root = who.root();
    input.enabled = root[0];
    input.present = root[1];
    input.retired = root[2];
    // Every NPC's AI record has its route release byte (+345) set by the
    // runtime initializer: its routes go through the route manager.
    input.ai_byte = 1;
    // The stun float (+33bc): -1.0 while the actor is not stunned.
    const bool stunned = steps.stunned && steps.stunned(actor);
    // The field takes the float's bits and not its value: a stunned actor gives 0x00000000 and any
    // other 0xBF800000. Without a stunned step the actor counts as not stunned.
    input.ai_word = std::bit_cast<std::uint32_t>(stunned ? 0.0f : -1.0f);

    SpawnedNpcTeardownContext& context = parts.context;
    if (steps.effect_slot_off) {
        context.effect_slot_off = [&steps, actor](std::uint32_t slot) {
            steps.effect_slot_off(actor, slot);
        };
    }
    if (steps.release_hand) {
        context.release_hand = [&steps, actor](std::uint32_t hand) {
            steps.release_hand(actor, hand);
        };
    }
    if (ai != nullptr && ai->routes != nullptr && controller.route_client) {
        // The manager's pointer and the client's ID are copied, so the callback does not reach
        // back into the controller. Without an AI, a route manager or a route client there are no
        // requests to release and the callback stays empty.
        NpcRouteManager* routes = ai->routes;
        const std::int32_t client = controller.route_client->id;
        context.release_routes = [routes, client] { routes->release_requests(client); };
    }
    if (steps.stop_stun_sound) {
        context.stop_stun_sound = [&steps, actor] { steps.stop_stun_sound(actor); };
    }
    context.spawned_actor_services = spawned_actor_services;
    return parts;
}

SpawnedNpcTeardownResult LevelGenerators::tear_down(std::uint32_t actor) {
    return tear_down(actor, nullptr, nullptr);
}

// The null test on controller_cleanup picks the path: null runs the plain teardown on the parts
// alone, anything else runs the deletion that also gets the core's cleanups. On both paths the
// child calls are kept in last_teardown_, which the next teardown overwrites, and the result
// carries only their count.
SpawnedNpcTeardownResult LevelGenerators::tear_down(std::uint32_t actor,
                                                    const std::function<void()>* controller_cleanup,
                                                    const std::function<void()>* network_cleanup) {
    SoloActorSimulation& who = in_.world.actor(actor);
    const SpawnedNpcRecord& record = spawned_npc_record(records_, actor, "001b57c0");
    NpcAiController& controller = *figure_of(record).controller;
    const SpawnedNpcTeardownSteps& steps = teardown_steps;
    const NpcTeardownParts parts =
        npc_teardown_parts(steps, who, actor, record.network_word, in_.ai, controller);
    if (controller_cleanup == nullptr) {
        // Outside a network game the release runs the destructor without the
        // network's services: the controller's own release goes to the
        // spawned actor services like every other child call.
        last_teardown_ = teardown_spawned_npc(parts.input, parts.context);
    } else {
        // The service gives back a function for the deletion to run at its own point instead of
        // releasing the controller at once. The cleanup is copied into that function, while the
        // controller and the actor are held by reference and must still exist when it runs.
        SpawnedNpcDeleteServices services;
        // The controller's teardown ends with the core's cleanup of the NPC's
        // network entries (0042df20).
        services.release_controller =
            [&controller, &who, cleanup = *controller_cleanup](const SpawnedNpcTeardownContext&) {
                return std::function<void()>(
                    [&controller, &who, cleanup] { controller.delete_spawned(who, cleanup); });
            };
        if (network_cleanup != nullptr) services.network_cleanup = *network_cleanup;
        last_teardown_ = delete_spawned_npc(parts.input, parts.context, services);
    }
    SpawnedNpcTeardownResult result;
    result.child_calls = last_teardown_.size();
    if (steps.loop_sounds) result.loop_sounds = steps.loop_sounds(actor);
    return result;
}

// join_spawned_npc dereferences the session and the ID table without a test, so they are demanded
// here. Missing blast objects are not noticed until the first spawn. A second call replaces the
// earlier join.
void LevelGenerators::join_combat(SpawnedNpcCombatJoin join) {
    if (join.session == nullptr || join.actor_ids == nullptr)
        level_generators_fail(
            "Generator step: a combat join without its session or object-ID table");
    combat_ = std::move(join);
}

void LevelGenerators::join_spawned_npc(const GeneratorSpawnCall& call, LevelNpcFigure& figure) {
    SpawnedNpcCombatJoin& join = *combat_;
    CombatPlaySession& session = *join.session;
    const std::uint64_t actor = *figure.actor;
    const std::string context = call.context + ": ";
    // The motion registry and the hit model are both optional: without a registry function or an
    // attach model the session is given an empty optional for that part.
    std::optional<SecondaryMotionRegistry> registry;
    if (join.motion_registry) registry = join.motion_registry(figure);
    std::optional<ActorHitModel> model;
    if (figure.figure.attach_model) model = actor_hit_model(*figure.figure.attach_model);
    session.append_actor(call.key, std::move(model), false, ActorLoadoutEntry{},
                         std::move(registry));
    combat_keys_.push_back(call.key);
    // A key used again makes this map name the generator of its latest spawn, while combat_keys_
    // gains one entry per spawn, repeats included.
    key_generators_[call.key] = call.generator->id;
    if (join.blasts == nullptr)
        level_generators_fail(context +
                              "a spawned NPC of a level with combat needs the blast objects");
    join.blasts->append_object_id(static_cast<std::int32_t>(call.key));
    // The combat frame names the actors by this table, one entry per actor.
    if (join.actor_ids->size() != actor)
        level_generators_fail(context + "the combat figures do not follow the actor world");
    // The table is indexed by actor number, so its size had to equal the new actor's index before
    // this push. Actor 7 needs exactly 7 entries already there, and its key then lands at index 7.
    // Any other size would file the key under the wrong actor.
    join.actor_ids->push_back(static_cast<std::int32_t>(call.key));
    link_npc_combat(session, join.perception, figure);
}

// The record's figure is a position in in_.figures, so that list may grow at its end but must not
// lose or reorder entries. A position past the end throws.
LevelNpcFigure& LevelGenerators::figure_of(const SpawnedNpcRecord& record) const {
    return *in_.figures.at(static_cast<std::size_t>(record.figure));
}

// Tells the script host once about each removed NPC. The actor must have its removal requested and
// be out of the traversal, so one that is still traversed when removed is passed over and picked
// up by a later call. Records whose ID was handed on are skipped, as in deliver_notices, because
// the object ID is no longer treated as theirs.
void LevelGenerators::flush_removed() {
    for (auto& [actor, record] : records_) {
        if (record.flushed != 0 || record.id_handed_on != 0 || in_.world.deleted(actor)) continue;
        if (!in_.world.removal_requested(actor) || in_.world.traversable(actor)) continue;
        // Marked before the host is called, so a call that leads back here does not flush the same
        // NPC again.
        record.flushed = 1;
        in_.host.flush_spawned_npc(record.object_id);
    }
}

void LevelGenerators::frame(std::uint32_t frame) {
    // A negative value leaves the AI's own limit alone. Zero or more is written over it at the
    // start of the frame, so a changed limit holds before this frame's generators run.
    if (in_.ai != nullptr && in_.host.max_active_npcs >= 0) {
        in_.ai->npc_limit = in_.host.max_active_npcs;
    }
    frame_ = frame;
    session_.frame = frame;
    handle_.frame = frame;
    // Cleared ahead of the step, so that the flag speaks for this frame only.
    handle_.spawned_this_frame = false;
    GeneratorFrameStep step;
    step.world = &in_.generators;
    step.session = &session_;
    step.dt = in_.dt;
    step.actors = actors_;
    step.spawn_stamp = &spawn_stamp_;
    if (network_) {
        step.prelogic = network_prelogic();
        // The messages are collected once, before the step, and the step sees them through a
        // pointer to the member. messages_ must not be changed until the step is done.
        host_slot(network_->take_messages, kNetwork, "take_messages")(messages_);
        step.messages = &messages_;
        step.receive = network_receive();
        step.message_actors = message_actors();
        step.listing = [this](std::uint32_t actor) {
            SpawnedNpcListing listing;
            listing.deleted = in_.world.deleted(actor);
            // A deleted actor is listed with its flag alone, before its position, controller and
            // network record are asked for.
            if (listing.deleted) return listing;
            const SpawnedNpcRecord& record = spawned_npc_record(records_, actor, "listing");
            const auto at = in_.world.actor(actor).position();
            listing.position = {at[0], at[1], at[2]};
            const NpcAiController& controller = *figure_of(record).controller;
            listing.remote = controller.remote != 0;
            listing.remote_speed = controller.remote_state.speed_blend;
            listing.net =
                host_slot(network_->net_record, kNetwork, "net_record")(record.network_word);
            return listing;
        };
    }
    // This call is made with or without a network; in a solo game the messages and network hosts
    // above are just left unset. The notices follow it, so those queued by the step can reach the
    // scripts in the same frame.
    receive_generator_net_message(step);
    deliver_notices();
}

// The callbacks set here serve spawns recorded from now on; NPCs recorded earlier are not entered
// afterwards. Because the recorded callback looks at network_ again each time, a network without
// enter_npc is simply passed over.
void LevelGenerators::lend_network(GeneratorFrameNetwork network) {
    network_ = std::move(network);
    // A spawned NPC's record keeps the network game's object of its key, and
    // the LAN level's rosters learn the NPC, so that the core's questions
    // about its key (readiness, node terrain, its network section) find it.
    handle_.network_object = network_->object_of_key;
    handle_.recorded = [this](std::uint32_t actor, const SpawnedNpcRecord& record) {
        if (!network_ || !network_->enter_npc) return;
        // The label stays empty when no generator in the population has the record's ID, and the
        // NPC is entered all the same.
        std::string label;
        for (const PopulationGenerator& g : in_.population.generators)
            if (g.id == record.generator) label = g.label;
        network_->enter_npc(actor, record, label, *figure_of(record).controller);
    };
}

// Completes the caller's hosts with the script host's two deliveries and adds the books from which
// the notice's NPC is resolved. The figure book is built anew on each call because spawns lengthen
// the figure list.
bool LevelGenerators::deliver_network_notice(const GeneratorNotice& notice,
                                             GeneratorNoticeHosts hosts) {
    MissionScriptHost& host = in_.host;
    hosts.mission_scripts = true;
    hosts.deliver_data = [&host](std::uint32_t generator) {
        return host.deliver_generator_data(generator);
    };
    hosts.deliver_notice = [&host](std::uint32_t generator, std::uint8_t kind,
                                   const std::function<std::optional<std::uint32_t>()>& npc) {
        return host.deliver_generator_notice_resolved(generator, kind, npc);
    };
    std::vector<NpcFigureBook> figures;
    for (const std::shared_ptr<LevelNpcFigure>& figure : in_.figures) {
        if (!figure || !figure->actor) continue;
        // A spawned figure is entered with -1 where a placed one gives its identity. Its script ID
        // stands in its record, and the books carry the records beside the figures.
        figures.push_back({figure->spawned ? -1 : static_cast<std::int32_t>(figure->identity),
                           figure->actor_id, figure->controller != nullptr,
                           static_cast<std::uint32_t>(*figure->actor)});
    }
    NpcBooks books;
    books.figures = figures;
    books.spawned = &records_;
    return deliver_generator_notice(books, notice, hosts);
}

void LevelGenerators::network_line(std::uint32_t actor, const char* how) {
    in_.out << "LAN: NPC +c 0x" << npc_word_hex(records_.at(actor).network_word) << " (actor "
            << actor << ") deactivated by its generator's network prelogic " << how << " at frame "
            << frame_ << "\n";
}

// The core answers the console routines; the NPC object's own virtuals are
// the actor world's here, each with the core's network part.
GeneratorNetPrelogicHost LevelGenerators::network_prelogic() {
    // The network supplies a host with its own answers, and the assignments below then replace
    // those that must act on this level's actors. Slots not named here keep the network's
    // function.
    GeneratorNetPrelogicHost host = host_slot(network_->prelogic, kNetwork, "prelogic")();
    ActorWorld& world = in_.world;
    // The NPC object's +20 gives it the remote controller, as a received
    // spawn's does.
    host.virtual_20 = [this, remote = network_receive().remote_controller](std::uint32_t actor) {
        spawned_npc_record(records_, actor, "actor +20");
        remote(actor);
    };
    host.virtual_5c = [this, &world](std::uint32_t actor) {
        const SpawnedNpcRecord& record = spawned_npc_record(records_, actor, "actor +5c(0)");
        world.activate(actor);
        host_slot(session_.lan_spawn_virtual, "GeneratorSpawnSession",
                  "lan_spawn_virtual")(record.network_word);
    };
    // The world deactivates the actor before the life state and hit points are read, so the
    // network is told the values as they stand afterwards.
    host.deactivate_600 = [this, &world](std::uint32_t actor) {
        const SpawnedNpcRecord& record = spawned_npc_record(records_, actor, "actor +60(0)");
        world.deactivate(actor, true);
        SoloActorSimulation& who = world.actor(actor);
        host_slot(network_->deactivate_dead, kNetwork, "deactivate_dead")(
            record.network_word, who.life_state(), who.health().hit_points);
        network_line(actor, "(+60(0), 001b5190)");
    };
    // Unlike deactivate_600 this passes false to the world and gives the network the key alone,
    // without life state or hit points.
    host.actor_24 = [this, &world](std::uint32_t actor) {
        const SpawnedNpcRecord& record = spawned_npc_record(records_, actor, "actor +24");
        world.deactivate(actor, false);
        host_slot(network_->net_deactivate, kNetwork, "net_deactivate")(record.network_word);
        network_line(actor, "(+24, 001b4970)");
    };
    // The network's own function is moved into the capture before the assignment replaces it, so
    // the new callback wraps the old one. Calling host.despawn_npc inside would make it call
    // itself.
    host.despawn_npc = [this, send = std::move(host.despawn_npc)](std::uint32_t actor) {
        const SpawnedNpcRecord& record = spawned_npc_record(records_, actor, "despawn message");
        send(actor);
        in_.out << "LAN: despawn message 0x0051f068 of generator " << record.generator
                << " sent (+c 0x" << npc_word_hex(record.network_word) << ", actor " << actor
                << ", 0021f6c8) at frame " << frame_ << "\n";
    };
    return host;
}

// In a network frame this runs twice, once for the step and once from network_prelogic, which
// takes only the remote controller out of its host. The network's receive slot is therefore asked
// for a host twice a frame.
GeneratorSpawnReceiveHost LevelGenerators::network_receive() {
    GeneratorSpawnReceiveHost host = host_slot(network_->receive, kNetwork, "receive")();
    ActorWorld& world = in_.world;
    host.register_actor = [this](std::uint32_t actor) {
        spawned_npc_record(records_, actor, "spawn 0040b790");
    };
    // A received NPC of an active generator is activated through its +20
    // (NetActivate): the core builds its remote NPC controller, the figure's
    // controller follows the owner, and the tail enters the NPC in the
    // NetMap. The owner's cNetHuman of the NPC can arrive before the spawn
    // message is taken; its created callback then finds no NPC and leaves
    // the record at the key's NetMap entry, which the NPC picks up once it
    // is entered there: without the entry the record never reached it.
    host.activate_20 = [this, &world](std::uint32_t actor) {
        const SpawnedNpcRecord& record = spawned_npc_record(records_, actor, "actor +20");
        SoloActorSimulation& who = world.actor(actor);
        // An NPC that is already enabled is only activated again; a second controller and a second
        // NetMap entry are avoided by leaving here.
        if (who.enabled()) {
            world.activate(actor);
            return;
        }
        const std::string key = npc_word_hex(record.network_word);
        // In the condition below the build call stands before the inventory test on purpose of
        // order: it runs for each NPC that gets this far, with or without an inventory. Swapping
        // the two would leave an NPC without combat with no remote controller in the core.
        NpcAiController& controller = *figure_of(record).controller;
        // The play's remote controller starts by reading the NPC's weapon
        // inventory, which only a level with combat gives it; without one
        // the core's controller in the block is the NPC's only remote side.
        if (host_slot(network_->build_remote_controller, kNetwork,
                      "build_remote_controller")(record.network_word) &&
            controller.combat_link.inventory) {
            controller.remote_link =
                host_slot(network_->remote_link, kNetwork, "remote_link")(record.network_word);
            controller.run_remote_controller(who);
            in_.out << "LAN: NPC +c 0x" << key << " (actor " << actor
                    << ") has the remote NPC controller 0x004de2a0 (001b4f40 -> 002d6030) at frame "
                    << frame_ << "\n";
        }
        world.activate(actor);
        host_slot(network_->net_activate_tail, kNetwork, "net_activate_tail")(record.network_word);
        in_.out << "LAN (134lt15): NPC +c 0x" << key << " (actor " << actor
                << ") 001b4f40 tail: 003fb650 NetMap object, +3268 1, 004341f0 SetActive at frame "
                << frame_ << "\n";
    };
    // The matrix was stored by build_npc under the actor's number, so at() throws for an actor
    // that was not built there.
    host.place_msg = [this, &world](std::uint32_t actor) {
        spawned_npc_record(records_, actor, "place message 0055d4e0");
        world.actor(actor).teleport(static_cast<std::uint32_t>(ActorTeleportMode::PlaceAndOrient),
                                    placed_at_.at(actor));
    };
    host.actor_id = [this](std::uint32_t actor) {
        return spawned_npc_record(records_, actor, "+c").network_word;
    };
    return host;
}

GeneratorMessageActors LevelGenerators::message_actors() {
    ActorWorld& world = in_.world;
    GeneratorMessageActors actors;
    actors.deleted = [&world](std::uint32_t actor) { return world.deleted(actor); };
    actors.in_traversal = [&world](std::uint32_t actor) { return world.traversable(actor); };
    // Searches placed and spawned figures alike by their actor_id, not by script ID, and gives the
    // first match. Entries that are null or have no actor are skipped, and no match gives an empty
    // optional.
    actors.figure_actor = [this](std::uint32_t word) -> std::optional<std::uint32_t> {
        for (const std::shared_ptr<LevelNpcFigure>& figure : in_.figures)
            if (figure && figure->actor && figure->actor_id == word)
                return static_cast<std::uint32_t>(*figure->actor);
        return std::nullopt;
    };
    // An unset remote_human is replaced by a function that finds nobody, so the step can call it
    // without a test. The choice is made again each network frame, so one set later is picked up.
    actors.remote_human =
        remote_human ? remote_human
                     : [](std::uint32_t) -> std::optional<std::uint32_t> { return std::nullopt; };
    actors.set_hit_points = [&world](std::uint32_t actor, float hit_points) {
        world.actor(actor).set_health(hit_points);
    };
    return actors;
}

void LevelGenerators::deliver_notices() {
    // Until the scripts start (a loadout screen holds them) the notices wait.
    if (!in_.host.started) return;
    // The queue is emptied before the first delivery, so a notice that a script causes meanwhile
    // goes into notices_ for a later call and does not alter the list being walked. The clear is
    // there because a move alone does not promise an empty container.
    const auto notices = std::move(notices_);
    notices_.clear();
    for (const auto& [generator, actor, kind] : notices) {
        in_.host.deliver_generator_notice_resolved(
            generator, kind, [this, actor = actor]() -> std::optional<std::uint32_t> {
                // The lookup waits until the host asks for the NPC. If the record is gone or its
                // ID was handed on by then, the answer is empty, so the notice never names an
                // object that has since taken the ID.
                const auto found = records_.find(actor);
                if (found == records_.end() || found->second.id_handed_on != 0) return std::nullopt;
                return found->second.object_id;
            });
    }
}

// The returned callback holds this and must not outlive the generators. It looks at network_ on
// each despawn, so a network lent after the callback was made still counts.
GeneratorWorld::Despawn LevelGenerators::despawner() {
    return [this](GeneratorState& generator, const GeneratorListEntry& entry) {
        ListedNpcDeactivationHost host;
        ActorWorld& world = in_.world;
        host.deactivate = [&world](std::uint32_t actor) { world.deactivate(actor, true); };
        host.queue_despawned = [this](std::uint32_t id, std::uint32_t actor, std::uint8_t kind) {
            notices_.push_back({id, actor, kind});
        };
        // In a network game the notice goes to the generator's object, as
        // the SpawnedNPCMsg does; a generator or NPC the core holds no
        // object of leaves it to this console's scripts.
        if (network_ && network_->despawned_notice) {
            host.network_game = true;
            host.send_despawned = [this, actor = entry.actor](std::uint32_t id,
                                                               std::uint32_t word) {
                const bool posted = network_->despawned_notice(id, word);
                in_.out << "LAN: generator " << id << "'s DespawnedNPCMsg of +c 0x"
                        << npc_word_hex(word) << " (actor " << actor << ") "
                        << (posted ? "posted to its object (003c9420)"
                                   : "queued for this console's scripts (no network object of "
                                     "the generator or the NPC here)")
                        << " at frame " << frame_ << "\n";
                // The fallback queues the notice as kind 2. The actor is captured from the list
                // entry because this callback is given only the generator and the network word,
                // while the queue is resolved by actor.
                if (!posted) notices_.push_back({id, actor, 2});
            };
        }
        deactivate_listed_npc(records_, generator.id, entry, host, frame_, in_.out);
    };
}

// The generators and the spawn builder keep references into the load, the mission, the options and
// the output stream, so all four must outlive the result. The actors, population, generators and
// script host are dereferenced untested and must exist; the AI and the script NPCs may be null.
std::unique_ptr<LevelGenerators> install_level_generators(LevelLoad& load,
                                                          MissionScriptLevel& mission,
                                                          const PlayOptions& options,
                                                          std::ostream& out) {
    LevelActorWorld& actors = *load.actors;
    SpawnedNpcBuilder build;
    // Without an AI or figure builders the builder stays empty and the level still installs. The
    // gap is met only when a spawn asks for build_npc.
    if (load.npc.ai && load.figure_builders) {
        build = [&load, &options](const GeneratorSpawnCall& call, const PopulationGenerator& record,
                                  const std::string& label) {
            SpawnedNpcLook look;
            look.manifest = record.label;
            look.serial = call.serial;
            look.label = label;
            look.position = {call.position[0], call.position[1], call.position[2]};
            look.yaw_degrees = call.yaw;
            if (call.basis) look.basis = {(*call.basis)[0], (*call.basis)[1], (*call.basis)[2]};
            look.node = call.node;
            look.key = call.key;
            look.health = call.health;
            // The services are gathered at each spawn, so the step's dt, the tuning and the shared
            // animation flag are read as they stand then and not as they were at installation.
            const NpcActorServices services{*load.actors,     *load.npc.ai,
                                            load.nodes.graph, load.player.clips,
                                            options.motion,   load.shared_animation_flag,
                                            load.npc_tuning,  load.step.dt};
            return build_spawned_npc_actor(*load.figure_builders, services, look);
        };
    }
    auto generators = std::make_unique<LevelGenerators>(LevelGeneratorInputs{
        *actors.world, actors.player, actors.los_world, *mission.population, load.nodes.graph,
        load.npc.ai.get(), *mission.generators, *mission.host, load.script_npcs.get(),
        std::move(build), load.npc_figures, load.step.dt, out});
    // The hook stores the object's address. Since the object lives on the heap, moving the
    // returned pointer leaves that address valid.
    generators->install();
    return generators;
}

}  // namespace tovik::play
