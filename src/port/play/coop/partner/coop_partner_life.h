#pragma once
// A partner's life in the level: its activation on its first frame and its
// loadout, the diagnostic drop, the state lines of a live partner, going
// down, its own death fade and respawn poll, and the respawn at its
// checkpoint or beside the player. Everything acts on the current partner
// of the partner context; the partner's actor, its NPC controller and the
// combat session are reached through the host bundle, whose empty slots
// fail by name.
//
// Error texts (std::runtime_error):
//   "--coop-partner-drop: the partner's root is parented (001bc4b0 writes nothing)"
//   "--coop-partner: the partner's root is parented at its respawn (001bc4b0 writes nothing)"
//   "--coop-partner: partner_loadout auto without the loadout pool (00332ac0)"
//   "Combat: no roster entry for a population record"
//   "Coop partner life: the host's <slot> is not linked"

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "actor_fader.h"
#include "coop_box_trip.h"
#include "coop_catch_up.h"
#include "coop_combat_state.h"
#include "coop_orders.h"
#include "coop_partner_command.h"
#include "coop_rejoin.h"
#include "play_loadout.h"
#include "weapon_database.h"
#include "weapon_inventory.h"

namespace tovik {

struct CoopRespawnRequest {
    std::string reason;
    bool beside = false;
    bool pending = false;
};

// The life phase of one partner, kept from frame to frame.
struct CoopPartnerLife {
    bool active = false;
    bool loadout_accept_pending = false;
    bool down = false;
    std::uint8_t death_state = 0;  // 0 none, 1 dead, 2 fading out, 3 poll answered
    ActorFader fader;
    ActorRespawnPoll respawn_poll;
    CoopRespawnRequest request;
    std::int32_t last_mode = 0;
    std::int32_t last_action = 0;
    std::uint8_t last_crouch = 0;
    bool enabled = false;  // the partner record's enabled byte
    std::int32_t respawns = 0;
};

// --coop-partner-drop.
struct CoopDropRequest {
    std::uint32_t frame = 0;
    bool valid = false;
};

// The weapons a partner starts with and was last given.
struct CoopPartnerLoadout {
    std::array<std::int32_t, 2> record_weapons{-1, -1};
    bool record_present = false;
    std::optional<std::vector<std::int32_t>> given;
    std::optional<std::int32_t> draw;
    bool enabled = true;  // a respawned partner with nothing is re-armed
};

inline constexpr std::uint8_t kCoopLoadoutAuto = 0;
inline constexpr std::uint8_t kCoopLoadoutCopy = 1;
inline constexpr std::uint8_t kCoopLoadoutRecord = 2;

struct CoopPartnerLifeHost {
    // The world's script NPCs: activates the partner's world actor.
    std::function<void()> activate_world_actor;
    // The partner's actor.
    std::function<CoopRootTransform()> root;
    // Its published position when it has one, else its working position.
    std::function<CoopPoint()> position;
    std::function<std::int32_t()> life_state;  // 0 alive, 2 dying, 3 dead
    std::function<std::uint32_t(int word)> status_word;
    std::function<std::int32_t()> physical_mode;
    std::function<bool()> enabled;
    std::function<bool()> present;
    std::function<bool(const CoopRotationRows& rows, const CoopPoint& position)> teleport;
    std::function<void(const CoopRotationRows& rows, const CoopPoint& position,
                       const std::string& name)>
        set_checkpoint;
    std::function<void()> revive_at_checkpoint;
    std::function<void()> deactivate;  // through the actor world, flag 1
    std::function<void()> activate;
    std::function<void()> restore_health;  // hit points and armour to their maxima
    std::function<std::array<float, 2>()> health_and_armour;
    // The player.
    std::function<CoopRootTransform()> player_root;
    std::function<std::array<float, 16>()> player_checkpoint;  // row-major pose
    std::function<std::vector<CoopPoint>()> earlier_partners;  // positions, lower indices
    std::function<bool(const CoopPoint& from, const CoopPoint& to)> segment_blocked;
    // The NPC controller.
    std::function<bool()> has_controller;
    std::function<bool()> controller_ready;  // its service records are set up
    std::function<std::int32_t()> link_code;
    std::function<void(bool)> set_hold_fire;
    std::function<void()> stop_movement;
    std::function<void(std::int32_t node)> route_to_node;
    std::function<void()> reset_path_distance;
    std::function<void()> clear_path_event;
    std::function<void()> resume_ai_targeting;
    // The pending target record gets index -1 and the waiting count 0.
    std::function<void()> clear_pending_target;
    std::function<std::int32_t()> ai_mode;
    std::function<void(std::int32_t mode)> set_ai_mode;
    std::function<std::int32_t()> forget_npcs;  // answers the records forgotten
    std::function<void(std::int32_t item)> add_weapon_loaded;
    std::function<void(std::int32_t item)> add_weapon;
    std::function<void(std::int32_t item)> draw_weapon;
    std::function<void(std::int32_t item)> remove_weapon;
    // The combat session: the partner's weapon inventory and its population
    // record's two item words (none without a roster entry).
    std::function<const WeaponInventory*()> inventory;
    std::function<std::optional<std::array<std::uint32_t, 2>>()> roster_items;
    // The partner's crumb queue (logs the number cleared) and pickup trip.
    std::function<void(const std::string& reason)> clear_pending_crumbs;
    std::function<void()> cancel_pickup_trip;
    // The rest of the partner step's per-frame markers the respawn clears:
    // box and errand bookkeeping, this frame's order.
    std::function<void()> clear_step_markers;
};

// The level's loadout inputs.
struct CoopLoadoutSource {
    std::uint8_t mode = kCoopLoadoutRecord;
    std::string mode_name = "record";  // partner_loadout_name of the mode
    bool combat_session = false;
    const WeaponDatabase* database = nullptr;
    std::optional<EquipmentLoadoutSelection> accepted;  // the player's accepted one
    std::optional<std::vector<std::int32_t>> pool;      // the level's loadout pool
};

// Everything the life step reads and writes of the current partner.
struct CoopPartnerLifeStep {
    const CoopPartnerLifeHost& host;
    const NpcNodeGraph& graph;
    std::uint32_t frame = 0;
    float frame_time = 0.0f;
    std::int32_t script_npc = 0;
    std::uint64_t actor = 0;  // its key in the partner shield
    std::size_t partner = 0;  // its agent slot is partner + 1
    float height_tolerance = 3.0f;
    bool shield = false;  // --partner-stealth
    const CoopLoadoutSource& loadout_source;
    CoopPartnerLife& life;
    CoopPartnerLoadout& loadout;
    CoopPartnerOrders& orders;
    CoopCombatState& combat;
    CoopPartnerRouteState route;
    CoopBoxTrip& box_trip;
    CoopCatchUpState& catch_up;
    CoopRejoinState& rejoin;
    std::optional<PartnerCommand>& command;
    bool& buddy_latch;
    std::int32_t saved_ai_mode = 0;
    std::ostream& out;
};

enum class CoopLifePhase : std::uint8_t {
    activated,  // its first frame: nothing else for it
    loadout,    // handed its loadout on the Accept: nothing else
    down,       // dying, dead or respawning
    live,       // the live step runs, starting with coop_partner_state_logs
    idle,       // alive but disabled
};

// The start of the partner step: the drop, the activation, the Accept and
// the life phase.
CoopLifePhase coop_partner_life_step(const CoopPartnerLifeStep& step, const CoopDropRequest& drop);
void coop_partner_state_logs(const CoopPartnerLifeStep& step);

void coop_respawn_partner(const CoopPartnerLifeStep& step, const std::string& reason, bool beside);

// At the level set-up, once per partner in its context.
void coop_note_record_items(const CoopPartnerLifeStep& step);
void apply_partner_loadout(const CoopPartnerLifeStep& step, const std::string& reason);

}  // namespace tovik
