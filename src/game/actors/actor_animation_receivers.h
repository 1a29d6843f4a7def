#pragma once
// The record of an actor's running actions, animation channels and held-item
// slots that animation events change, the host bundle through which those
// changes reach the combat side, and the per-call view of the actor.
//
// The inventory operations model what the actor holds: six slots, the
// selected slot and a hidden selection. They own no item and draw nothing;
// every effect goes through the host, addressed by the actor's inventory
// handle, and through the view's model-slot table.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "motion_controller.h"
#include "solo_actor_animation.h"

namespace tovik {

struct ActorAnimationReceiverState;

struct ActorInventorySlot {
    std::int32_t item = -1;  // -1: empty
    std::int32_t count = 0;
    bool operator==(const ActorInventorySlot&) const = default;
};

struct ActorAnimationInventoryOwner {
    std::uint64_t item = 0;
    std::uint8_t present = 0;
    std::uint8_t flag = 0;
};

// An item's attachable model part; parts of a kind above 7 are not attached.
struct ActorModelPart {
    std::uint32_t kind = 0;
};

// A request to an actor's AI controller or network owner.
struct ActorControllerRequest {
    std::uint64_t target = 0;
    std::int32_t kind = 0;  // 6, 10, 11, 13, 14, 15 or 16
    std::int32_t minus_one = -1;
    std::uint64_t key = 0;
    std::int32_t count = 1;  // 1 or 5
};

struct ActorAnimationSoundRequest {
    std::uint8_t kind = 0;
    std::uint32_t word = 0;
    std::array<std::uint8_t, 16> record{};
    std::uint64_t key = 0;
    std::uint64_t second_key = 0;
    std::uint32_t payload_word = 0;
    std::uint8_t payload_byte = 0;
    std::uint32_t one = 1;
};

struct ActorAnimationSoundPreset {
    std::uint8_t kind = 0;
    std::array<std::uint8_t, 16> record{};
    std::uint32_t word = 0;
    std::uint8_t byte = 0;
};

struct ActorLinkedActor {
    std::int32_t generation = 0;
    std::uint8_t present = 0;
};

// A target's effect origin (first four floats) and direction (last four).
using ActorEffectTransform = std::array<float, 8>;

// What an animation event is: kind 0 a motion notice, kind 1 a callback code.
struct ActorReceiverEvent {
    std::int32_t kind = 0;
    std::uint64_t key = 0;  // the receiving actor
    std::int32_t code = 0;
    std::int32_t sub_code = 0;
};

// Thirty-one callbacks, by position; an empty one means the service is not
// hosted for this actor.
struct ActorAnimationReceiverHost {
    using State = ActorAnimationReceiverState;
    using Request =
        std::function<void(const ActorControllerRequest&, State&, const MotionDeliveryView&)>;

