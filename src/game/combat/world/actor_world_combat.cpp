/*
 * Answers the combat code's questions about the actors of an ActorWorld, lands hits on them and
 * steps their aiming upper body and their gore. The combat records lie in parallel lists indexed
 * by actor slot, so a joining actor must pass through append_actor right after the world appends
 * it. Once attach_secondary_update has run, an actor's receiver calls update_actor, which solves
 * the aim, feeds playback and grows gore; the point it leaves in aimed_points_ later turns the
 * frame a shot starts from. Damage is applied to the actor at once, while the results, hit
 * locations, steps and torch commands wait in lists for the take functions. Services come as
 * callbacks: some throw when they are not supplied, others have a neutral answer.
 */
#include "actor_world_combat.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "actor_bounds.h"
#include "actor_death.h"
#include "actor_world_random.h"
#include "aim_arithmetic.h"
#include "attach_frame.h"
#include "combat_world.h"
#include "console_address.h"
#include "console_int_float.h"
#include "hit_volumes.h"
#include "pose_matrix.h"

namespace tovik {
namespace {

// The noreturn mark lets functions with a result, such as effect_id, end in this call without a
// return statement.
[[noreturn]] void actor_world_combat_fail(const std::string& text) {
    throw std::runtime_error(text);
}

// This text and the next serve both aim_view_shot_frame and the torch's hand_position, which test
// the built flag first and the slot's present flag second.
constexpr const char* kAttachNotBuilt =
    "Combat actors: attach points of 0038e100 are not built (characters without a hard mesh use "
    "default frames that are not ported)";
constexpr const char* kHandNotWritten =
    "Combat actors: the hand attach point was not written by 0038e100";
constexpr const char* kNodeOutside = "Combat actors: attach point node outside the skeleton";

// Skeleton nodes of node_position's `which` (its low two bits).
constexpr std::array<std::int32_t, 4> kPositionNodes = {14, 6, 4, 5};

constexpr std::uint8_t kInitialGoreState = 2;

// The node index is the low byte of the word; higher bits are dropped, so 0x0103 gives node 3. The
// result can be as high as 255, whatever the size of the skeleton.
std::size_t attach_node(const AttachSlot& point) {
    return point.node_word & 0xFFu;
}

// node matrix x root pose matrix, the node checked against the skeleton.
ConsoleMatrix node_root_matrix(SoloActorSimulation& actor, const Matrix16& root,
                               const AttachSlot& point) {
    const std::span<const Matrix16> nodes = actor.node_matrices();
    // The span's index operator makes no bounds check of its own, so a node past the skeleton has
    // to be stopped here, before the matrix is read. An actor with no node matrices fails here for
    // any slot.
    if (attach_node(point) >= nodes.size()) actor_world_combat_fail(kNodeOutside);
    return multiply_matrices(nodes[attach_node(point)], root);
}

// Gore keeps one array per hit part, so this has to run again whenever the number of parts
// changes. An entry without a model is left as it is.
void size_gore(ActorGore& gore, const ActorHitModel& model) {
    if (model.present != 0) gore.arrays.resize(model.parts.size());
}

}  // namespace

ActorWorldCombat::ActorWorldCombat(ActorWorld& world, ActorWorldCombatConfig config)
    : world_(world), config_(std::move(config)) {
    // The lists below are sized from this one count. The check comes first because a shorter ID or
    // model list would put the records out of step with the actor slots.
    const std::uint64_t n = world_.size();
    if (config_.object_ids.size() != n || config_.models.size() != n)
        actor_world_combat_fail("Combat actors: one object ID and one model entry per world actor");
    secondary_states_.resize(n);
    motion_states_.assign(n, make_secondary_animation_state());
    aim_records_.resize(n);
    secondary_pitches_.assign(n, 0.0f);
    secondary_results_.resize(n);
    aimed_points_.resize(n);
    gun_held_at_aim_.assign(n, 0);
    gore_.resize(n);
    hit_marks_.assign(n, 0);
    gore_states_.assign(n, kInitialGoreState);
    for (std::uint64_t i = 0; i < n; ++i) size_gore(gore_[i], config_.models[i]);
}

// The actors outlive the combat side of a level; the update they were given
// must not reach it once it is gone.
ActorWorldCombat::~ActorWorldCombat() {
    if (!secondary_attached_) return;
    // Between the world's append and append_actor the world holds one actor more than this side
    // knows. The smaller count clears the slots both sides have and leaves that newcomer alone,
    // since it got no receiver from here.
    const std::uint64_t n = std::min<std::uint64_t>(world_.size(), config_.object_ids.size());
    for (std::uint64_t i = 0; i < n; ++i) world_.actor(i).set_combat_receiver({});
}

// ---- The 33 operations ----

std::uint64_t ActorWorldCombat::actor_count() {
    return world_.size();
}

std::uint64_t ActorWorldCombat::actor_handle(std::uint64_t actor) {
    return world_.actor(actor).handle();
}

std::uint32_t ActorWorldCombat::object_id(std::uint64_t actor) {
    world_.actor(actor);
    // An override answer of 0 means no override: the configured ID is then used. An override of 12
    // on an actor configured as 7 gives 12, an override of 0 gives 7.
    if (config_.object_id_override)
        if (const std::uint32_t id = config_.object_id_override(actor); id != 0) return id;
    return config_.object_ids.at(actor);
}

bool ActorWorldCombat::is_player(std::uint64_t actor) {
    return world_.actor(actor).is_player();
}

std::uint8_t ActorWorldCombat::ai_flag(std::uint64_t actor) {
    return world_.actor(actor).controller_view()[1];
}

// Chooses between the two aiming rules of step_secondary and counts as holding the gun at the aim
// in aim_view_shot_frame. It is false for a player whatever the controller byte says, and false
// for an NPC whose controller byte 1 is 0.
bool ActorWorldCombat::ai_aimed(std::uint64_t actor) {
    const SoloActorSimulation& a = world_.actor(actor);
    return !a.is_player() && a.controller_view()[1] != 0;
}

bool ActorWorldCombat::is_agent(std::uint64_t actor) {
    world_.actor(actor);
    return world_.is_agent(actor);
}

bool ActorWorldCombat::controlled(std::uint64_t actor) {
    return world_.actor(actor).controlled() != 0;
}

bool ActorWorldCombat::has_actor(std::uint64_t actor) {
    world_.actor(actor);
    // No path answers false: the result is true whenever the lookup above returns.
    return true;
}

ActorFireState ActorWorldCombat::fire_state(std::uint64_t actor) {
    SoloActorSimulation& a = world_.actor(actor);
    // The unlock is an optional that is dereferenced at the end, so its absence has to be caught
    // before the state is filled.
    if (!config_.agent_unlock_0)
        actor_world_combat_fail(
            "Combat actors: the agent-data unlock 0 (00332f90) is not supplied");
    const ActorAnimationReceiverState& status = a.status_record();
    ActorFireState state;
    state.life_state = a.life_state();
    state.status_word_1 = static_cast<std::int32_t>(status.status_word_1());
    state.status_word_3 = static_cast<std::int32_t>(status.status_word_3());
    state.throw_blocked = status.throw_blocked;
    state.melee_blocked = status.melee_blocked();
    // Without a backpack the secondary pair keeps its default from ActorFireState, so the reader
    // of the state can tell a missing upper-body layer from one whose two states are both 0.
    if (a.has_backpack() != 0) {
        const ActorSecondaryState& secondary = secondary_states_.at(actor);
        state.secondary = std::array<std::uint8_t, 2>{secondary.current, secondary.next};
    }
    state.agent_unlock_0 = *config_.agent_unlock_0;
    return state;
}

// There are two sources for the frame. The aim view takes the camera's frame and never looks at
// the hit model, so it also works for an actor without one. Otherwise the hand's attach point
// gives the frame, which needs a model, built attach points and a written slot for that hand.
CombatMatrix ActorWorldCombat::aim_view_shot_frame(std::uint64_t actor, std::uint8_t hand,
                                                   bool aim_view) {
    world_.actor(actor);
    if (aim_view) {
        if (!config_.aim_view_camera)
            actor_world_combat_fail(
                "Combat actors: the aim-view shot frame 00176400 needs the camera +50 transform "
                "(not supplied)");
        CombatMatrix frame = config_.aim_view_camera(actor);
        // Moves the origin in row 3 by the whole of row 1, leaving the axes alone. With row 1 at
        // (0, 1, 0, 0) and row 3 at (5, 2, 7, 1) the origin becomes (5, 3, 7, 1).
        for (std::size_t k = 0; k < 4; ++k) frame[3][k] = frame[1][k] + frame[3][k];
        return frame;
    }
    const ActorHitModel& hit_model = model(actor);
    if (hit_model.attach_built == 0) actor_world_combat_fail(kAttachNotBuilt);
    // Any non-zero hand selects slot 1, so a hand value above 1 cannot reach the slots of other
    // attach points.
    const AttachSlot& point = hit_model.attach_points[hand != 0 ? 1 : 0];
    if (point.present == 0) actor_world_combat_fail(kHandNotWritten);
    const CombatMatrix frame = hand_attach_frame(actor, hand, point);
    // An aiming upper body holds the gun at its aim: the hand's frame is the
    // animation's, which no upper-body pose bends, so while the gun is held
    // at the aim it is turned at the point the secondary aim points at (the
    // player's locked target's eye; the point an NPC aims at with its target
    // out of sight, where its body does not turn, as after the target came
    // back at a checkpoint beside it).
    const std::optional<CombatPoint>& aimed = aimed_point(actor);
    const bool held = gun_held_at_aim_.at(actor) != 0 || ai_aimed(actor);
    return aimed && held ? shot_frame_at(frame, *aimed) : frame;
}

CombatPoint ActorWorldCombat::position(std::uint64_t actor) {
    return world_.actor(actor).position();
}

CombatPoint ActorWorldCombat::node_position(std::uint64_t actor, std::int32_t which) {
    SoloActorSimulation& a = world_.actor(actor);
    // A disabled actor answers with its own position for every `which`; its skeleton is not asked.
    if (!a.enabled()) return a.position();
    // The unsigned cast and the mask keep the index inside the four-entry table for any input: 6
    // becomes entry 2, which is node 4, and -1 becomes entry 3, which is node 5.
    return a.node_position(kPositionNodes[static_cast<std::uint32_t>(which) & 3u]);
}

CombatBounds ActorWorldCombat::bounds(std::uint64_t actor) {
    const std::span<const Matrix16> nodes = world_.actor(actor).node_matrices();
    // The memo list grows on demand, so append_actor need not know of it. The growth comes before
    // the reference below is taken, because a resize may move the entries.
    if (bounds_memo_.size() < world_.size()) bounds_memo_.resize(world_.size());
    BoundsMemo& memo = bounds_memo_[actor];
    // The bounds are a function of the matrices alone; the same bits give
    // the same answer.
    if (memo.valid && memo.nodes.size() == nodes.size() &&
        std::memcmp(memo.nodes.data(), nodes.data(), nodes.size_bytes()) == 0)
        return memo.bounds;
    // The memo is marked invalid while it is rewritten. If the bounds or the copy of the matrices
    // throws, the next call computes afresh instead of pairing new matrices with old bounds.
    memo.valid = false;
    const ActorBounds b = default_actor_context_bounds(nodes);
    memo.nodes.assign(nodes.begin(), nodes.end());
    memo.bounds = {b.min[0], b.min[1], b.min[2], b.min[3], b.max[0], b.max[1], b.max[2], b.max[3]};
    memo.valid = true;
    return memo.bounds;
}

std::uint32_t ActorWorldCombat::stealth_word(std::uint64_t actor) {
    return world_.actor(actor).stealth_state().movement_flags;
}

std::uint32_t ActorWorldCombat::combat_word(std::uint64_t actor) {
    return static_cast<std::uint32_t>(world_.actor(actor).health().armour);
}

std::uint8_t ActorWorldCombat::invulnerable(std::uint64_t actor) {
    return world_.actor(actor).health().invulnerable;
}

std::uint8_t ActorWorldCombat::life_state(std::uint64_t actor) {
    return world_.actor(actor).life_state();
}

// The query carries pointers to the actor's gore and hit mark rather than copies, so what the
// volume test writes through them stays with the actor for later hits. The pointers are good for
// this call; the lists they point into may move when an actor joins.
BulletHitVolumes ActorWorldCombat::hit_location(std::uint64_t actor, const CombatPoint& point,
                                                const CombatPoint& direction, std::int32_t a,
                                                float b) {
    SoloActorSimulation& victim = world_.actor(actor);
    const ActorHitModel& hit_model = model(actor);
    HitVolumeQuery query;
    query.parts = hit_model.parts;
    query.gore = &gore_.at(actor);
    query.nodes = victim.node_matrices();
    query.inverse_binds = hit_model.inverse_binds;
    query.root = root_matrix(actor);
    query.life_state = victim.life_state();
    query.wound_mark = &hit_marks_.at(actor);
    // The record list is a member so that its storage is reused from hit to hit. It must be
    // cleared first, or the records of an earlier bullet would be queued again under this actor.
    std::vector<HitEffectRecord>& records = hit_records_;
    records.clear();
    BulletHitVolumes volumes = hit_volumes(query, point, direction, a, b, records);
    // The cursor is read while the hit is being handled, because the locations are taken later,
    // when the cursor may have moved on. Without a cursor callback a default cursor is stored.
    for (const HitEffectRecord& record : records)
        hit_locations_.push_back(
            {actor, record.position, record.direction, static_cast<std::int32_t>(record.kind),
             hit_effect_cursor_ ? hit_effect_cursor_() : ActorHitEffect::Cursor{}});
    return volumes;
}

// `penetration` goes both ways: its value enters the request as the counter, and queue_damage
// writes the damage routine's answer back if there is one. A caller that follows a bullet through
// several actors must pass the same variable on.
void ActorWorldCombat::queue_hit_effect(std::uint64_t actor, std::optional<std::uint64_t> source,
                                        std::uint8_t zone, std::uint8_t b,
                                        std::int32_t& penetration, float damage) {
    world_.actor(actor);
    ActorHitRequest request = hit_request(source);
    request.armour_mode = zone;
    request.damage_type = b;
    request.counter = penetration;
    request.amount = damage;
    queue_damage(actor, request, &penetration);
}

// The variant for a shooter that is not given as an actor: the shooter's bytes travel in the
// request's details, and the source handle, view and position keep their defaults.
void ActorWorldCombat::queue_object_hit_effect(std::uint64_t actor, std::uint8_t shooter_data,
                                               const ShooterValue& shooter_value, std::uint8_t zone,
                                               std::uint8_t b, std::int32_t& penetration,
                                               float damage) {
    world_.actor(actor);
    ActorHitRequest request;
    request.details.bytes = shooter_value;
    request.details.second = shooter_data;
    request.armour_mode = zone;
    request.damage_type = b;
    request.counter = penetration;
    request.amount = damage;
    queue_damage(actor, request, &penetration);
}

std::optional<BulletStaticHit> ActorWorldCombat::bullet_static_collision(
    const CombatPoint& point, const std::optional<BulletStaticHit>& previous,
    std::uint64_t ignore) {
    // A missing service throws instead of returning an empty optional, which keeps it apart from
    // an empty answer that the service itself may give.
    if (!config_.bullet_static_collision)
        actor_world_combat_fail("Combat actors: bullet static collision (" + hex8(0x148290) +
                                " -> " + hex8(0x3C3A60) + ") is not hosted");
    return config_.bullet_static_collision(point, previous, ignore);
}

std::int32_t ActorWorldCombat::static_object_generation(std::uint64_t handle) {
    if (!config_.static_object_generation)
        actor_world_combat_fail(
            "Combat actors: a static object's +c (weak handle generation) is not modelled");
    return config_.static_object_generation(handle);
}

void ActorWorldCombat::damage_static_object(std::uint64_t object, std::uint64_t source,
                                            std::uint8_t kind, float damage) {
    if (!config_.damage_static_object)
        actor_world_combat_fail("Combat actors: a static object's damage virtual +100 (" +
                                hex8(0x3CCB00) + " on terrain objects) is not hosted");
    config_.damage_static_object(object, source, kind, damage);
}

// A hosted table always wins. Without one, the optional flag turns the lookup into -1, and with
// the flag clear it is an error. effect_service_ready tests in the same order, so wherever it
// answers false, this function gives -1.
std::int32_t ActorWorldCombat::effect_id(std::int32_t number) {
    if (config_.effect_table) return config_.effect_table(number);
    if (config_.effects_optional != 0) return -1;
    actor_world_combat_fail("Combat actors: the effect table *" + hex8(0x236F20) + "(" +
                            std::to_string(number) + ") is not hosted");
}

bool ActorWorldCombat::effect_service_ready() {
    if (config_.effect_table) return true;
    if (config_.effects_optional != 0) return false;
    actor_world_combat_fail("Combat actors: the effect service " + hex8(0x3EBFB0) +
                            "(0x18) is not hosted");
}

// The material and the weapon rating are optional services: without a callback they answer null
// and kNoWeaponRating, where most other unsupplied services here throw.
const MaterialRow* ActorWorldCombat::static_material(const BulletStaticHit& hit) {
    return config_.static_material ? config_.static_material(hit) : nullptr;
}

std::int32_t ActorWorldCombat::weapon_rating(std::uint64_t actor) {
    return config_.weapon_rating ? config_.weapon_rating(actor) : kNoWeaponRating;
}

float ActorWorldCombat::video_frame_rate() {
    if (!config_.video_frame_rate)
        actor_world_combat_fail("Combat actors: the video object's +1e8 (" + hex8(0x5383D8) + ", " +
                                hex8(0x37A9F0) + "'s measured frame rate) is not hosted");
    return config_.video_frame_rate();
}

// The hold class only picks the error text here: 1 names the throw motion and any other value the
// second path. The callback receives the class and the request pointer unchanged.
void ActorWorldCombat::throw_motion(std::uint64_t actor, std::int32_t hold_class,
                                    const WeaponFireInput* request) {
    if (!throw_motion_callback_)
        actor_world_combat_fail(
            hold_class == 1
                ? "Combat world: the throw motion (" + hex8(0x197560) + ") is not hosted"
                : "Combat world: the hold-class-7 path (" + hex8(0x197140) + ") is not hosted");
    throw_motion_callback_(actor, hold_class, request);
}

void ActorWorldCombat::melee_attack(std::uint64_t actor) {
    if (!melee_callback_)
        actor_world_combat_fail("Combat world: the melee attack (" + hex8(0x1414D0) + " / " +
                                hex8(0x196480) + ") is not hosted");
    melee_callback_(actor);
}

const TorchLightHost* ActorWorldCombat::torch_host(std::uint64_t actor) {
    if (config_.light_manager == nullptr) return nullptr;
    // Hosts exist once a light manager is set and grow with the world. The resize may move them,
    // so a pointer returned earlier should be asked for again after an actor joins. The callbacks
    // survive such a move, since they hold the actor's index and not the host's address.
    torch_hosts_.resize(world_.size());
    TorchLightHost& host = torch_hosts_.at(actor);
    // The manager is written on every call, so a change through set_light_manager reaches hosts
    // that already exist. The callbacks are installed once, and a filled effect_id is the sign
    // that this was done.
    host.light_manager = config_.light_manager;
    if (!host.effect_id) install_torch_host(actor, host);
    return &host;
}

std::optional<CombatAttachFrames> ActorWorldCombat::attach_point_frame(std::uint64_t actor,
                                                                       std::uint8_t point) {
    const std::optional<CombatMatrix> frame = attach_frame(actor, point);
    if (!frame) return std::nullopt;
    SoloActorSimulation& a = world_.actor(actor);
    const std::span<const Matrix16> nodes = a.node_matrices();
    const Matrix16 root = root_matrix(actor);
    return CombatAttachFrames{
        *frame, combat_matrix(nodes.empty() ? root : multiply_matrices(nodes[0], root))};
}

// Returns the matrix by value, so a caller can keep it while the memo list grows or the pose
// changes. The comparison is on bits: a pose that differs only in the sign of a zero is computed
// again, which costs time but never gives a wrong matrix.
Matrix16 ActorWorldCombat::root_matrix(std::uint64_t actor) {
    const SoloActorSimulation::Pose pose = world_.actor(actor).root_pose();
    if (root_memo_.size() < world_.size()) root_memo_.resize(world_.size());
    RootMemo& memo = root_memo_[actor];
    // Every shot, hit and attach frame asks for it; the matrix is a function
    // of the pose alone.
    if (!memo.valid || std::memcmp(memo.pose.data(), pose.data(), sizeof pose) != 0) {
        memo.valid = false;
        memo.matrix = pose_matrix(pose);
        memo.pose = pose;
        memo.valid = true;
    }
    return memo.matrix;
}

// ---- Actors joining and reset ----

void ActorWorldCombat::append_actor(std::uint32_t object_id, ActorHitModel model) {
    // The world must be exactly one actor ahead: with four IDs here it has to hold five. This
    // refuses a call made before the world's append, a second call for the same actor, and a call
    // after two appends in a row.
    if (world_.size() != config_.object_ids.size() + 1)
        actor_world_combat_fail("Combat actors: append one actor right after the world appends it");
    config_.object_ids.push_back(object_id);
    config_.models.push_back(std::move(model));
    secondary_states_.emplace_back();
    motion_states_.push_back(make_secondary_animation_state());
    aim_records_.emplace_back();
    secondary_pitches_.push_back(0.0f);
    secondary_results_.emplace_back();
    aimed_points_.emplace_back();
    gun_held_at_aim_.push_back(0);
    gore_.emplace_back();
    hit_marks_.push_back(0);
    gore_states_.push_back(kInitialGoreState);
    const std::uint64_t actor = config_.object_ids.size() - 1;
    size_gore(gore_[actor], config_.models[actor]);
    // attach_secondary_update covers the actors present when it runs, so a later one needs its
    // receiver set here. Before that call nothing is attached, and the newcomer is picked up with
    // the rest.
    if (secondary_attached_) attach_update(actor);
}

// Brings a slot back to the state the constructor gives it, with a new hit model but the same
// object ID. The root and bounds memos need no reset because they compare their inputs, and
// entries already waiting in the frame's lists stay there.
void ActorWorldCombat::reset_actor(std::uint64_t actor, ActorHitModel model) {
    if (actor >= config_.object_ids.size())
        actor_world_combat_fail("Combat actors: reset of an unknown actor");
    config_.models[actor] = std::move(model);
    reset_secondary(actor);
    // Gore is replaced before it is sized. Sizing alone would keep the arrays of the old body's
    // parts, and the counter with them.
    gore_[actor] = ActorGore{};
    size_gore(gore_[actor], config_.models[actor]);
    hit_marks_[actor] = 0;
    gore_states_[actor] = kInitialGoreState;
    if (secondary_attached_) attach_update(actor);
}

// Resets the upper-body records alone; gore, hit marks and the hit model are left to reset_actor.
// A per-actor aiming list added later has to be cleared here, as well as sized in the constructor
// and in append_actor.
void ActorWorldCombat::reset_secondary(std::uint64_t actor) {
    secondary_states_.at(actor) = ActorSecondaryState{};
    motion_states_.at(actor) = make_secondary_animation_state();
    aim_records_.at(actor) = ActorAimRecord{};
    secondary_pitches_.at(actor) = 0.0f;
    secondary_results_.at(actor) = SecondaryMotionResult{};
    aimed_points_.at(actor).reset();
    gun_held_at_aim_.at(actor) = 0;
}

// ---- The hit model ----

const ActorHitModel& ActorWorldCombat::model(std::uint64_t actor) const {
    // Used where a hit model is required. Code that can do without one, such as
    // written_attach_point and update_actor, reads the entry directly and tests `present` itself.
    const ActorHitModel& entry = config_.models.at(actor);
    if (entry.present == 0)
        actor_world_combat_fail("Combat actors: actor " + std::to_string(actor) +
                                " has no model data (part meshes, inverse binds, attach points)");
    return entry;
}

// The slots and the built flag are stored together. With `built` at 0 the slots are kept but not
// read: the shot frame throws, and attach_points and attach_frame answer with nothing.
void ActorWorldCombat::set_attach_points(std::uint64_t actor, const AttachSet& points,
                                         std::uint8_t built) {
    ActorHitModel& entry = config_.models.at(actor);
    if (entry.present == 0)
        actor_world_combat_fail("0038e100: attach points of an actor without a hit model");
    entry.attach_points = points;
    entry.attach_built = built;
}

void ActorWorldCombat::body_switch(std::uint64_t actor, std::vector<HitPart> parts) {
    ActorHitModel& entry = config_.models.at(actor);
    if (entry.present == 0)
        actor_world_combat_fail("0038c920: body switch on an actor without a hit model");
    entry.parts = std::move(parts);
    // Resizing keeps the gore of the parts that remain by position, unlike reset_actor, which
    // wipes it. From five parts to three, the first three keep their arrays; from three to five,
    // two empty ones are added.
    gore_.at(actor).arrays.resize(entry.parts.size());
}

// Null means the points are not built, while an actor without a model throws. written_attach_point
// is the lenient one and answers null in both cases.
const AttachSet* ActorWorldCombat::attach_points(std::uint64_t actor) const {
    const ActorHitModel& entry = model(actor);
    return entry.attach_built != 0 ? &entry.attach_points : nullptr;
}

const AttachSlot* ActorWorldCombat::written_attach_point(std::uint64_t actor,
                                                         std::uint8_t point) const {
    world_.actor(actor);
    // The slot number is compared with the slot count before it is used as an index, so an unknown
    // point gives null instead of a read past the set. The pointer returned leads into the model
    // list and should not be kept across append_actor or reset_actor.
    const ActorHitModel& entry = config_.models.at(actor);
    if (entry.present == 0 || entry.attach_built == 0 || point >= kAttachSlotCount ||
        entry.attach_points[point].present == 0)
        return nullptr;
    return &entry.attach_points[point];
}

std::optional<CombatMatrix> ActorWorldCombat::attach_frame(std::uint64_t actor,
                                                           std::uint8_t point) {
    // Unlike hand_attach_frame, this passes no offset, so for slots 0 and 1 the two differ
    // whenever the configuration supplies a hand offset.
    const AttachSlot* slot = written_attach_point(actor, point);
    if (slot == nullptr) return std::nullopt;
    return combat_matrix(
        build_attach_frame(node_root_matrix(world_.actor(actor), root_matrix(actor), *slot),
                           slot->frame, std::nullopt));
}

std::optional<CombatMatrix> ActorWorldCombat::attach_node_frame(std::uint64_t actor,
                                                                std::uint8_t point) {
    const AttachSlot* slot = written_attach_point(actor, point);
    if (slot == nullptr) return std::nullopt;
    // Stops at the node's own matrix under the root and leaves out the slot's frame, which
    // attach_frame applies on top.
    return combat_matrix(node_root_matrix(world_.actor(actor), root_matrix(actor), *slot));
}

CombatMatrix ActorWorldCombat::hand_attach_frame(std::uint64_t actor, std::uint8_t hand,
                                                 const AttachSlot& point) {
    SoloActorSimulation& a = world_.actor(actor);
    const ConsoleMatrix node_root = node_root_matrix(a, root_matrix(actor), point);
    std::optional<ConsoleVector> offset;
    if (config_.attach_offset) offset = config_.attach_offset(actor, hand);
    return combat_matrix(build_attach_frame(node_root, point.frame, offset));
}

// ---- Per-actor records ----

ActorAimRecord& ActorWorldCombat::actor_attach_record(std::uint64_t actor) {
    return aim_records_.at(actor);
}

ActorSecondaryState& ActorWorldCombat::secondary_state(std::uint64_t actor) {
    return secondary_states_.at(actor);
}

SecondaryMotionResult& ActorWorldCombat::secondary_result(std::uint64_t actor) {
    return secondary_results_.at(actor);
}

std::uint16_t ActorWorldCombat::apply_secondary_request(std::uint64_t actor,
                                                        const SecondaryModeInput& request) {
    ActorSecondaryState& state = secondary_states_.at(actor);
    const std::uint16_t answer = select_secondary_mode(request);
    // The high byte of the answer is the requested state: 0x0205 hands 2 to the guarded setter.
    // The caller gets all sixteen bits back.
    set_state_byte_guarded(state.request, state.request2, static_cast<std::uint8_t>(answer >> 8));
    return answer;
}

ActorAiController::ControllerView ActorWorldCombat::controller_view(std::uint64_t actor) const {
    return world_.actor(actor).controller_view();
}

// ---- Damage ----

ActorHitRequest ActorWorldCombat::hit_request(std::optional<std::uint64_t> source) {
    ActorHitRequest request;
    // The source's handle, controller bytes and position are copied at the time of the hit, so its
    // later movement does not alter the request. Without a source these fields keep their
    // defaults.
    if (source) {
        SoloActorSimulation& s = world_.actor(*source);
        const ActorAiController::ControllerView view = s.controller_view();
        request.source = s.handle();
        request.source_view = {view[0], view[1], view[2], 1};
        request.source_position = s.position();
    }
    return request;
}

void ActorWorldCombat::queue_damage(std::uint64_t actor, const ActorHitRequest& request,
                                    std::int32_t* penetration) {
    // Despite the method's name the damage lands here and now; only its result is queued. A second
    // hit in the same frame therefore meets the health and armour the first one left.
    const ActorDamageOutcome outcome = world_.actor(actor).apply_damage(request);
    // The caller's counter changes only if it passed one and the damage routine gave a new value;
    // otherwise it keeps what it had.
    if (penetration != nullptr && outcome.result.penetration)
        *penetration = *outcome.result.penetration;
    damage_results_.emplace_back(actor, outcome.result);
}

void ActorWorldCombat::queue_actor_effect(std::uint64_t actor, const ActorHitRequest& input) {
    queue_damage(actor, input, nullptr);
}

void ActorWorldCombat::apply_actor_hit_effect(std::uint64_t actor,
                                              std::optional<std::uint64_t> source,
                                              std::int32_t zone, std::int32_t type,
                                              std::int32_t amount) {
    world_.actor(actor);
    ActorHitRequest request = hit_request(source);
    // Zone and type are cut to their low byte, so 258 arrives as 2 and -1 as 255.
    request.armour_mode = static_cast<std::uint8_t>(zone);
    request.damage_type = static_cast<std::uint8_t>(type);
    request.amount = int_to_float_truncated(amount);
    queue_damage(actor, request, nullptr);
}

// ---- Callbacks ----

void ActorWorldCombat::set_light_manager(LevelLights* value) {
    // The pointer is stored as it is, and torch_host copies it into a host when asked. Null makes
    // torch_host answer null, even for hosts already set up.
    config_.light_manager = value;
}

// This callback and the melee one must be set before such an attack is made, since calling without
// them throws. The secondary playback and the hit effect cursor may stay unset and are then
// skipped.
void ActorWorldCombat::set_throw_motion(ThrowMotion callback) {
    throw_motion_callback_ = std::move(callback);
}

void ActorWorldCombat::set_melee_attack(MeleeAttack callback) {
    melee_callback_ = std::move(callback);
}

void ActorWorldCombat::set_secondary_playback(SecondaryPlayback callback) {
    secondary_playback_ = std::move(callback);
}

void ActorWorldCombat::set_hit_effect_cursor(std::function<ActorHitEffect::Cursor()> callback) {
    hit_effect_cursor_ = std::move(callback);
}

// ---- Torch light host ----

void ActorWorldCombat::install_torch_host(std::uint64_t actor, TorchLightHost& host) {
    // The light callbacks carry nothing out. They queue commands tagged 0 to 7 with the actor and
    // the handle, for whoever takes the torch commands. Only the effect number, random value, hand
    // position and enabled state are answered directly.
    host.effect_id = [this](std::int32_t number) { return effect_id(number); };
    // The draws come from the world's own random state, which the aim solve in step_secondary also
    // uses, so adding or dropping a draw in one shifts the values the other sees.
    host.random = [this] { return next_random(*world_.random_state()); };
    host.hand_position = [this, actor] {
        const ActorHitModel& entry = model(actor);
        if (entry.attach_built == 0) actor_world_combat_fail(kAttachNotBuilt);
        if (entry.attach_points[0].present == 0) actor_world_combat_fail(kHandNotWritten);
        return hand_attach_frame(actor, 0, entry.attach_points[0])[3];
    };
    host.actor_enabled = [this, actor] { return world_.actor(actor).enabled(); };
    host.flicker_create = [this, actor](std::int32_t effect) {
        // The handle is made here because the torch needs one at once, while the create command is
        // carried out later. One counter serves all actors, so two torches do not share a handle
        // unless the 32-bit value wraps.
        const std::uint32_t handle = static_cast<std::uint32_t>(++torch_handle_counter_);
        queue_torch({actor, 0, handle, effect});
        return handle;
    };
    host.flicker_start = [this, actor](std::uint32_t handle) { queue_torch({actor, 1, handle}); };
    host.emitter_attach = [this, actor](std::uint32_t handle, std::int32_t effect) {
        queue_torch({actor, 2, handle, effect});
    };
    host.emitter_release = [this, actor](std::uint32_t handle) { queue_torch({actor, 3, handle}); };
    // The -1 fills the effect field, which this command does not use. The float after it is the
    // intensity here but the delay in command 7, so a reader has to look at the tag first.
    host.flicker_intensity = [this, actor](std::uint32_t handle, float value) {
        queue_torch({actor, 4, handle, -1, value});
    };
    host.flicker_position = [this, actor](std::uint32_t handle, const CombatPoint& position) {
        queue_torch({actor, 5, handle, -1, 0.0f, position});
    };
    host.flicker_stop = [this, actor](std::uint32_t handle) { queue_torch({actor, 6, handle}); };
    host.flicker_release = [this, actor](std::uint32_t handle, float delay) {
        queue_torch({actor, 7, handle, -1, delay});
    };
}

// ---- Inventory views ----

void ActorWorldCombat::read_inventory_view(std::uint64_t actor, CombatWorld& combat) {
    apply_inventory_view(world_.actor(actor).status_record(), combat.inventory(actor));
}

void ActorWorldCombat::read_inventory_views(CombatWorld& combat) {
    for (std::uint64_t i = 0; i < world_.size(); ++i) read_inventory_view(i, combat);
}

void ActorWorldCombat::write_inventory_view(std::uint64_t actor, CombatWorld& combat) {
    SoloActorSimulation& a = world_.actor(actor);
    // The view starts as a copy of the actor's present record, so a field that fill_inventory_view
    // does not set goes back with its old value.
    InventoryView view = a.status_record();
    const WeaponInventory& inventory = combat.inventory(actor);
    fill_inventory_view(inventory, view);
    a.set_inventory_view(view, inventory.use_block);
}

void ActorWorldCombat::write_inventory_views(CombatWorld& combat) {
    for (std::uint64_t i = 0; i < world_.size(); ++i) write_inventory_view(i, combat);
}

// ---- The secondary motion step ----

void ActorWorldCombat::attach_update(std::uint64_t actor) {
    // The receiver holds `this` and the actor's index, which is why the destructor has to clear it
    // and why an actor must keep its slot.
    world_.actor(actor).set_combat_receiver([this, actor](float dt) { update_actor(actor, dt); });
}

void ActorWorldCombat::attach_secondary_update() {
    for (std::uint64_t i = 0; i < world_.size(); ++i) attach_update(i);
    // From here on append_actor and reset_actor set receivers themselves, and the destructor knows
    // it has some to clear.
    secondary_attached_ = true;
}

SecondaryStep ActorWorldCombat::step_secondary(std::uint64_t actor, float dt) {
    SoloActorSimulation& a = world_.actor(actor);
    ActorSecondaryState& state = secondary_states_.at(actor);
    ActorAimRecord& aim = aim_records_.at(actor);
    const RootTransform base = a.base_aggregate();
    SecondaryAimInput input;
    // The states are copied before step_secondary_states can advance them, so the aiming test
    // further down judges the same states the solve used.
    input.state_a = state.current;
    input.state_b = state.next;
    input.dt = dt;
    input.world = root_matrix(actor);
    input.nodes = a.node_matrices();
    input.node0_rotation = a.node0_rotation_cache();
    input.aim_rotation = base.rotation;
    input.aim_origin = base.position;
    input.random = [this] {
        return static_cast<std::int32_t>(next_random(*world_.random_state()));
    };
    // The solver works on a copy of the aim record's target, and the copy is written back
    // afterwards so that its changes last into the next update. The write-back has to precede the
    // aiming test, which reads aim_set.
    SecondaryAimTarget target;
    target.valid = aim.aim_set;
    target.point = aim.aim_point;
    const SecondaryMotionResult result =
        solve_secondary_aim(motion_states_.at(actor), target, input);
    aim.aim_set = target.valid;
    aim.aim_point = target.point;
    // The states resolve their aim requests by the solve's first result,
    // which the secondary step's records call the aim pitch: the solve's
    // heading, the aim's turn about node 0's up axis (an aim more than 15
    // degrees to the right, or 75 to the left, resolves request 2 to 4).
    secondary_pitches_[actor] = result.heading;
    secondary_results_[actor] = result;
    // The solve aims at the aim record's point while the layer is in an
    // aiming state other than 16; otherwise at a default ahead of the actor.
    // For the player the point counts while the record names the object
    // aimed at (its targeting sets it with the target it shows, and clears it
    // when it aims ahead at no target). An NPC's AI names its target while
    // it sees it, and its body turns to face it, the gun with it; with the
    // target out of sight it aims at a point only (where the target was last
    // known), which its body does not turn to: then the point counts.
    const bool layer_aims =
        (secondary_state_aims(input.state_a) || secondary_state_aims(input.state_b)) && input.state_b != 16;
    // With an aiming layer, a player whose record names object 7 counts as aiming. An NPC under AI
    // aim naming object 7 does not, but one with aim_set at 1 and object 0 does. An NPC whose
    // controller byte 1 is 0 follows the player's rule.
    const bool aiming =
        layer_aims && (ai_aimed(actor) ? aim.aim_set != 0 && aim.aim_object == 0 : aim.aim_object != 0);
    // The solve's point is relative to the actor, and the root matrix takes it into the world,
    // where the shot frame lives. Clearing it when not aiming keeps a later shot from turning
    // towards an old point.
    if (aiming)
        aimed_points_[actor] = transform_row(result.point, input.world);
    else
        aimed_points_[actor].reset();
    return step_secondary_states(state, result.heading, dt);
}

void ActorWorldCombat::update_actor(std::uint64_t actor, float dt) {
    const ActorSecondaryState& state = secondary_states_.at(actor);
    // Has to be read before step_secondary, which may change both states; playback needs to know
    // whether the layer was at state 0 when the update began.
    const bool settled_layer = state.current == 0 || state.next == 0;
    SecondaryStep step = step_secondary(actor, dt);
    // Playback comes before the queueing because it takes the step by name, and the next line
    // moves the step into the list.
    if (secondary_playback_) secondary_playback_(actor, step, settled_layer, dt);
    secondary_steps_.emplace_back(actor, std::move(step));

    ActorGore& gore = gore_.at(actor);
    const ActorHitModel& entry = config_.models.at(actor);
    if (entry.present != 0) {
        // The old counter is kept to see whether the growth step did anything. Going from 3 to 4
        // counts as an update; staying at 3 counts only if the step reports that it settled.
        const std::int32_t before = gore.counter;
        const bool settled =
            step_gore_growth(entry.parts, gore, gore_states_.at(actor), world_.frame_count());
        if (settled || gore.counter != before) ++gore_updates_;
    } else if (gore.counter > 0) {
        // Gore cannot grow without parts, so a positive counter on such an actor means the records
        // disagree. A counter of 0 is normal and passes quietly.
        actor_world_combat_fail("0038a118: gore state on an actor without a model");
    }
}

// ---- The frame's queues ----

std::vector<std::pair<std::uint64_t, ActorDamageResult>> ActorWorldCombat::take_damage_results() {
    // The exchange hands the list over and leaves an empty one, so a result is delivered once. The
    // list keeps growing until it is taken, as do the three below.
    return std::exchange(damage_results_, {});
}

std::vector<ActorHitLocation> ActorWorldCombat::take_hit_locations() {
    return std::exchange(hit_locations_, {});
}

std::vector<std::pair<std::uint64_t, SecondaryStep>> ActorWorldCombat::take_secondary_steps() {
    return std::exchange(secondary_steps_, {});
}

// Carry the commands out in list order: a start, attach or stop names a handle that an earlier
// create command introduced.
std::vector<TorchLightCommand> ActorWorldCombat::take_torch_commands() {
    return std::exchange(torch_commands_, {});
}

}  // namespace tovik
