/*
 * Decides which dropped backpack the partner should go to and what it should take there, which
 * weapons it starts with, and which gun it prefers at a given distance. The weapon tests and
 * rankings near the top feed all of these decisions, so changing one shifts pickups, loadouts and
 * gun switching together. A pickup begins with a choice per backpack, which the trip functions
 * then filter and rank by range, kind and score. A trip is started from the chosen candidate and
 * later ended, and ending it blocks that backpack for a while. That block list lives in the trip
 * state and is the one thing carried from one trip to the next. Weapon data and inventories are
 * only read here, and nothing is handed over by this code.
 */
#include "coop_partner_kit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "weapon_hit_rules.h"

namespace tovik {

namespace {

namespace wf = weapon_field;

constexpr std::uint64_t kPartnerNameLength = 32;
constexpr std::uint64_t kGunScoreWord = 96;
constexpr std::uint64_t kAmmoKindByte = 240;
// Classes at or above this are kept away from weapon_class_slot, because its result is used
// directly as an index into the inventory slots.
constexpr std::uint32_t kPartnerClassLimit = 10;

std::uint8_t item_class(const WeaponDatabase& database, std::int32_t item) {
    return weapon_record_u8(database.record(item), wf::kClass);
}

std::int32_t item_rating(const WeaponDatabase& database, std::int32_t item) {
    return weapon_record_i32(database.record(item), wf::kDamageMid);
}

// The agent's weapon in the slot of a class below 10.
std::int32_t weapon_in_class_slot(const WeaponInventory& inventory, std::uint32_t cls) {
    return inventory.slots[weapon_class_slot(cls)].weapon_id;
}

// Parts of a trace joined by ", ".
struct TraceList {
    std::string text;
    int count = 0;
    void add(const std::string& part) {
        if (count++ > 0) text += ", ";
        text += part;
    }
};

// Only the text is set, so kind, item and score keep the defaults of the type. The text is a trace
// of the reason and plays no part in the decision.
PartnerPickupChoice leave_with(std::string text) {
    PartnerPickupChoice result;
    result.text = std::move(text);
    return result;
}

// Components 0 and 1 are the ground plane and component 2 is the height, which is measured
// separately so that each can have its own limit.
float horizontal_distance(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    return std::sqrt(dx * dx + dy * dy);
}

float vertical_difference(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return std::fabs(a[2] - b[2]);
}

}  // namespace

// All conditions must hold together: a zero ammo kind byte, item kind 1 to 4, no explosion radius,
// no launcher class, an accepted damage type, a positive damage rating and class 2, 3 or 5. The
// positive rating matters to the pickup scoring, where a held weapon that fails this test counts
// as 0 and so loses to any gun that passes.
bool partner_usable_gun(const WeaponRecord& record) {
    const std::uint8_t kind = weapon_record_u8(record, wf::kItemKind);
    const std::uint8_t damage_type = weapon_record_u8(record, wf::kDamageType);
    const std::uint8_t cls = weapon_record_u8(record, wf::kClass);
    return weapon_record_u8(record, kAmmoKindByte) == 0 && kind >= 1 && kind <= 4 &&
           !(weapon_record_f32(record, wf::kExplosionRadius) > 0.0f) &&
           weapon_record_u8(record, wf::kLauncherClass) == 0 &&
           (damage_type == 0 || damage_type == 1 || damage_type == 13) &&
           weapon_record_i32(record, wf::kDamageMid) > 0 && (cls == 2 || cls == 3 || cls == 5) &&
           weapon_record_string(record, wf::kDisplayKey, kPartnerNameLength) != "base";
}

// This can never overlap with partner_usable_gun: it needs class 9 and a nonzero ammo kind byte,
// while the gun test needs class 2, 3 or 5 and a zero byte.
bool partner_melee_weapon(const WeaponRecord& record) {
    const std::uint8_t kind = weapon_record_u8(record, kAmmoKindByte);
    return weapon_record_u8(record, wf::kClass) == 9 && (kind == 3 || kind == 4);
}

std::string partner_item_label(const WeaponDatabase& database, std::int32_t item) {
    return std::to_string(item) + " " +
           weapon_record_string(database.record(item), wf::kDisplayKey, kPartnerNameLength);
}

// Returns loaded plus reserve rounds, or nothing when the class has no slot or its slot holds
// another weapon. Nothing and zero differ: zero means the weapon is held but empty.
std::optional<std::int32_t> partner_held_rounds(const WeaponDatabase& database,
                                                const WeaponInventory& inventory,
                                                std::int32_t item) {
    const std::uint8_t cls = item_class(database, item);
    if (cls >= kPartnerClassLimit) return std::nullopt;
    const WeaponSlot& slot = inventory.slots[weapon_class_slot(cls)];
    if (slot.weapon_id != item) return std::nullopt;
    return slot.loaded + slot.reserve;
}

// True only if the player already holds this weapon and is below its capacity. A player without
// the weapon has no claim on its rounds, so the partner may take them.
bool player_needs_rounds(const WeaponDatabase& database, const PartnerAgentView& player,
                         std::int32_t item) {
    if (player.inventory == nullptr || !player.capacity) return false;
    const std::optional<std::int32_t> held = partner_held_rounds(database, *player.inventory, item);
    return held && *held < player.capacity(item);
}

// Works in two passes over the backpack. The first predicts what merely walking over it would give
// the partner, and can reject the whole backpack; the second looks for the best single item to
// take by hand. Both judge every entry against the inventory as it is now, so two entries for the
// same empty slot are each treated as fitting it.
PartnerPickupChoice partner_pickup_choice(const WeaponDatabase& database,
                                          const PartnerBackpackRead& offer,
                                          const PartnerAgentView& partner,
                                          const PartnerAgentView& player) {
    // Missing data throws here, because player_needs_rounds would quietly answer false for it and
    // the player's priority would be lost.
    if (partner.inventory == nullptr || !partner.capacity || player.inventory == nullptr ||
        !player.capacity)
        throw std::runtime_error(
            "partner_pickup_choice: an agent view without its inventory or capacity");
    if (offer.stolen != 0) return leave_with("the player's stolen weapons (StealPlayerWeapons +2f3)");

    const WeaponInventory& mine = *partner.inventory;
    const auto label = [&database](std::int32_t item) {
        return partner_item_label(database, item);
    };
    const auto rounds_line = [&](std::int32_t item, std::int32_t h, std::int32_t c) {
        return "rounds for " + label(item) + " (" + std::to_string(h) + " of " +
               std::to_string(c) + ")";
    };

    // Collects the useful effects of the walk-over. Its count later decides between a walk-over
    // result and leaving the backpack when no single item is worth taking.
    TraceList walk;
    if (offer.take_all != 0) {
        for (const PartnerBackpackEntry& entry : offer.entries) {
            if (entry.walk_over == 0 || entry.item < 0) continue;
            const std::uint8_t cls = item_class(database, entry.item);
            // This check has to come before the slot lookup below, which would otherwise index by
            // an unsupported class.
            if (cls >= kPartnerClassLimit)
                return leave_with("the walk-over would read item " + label(entry.item) +
                                  " of class >= 10");
            const std::int32_t held = weapon_in_class_slot(mine, cls);
            const WeaponRecord& record = database.record(entry.item);
            // An empty slot accepts whatever the walk-over gives, so one unwanted item rejects the
            // entire backpack, even if other entries are good. If the slot holds a different
            // weapon, neither branch applies and the entry has no effect in this pass.
            if (held < 0) {
                const std::uint8_t damage_type = weapon_record_u8(record, wf::kDamageType);
                const std::uint8_t kind = weapon_record_u8(record, wf::kItemKind);
                const bool unwanted = weapon_record_f32(record, wf::kExplosionRadius) > 0.0f ||
                                      damage_type == 2 || damage_type == 4 || damage_type == 5 ||
                                      damage_type == 6 || kind == 5 || kind == 6 || cls == 6 ||
                                      cls == 7;
                if (unwanted)
                    return leave_with("the walk-over would hand the partner " + label(entry.item));
                if (entry.rounds > 0 && player_needs_rounds(database, player, entry.item))
                    return leave_with("the player needs the rounds of " + label(entry.item));
                if (partner_usable_gun(record) || partner_melee_weapon(record))
                    walk.add(label(entry.item) + " into its empty slot " +
                             std::to_string(weapon_class_slot(cls)));
            } else if (held == entry.item && entry.rounds > 0) {
                // The dereference cannot fail: the class is below 10 and the slot was just seen to
                // hold this same item.
                const std::int32_t h = *partner_held_rounds(database, mine, entry.item);
                const std::int32_t c = partner.capacity(entry.item);
                if (h < c) {
                    if (player_needs_rounds(database, player, entry.item))
                        return leave_with("the player needs the rounds of " + label(entry.item) +
                                          " (the player has priority)");
                    walk.add(rounds_line(entry.item, h, c));
                }
            }
        }
        // Armour counts only if it improves on the partner's own, and it is left alone if it would
        // also improve the player's. With 100 offered and the partner at 50, a player at 80 makes
        // the partner leave the backpack, while a player at 100 lets it be added.
        if (offer.armour > partner.armour) {
            if (offer.armour > player.armour)
                return leave_with("armour " + std::to_string(offer.armour) +
                                  " left for the player (" + std::to_string(player.armour) + ")");
            walk.add("armour " + std::to_string(offer.armour));
        }
    }

    // Scores share one scale across the three cases: 1 for extra rounds, the rating gap for
    // replacing a gun, and the full rating for filling an empty slot. A gun rated 40 scores 10
    // against a held gun rated 30, but 40 for an empty slot.
    struct Pick {
        std::int32_t item = -1;
        std::int32_t score = 0;
        std::string line;
    };
    std::optional<Pick> choice;
    TraceList refusals;
    for (const PartnerBackpackEntry& entry : offer.entries) {
        if (entry.item < 0) continue;
        const WeaponRecord& record = database.record(entry.item);
        const bool melee = partner_melee_weapon(record);
        if (!partner_usable_gun(record) && !melee) continue;
        const std::uint8_t cls = weapon_record_u8(record, wf::kClass);
        if (cls >= kPartnerClassLimit) continue;
        const std::uint32_t slot = weapon_class_slot(cls);
        const std::int32_t held = mine.slots[slot].weapon_id;
        Pick pick;
        pick.item = entry.item;
        if (held == entry.item) {
            // Rounds for a weapon already held are a pick only when take_all is zero; otherwise
            // the first pass has already dealt with those the walk-over gives.
            if (offer.take_all != 0 || melee || entry.rounds <= 0) continue;
            const std::int32_t h = *partner_held_rounds(database, mine, entry.item);
            const std::int32_t c = partner.capacity(entry.item);
            if (h >= c) continue;
            pick.score = 1;
            pick.line = rounds_line(entry.item, h, c);
        } else if (held >= 0) {
            // A melee weapon never replaces another one; it can only fill an empty slot.
            if (melee) continue;
            const std::int32_t ours =
                partner_usable_gun(database.record(held)) ? item_rating(database, held) : 0;
            const std::int32_t theirs = weapon_record_i32(record, wf::kDamageMid);
            pick.score = theirs - ours;
            const std::string against = " rated " + std::to_string(theirs);
            // An equal rating is refused too, so the partner does not swap back and forth between
            // equals. Refusals are kept only for the trace text.
            if (pick.score <= 0) {
                refusals.add(label(entry.item) + against + " against its " + label(held) + " (" +
                             std::to_string(ours) + ")");
                continue;
            }
            pick.line = label(entry.item) + against + " over its " + label(held) + " (" +
                        std::to_string(ours) + ", 00142b50)";
        } else {
            // The walk-over already delivers this item and has listed it, so taking it by hand as
            // well would be pointless.
            if (offer.take_all != 0 && entry.walk_over != 0) continue;
            // The floor of 1 matters for melee weapons, whose rating is not checked by their test;
            // guns that get here are always rated above 0.
            pick.score = std::max(weapon_record_i32(record, wf::kDamageMid), 1);
            pick.line = label(entry.item) + " for its empty slot " + std::to_string(slot);
        }
        // Here the player's need drops just this entry, unlike in the first pass, where it rejects
        // the whole backpack.
        if (entry.rounds >= 1 && player_needs_rounds(database, player, entry.item)) continue;
        // Equal scores go to the lower item number, so the result does not depend on the order of
        // the entries.
        if (!choice || pick.score > choice->score ||
            (pick.score == choice->score && pick.item < choice->item))
            choice = std::move(pick);
    }

    PartnerPickupChoice result;
    if (choice) {
        result.kind = PartnerPickupChoice::kTakeItem;
        result.item = choice->item;
        result.score = choice->score;
        result.text = choice->line + " (the menu's Cross 00251920)";
        if (walk.count > 0) result.text += "; the walk-over also: " + walk.text;
    } else if (walk.count == 0) {
        result.text = offer.take_all != 0 ? "nothing better for the partner"
                                          : "nothing better for the partner in the crate";
        if (refusals.count > 0) result.text += " (" + refusals.text + ", 00142b50)";
    } else {
        // The fixed score of 1 compares only with other walk-overs, because
        // choose_pickup_candidate puts any item to take ahead of them.
        result.kind = PartnerPickupChoice::kWalkOver;
        result.score = 1;
        result.text = walk.text;
    }
    return result;
}

// ---- Loadout and weapon preference ----

std::int32_t partner_gun_score(const WeaponRecord& record) {
    const std::int32_t capped =
        std::min(weapon_record_i32(record, wf::kClip), weapon_record_i32(record, kGunScoreWord));
    return static_cast<std::int32_t>(weapon_record_u32(record, wf::kDamageMid) *
                                     static_cast<std::uint32_t>(capped));
}

// A strict order by score, then damage, then lower item number. Damage 40 with 30 rounds ties with
// damage 30 with 40 rounds at 1200, and the first wins on damage. Two different items never tie,
// which keeps the results of the callers independent of list order. Both numbers must name
// existing records.
bool partner_gun_better(const WeaponDatabase& database, std::int32_t a, std::int32_t b) {
    if (a == b) return false;
    const WeaponRecord& ra = database.record(a);
    const WeaponRecord& rb = database.record(b);
    const std::int32_t sa = partner_gun_score(ra);
    const std::int32_t sb = partner_gun_score(rb);
    if (sa != sb) return sa > sb;
    const std::int32_t da = weapon_record_i32(ra, wf::kDamageMid);
    const std::int32_t db = weapon_record_i32(rb, wf::kDamageMid);
    if (da != db) return da > db;
    return a < b;
}

// Fills each loadout category with the best matching item, then puts the best gun overall in the
// hand. An item number of -1 marks a category that stays empty.
EquipmentLoadoutSelection partner_auto_selection(const WeaponDatabase& database,
                                                 const std::vector<std::int32_t>& items) {
    EquipmentLoadoutSelection selection;
    selection.items.fill(-1);
    selection.hand = 0;
    selection.point4_item = -1;
    selection.has_point4_item = false;
    std::int32_t hand_gun = -1;
    for (std::size_t c = 0; c < kLoadoutCategories; ++c) {
        const std::uint8_t point = kLoadoutCategoryTable[c].point;
        std::int32_t best = -1;
        for (const std::int32_t item : items) {
            // Item numbers outside the database are skipped here, so record is never asked for one
            // that does not exist.
            if (item < 0 || static_cast<std::size_t>(item) >= database.records.size()) continue;
            const WeaponRecord& record = database.record(item);
            if (weapon_record_u8(record, wf::kClass) != point) continue;
            if (point == 2 || point == 3 || point == 5) {
                if (partner_usable_gun(record) &&
                    (best < 0 || partner_gun_better(database, item, best)))
                    best = item;
            } else if (point == 9 && partner_melee_weapon(record)) {
                // Melee weapons are ranked by damage alone, with ties going to the lower number,
                // since the gun score has no part in this choice.
                const std::int32_t damage = weapon_record_i32(record, wf::kDamageMid);
                if (best < 0 || damage > item_rating(database, best) ||
                    (damage == item_rating(database, best) && item < best))
                    best = item;
            }
        }
        selection.items[c] = best;
        // Compares the winners of the categories as they are found, so the hand ends up with the
        // best gun no matter how the table is ordered.
        if (best >= 0 && point != 8 && point != 9 &&
            (hand_gun < 0 || partner_gun_better(database, best, hand_gun))) {
            hand_gun = best;
            selection.hand = point;
        }
    }
    // Without any gun the hand takes the first filled category, which can then only be a melee
    // weapon. If nothing was filled, the hand stays 0.
    if (hand_gun < 0)
        for (std::size_t c = 0; c < kLoadoutCategories; ++c)
            if (selection.items[c] >= 0) {
                selection.hand = kLoadoutCategoryTable[c].point;
                break;
            }
    return selection;
}

std::string loadout_selection_text(const WeaponDatabase& database,
                                   const EquipmentLoadoutSelection& selection) {
    std::string text;
    for (std::size_t c = 0; c < kLoadoutCategories; ++c) {
        if (c > 0) text += ", ";
        text += std::string(kLoadoutCategoryTable[c].name) + " ";
        const std::int32_t item = selection.items[c];
        if (item < 0) {
            text += "none";
            continue;
        }
        const WeaponRecord& record = database.record(item);
        text += partner_item_label(database, item) + " (rating " +
                std::to_string(weapon_record_i32(record, wf::kDamageMid)) + ", score " +
                std::to_string(partner_gun_score(record)) + ")";
    }
    const std::optional<std::int32_t> hand = selection_hand_item(selection);
    return text + "; hand " + (hand ? std::to_string(*hand) : std::string("none"));
}

// The search stops at the first category whose point matches the hand, even if it is empty, so the
// result never falls back to another weapon.
std::optional<std::int32_t> selection_hand_item(const EquipmentLoadoutSelection& selection) {
    for (std::size_t c = 0; c < kLoadoutCategories; ++c)
        if (kLoadoutCategoryTable[c].point == selection.hand) {
            if (selection.items[c] >= 0) return selection.items[c];
            return std::nullopt;
        }
    return std::nullopt;
}

std::vector<std::int32_t> selection_items(const EquipmentLoadoutSelection& selection) {
    std::vector<std::int32_t> items;
    for (const std::int32_t item : selection.items)
        if (item >= 0) items.push_back(item);
    return items;
}

// Looks at slots 0 to 5, the same range partner_empty_gun_switch accepts as active. A gun without
// any rounds is left out, and a weapon present in two slots is listed once, at its first slot with
// rounds.
std::vector<std::int32_t> partner_usable_guns(const WeaponDatabase& database,
                                              const WeaponInventory& inventory) {
    std::vector<std::int32_t> guns;
    for (std::size_t s = 0; s < 6; ++s) {
        const WeaponSlot& slot = inventory.slots[s];
        if (slot.weapon_id < 0 || !partner_usable_gun(database.record(slot.weapon_id))) continue;
        if (slot.loaded + slot.reserve <= 0) continue;
        if (std::find(guns.begin(), guns.end(), slot.weapon_id) == guns.end())
            guns.push_back(slot.weapon_id);
    }
    return guns;
}

// Ranks guns by damage at this distance times their rate, so damage 30 at rate 10 scores 300. A
// gun beyond its far range scores 0, while one exactly at that range still counts. Equal scores,
// including two zeros, are settled by partner_gun_better.
PartnerGunScore partner_best_gun_at(const WeaponDatabase& database,
                                    const std::vector<std::int32_t>& items, float distance) {
    PartnerGunScore best;
    for (const std::int32_t item : items) {
        const WeaponRecord& record = database.record(item);
        float score = 0.0f;
        if (!(distance > static_cast<float>(weapon_record_i32(record, wf::kRangeFar)))) {
            const std::int32_t damage = std::max(weapon_band_damage(record, distance), 0);
            score = static_cast<float>(damage) * weapon_record_f32(record, wf::kRate);
        }
        if (score > best.score ||
            (score == best.score && partner_gun_better(database, item, best.item)))
            best = {item, score};
    }
    return best;
}

// Finds the best gun at distance 5, then steps outward by 1 up to 60 until another gun becomes the
// best. The distance returned is 5 beyond that point: a change first seen at 18 gives 23. An
// inventory with no usable gun gives a default result.
PartnerWeaponPreference partner_weapon_preference(const WeaponDatabase& database,
                                                  const WeaponInventory& inventory) {
    const std::vector<std::int32_t> guns = partner_usable_guns(database, inventory);
    if (guns.empty()) return {};
    const std::int32_t close = partner_best_gun_at(database, guns, 5.0f).item;
    for (int d = 6; d <= 60; ++d) {
        const PartnerGunScore best = partner_best_gun_at(database, guns, static_cast<float>(d));
        // No gun does damage at this distance, so a different winner from here on would come from
        // the tie-break and not from range.
        if (best.score <= 0.0f) break;
        if (best.item != close) return {close, best.item, static_cast<float>(d + 5)};
    }
    // One gun led at every distance tried, or none reached further. The second place then goes to
    // the best of the remaining guns, with distance 0, or stays -1 if there is only one gun.
    std::int32_t far = -1;
    for (const std::int32_t gun : guns)
        if (gun != close && (far < 0 || partner_gun_better(database, gun, far))) far = gun;
    return {close, far, 0.0f};
}

// Offers a replacement only when the active slot holds a usable gun with neither loaded nor
// reserve rounds; a gun that can still be reloaded is kept. The replacement is the best by
// partner_gun_better without regard to distance, or nothing if no other gun has rounds.
std::optional<std::int32_t> partner_empty_gun_switch(const WeaponDatabase& database,
                                                     const WeaponInventory& inventory) {
    if (inventory.active_slot > 5) return std::nullopt;
    const WeaponSlot& held = inventory.slots[inventory.active_slot];
    if (held.weapon_id < 0 || !partner_usable_gun(database.record(held.weapon_id))) return std::nullopt;
    if (held.loaded >= 1 || held.reserve >= 1) return std::nullopt;
    std::optional<std::int32_t> next;
    for (const std::int32_t gun : partner_usable_guns(database, inventory))
        if (gun != held.weapon_id && (!next || partner_gun_better(database, gun, *next)))
            next = gun;
    return next;
}

// ---- The pickup trip ----

std::optional<std::size_t> choose_pickup_candidate(
    const std::vector<PartnerPickupCandidate>& candidates, const PartnerPickupTrip& trip,
    const PartnerTripLimits& limits, const std::array<float, 4>& partner,
    const std::array<float, 4>& player, std::uint32_t frame) {
    std::optional<std::size_t> best;
    float best_distance = 0.0f;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const PartnerPickupCandidate& c = candidates[i];
        if (c.choice.kind == PartnerPickupChoice::kLeave) continue;
        const bool blocked =
            std::any_of(trip.blocked.begin(), trip.blocked.end(), [&](const PartnerTripBlock& b) {
                // A block ends on its own frame: with until at 1600, frame 1599 is still refused
                // and frame 1600 is allowed.
                return b.backpack == c.backpack && b.until > frame;
            });
        if (blocked) continue;
        const float distance = horizontal_distance(c.position, partner);
        if (distance > limits.partner_range ||
            vertical_difference(c.position, partner) > limits.height_range ||
            horizontal_distance(c.position, player) > limits.player_range ||
            vertical_difference(c.position, player) > limits.height_range)
            continue;
        // Taking an item beats a walk-over whatever the scores; then the higher score wins, then
        // the shorter distance to the partner. On a full tie the earlier candidate stays.
        bool better = !best;
        if (best) {
            const PartnerPickupChoice& b = candidates[*best].choice;
            const bool take = c.choice.kind == PartnerPickupChoice::kTakeItem;
            const bool best_take = b.kind == PartnerPickupChoice::kTakeItem;
            if (take != best_take)
                better = take;
            else if (c.choice.score != b.score)
                better = c.choice.score > b.score;
            else
                better = distance < best_distance;
        }
        if (better) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

// Resets everything that belongs to one trip but leaves the block list alone, so earlier cooldowns
// still apply. The item stays empty for a walk-over, which has no single item to take.
void start_pickup_trip(PartnerPickupTrip& trip, const PartnerPickupCandidate& candidate,
                       std::uint32_t frame) {
    trip.backpack = candidate.backpack;
    trip.active = true;
    trip.item = candidate.choice.kind == PartnerPickupChoice::kTakeItem
                    ? std::optional<std::int32_t>(candidate.choice.item)
                    : std::nullopt;
    trip.target = candidate.position;
    trip.start_frame = frame;
    trip.state_frame = frame;
    trip.state = 0;
    trip.approach.clear();
    trip.approach_index = 0;
    trip.arrived = false;
    ++trip.trips;
}

// Builds 40 points around the centre, in five rings of eight spaced 45 degrees apart. Inner rings
// come first, and within a ring the points nearest the reference lead, so trying them in order
// prefers closeness to the centre over a shorter walk. All points keep the height of the centre.
std::vector<std::array<float, 4>> pickup_approach_points(const std::array<float, 4>& centre,
                                                         const std::array<float, 4>& reference) {
    static constexpr std::array<float, 5> kRadii = {0.7f, 1.2f, 1.8f, 2.5f, 3.2f};
    std::vector<std::array<float, 4>> points;
    points.reserve(kRadii.size() * 8);
    for (const float radius : kRadii) {
        std::array<std::pair<float, std::array<float, 4>>, 8> ring;
        for (int k = 0; k < 8; ++k) {
            const float angle = static_cast<float>(k) * std::numbers::pi_v<float> / 4.0f;
            const std::array<float, 4> p = {centre[0] + std::cos(angle) * radius,
                                            centre[1] + std::sin(angle) * radius, centre[2], 1.0f};
            ring[static_cast<std::size_t>(k)] = {horizontal_distance(p, reference), p};
        }
        // A stable sort keeps points at equal distance in angle order, so the same input gives the
        // same sequence.
        std::stable_sort(ring.begin(), ring.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& entry : ring) points.push_back(entry.second);
    }
    return points;
}

// Height is checked as well, so standing directly above or below the target on another floor
// beyond the limit does not count as arrival. Both limits are inclusive.
bool pickup_trip_arrived(const PartnerTripLimits& limits, const std::array<float, 4>& target,
                         const std::array<float, 4>& partner) {
    return horizontal_distance(target, partner) <= limits.arrive_radius &&
           vertical_difference(target, partner) <= limits.height_range;
}

// Does nothing when no trip is active, so a repeated call cannot extend the cooldown. The backpack
// is blocked however the trip ended, since the outcome is not looked at.
void end_pickup_trip(PartnerPickupTrip& trip, const PartnerTripLimits& limits,
                     std::uint32_t frame) {
    if (!trip.active) return;
    // Expired blocks and any older one for this backpack go before the new one is added, so the
    // list holds at most one block per backpack and does not keep growing. Ending at frame 1000
    // with a cooldown of 600 blocks it until 1600.
    std::erase_if(trip.blocked, [&](const PartnerTripBlock& b) {
        return b.backpack == trip.backpack || b.until <= frame;
    });
    trip.blocked.push_back({trip.backpack, frame + limits.cooldown});
    trip.active = false;
    trip.item.reset();
    trip.state = 0;
    trip.approach.clear();
    trip.approach_index = 0;
    trip.arrived = false;
}

}  // namespace tovik
