#pragma once
// The humans: the remote humans and their construction, the local player
// as the play publishes it, the inventory replicas, damage and health, the
// roster's services and the per-frame update of every human.

#include "lan_net_journal_records.h"
#include "lan_net_part.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik::lan {

// A DamageMsg to the object of a LAN key, in the order of its fields:
// the flags word (+1c), the routing byte (+20), the category (+2c), the
// type (+2d), the delivery byte (+2e) and the amount (+24).
struct DamageSend {
    std::uint32_t target_key = 0;
    std::uint32_t source_key = 0;
    std::uint32_t flags = 0;
    std::uint8_t kind = 0;
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    std::uint8_t c = 0;
    std::uint32_t amount = 0;
};

// A peer's DamageMsg as it reached an object of this console (the
// damage virtual +0x100 the received message calls): the target, the
// source as it was then, the category, the type and the amount.
struct ReceivedDamage {
    std::uint32_t target_key = 0;
    std::uint32_t source_key = 0;
    bool local_target = false;
    // The hit's zone (3 the armoured body, 2 the head) and its damage
    // type, as the sender's damage gave them.
    std::uint8_t category = 0;
    std::uint8_t type = 0;
    float amount = 0.0f;
    StatsTarget source;
    bool source_remote_human = false;
};

// A peer's health message as its receive (console 0x00431a70) applied
// it to an object of this console: the object's key, its block and the
// health. A message for an object this console does not know leaves
// nothing.
struct ReceivedHealth {
    std::uint32_t key = 0;
    std::uint32_t object = 0;
    std::int32_t health = 0;
    bool operator==(const ReceivedHealth&) const = default;
};

// The rounds the play grants with a weapon: a clip, and the total.
struct WeaponAmmoGrant {
    std::uint32_t clip = 0;
    std::uint32_t total = 0;
    bool operator==(const WeaponAmmoGrant&) const = default;
};

// The inventory replicas (the word at a human block +0x3524) and the
// held-item routine. What blocks a change of the held item: the lock
// byte (+0xef), the lock flag (+0xa0), the two lock values (+0xbc,
// +0xc0) and the side lock (+0x08 of the side record at +0x00).
struct InventoryLockState {
    std::uint8_t lock_byte = 0;
    std::uint8_t lock_flag = 0;
    std::uint8_t side_lock = 0;
    std::uint32_t lock_a = 0;
    std::uint32_t lock_b = 0;
    bool operator==(const InventoryLockState&) const = default;
};

// The floor object under the local player: its key and placement.
struct LocalFloor {
    std::uint32_t key = 0;
    PlacedObjectRecord placement;
};

// One remote human after its frame's network update.
struct RemoteHumanFrameState {
    std::uint32_t key = 0;
    std::uint32_t block = 0;
    std::uint32_t state_bits = 0;
    bool flag_31b3 = false;
    bool flag_31b4 = false;
    bool flag_31b5 = false;
    std::optional<std::uint8_t> reported_action;
    std::optional<std::int32_t> reported_health;
    std::optional<bool> invulnerable;
    bool flag_33a5 = false;
    bool operator==(const RemoteHumanFrameState&) const = default;
};

class LanHumans final : public LanNetPart {
public:
    using LanNetPart::LanNetPart;

