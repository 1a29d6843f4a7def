#pragma once
// The computer co-op partner's kit: what it takes from a backpack or crate
// (never at the player's expense), which loadout it starts with, which of
// its guns it prefers near and far, and the trip it makes to a backpack.
// Everything here is a pure function over the weapon database and the
// agents' views; the co-op partner logic calls it every frame and prints the
// choice's text, whose wording explains each outcome. No combat session is
// needed. The mode names of --partner-loadout are parse_partner_loadout's
// (partner_loadout_mode.h).
//
// Error texts (std::runtime_error):
//   "partner_pickup_choice: an agent view without its inventory or capacity"
// and the weapon database's own for a record field outside the record.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "play_loadout.h"
#include "weapon_database.h"
#include "weapon_inventory.h"

namespace tovik {

// One agent (the partner or the player) as the choice sees it.
struct PartnerAgentView {
    const WeaponInventory* inventory = nullptr;  // not owned
    std::int32_t armour = 0;
    std::int32_t armour_maximum = 0;
    // The most rounds the agent can carry of an item.
    std::function<std::int32_t(std::int32_t item)> capacity;
};

struct PartnerBackpackEntry {
    std::int32_t item = -1;
    std::int32_t rounds = 0;     // the backpack's total rounds of the item
    std::uint8_t walk_over = 0;  // walking over the backpack hands it to the agent
    friend bool operator==(const PartnerBackpackEntry&, const PartnerBackpackEntry&) = default;
};

// One readable backpack as the partner sees it; the last four fields are the offer.
struct PartnerBackpackRead {
    std::uint64_t index = 0;
    std::array<float, 4> position{};
    std::array<float, 4> box_min{};
    std::array<float, 4> box_max{};
    std::uint8_t has_bounds = 0;
    std::uint8_t crate = 0;
    std::vector<PartnerBackpackEntry> entries;
    std::int32_t armour = 0;
    std::uint8_t take_all = 0;  // crates do not give on a walk-over
    std::uint8_t stolen = 0;    // the player's stolen weapons
    friend bool operator==(const PartnerBackpackRead&, const PartnerBackpackRead&) = default;
};

struct PartnerPickupChoice {
    enum Kind : std::uint8_t { kLeave = 0, kWalkOver = 1, kTakeItem = 2 };
    std::uint8_t kind = kLeave;
    std::int32_t item = -1;
    std::int32_t score = 0;
    std::string text;
    friend bool operator==(const PartnerPickupChoice&, const PartnerPickupChoice&) = default;
};

PartnerPickupChoice partner_pickup_choice(const WeaponDatabase& database,
                                          const PartnerBackpackRead& offer,
                                          const PartnerAgentView& partner,
                                          const PartnerAgentView& player);

// "106 pistol": the item ID and the record's name.
std::string partner_item_label(const WeaponDatabase& database, std::int32_t item);
// Loaded plus reserve rounds when the slot of the item's class holds exactly that item.
std::optional<std::int32_t> partner_held_rounds(const WeaponDatabase& database,
                                                const WeaponInventory& inventory,
                                                std::int32_t item);
bool player_needs_rounds(const WeaponDatabase& database, const PartnerAgentView& player,
                         std::int32_t item);
bool partner_usable_gun(const WeaponRecord& record);
bool partner_melee_weapon(const WeaponRecord& record);

// ---- Loadout and weapon preference ----

struct PartnerWeaponPreference {
    std::int32_t close = -1;
    std::int32_t far = -1;
    float switch_distance = 0.0f;
    friend bool operator==(const PartnerWeaponPreference&,
                           const PartnerWeaponPreference&) = default;
};

struct PartnerGunScore {
    std::int32_t item = -1;
    float score = -1.0f;
    friend bool operator==(const PartnerGunScore&, const PartnerGunScore&) = default;
};

// damage_mid x min(clip, word 96), as a 32-bit product.
std::int32_t partner_gun_score(const WeaponRecord& record);
// Whether a comes before b in the gun order.
bool partner_gun_better(const WeaponDatabase& database, std::int32_t a, std::int32_t b);
EquipmentLoadoutSelection partner_auto_selection(const WeaponDatabase& database,
                                                 const std::vector<std::int32_t>& items);
std::string loadout_selection_text(const WeaponDatabase& database,
                                   const EquipmentLoadoutSelection& selection);
std::optional<std::int32_t> selection_hand_item(const EquipmentLoadoutSelection& selection);
std::vector<std::int32_t> selection_items(const EquipmentLoadoutSelection& selection);
std::vector<std::int32_t> partner_usable_guns(const WeaponDatabase& database,
                                              const WeaponInventory& inventory);
PartnerGunScore partner_best_gun_at(const WeaponDatabase& database,
                                    const std::vector<std::int32_t>& items, float distance);
PartnerWeaponPreference partner_weapon_preference(const WeaponDatabase& database,
                                                  const WeaponInventory& inventory);
std::optional<std::int32_t> partner_empty_gun_switch(const WeaponDatabase& database,
                                                     const WeaponInventory& inventory);

// ---- The pickup trip ----

struct PartnerPickupCandidate {
    std::uint64_t backpack = 0;
    std::array<float, 4> position{};
    PartnerPickupChoice choice;
};

struct PartnerTripBlock {
    std::uint64_t backpack = 0;
    std::uint32_t until = 0;
    friend bool operator==(const PartnerTripBlock&, const PartnerTripBlock&) = default;
};

struct PartnerPickupTrip {
    std::uint64_t backpack = 0;
    bool active = false;
    std::optional<std::int32_t> item;
    std::array<float, 4> target{};
    std::uint32_t start_frame = 0;
    std::uint32_t next_scan = 0;
    std::uint32_t state_frame = 0;
    std::uint8_t state = 0;
    std::vector<std::array<float, 4>> approach;
    std::uint64_t approach_index = 0;
    bool arrived = false;
    std::vector<PartnerTripBlock> blocked;  // the cool-down list
    std::int32_t trips = 0;
};

struct PartnerTripLimits {
    std::int32_t scan_interval = 0;
    float partner_range = 0.0f;
    float player_range = 0.0f;
    float height_range = 0.0f;
    float arrive_radius = 0.0f;
    std::uint32_t timeout = 0;
    std::uint32_t cooldown = 0;
};

std::optional<std::size_t> choose_pickup_candidate(
    const std::vector<PartnerPickupCandidate>& candidates, const PartnerPickupTrip& trip,
    const PartnerTripLimits& limits, const std::array<float, 4>& partner,
    const std::array<float, 4>& player, std::uint32_t frame);
void start_pickup_trip(PartnerPickupTrip& trip, const PartnerPickupCandidate& candidate,
                       std::uint32_t frame);
// Five rings of eight spots round the centre, each ring nearest the reference first.
std::vector<std::array<float, 4>> pickup_approach_points(const std::array<float, 4>& centre,
                                                         const std::array<float, 4>& reference);
bool pickup_trip_arrived(const PartnerTripLimits& limits, const std::array<float, 4>& target,
                         const std::array<float, 4>& partner);
void end_pickup_trip(PartnerPickupTrip& trip, const PartnerTripLimits& limits,
                     std::uint32_t frame);

}  // namespace tovik