    Request controller_queue;      // 0
    Request immediate_controller;  // 1
    std::function<void(const ActorAnimationSoundRequest&, State&, const MotionDeliveryView&)>
        code_sound;                                                   // 2
    std::function<ActorLinkedActor(std::uint64_t key)> linked_actor;  // 3
    std::function<void(std::uint64_t key, std::uint64_t channel, float weight)>
        linked_placement;                                                                  // 4
    std::function<ActorAnimationInventoryOwner(std::uint64_t inventory)> inventory_owner;  // 5
    std::function<std::uint64_t(std::uint64_t inventory)> attach_point_count;              // 6
    std::function<bool(std::uint64_t inventory, std::uint64_t slot)> attach_point_used;    // 7
    std::function<void(std::uint64_t inventory, std::uint64_t from, std::uint64_t to, State&)>
        swap_attach_points;  // 8
    std::function<void(std::uint64_t inventory, std::uint64_t slot,
                       const std::optional<ActorModelPart>& part, State&)>
        release_attached_part;                                                            // 9
    std::function<bool(std::uint64_t item)> release_filter;                               // 10
    std::function<void(std::uint64_t item, std::int32_t slot_item, State&)> out_of_ammo;  // 11
    std::function<void(std::uint64_t inventory, State&)> selection_sound;                 // 12
    std::function<void(std::uint64_t root_child, std::int32_t code, std::int32_t sub_code)>
        clear_root_child;                                         // 13
    std::function<bool(std::uint64_t key)> plays_player_role;     // 14
    std::function<void(State&)> world_pop;                        // 15
    std::function<void(State&)> complete_pending;                 // 16
    std::function<void(std::uint64_t root)> attach_related_root;  // 17
    std::function<std::optional<MotionEndpointPlacement>(const std::string& motion, float value)>
        climb_completion_motion;                                           // 18
    std::function<void(State&, const MotionDeliveryView&)> release_taser;  // 19
    std::function<void(State&)> reset_state;                               // 20
    std::function<std::array<float, 4>()> reset_placement;                 // 21
    std::function<void(const ActorAnimationSoundRequest&, State&, const MotionDeliveryView&)>
        queue_sound;                                                                        // 22
    std::function<ActorAnimationSoundPreset(std::int32_t code)> token_sound_preset;         // 23
    std::function<float(std::uint64_t root)> contact_root_height;                           // 24
    std::function<std::optional<std::uint64_t>(std::uint64_t projectile)> actor_of_object;  // 25
    std::function<std::optional<std::uint32_t>(std::uint64_t target)> receiver_lookup;      // 26
    std::function<ActorEffectTransform(std::uint64_t target, std::int8_t node)>
        token_node_matrix;  // 27
    std::function<void(std::uint32_t descriptor, const std::array<float, 4>&,
                       const std::array<float, 4>&, State&)>
        receiver_effect;                                                          // 28
    std::function<void(float launch, State&, const MotionDeliveryView&)> launch;  // 29
    std::function<std::uint64_t()> none_word;                                     // 30
};

// What an actor holds for its inventory receivers, installed by the throws:
// the model-slot table (its first model slot for each inventory slot, then
// its second) and the item part records.
struct SoloActorInventoryReceiver {
    std::array<std::uint8_t, 12> slot_table{};
    std::vector<std::optional<ActorModelPart>> item_parts;
};

// What the receivers see of the actor for one call.
struct ActorReceiverView {
    std::uint64_t key = 0;
    std::uint64_t second_key = 0;
    std::uint8_t present = 0;
    std::uint64_t linked_key = 0;  // 0: no linked actor
    float tuning = 0.0f;
    std::uint8_t tuning_present = 0;
    // Destination and source root anchors the delivery view moves.
    std::array<std::uint32_t, 2> root_bindings{};
    std::uint8_t root_bindings_present = 0;
    std::string climb_motion;
    float climb_value = 0.0f;
    std::uint8_t climb_present = 0;
    float contact_height = 0.0f;
    std::uint8_t contact_height_present = 0;
    std::uint64_t contact_root = 0;
    std::uint8_t contact_root_present = 0;
    std::uint8_t contact_sounds_present = 0;
    std::array<ActorAnimationSoundPreset, 3> contact_sounds{};
    std::uint64_t related_root = 0;
    std::uint8_t related_root_present = 0;
    std::map<std::int32_t, std::array<std::uint8_t, 16>> sounds;  // by event code
    std::map<std::int32_t, std::uint64_t> root_children;          // by event code
    // Set while the inventory change of a leaving or climbing actor needs no
    // forced preparation.
    std::uint8_t inventory_settled = 0;
    std::uint8_t reset_inventory_view = 0;  // the inventory a reset hands back
    // Node of the projectile's target at which its directional effect plays.
    std::optional<std::int8_t> target_node;
    std::uint8_t slot_table_present = 0;
    // Entries 0..5: first model slot of each inventory slot; 6..11: second.
    std::array<std::uint8_t, 12> slot_table{};
    bool item_definitions = false;
    std::vector<std::optional<ActorModelPart>> item_parts;
};

struct ActorAnimationReceiverState {
    static constexpr std::uint8_t kNoSelection = 6;
    static constexpr std::size_t kSlots = 6;

    std::uint32_t state_word = 0;
    std::uint32_t action_mask = 0;
    std::uint32_t action_seen = 0;
    std::uint32_t motion_flags = 0;
    std::uint32_t event_flags = 0;
    std::int32_t top_action = -1;
    std::array<std::uint8_t, 2> hold{};
    std::uint32_t channel_flags = 0;
    std::uint8_t tuning_pending = 0;
    float tuning_value = 0.0f;
    std::uint32_t channel_mask = 0;
    std::int32_t top_channel = -1;
    std::uint8_t completion_state = 0;
    std::uint8_t world_pending = 0;
    std::uint8_t linked_player = 0;
    std::uint8_t contact_armed = 0;
    float contact_height = 0.0f;
    std::uint64_t contact_root = 0;
    std::uint8_t channels_enabled = 0;
    // Inventory.
    std::uint8_t activity = 0;
    std::uint8_t activity_known = 0;
    std::uint64_t inventory = 0;
    std::array<ActorInventorySlot, kSlots> slots{};
    std::uint8_t selection = kNoSelection;
    std::uint8_t hidden_selection = kNoSelection;
    std::uint8_t busy = 0;
    std::array<std::int32_t, 2> counters{};
    std::int32_t pending_slot = -1;
    std::uint8_t held_item_active = 0;
    std::uint8_t inventory_view = 0;
    // Byte 200 of the status record: while set, the actor may not start a
    // throw or the hold-class-7 path (byte 25, the second hold byte, blocks
    // melee).
    std::uint8_t throw_blocked = 0;
    // Byte 272: the goggle mode the IR switch started with, passed on to the
    // switch once the "switch_on_ir" clip reaches its switch point.
    std::uint8_t ir_mode = 0;
    // Byte 274: the held item's reticle cycles (the crosshair then reads the
    // reticle weapon's index); byte 277: the crosshair state the player's pad
    // frame sets, which the vision HUD reads.
    std::uint8_t reticle_cycling = 0;
    // Byte 275: 1 while a flash's blinding counts triple for the actor.
    std::uint8_t flash_byte = 0;
    std::uint8_t crosshair_state = 0;
    // Links and projectiles.
    // The object held while action 17 or 18 is active; 0 when none.
    std::uint64_t held_object = 0;
    std::uint64_t linked_actor = 0;
    std::int32_t linked_generation = 0;
    std::uint8_t projectile_stage = 0;
    std::optional<std::uint64_t> pending_controller;
    std::uint8_t controlled = 0;
    std::uint8_t linked_pending = 0;
    std::array<float, 4> reset_placement{};
    std::uint64_t reset_word = 0;
    std::uint8_t reset_byte = 0;
    std::uint64_t projectile_id = 0;
    std::array<float, 4> projectile_aim{};
    float projectile_launch = 0.0f;