    using NamedNpcReceiver = std::function<bool(const RemoteNamedNpc&)>;
    // The network roster's services for the in-game GUI host. A human is
    // named by its LAN key (the local player's or a remote human's with a
    // block); its network object is the word at block +0x3584, and while
    // that is 0 a read answers 0 and a write does nothing. An unknown key
    // fails naming the console routine the service stands for.
    std::uint8_t human_status(std::uint32_t key);                  // 0x184c80, byte +0x32
    void set_human_status(std::uint32_t key, std::uint8_t status);  // 0x184c60
    std::uint8_t human_headset(std::uint32_t key);                 // 0x184ca0, byte +0x33
    // The headset byte +0x33 of the human takes the local headset state
    // (the console byte 0x582b88).
    void give_headset(std::uint32_t key);                          // 0x2a3314
    // The transport's client list plus this console.
    std::uint32_t valid_client_count() const;
    // Of the four clients, this console's and each whose player block the
    // core knows (`client_player_block`).
    std::uint32_t clients_present();
    // Whether the local player's network object (the word at 0x01d43584)
    // exists: the network lobby waits for it, since the player's status in
    // the roster lives there.
    bool local_network_block_ready();
    // Whether the level's world still goes out to the clients (0x0042b4e0):
    // the level's objects are sent to every client by the network level
    // set-up, so until that set-up finished (and while the background load
    // pump still runs it) they are pending.
    bool pending_world_sends() const;
    // cHNE_SendPlayGame: the play-game byte and NetPlayGameMsg to every
    // client, through the translated routine.
    void send_play_game();
    // cNetKickMsg (generic ID 26) to every client, naming this console's
    // client and the kicked one; only once the local human is bound.
    void send_kick(std::int32_t victim);
    // Posts the DamageMsg to the target's block; true when the console
    // queued it for an object of this console, false when it went to the
    // network.
    bool send_damage(const DamageSend& damage);
    // The block a message object to `key` is delivered to: the local
    // player's (0x01d40000), else the last remote human with the key, else
    // the NPC's; 0 for none.
    std::uint32_t message_target_block(std::uint32_t key);
    // Set only while `send_damage` delivers: the actor message dispatch
    // notes there that this console queued the message.
    std::uint8_t damage_send_active = 0;
    std::uint8_t damage_send_echoed = 0;
    std::vector<ReceivedDamage> received_damage;
    // Console 0x01d38f20, the damage virtual of the port's blocks: a0 the
    // victim, a1 the attacker, a2 the category (the message's +45, the hit
    // zone), a3 the type (its +44), a4..a6 the flags of 004081e0's call
    // (0, 1, 0), a7 the amount's float bits.
    std::uint32_t receive_damage_virtual(std::span<const std::uint32_t> args);
    // Moves the received damage out.
    std::vector<ReceivedDamage> take_received_damage_messages();
    std::vector<ReceivedHealth> received_health;
    std::vector<ReceivedHealth> take_received_health_messages();
    std::vector<RemoteHuman> remote_humans;
    // The console block the last 0x00406ec0 rebuilt from a peer's compact
    // bytes (0: none): only such a block is a remote human's appearance.
    std::uint32_t expanded_appearance_block = 0;
    // Drops the typed records the play session never took.
    void discard_pending_messages();
    // The client whose creation message is being handled.
    std::uint16_t swapped_word = 0;
    // A remote human's object address -> its entry.
    std::map<std::uint32_t, std::uint64_t> remote_humans_by_object;
    std::vector<RemoteHumanRemoval> remote_human_lifecycles;
    // The floor record of the local player as the play last published it
    // (its four words); while present, the local player stands on a floor.
    std::optional<std::array<std::uint32_t, 4>> local_floor_record;
    // The last HUD message's text, copied into a departed human's record.
    std::string last_hud_message;
    // The console routines this part serves, each with its member.
    static std::span<const LanHandler> handlers();
    // Console 0x001b8130 as the core serves it: the human object at a0 with
    // its transform (a1), health (a4) and the construction block at the
    // caller's stack pointer (word 0 the address of the key).
    std::uint32_t construct_human(LevelLoadMemory& memory, std::span<const std::uint32_t> args,
                                  std::uint32_t caller_sp);
    // Runs the per-frame human synchronisation over every human character:
    // the local player once the play has bound it, then the remote humans.
    void sync_human_states();
    std::uint32_t humans_skipped = 0;
    // A remote human's object address -> its position (three words).
    std::map<std::uint32_t, std::array<std::uint32_t, 3>> remote_human_set;
    bool local_human_bound = false;
    // Removes the queued creation records whose human (its second word, the
    // block) is `human`, keeping the others in order; answers how many went.
    static std::uint32_t drop_client_records(std::vector<RemoteHumanLifecycle>& records,
                                             std::uint32_t human);
    // Runs the translated network update of one character unless its skip
    // byte +0x3269 is set (counted in `humans_skipped`).
    void update_character_network_object(std::uint32_t block);
    std::int32_t network_updates = 0;
    // Set once the local player's inventory snapshot has been applied.
    bool local_inventory_applied = false;
    // The human whose native step runs (0 for none), and the action 0x43
    // posted to it.
    std::uint32_t stepped_human = 0;
    std::uint8_t stepped_action_43 = 0;
    bool stepped_action_43_set = false;
    // The health set with a notice during the step.
    std::uint32_t stepped_value = 0;
    bool stepped_value_set = false;
    // The weapon the held-item routine selected for the stepped human while
    // an NPC section ran.
    std::int32_t stepped_held_item = 0;
    bool stepped_held_item_set = false;
    static InventoryLockState inventory_lock_state(const WeaponInventory& inventory);
    std::vector<HeldItemChange> held_item_changes;
    // Moves the held-item changes out with their journal events.
    std::vector<HeldItemChange> take_held_item_changes();
    std::vector<RemoteWeaponMessage> received_weapon_messages;
    // Moves the weapon messages out, applies each in order to its target's
    // console inventory replica, then erases their journal events. When an
    // application fails the queue is already empty and the journal keeps
    // its events.
    std::vector<RemoteWeaponMessage> take_received_weapon_messages();
    // One weapon operation on the replica (word +0x3524) of a target that is
    // still the key's live object; anything else is dropped silently.
    void apply_weapon_message(const RemoteWeaponMessage& message);
    // False (nothing written) while received events wait to be replayed or
    // the remote human's token is stale; the caller tries again next frame.
    bool publish_local_inventory(const WeaponInventory& snapshot);
    bool publish_remote_inventory(std::uint32_t key, std::uint64_t token,
                                  const WeaponInventory& snapshot);
    void refresh_local_inventory_lock(const InventoryLockState& state);
    bool refresh_remote_inventory_lock(std::uint32_t key, std::uint64_t token,
                                       const InventoryLockState& state);
    // Writes the snapshot into the replica of the human block; refuses a
    // held or previous slot outside the eight before writing anything.
    void write_inventory_snapshot(std::uint32_t block, const WeaponInventory& snapshot);
    void refresh_inventory_lock(std::uint32_t block, const InventoryLockState& state);
    bool apply_queued_inventory_snapshot(const QueuedActorTarget& target,
                                         const WeaponInventory& snapshot);
    // Console 0x001439b0 on the replica `replica`: 1 when the human now
    // holds the item, 0 when the replica's locks or its slots refuse it.
    std::uint32_t hold_item(std::uint32_t replica, std::int32_t item, bool quiet);
    // The held item a remote human's owner reports through its controller:
    // a forced change for the play when the replica is a listed human's,
    // then the replica holds the item when it does not already.
    void force_held_item(std::uint32_t replica, std::int32_t item);
    // A remote human's held-item change for the play: its kind-19 journal
    // event and the queued change.
    void report_held_change(const HeldItemChange& change);
    // The local player's block 0x01d40000 as the play publishes it each
    // frame, and the health and death fields of remote humans and NPCs.
    void publish_local_player(const std::array<float, 3>& position,
                              const std::array<std::array<float, 3>, 3>& rotation, float health,
                              const std::optional<std::array<std::uint32_t, 4>>& floor);
    static constexpr std::size_t kAppearanceBlockSize = 1088;
    void publish_local_appearance(std::span<const std::uint8_t, kAppearanceBlockSize> block);
    void set_local_state_byte(std::uint8_t value);
    void publish_local_character_state(std::int32_t a, std::int32_t b, std::uint8_t c,
                                       std::uint8_t d, std::uint8_t e, bool f, bool g,
                                       std::uint8_t h);
    void publish_local_floor(const std::optional<LocalFloor>& floor);
    bool set_remote_human_health(std::uint32_t key, std::uint64_t token, float health,
                                 std::uint8_t h, std::uint8_t state);
    bool apply_queued_death_state(const QueuedActorTarget& target, std::int32_t value,
                                  float health, std::uint8_t h, std::uint8_t state);
    // The console's health routine on the NPC's block (which tells the
    // peers in a network game).
    void set_npc_health(std::uint32_t key, std::int32_t health);
    // The local player's target as the other consoles read it: written into
    // the player's network state (0x01D43A00 of the block 0x01D40000)
    // through the console's own setters, with 0x01D43D00 as their argument
    // area; the setters do nothing while the player has no such state. A
    // locked object is named by its key (or object ID) and a byte, an
    // aimed-at point by its three floats.
    void publish_local_target(std::uint32_t key, std::uint8_t flag);
    void clear_local_target();
    void publish_local_aim_point(float x, float y, float z);
    // Chooses the local player's slot for an id (-1: none) in the slot table
    // of 0x01D43C00 and publishes the slot's item to the network state. The
    // first call of a level frees all six slots.
    void select_local_target_slot(std::int32_t id);
    bool local_target_slots_ready = false;
    // Named NPCs of other consoles received (0x002c6690), whether or not the
    // play attached one.
    std::uint32_t named_npc_creations = 0;
    std::vector<RemoteHumanFrameState> remote_human_frame_states;
    // Moves the frame states out; refused while the load pump runs.
    std::vector<RemoteHumanFrameState> take_remote_human_frame_states();
    // Updates every remote human's network object once the level's network
    // runs, queues their frame states, steps their network controllers and
    // then the local player's network object.
    void update_remote_humans_frame();
    // A received personal timer: shown here when this console owns its
    // target, else sent on to the owner.
    void route_personal_timer(std::uint32_t target_key, float seconds,
                              const std::function<void()>& show_locally,
                              const std::function<std::int32_t()>& display_value);
    // Whether a received shock's or taser hit's target is still the object
    // it named (`actual`: the play's stamp of that object now).
    bool shock_target_is_current(const RemoteShock& record, std::uint64_t actual) const;
    bool taser_target_is_current(const RemoteTaser& record, std::uint64_t actual) const;
    // The connected peers and this console.
    std::uint32_t player_count() const;
    // Forgets a script objective and clears its key-map slot.
    void forget_objective(std::uint32_t script_id);

    // The play session's hooks this part serves (lan_net_humans_hooks.inl).
#define TOVIK_LAN_CORE_HOOK(name, serves, ...) __VA_ARGS__ name;
#include "lan_net_humans_hooks.inl"
#undef TOVIK_LAN_CORE_HOOK

private:
    // Each serves its console routines (its rows in handlers()).
    LanServeMember serve_create_network_human;
    LanServeMember serve_002c6690;
    LanServeMember serve_01d38f0c;
    LanServeMember serve_00257040;
    LanServeMember serve_003c8c70;
    LanServeMember serve_copy_words;
    LanServeMember serve_01d38f1c;
    LanServeMember serve_00132280;
    LanServeMember serve_0013e020;
    LanServeMember serve_0014d3d0;
    LanServeMember serve_001bd590;
    LanServeMember serve_hud_message;
    LanServeMember serve_00406ec0;
    LanServeMember serve_004073c0;
    LanServeMember serve_001b8130;
    LanServeMember serve_controller_hand_over;
    LanServeMember serve_put_weapon_class;
    LanServeMember serve_hold_item;
};

}  // namespace tovik::lan
