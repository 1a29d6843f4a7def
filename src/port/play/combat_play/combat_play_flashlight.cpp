// The session's side of flashlights: one record per actor that owns one (the
// local player and remote humans), their object IDs of category 231, the
// toggles and removals, and the notices that register their lit spots.

#include "actor_throws.h"
#include "combat_play.h"
#include "combat_play_impl.h"
#include "combat_throws.h"
#include "npc_ai_system.h"
#include "secondary_states.h"

namespace tovik {

namespace {

constexpr std::int32_t kFlashlightIdCategory = 231;
// This numbers an attachment point on the model, while the next constant numbers an inventory
// slot. Both happen to be 7, but they index different things and are not interchangeable.
constexpr std::uint8_t kFlashlightAttachPoint = 7;
constexpr std::uint8_t kFlashlightSlot = 7;
// The goggles are carried in hold slot 6.
constexpr std::uint8_t kGogglesSlot = 6;
// The hands' one-shot channel, on which the "switch_on_ir" clip plays.
constexpr std::uint8_t kGogglesOneShotChannel = 3;
// Bit 0x10 of an actor's stealth word 4 keeps its beam from lighting actors.
constexpr std::uint32_t kStealthBeamBit = 0x10;

}  // namespace

// Each caller fetches the pools before it changes a flashlight record, so a session configured
// without lights stops here with the record still untouched.
LevelLights& CombatPlaySession::Impl::light_pools() {
    if (config.lights == nullptr)
        combat_play_fail(
            "the flashlight's point lights (0045b610 / 0045ae70) need the level's light pools "
            "(CombatPlayConfig::lights)");
    return *config.lights;
}

// Maps a lit spot's key back to its record by taking off the base: key kLitSpotIdBase + 3 gives n
// = 3, the flashlight of actor 3. A flashlight that is off counts as having no lit spot. The
// pointer aims into the flashlights array, so don't hold it across create_flashlight, which can
// grow that array.
const FlashlightState* CombatPlaySession::Impl::lit_record(std::uint64_t handle) const {
    // The handle is unsigned, so one below the base would wrap to a huge n in the subtraction.
    // Actor handles are turned away separately, because being above the base does not prove a
    // handle is a spot key.
    if (handle < kLitSpotIdBase || is_actor_handle(handle)) return nullptr;
    const std::uint64_t n = handle - kLitSpotIdBase;
    if (n >= flashlights.size() || !flashlights[n] || flashlights[n]->on == 0) return nullptr;
    return &*flashlights[n];
}

// Looser than lit_record: a flashlight that exists but is switched off still owns its key.
bool CombatPlaySession::Impl::is_spot_key(std::uint64_t handle) const {
    if (handle < kLitSpotIdBase || is_actor_handle(handle)) return false;
    const std::uint64_t n = handle - kLitSpotIdBase;
    return n < flashlights.size() && flashlights[n].has_value();
}

// Can be called again for the same actor: an existing record and its ID are left as they are. An
// actor without its inventory flag gets array room but no record.
void CombatPlaySession::Impl::create_flashlight(std::uint64_t actor) {
    // Only the first array's size is tested, so the three must grow together; other code relies on
    // one actor index fitting all of them. Creating for actor 4 in empty arrays makes each 5 long,
    // with -1 as the ID of every actor that has no flashlight yet.
    if (flashlights.size() < actor + 1) {
        flashlights.resize(actor + 1);
        goggles_bytes.resize(actor + 1);
        lit_spot_ids.resize(actor + 1, -1);
    }
    if (!config.inventory_flags.at(actor) || flashlights[actor]) return;
    // Counters supplied by the configuration take precedence, so IDs continue that shared
    // sequence; the session's own counters serve only when none are given.
    DynamicIdCounters& counters =
        config.dynamic_ids != nullptr ? *config.dynamic_ids : own_dynamic_ids;
    // The callback answers true for a candidate already held by an existing flashlight. An ID
    // counts only while its record exists, so a removed flashlight does not block its old number.
    const std::uint32_t id = allocate_dynamic_object_id(
        counters, kFlashlightIdCategory, [this](std::uint32_t candidate) {
            for (std::size_t k = 0; k < flashlights.size(); ++k)
                if (flashlights[k] && lit_spot_ids[k] == static_cast<std::int32_t>(candidate))
                    return true;
            return false;
        });
    lit_spot_ids[actor] = static_cast<std::int32_t>(id);
    flashlights[actor] = make_flashlight(handles.at(actor), kLitSpotIdBase + actor);
}

// add_registered also declines a spot that is already listed, so the index_of test tells the two
// refusals apart: a repeated notice stays silent, and only a full list is logged.
void CombatPlaySession::Impl::register_lit_spot(std::uint64_t actor) {
    const std::uint64_t key = kLitSpotIdBase + actor;
    if (add_registered(key, lit_spot_ids.at(actor)))
        line("0022c650 registered the lit spot of actor " + std::to_string(actor));
    else if (!target_list.list.index_of(key))
        line("0022c650: the 30 slots are full, the lit spot of actor " + std::to_string(actor) +
             " not registered");
}

// Carries out, in order, the notices that the flashlight functions leave behind. Each one is
// copied into the frame's record first, including kinds that need no action here.
void CombatPlaySession::Impl::apply_flashlight_notices(std::uint64_t actor,
                                                       const std::vector<GogglesEvent>& notices) {
    for (const GogglesEvent& notice : notices) {
        frame.flashlight_notices.emplace_back(actor, notice);
        switch (notice.kind) {
            case 1:
                combat_world->set_slot_flag(actor, kFlashlightSlot,
                                            static_cast<std::uint8_t>(notice.value));
                break;
            case 2:
                register_lit_spot(actor);
                break;
            case 3: {
                const std::uint64_t key = kLitSpotIdBase + actor;
                // The spot may never have been listed, for instance when the slots were full, so
                // removal depends on finding it. The target list and registrations are cleared
                // together to keep them in agreement.
                if (target_list.list.index_of(key)) {
                    target_list.remove(key);
                    std::erase_if(registrations, [&](const AreaObjectEntry& entry) {
                        return entry.handle == key;
                    });
                }
                line("0022c720 unregistered the lit spot of actor " + std::to_string(actor));
                break;
            }
            case 4:
                // remove_remote_flashlight handles kind 4 itself and never passes it on to this
                // function.
                combat_play_fail(
                    "0045b990 (the flashlight's destructor) is not reached in an actor frame");
            case 6: {
                // A tap while the goggles are worn switches their infrared.
                const std::uint32_t word = goggles_switch(actor, notice.value, false, true);
                std::string text = "001992b0 (flashlight toggle) actor " + std::to_string(actor) +
                                   " value " + std::to_string(static_cast<std::int32_t>(notice.value));
                // The low byte of the word says the switch took effect and the next byte whether
                // the clip was accepted. Switching off plays no clip, so a value of 0 skips this
                // text.
                if (notice.value != 0 && (word & 0xFFu) != 0)
                    text += ((word >> 8) & 0xFFu) != 0 ? ": switch_on_ir accepted"
                                                       : ": switch_on_ir refused";
                if (((word >> 16) & 0xFFu) != 0) text += ", cEquipGogglesMsg sent";
                line(text);
                break;
            }
            default:
                break;
        }
    }
}

// Mode 0 is settled here and returns 0 or 1; any other mode goes to start_goggles, whose word
// packs four results, one per byte. The forced argument only matters for switching off, where it
// overrides the lock.
std::uint32_t CombatPlaySession::Impl::goggles_switch(std::uint64_t actor, std::uint32_t mode,
                                                      bool forced, bool send) {
    if (!throws)
        combat_play_fail(
            "0025200c: the IR switch 00199590 needs the throw session (CombatPlayConfig::throws)");
    if (actor >= handles.size())
        combat_play_fail("00199590: the goggles switch of actor " + std::to_string(actor) +
                         ", which the session does not have");
    ItemTriggerState& state = combat_world->item_trigger_state(actor);
    const std::int32_t item = inventory(actor).slots[kGogglesSlot].weapon_id;
    // An item ID of -1 means the slot is empty; start_goggles then receives null and the database
    // is not asked for a record.
    const WeaponRecord* goggles = item != -1 ? &database.record(item) : nullptr;
    if (mode == 0) {
        // Off: nothing to take off while the goggles are not on or going on,
        // and the lock keeps them on unless the switch is forced.
        if (state.goggle_state == 0) return 0;
        // goggles_bytes grows only when flashlights are created, so an actor beyond its end has no
        // lock byte and counts as unlocked.
        const bool locked = actor < goggles_bytes.size() && goggles_bytes[actor].lock != 0;
        if (locked && !forced) return 0;
        throws->switch_ir(actor, 0);
        state.goggle_state = 0;
        world.actor(actor).status_record().ir_mode = 0;
        // Only the low byte is set, so the caller reads neither an accepted clip nor a sent
        // message.
        return 1;
    }
    SecondaryOneShot shot;
    shot.owner = handles[actor];
    // The callback holds a reference to the local shot, so it must not be kept after this call
    // returns.
    const OneShotStart one_shot = [this, actor, &shot](const SecondaryClipName& name) {
        return add_secondary_one_shot(combat_actors->secondary_state(actor), name,
                                      kGogglesOneShotChannel, shot);
    };
    // A change that came from the network arrives with send false, which keeps it from being
    // announced again.
    const bool report = send && static_cast<bool>(config.goggles_message);
    const std::uint32_t result = start_goggles(state, static_cast<std::int32_t>(mode), false, true,
                                               goggles, report, one_shot);
    // The mode the switch started with is the one the clip's switch point
    // hands on (status byte 272, which the item triggers read).
    world.actor(actor).status_record().ir_mode = static_cast<std::uint8_t>(state.last_request);
    // The third byte says a message is due and the top byte is its content: a result of 0x02010101
    // sends 2.
    if (report && ((result >> 16) & 0xFFu) != 0)
        config.goggles_message(actor, static_cast<std::uint8_t>(result >> 24));
    return result;
}

std::uint32_t CombatPlaySession::goggles_switch(std::uint64_t actor, std::uint32_t mode,
                                                bool forced) {
    return impl_->goggles_switch(actor, mode, forced, true);
}

// Applies a state decided elsewhere: forced, so the local lock cannot hold the goggles on, and
// without sending a message back.
std::uint32_t CombatPlaySession::receive_goggles(std::uint64_t actor, bool on) {
    return impl_->goggles_switch(actor, on ? 1 : 0, true, false);
}

void CombatPlaySession::create_remote_flashlight(std::uint64_t actor) {
    Impl& s = *impl_;
    if (actor >= s.config.inventory_flags.size() || s.world.actor(actor).is_player())
        combat_play_fail("a remote flashlight requires a role-3 human stand-in");
    // This must precede create_flashlight, which quietly makes nothing for an actor whose flag is
    // unset. Setting the flag also keeps a later call from promoting the inventory twice.
    if (!s.config.inventory_flags[actor]) {
        s.combat_world->promote_inventory(actor);
        s.config.inventory_flags[actor] = true;
        s.combat_actors->write_inventory_view(actor, *s.combat_world);
    }
    s.create_flashlight(actor);
}

// The press length picks the action: a long press goes to goggles_hold, a short one to
// flashlight_tap. Both work on the record and the goggles bytes and only queue notices; the
// effects on the rest of the session follow in apply_flashlight_notices.
void CombatPlaySession::flashlight_toggle(std::uint64_t actor, bool long_press) {
    Impl& s = *impl_;
    if (actor >= s.flashlights.size() || !s.flashlights[actor])
        combat_play_fail(
            "the flashlight toggle of an actor without the object +33ec (roles 1 / 3)");
    SoloActorSimulation& a = s.world.actor(actor);
    const FlashlightToggleInput input =
        flashlight_toggle_input(s.inventory(actor), s.database, s.combat_actors->position(actor),
                                a.is_player(), a.controlled() != 0);
    LevelLights& pools = s.light_pools();
    // The infrared byte is the status record's, which the switch writes.
    s.goggles_bytes[actor].ir_mode = a.status_record().ir_mode;
    std::vector<GogglesEvent> events;
    if (long_press)
        goggles_hold(*s.flashlights[actor], s.goggles_bytes[actor], pools, input, events);
    else
        flashlight_tap(*s.flashlights[actor], s.goggles_bytes[actor], pools, input, events);
    s.apply_flashlight_notices(actor, events);
}

// Sets the given state directly instead of toggling, and bypasses the tap and goggles logic that
// the local button goes through.
void CombatPlaySession::toggle_remote_flashlight(std::uint64_t actor, bool on) {
    Impl& s = *impl_;
    if (actor >= s.flashlights.size() || !s.flashlights[actor] || s.world.actor(actor).is_player())
        combat_play_fail("remote flashlight has no role-3 object");
    FlashlightSwitchRequest request;
    request.position = s.combat_actors->position(actor);
    request.flashlight_item = s.inventory(actor).slots[kFlashlightSlot].weapon_id;
    request.has_owner = 1;
    LevelLights& pools = s.light_pools();
    std::vector<GogglesEvent> events;
    switch_flashlight(*s.flashlights[actor], pools, on, request, events);
    s.apply_flashlight_notices(actor, events);
}

void CombatPlaySession::remove_remote_flashlight(std::uint64_t actor) {
    Impl& s = *impl_;
    // Having no flashlight is not an error here, so removing twice is harmless. This test comes
    // before the player check, so a player without a flashlight also returns quietly.
    if (actor >= s.flashlights.size() || !s.flashlights[actor]) return;
    if (s.world.actor(actor).is_player())
        combat_play_fail("the local flashlight is not a remote object");
    LevelLights& pools = s.light_pools();
    std::vector<GogglesEvent> events;
    destroy_flashlight(*s.flashlights[actor], pools, events);
    for (const GogglesEvent& event : events) {
        // The deletion notice is recorded apart, since apply_flashlight_notices fails on it. The
        // others are passed on one at a time, which preserves their order around it.
        if (event.kind == 4) {
            s.frame.lit_spot_events.emplace_back(actor, event);
            s.line("0045b990 deleted the lit spot of actor " + std::to_string(actor));
        } else {
            s.apply_flashlight_notices(actor, {event});
        }
    }
    s.combat_world->clear_attached_model(actor, kFlashlightAttachPoint);
    // The record goes only after its notices are applied. The array keeps its length because
    // positions are actor indices, and the -1 lets create_flashlight start afresh with a new ID.
    s.flashlights[actor].reset();
    s.lit_spot_ids[actor] = -1;
}

// Does nothing unless the flashlight exists and is on. Otherwise it gathers the beam's
// surroundings, runs update_flashlight once, and passes on the actors it reports as lit.
void CombatPlaySession::flashlight_update_stage(std::uint64_t actor, float dt) {
    Impl& s = *impl_;
    if (actor >= s.flashlights.size() || !s.flashlights[actor] || s.flashlights[actor]->on == 0)
        return;
    const std::optional<CombatMatrix> attach =
        s.combat_actors->attach_frame(actor, kFlashlightAttachPoint);
    if (!attach)
        combat_play_fail(
            "the flashlight's attach point 7 (00385240) of a model without its attach slots");
    FlashlightUpdateInput input;
    input.attach = *attach;
    input.dt = dt;
    if (s.config.aim_view_camera) input.camera_position = s.config.aim_view_camera()[3];
    const SoloActorSimulation& holder = s.world.actor(actor);
    // Both conditions are needed: the stealth bit has no effect on the beam while the holder is
    // not enabled.
    input.restricted =
        (holder.stealth_state().word_4 & kStealthBeamBit) != 0 && holder.enabled() ? 1 : 0;
    input.beam_probe = [&s, actor](const FlashlightProbeRequest& request) {
        return s.beam_probe(actor, request, s.frame.flashlight_bullet_events);
    };
    // The NPCs that think this frame are the ones the lit spot can reach.
    const CombatPerceptionWorld* perception = s.perception_world.get();
    if (perception != nullptr) {
        input.think_list.reserve(perception->ai_system->think_list.size());
        for (const NpcThinkListEntry& entry : perception->ai_system->think_list) {
            const std::uint64_t npc = s.think_list_actor(*perception, entry);
            // NPCs go in by handle, so the lit results come back as handles and are turned into
            // actor indices again below.
            input.think_list.push_back({s.handles[npc], s.combat_actors->position(npc), 1, 1});
        }
    }
    LevelLights& pools = s.light_pools();
    FlashlightUpdateResult result;
    update_flashlight(result, *s.flashlights[actor], pools, FlashlightTuning{}, input);
    for (const FlashlightLitActor& lit : result.lit) {
        s.frame.flashlight_lit.emplace_back(actor, lit);
        // A lit NPC is asked to check its sight of the flashlight's owner.
        if (perception != nullptr && perception->sight_request)
            perception->sight_request(s.actor_index(lit.npc, std::source_location::current()),
                                      {lit.owner});
    }
}

// Returns the record whether the light is on or off, and null when the actor has none. The pointer
// lasts only until the flashlight is removed or the array grows.
const FlashlightState* CombatPlaySession::flashlight(std::uint64_t actor) const {
    const Impl& s = *impl_;
    return actor < s.flashlights.size() && s.flashlights[actor] ? &*s.flashlights[actor] : nullptr;
}

// Searches by light slot, not by actor. The claimed test matters because an unclaimed glare light
// may still carry an index equal to the slot.
std::optional<float> CombatPlaySession::flashlight_glare(std::uint64_t slot) const {
    for (const std::optional<FlashlightState>& light : impl_->flashlights)
        if (light && light->glare_light.claimed && light->glare_light.index == slot)
            return light->glare_intensity;
    return std::nullopt;
}

bool target_record_set(const CombatPlaySession& session, std::uint64_t actor) {
    return target_record_valid(session.flashlight(actor));
}

// The answer is -1 both for an actor past the arrays and for one without a flashlight. Switching
// the light off does not change the ID.
std::int32_t CombatPlaySession::flashlight_object_id(std::uint64_t actor) const {
    const Impl& s = *impl_;
    return actor < s.lit_spot_ids.size() ? s.lit_spot_ids[actor] : -1;
}

}  // namespace tovik