    // The selected slot while the actor holds its inventory view, else no
    // selection (6): the held-weapon class the navigation's stance and the
    // NPC AI read.
    std::uint8_t held_weapon_class() const {
        return inventory_view != 0 ? selection : kNoSelection;
    }

    // ---- Bit writers ----
    // Raises "Actor action index outside the priority mask" for 32 and up.
    void set_action_priority(std::uint32_t action, bool on);
    void set_action_flag(std::uint32_t action, bool on);
    // Nothing while channels are disabled; only bits 0..12 count for the top.
    void set_channel(std::uint32_t channel, bool on);

    // ---- Events ----
    // Works on a copy: a failing event leaves the state as it was.
    void deliver(const ActorReceiverView& view, const ActorReceiverEvent& event,
                 const MotionDeliveryView& delivery, const ActorAnimationReceiverHost& host);
    void receive_code(const ActorReceiverView& view, std::int32_t code,
                      const MotionDeliveryView& delivery, const ActorAnimationReceiverHost& host,
                      std::int32_t sub_code = 0);
    void play_code_sound(std::int32_t code, const ActorReceiverView& view,
                         const MotionDeliveryView& delivery,
                         const ActorAnimationReceiverHost& host);
    void queue_sound(const ActorAnimationSoundPreset& payload, const ActorReceiverView& view,
                     const MotionDeliveryView& delivery, const ActorAnimationReceiverHost& host);
    void clear_root_child(std::int32_t code, std::int32_t sub_code, const ActorReceiverView& view,
                          const ActorAnimationReceiverHost& host) const;

    // ---- Inventory ----
    // Status words 1 and 3 and byte 25 as the combat code names them.
    std::uint32_t status_word_1() const { return action_mask; }
    std::uint32_t status_word_3() const { return motion_flags; }
    std::uint8_t melee_blocked() const { return hold[1]; }
    // Takes the other record's inventory view fields (weapons-blocked byte,
    // inventory, slots, selections, lock, counters, level word, held item,
    // view present).
    void take_inventory_view(const ActorAnimationReceiverState& from);
    std::uint64_t inventory_handle() const;
    bool idle() const;
    void check_slot_table(const ActorReceiverView& view,
                          const ActorAnimationReceiverHost& host) const;
    void select(std::uint32_t index, const ActorReceiverView& view,
                const ActorAnimationReceiverHost& host);
    void hide(std::uint32_t mode, const ActorReceiverView& view,
              const ActorAnimationReceiverHost& host);
    void hide_current(const ActorReceiverView& view, const ActorAnimationReceiverHost& host);
    void refresh(const ActorReceiverView& view, const ActorAnimationReceiverHost& host);
    void validate(const ActorReceiverView& view, const ActorAnimationReceiverHost& host) const;
    void prepare_event(bool force, const ActorReceiverView& view,
                       const ActorAnimationReceiverHost& host) const;
    void restore_hidden(const ActorReceiverView& view, const ActorAnimationReceiverHost& host);
    void check_empty_hosting(const ActorReceiverView& view,
                             const ActorAnimationReceiverHost& host) const;
    void release_selected(const ActorReceiverView& view, const ActorAnimationReceiverHost& host);

private:
    void require_resolved() const;
    void check_event_hosting(const ActorAnimationReceiverHost& host) const;
};

}  // namespace tovik
