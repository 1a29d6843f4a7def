/*
 * Runs the weapon side of the combat session: who counts as a target, the pad's fire, switch and
 * reload steps, the queued actor actions and the equipment changes. A pad stage reads the
 * inventory view in, works through a host of callbacks and writes the view back. Fire and reload
 * are only queued by the pad stages; run_actor_action later carries them out, and shots add events
 * to the frame that lead to notices and follow-ups. The pad stages need an open frame. The
 * inventory is shared state, so the order of reading, changing and writing back matters
 * throughout.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "actor_fire.h"
#include "combat_play.h"
#include "combat_play_impl.h"
#include "combat_throw_host.h"
#include "object_damage.h"
#include "pickup_menu_screen.h"
#include "pose_matrix.h"
#include "throw_arc.h"
#include "weapon_reload.h"

namespace tovik {

namespace {

// The kinds that kind_c4 gives out: 2 for an actor, 1 for a listed object, and 0 for whatever is
// no target.
constexpr std::int32_t kTargetKindActor = 2;
constexpr std::uint8_t kTargetKindObject = 1;
constexpr std::uint8_t kObjectDestroyed = 3;
// Bit 11 is 0x800 in the pad's word_0; weapon_switch_stage reads it as "switching is blocked".
constexpr std::uint32_t kSwitchBlockedBit = 1u << 11;

// Packs the four rotation values first and the four position values after them, the order
// RigidPose takes, and turns the result into a combat matrix.
CombatMatrix root_frame(const RootTransform& root) {
    const RigidPose pose = {root.rotation[0], root.rotation[1], root.rotation[2], root.rotation[3],
                            root.position[0], root.position[1], root.position[2], root.position[3]};
    return combat_matrix(pose_matrix(pose));
}

CombatMatrix pose_frame(const SoloActorSimulation::Pose& pose) {
    return combat_matrix(pose_matrix(pose));
}

}  // namespace

// ---- Teams, lifecycle bytes and target kinds ----

bool CombatPlaySession::enemy(std::uint64_t a, std::uint64_t b) const {
    // Both handles must belong to actors, and they are turned into indices before the teams are
    // looked up.
    const Impl& s = *impl_;
    const std::uint64_t first = s.actor_index(a, std::source_location::current());
    const std::uint64_t second = s.actor_index(b, std::source_location::current());
    // Without teams there is no sensible default, since either answer would change whom actors aim
    // at, so the call fails.
    if (!s.config.team_of || s.config.team_matrix == nullptr)
        combat_play_fail("teams and the team matrix (*004ee620) are not supplied");
    return teams_are_enemies(*s.config.team_matrix,
                             static_cast<std::uint32_t>(s.config.team_of(first)),
                             s.config.team_of(second));
}

RootBytes CombatPlaySession::root(std::uint64_t handle) const {
    return impl_->root_of(handle);
}

// Sorts a handle into a target kind by elimination. Nodes, spots and listed objects have to be
// dealt with first, because the last step takes the handle for an actor's.
std::uint8_t CombatPlaySession::kind_c4(std::uint64_t handle) const {
    const Impl& s = *impl_;
    if (s.node_of_key(handle)) return 0;
    if (s.is_spot_key(handle)) return 0;
    // A listed object (a tank's body) is a target while its health lasts.
    if (const std::optional<ListedObject> object = s.listed(handle))
        return object_damage_state(object->health) != kObjectDestroyed ? kTargetKindObject : 0;
    const std::uint8_t life =
        s.world.actor(s.actor_index(handle, std::source_location::current())).life_state();
    // Life states 2 and 3 take an actor out of targeting; with another state it answers
    // kTargetKindActor.
    return life == 2 || life == 3 ? 0 : kTargetKindActor;
}

// Builds the view of the world that the target pickers work on. Most entries are callbacks that
// read live state when called, while the effect timer, vision mode and candidate list are fixed
// here. The host should therefore be built anew for a pick, as targeting_host does, and it must
// not outlive the session whose pointer it holds.
TargetPickHost CombatPlaySession::pick_host(std::uint64_t actor) {
    Impl& s = *impl_;
    TargetPickHost host;
    SoloActorSimulation& picker = s.world.actor(actor);
    host.player = picker.handle();
    host.object_id = [this](std::uint64_t h) { return object_id(h); };
    host.root_bytes = [this](std::uint64_t h) { return root(h); };
    host.position_e4 = [this](std::uint64_t h) {
        const Impl& i = *impl_;
        return i.world.actor(i.actor_index(h, std::source_location::current())).position();
    };
    host.eye_c0 = [this](std::uint64_t h) {
        Impl& i = *impl_;
        return i.combat_actors->node_position(i.actor_index(h, std::source_location::current()),
                                              255);
    };
    host.kind_c4 = [this](std::uint64_t h) { return kind_c4(h); };
    host.stealth_44 = [this](std::uint64_t h) {
        const Impl& i = *impl_;
        const std::uint64_t index = i.actor_index(h, std::source_location::current());
        // Without a stealth source each actor counts as having stealth 0.
        return i.config.stealth_of ? i.config.stealth_of(index) : 0;
    };
    host.actor_flag_346c = [this](std::uint64_t h) {
        const Impl& i = *impl_;
        return i.world.actor(i.actor_index(h, std::source_location::current())).flag_346c() != 0;
    };
    host.controller = [this](std::uint64_t h) -> std::optional<TargetPickThreat> {
        Impl& i = *impl_;
        const ActorCombatState& state =
            i.combat_world->actor_combat_state(i.actor_index(h, std::source_location::current()));
        TargetPickThreat threat;
        threat.progress = state.aim;
        // The target is reported only if the object behind the handle still has the ID that was
        // stored with it. Otherwise the threat keeps its progress but names no object.
        if (state.target != 0 && object_has_id(state.target, state.target_id))
            threat.object = state.target;
        return threat;
    };
    // The picker's handle is copied into the callback, so the test is always made from the
    // picker's side.
    host.enemy = [this, self = picker.handle()](std::uint64_t h) { return enemy(self, h); };
    host.blocker = [this](std::uint64_t target, std::int32_t min_age, bool fresh) {
        Impl& i = *impl_;
        return i.blocker(i.handles.at(i.config.player), target, min_age, fresh);
    };
    host.actor_matrix_f4 = [&picker] { return root_frame(picker.root_matrix()); };
    host.actor_frame_d8 = [&picker] { return pose_frame(picker.root_pose()); };
    // The camera frame comes from the configured player, whichever actor the host was built for.
    host.camera_frame_d8 = [this] {
        Impl& i = *impl_;
        return pose_frame(i.world.actor(i.config.player).root_pose());
    };
    host.held_record = [this, actor]() -> std::optional<HeldTargetRecord> {
        const WeaponRecord* record = impl_->held_record(actor);
        // With nothing held there is no record, which differs from a held item whose class or
        // range is 0.
        if (record == nullptr) return std::nullopt;
        return HeldTargetRecord{weapon_record_u8(*record, weapon_field::kHoldClass),
                                weapon_record_i32(*record, weapon_field::kRangeFar)};
    };
    // Without the throw session there is no blindness to read, so the timer is 0.
    host.effect_timer = s.throws ? s.throws->actor_entry(actor).blindness : 0.0f;
    host.vision_mode = picker.status_record().flash_byte;
    host.candidates = s.pick_candidates();
    return host;
}

PlayerCameraLookAtHost CombatPlaySession::camera_look_at_host() {
    PlayerCameraLookAtHost host;
    host.object_id = [this](std::uint64_t h) { return object_id(h); };
    host.resolve = [this](std::uint64_t h) {
        // The index itself is not needed: the call is made for its check of the handle, and once
        // it returns the answer is true.
        impl_->actor_index(h, std::source_location::current());
        return true;
    };
    host.root = [this](std::uint64_t h) { return root(h); };
    host.point = [this](std::uint64_t h, std::int32_t code) {
        Impl& i = *impl_;
        return i.combat_actors->node_position(i.actor_index(h, std::source_location::current()),
                                              code);
    };
    return host;
}

// ---- Weapon stage ----

void CombatPlaySession::Impl::pad_to_targeting(const PadCombatFields& pad) {
    // A null pointer in the pad means the field is not supplied, and the session then keeps its
    // own value. The stages call this before their work and targeting_to_pad after it.
    if (pad.lock_mode != nullptr) lock.mode = *pad.lock_mode;
    if (pad.word_0 != nullptr) targeting.status = *pad.word_0;
    if (pad.word_1 != nullptr) targeting.top_flag = *pad.word_1;
    if (pad.flags != nullptr) targeting.flags = *pad.flags;
}

// The mirror of pad_to_targeting: it covers the same four fields, and a null pointer is passed
// over here too.
void CombatPlaySession::Impl::targeting_to_pad(PadCombatFields& pad) const {
    if (pad.lock_mode != nullptr) *pad.lock_mode = lock.mode;
    if (pad.word_0 != nullptr) *pad.word_0 = targeting.status;
    if (pad.word_1 != nullptr) *pad.word_1 = targeting.top_flag;
    if (pad.flags != nullptr) *pad.flags = targeting.flags;
}

// Turns the trigger and the targeting record into fire requests for the player. It gathers the
// input and a host of callbacks, lets pad_weapon_block decide, and then writes both the targeting
// fields and the inventory back.
void CombatPlaySession::weapon_stage(PadCombatFields& pad) {
    Impl& s = *impl_;
    if (!s.in_frame) combat_play_fail("the weapon stage outside begin_frame / end_frame");
    const std::uint64_t p = s.config.player;
    SoloActorSimulation& player = s.world.actor(p);
    // The inventory view and the pad fields are both brought in before the host is built, since
    // its callbacks read them.
    s.combat_actors->read_inventory_view(p, *s.combat_world);
    s.pad_to_targeting(pad);
    PadWeaponInput input;
    input.trigger = s.input.fire_value;
    input.first_flag = pad.pad_byte_a;
    input.second_flag = pad.pad_byte_b;
    input.dt = s.input.dt;

    std::vector<WeaponInventoryEvent> events;
    // The host callbacks below hold references to ops, and ops records into events. These are
    // locals, so the host is good for this call only.
    WeaponInventoryOps ops =
        s.combat_world->install_inventory_host(p, *s.config.increased_ammo_unlock, true, events);
    PadWeaponHost host;
    host.fire_mode = [&s, p] { return current_hold_class(s.inventory(p), s.database); };
    // The states of the two hands are passed on only for an enabled player whose fire state has
    // them; otherwise the host keeps its defaults.
    if (player.enabled()) {
        if (const std::optional<std::array<std::uint8_t, 2>> hands =
                s.combat_actors->fire_state(p).secondary) {
            host.secondary_states = *hands;
            host.check_flag = 1;
        }
    }
    // The active slot is read when the callback runs, not when it is made, so a slot change during
    // the block is seen.
    host.first_count = [&ops] {
        return WeaponInventory::reserve_ammo(ops, ops.inventory.active_slot);
    };
    host.second_count = [&ops] {
        return WeaponInventory::loaded_ammo(ops, ops.inventory.active_slot);
    };
    host.repeats = [&ops] { return WeaponInventory::active_weapon_full_auto(ops); };
    host.release_latch = [&s, p] {
        if (s.inventory(p).inventory_object_exists != 0)
            combat_play_fail("00263080 on the inventory object (+8 set) is not hosted");
    };
    host.target_usable = [this](std::uint64_t handle, std::int32_t id) {
        // The handle test comes first, so a handle that is no actor's is simply unusable and its
        // ID is not looked up.
        return impl_->is_actor_handle(handle) && object_has_id(handle, id);
    };
    // A request is kept in the frame and queued as an action. The shot itself happens when
    // run_actor_action takes that action, not inside this stage.
    host.send = [this, &s, p](const ActorFireRequest& request) {
        s.frame.fire_requests.push_back(request);
        CombatActorAction action;
        action.actor = p;
        action.kind = CombatActorAction::kPlayerFire;
        // The rest of the request rides along in the bytes only the fire
        // routine reads, where a throw start takes its aim point and value.
        action.fire = fire_input_of(request);
        queue_actor_action(action);
    };
    // Computes the throw's arc for the frame without throwing anything. It needs a held item, a
    // throw session with tuning and gravity, and a player who is present; a missing one is a
    // failure, not an empty arc.
    host.throw_preview = [&s, p](const CombatPoint& point, float value) {
        const WeaponRecord* held = s.held_record(p);
        if (held == nullptr)
            combat_play_fail("the arc preview 0025cdc0 without a held record (001437e0)");
        if (!s.throws)
            combat_play_fail(
                "the arc preview 0025cdc0 without the throw session (the gravity 004f5430 / "
                "*004f5438, *004f7fe0)");
        const CombatThrowConfig& settings = s.throws->projectile_tuning();
        if (!settings.projectile_tuning || !settings.gravity)
            combat_play_fail("the arc preview 0025cdc0 without *004f7fe0 or the gravity 004f5430");
        const SoloActorSimulation& thrower = s.world.actor(p);
        if (thrower.present() == 0)
            combat_play_fail(
                "the arc preview's hand node (00132910) of an actor that is not present");
        // The arc leaves from the hand (node 20) with the held item's
        // maximum speed.
        const auto hand = thrower.node_position(20);
        const CombatPoint origin{hand[0], hand[1], hand[2], 1.0f};
        // A new preview replaces the frame's earlier one. The speed is an integer in the weapon
        // record, hence the conversion to float.
        s.frame.throw_arc = preview_throw_arc(
            origin, point, value,
            static_cast<float>(weapon_record_u32(*held, weapon_field::kPower)), *settings.gravity,
            (*settings.gravity)[2], *settings.projectile_tuning);
    };
    host.before_plain_fire = [&s] {
        // The count goes up before the notice is sent, so a listener that looks at the frame finds
        // this shot included.
        ++s.frame.shot_count;
        if (s.config.weapon_stage_notice) s.config.weapon_stage_notice();
    };
    host.controller_matrix = [&s, p] { return s.combat_actors->aim_view_shot_frame(p, 0, true); };
    host.aim_distance = [&s, p] {
        const WeaponInventory& weapons = s.inventory(p);
        // An unset range fails here, while the targeting host's view point falls back to a fixed
        // reach of 100 in the same case.
        if (weapons.aim_view_range_set == 0)
            combat_play_fail("the inventory's aim-view range +f4 is not set");
        return weapons.aim_view_range;
    };
    host.actor_matrix = [&player] { return root_frame(player.root_matrix()); };
    // The block changes s.targeting and, through the callbacks, the inventory, so the model check
    // and both write-backs have to come after it.
    pad_weapon_block(s.targeting, input, host);
    s.combat_world->require_weapon_models(events);
    s.targeting_to_pad(pad);
    s.combat_actors->write_inventory_view(p, *s.combat_world);
}

// ---- Weapon switch ----

void CombatPlaySession::weapon_switch_stage(const PadCombatFields& pad) {
    // Collects the switch button, the clock and the blocking conditions, and lets weapon_switch
    // decide between cycling and the choose menu. The inventory view is read just before that call
    // and written back just after it.
    Impl& s = *impl_;
    if (!s.in_frame) combat_play_fail("the weapon switch stage outside begin_frame / end_frame");
    const std::uint64_t p = s.config.player;
    WeaponSwitchInput in;
    in.select = s.input.switch_value;
    in.time = s.input.clock_ms;
    // With word_0 equal to 0x800 the switch is blocked, with 0x400 it is not, and a pad without
    // word_0 never blocks.
    in.blocked = pad.word_0 != nullptr && (*pad.word_0 & kSwitchBlockedBit) != 0 ? 1 : 0;
    // Lock mode 6 stands where the step reads its held class 6 (nothing to switch).
    in.held_class = pad.lock_mode != nullptr ? *pad.lock_mode : 0;
    in.action = s.world.actor(p).status_record().top_action;
    in.no_cycle = s.input.switch_inhibit;
    // The override stands for multiplayer as a whole: it sets this flag, and its presence is also
    // what installs multiplayer_send below.
    in.multiplayer = s.config.weapon_switch_override ? 1 : 0;
    WeaponSwitchHost host;
    host.can_open_menu = [&s, p] {
        // This is a question, not a change, so its event list is thrown away with the callback.
        std::vector<WeaponInventoryEvent> events;
        WeaponInventoryOps ops = s.combat_world->install_inventory_host(
            p, *s.config.increased_ammo_unlock, true, events);
        return WeaponInventory::can_change_weapon(ops);
    };
    // switch_body neither reads nor writes the view; it relies on the calls around weapon_switch
    // to do so.
    host.cycle = [&s](bool forward) { s.switch_body(forward); };
    host.open_choose_menu = s.input.choose_menu;
    if (s.config.weapon_switch_override)
        host.multiplayer_send = [&s, p] {
            const WeaponInventory& weapons = s.inventory(p);
            // An active slot above 7 means that nothing is held and is sent as item -1, which also
            // keeps the index inside the slots.
            s.config.weapon_switch_override(
                weapons.active_slot > 7 ? -1 : weapons.slots[weapons.active_slot].weapon_id);
        };
    s.combat_actors->read_inventory_view(p, *s.combat_world);
    weapon_switch(s.switch_state, in, host);
    s.combat_actors->write_inventory_view(p, *s.combat_world);
}

// Cycles the player's weapon one step in the given direction and logs the change. The caller has
// to have read the inventory view in, and has to write it back.
void CombatPlaySession::Impl::switch_body(bool forward) {
    const std::uint64_t p = config.player;
    // Kept as a copy, because the inventory is changed in place and the old slot could not be read
    // afterwards.
    const std::uint8_t before = inventory(p).active_slot;
    std::vector<WeaponInventoryEvent> events;
    WeaponInventoryOps ops =
        combat_world->install_inventory_host(p, *config.increased_ammo_unlock, true, events);
    WeaponInventory::cycle_weapon(ops, forward);
    combat_world->require_weapon_models(events);
    const WeaponInventory& weapons = inventory(p);
    const std::uint8_t after = weapons.active_slot;
    std::string text = "weapon switch (0x0024cd0c 00143a60(+3524, " +
                       std::string(forward ? "1" : "0") + ")): slot " + std::to_string(before) +
                       " -> " + std::to_string(after);
    // The item is named only for a real slot. Going from slot 2 to slot 3 with weapon 17 there
    // ends in "slot 2 -> 3 item 17"; a slot of 8 or above is logged without an item.
    if (after < 8) text += " item " + std::to_string(weapons.slots[after].weapon_id);
    line(std::move(text));
}

// ---- Reload ----

void CombatPlaySession::manual_reload() {
    Impl& s = *impl_;
    if (!s.in_frame) combat_play_fail("the manual reload outside begin_frame / end_frame");
    // A button value of 0 returns before the inventory view is touched, so a frame without the
    // button costs nothing.
    if (s.input.reload_value == 0.0f) return;
    const std::uint64_t p = s.config.player;
    s.combat_actors->read_inventory_view(p, *s.combat_world);
    std::vector<WeaponInventoryEvent> events;
    WeaponInventoryOps ops =
        s.combat_world->install_inventory_host(p, *s.config.increased_ammo_unlock, true, events);
    // The check runs first and its answer is kept, so that the view is written back even when a
    // reload is not possible.
    const bool can = WeaponInventory::can_reload(ops);
    s.combat_world->require_weapon_models(events);
    s.combat_actors->write_inventory_view(p, *s.combat_world);
    if (!can) return;
    // The reload is only queued. When its turn comes, reload() offers the check again through its
    // own host, because the inventory may have changed in the meantime.
    CombatActorAction action;
    action.actor = p;
    action.kind = CombatActorAction::kReload;
    queue_actor_action(action);
    s.line("manual reload (R3, 0x0024cde4 0024aa70): action 0x3c queued");
}

// Carries out a reload for one actor, the player or another. start_actor_reload decides the course
// and calls back for the check, the animation and the transfer of rounds; the events, notices and
// result are gathered in one record for the frame.
void CombatPlaySession::reload(std::uint64_t actor) {
    Impl& s = *impl_;
    SoloActorSimulation& a = s.world.actor(actor);
    ReloadRecord record;
    record.actor = actor;
    ActorReloadState state;
    const auto& status = a.status_record();
    state.action_state = static_cast<std::uint32_t>(status.top_action);
    state.action_flags = status.status_word_1();
    // Every actor the session hooks has its secondary component.
    state.may_animate = 1;
    state.actor = a.handle();
    ActorReloadHost host;
    host.can_reload = [&s, actor, &record] {
        // An actor without a known increased-ammo setting is treated as not having it. The events
        // go into the record, so the model check after the reload sees them.
        WeaponInventoryOps ops = s.combat_world->install_inventory_host(
            actor, s.increased_ammo(actor).value_or(false), true, record.events);
        return WeaponInventory::can_reload(ops);
    };
    host.hold_class = [&s, actor]() -> std::uint8_t {
        const WeaponRecord* held = s.held_record(actor);
        return held == nullptr ? 0 : weapon_record_u8(*held, weapon_field::kItemKind);
    };
    host.play_one_shot = [&s, actor](const SecondaryClipName& clip, std::uint8_t channel,
                                     const SecondaryOneShot& shot) {
        // The one-shot finishes through the secondary playback, which needs the throw session, so
        // the reload fails here instead of starting a clip that would not end.
        if (!s.throws)
            combat_play_fail(
                "the reload's one-shot (001cae20) completes only through the secondary playback "
                "001cb160 (CombatPlayConfig::throws)");
        return add_secondary_one_shot(s.combat_actors->secondary_state(actor), clip, channel, shot);
    };
    host.perform_reload = [&s, actor, &record] {
        std::vector<ReloadNote> notes;
        // Changes the actor's inventory in place and fills notes with what happened; the loop
        // turns the notes of kind 0 into HUD texts and ignores the rest.
        reload_held_weapon(s.inventory(actor), s.database, true, notes);
        for (const ReloadNote& note : notes) {
            if (note.kind != 0) continue;
            if (!s.config.localization)
                combat_play_fail(
                    "0013fd20's TransferAmmo HUD notice (003fdb50 / 00128bd0 / 00242b00) needs the "
                    "localization");
            // Looks up one key and logs what the lookup reports as missing, so a gap in the texts
            // leaves a trace in the log without stopping the reload.
            const auto localized = [&s](const std::string& key) {
                std::vector<std::string> missing;
                std::string text = pickup_text_or_empty(s.config.localization, key, "0013fd20", missing);
                for (std::string& line : missing) s.line(std::move(line));
                return text;
            };
            // The notice is the weapon's display name, a space, and the text for TransferAmmo,
            // each localized separately.
            record.notices.push_back(
                localized(weapon_record_string(s.database.record(note.weapon_id),
                                               weapon_field::kDisplayKey, 32)) +
                " " + localized("TransferAmmo"));
        }
    };
    // The view is read before the reload and written after it, so the callbacks in between work on
    // the actor's current inventory.
    s.combat_actors->read_inventory_view(actor, *s.combat_world);
    record.result = start_actor_reload(state, host);
    s.combat_world->require_weapon_models(record.events);
    s.combat_actors->write_inventory_view(actor, *s.combat_world);
    // The record is moved away here, so this has to stay the last use of it; the callbacks above
    // also refer to it.
    s.frame.reload_records.push_back(std::move(record));
}

// ---- Actions ----

void CombatPlaySession::queue_actor_action(const CombatActorAction& action) {
    // Adds to the end of the queue and runs nothing, so an action can be queued from inside a
    // stage without changing the state that the stage is working on.
    impl_->actions.push_back(action);
}

// Executes one action by its kind. An unknown kind is a failure, and after a handled one the
// inventory views are read in again, so that the next step starts from what the action left
// behind.
void CombatPlaySession::run_actor_action(const CombatActorAction& action) {
    Impl& s = *impl_;
    switch (action.kind) {
        case CombatActorAction::kReload:
            reload(action.actor);
            break;
        case CombatActorAction::kAim:
            s.run_aim_action(action.actor, action.aim, "an AI action the aim handler does not take");
            break;
        case CombatActorAction::kPlayerFire:
        case CombatActorAction::kAiFire: {
            WeaponFireInput fire = action.fire;
            if (action.kind == CombatActorAction::kAiFire) {
                // AI fire names its target by ID, and the handle is found only now. If ID 57 no
                // longer leads to an actor, the handle becomes 0 and the ID -1, so the two agree
                // that there is no target. A player's request keeps its target as given.
                const std::uint64_t target = fire.target_id == -1 ? 0 : s.actor_of(fire.target_id);
                fire.target = target;
                if (target == 0) fire.target_id = -1;
            }
            // Marks where this request's events will begin. With 5 events already in the frame,
            // the notices and follow-ups start at index 5 and do not repeat the older ones.
            const std::size_t first_new = s.frame.events.size();
            s.combat_world->fire_request(action.actor, fire);
            s.combat_world->pump(s.frame.events);
            // The views are written out before the notices and follow-ups run, so code reached
            // from them finds the inventory as it is after the shot.
            s.combat_actors->write_inventory_views(*s.combat_world);
            s.fire_notices_from(first_new);
            s.fire_event_followups(first_new);
            break;
        }
        default:
            combat_play_fail("an actor action of kind " + std::to_string(action.kind) +
                             " is none of fire, AI fire, aim and reload");
    }
    s.combat_actors->read_inventory_views(*s.combat_world);
}

void CombatPlaySession::set_fire_notice(std::uint64_t actor,
                                        std::function<void(std::uint64_t, bool)> notice) {
    // at() throws for an actor without an entry, so the list must have been sized before a notice
    // is set.
    impl_->fire_notices.at(actor) = std::move(notice);
}

void CombatPlaySession::Impl::fire_notices_from(std::size_t from) {
    for (std::size_t i = from; i < frame.events.size(); ++i) {
        // The event is copied because a notice may add to frame.events, and growth of the vector
        // would leave a reference dangling. The size is read again on each pass, so events added
        // that way are visited too.
        const CombatEvent event = frame.events[i];
        // Only weapon events of kind 10 call for a notice; their shooter must have a linked
        // callback, and its absence is a failure.
        if (!event.weapon || event.weapon->kind != 10) continue;
        if (event.actor >= fire_notices.size() || !fire_notices[event.actor])
            combat_play_fail(
                "the fire notice +cc (0014f460) of an AI shooter without a linked controller");
        fire_notices[event.actor](event.weapon->handle, event.weapon->flag != 0);
    }
}

void CombatPlaySession::Impl::fire_event_followups(std::size_t from) {
    for (std::size_t i = from; i < frame.events.size(); ++i) {
        // A copy again, since the calls below may lead to more events in the frame.
        const CombatEvent event = frame.events[i];
        if (!event.weapon) continue;
        const auto value = static_cast<std::uint32_t>(event.weapon->value);
        switch (event.weapon->kind) {
            case 12:
                world.actor(event.actor).send_out_of_ammo(value);
                break;
            case 17:
                world.actor(event.actor).weapon_visibility_changed(value);
                break;
            case 11:
                // The reload goes to exactly one receiver: the session's action sink if set, else
                // the config's callback, else the local queue. The first two are given the same
                // action number, 0x3c, which is 60 in decimal.
                if (action_sink) {
                    NpcAiSend reload;
                    reload.kind = 2;
                    reload.action = 0x3c;
                    action_sink(event.actor, reload);
                } else if (config.actor_action) {
                    config.actor_action(event.actor, 2, 60);
                } else {
                    // Queued like a manual reload, and carried out when run_actor_action reaches
                    // it.
                    CombatActorAction reload;
                    reload.actor = event.actor;
                    reload.kind = CombatActorAction::kReload;
                    actions.push_back(reload);
                }
                break;
            default:
                break;
        }
    }
}

// ---- Equipment ----

std::string CombatPlaySession::apply_equipment_loadout(const EquipmentLoadoutSelection& selection) {
    // Applies the chosen equipment to the player and returns a summary of the resulting inventory,
    // which is logged as well.
    Impl& s = *impl_;
    const std::uint64_t p = s.config.player;
    s.combat_actors->read_inventory_view(p, *s.combat_world);
    WeaponInventoryHost host =
        s.combat_world->inventory_host(p, *s.config.increased_ammo_unlock, true);
    if (s.config.weapon_models != nullptr && host.on_event) {
        // The accept's stand-in models become the real model of the item.
        host.on_event = [&s, forward = host.on_event](const WeaponInventoryEvent& event) {
            // Events that attach no loadout model pass through unchanged. The earlier handler is
            // held as a copy in forward; calling host.on_event here would call this function again
            // without end.
            if (!is_loadout_attach_event(event)) return forward(event);
            WeaponInventoryEvent real = event;
            const std::int32_t item = static_cast<std::int32_t>(event.words[4]) - kLoadoutModelBase;
            real.words[4] = weapon_record_u32(s.database.record(item), weapon_field::kModelHandle);
            // An item whose record has no model is not forwarded, so nothing is attached for it.
            if (real.words[4] != 0) forward(real);
        };
    }
    std::vector<WeaponInventoryEvent> events;
    // The namespace is spelled out because the member function of the same name would otherwise
    // hide the free one.
    tovik::apply_equipment_loadout(s.inventory(p), s.database, host, selection, events);
    std::erase_if(events, [](const WeaponInventoryEvent& e) { return is_loadout_attach_event(e); });
    s.combat_world->require_weapon_models(events);
    s.combat_actors->write_inventory_view(p, *s.combat_world);
    std::string summary = inventory_summary(s.inventory(p));
    s.line("Loadout accept (002bcb50): " + summary);
    return summary;
}

// Adds an item outside the mission scripts. Unlike add_player_weapon it makes no model test
// beforehand, passes true as the last argument of add_weapon, and returns the inventory summary
// instead of a success flag.
std::string CombatPlaySession::add_player_item(std::int32_t item) {
    Impl& s = *impl_;
    const std::uint64_t p = s.config.player;
    s.combat_actors->read_inventory_view(p, *s.combat_world);
    std::vector<WeaponInventoryEvent> events;
    WeaponInventoryOps ops =
        s.combat_world->install_inventory_host(p, *s.config.increased_ammo_unlock, true, events);
    WeaponInventory::add_weapon(ops, item, true, true);
    s.combat_world->require_weapon_models(events);
    s.combat_actors->write_inventory_view(p, *s.combat_world);
    // The summary is taken after the item is added, so it shows the new state.
    std::string summary = inventory_summary(s.inventory(p));
    s.line("Add item " + std::to_string(item) + " (00143df0): " + summary);
    return summary;
}

}  // namespace tovik
