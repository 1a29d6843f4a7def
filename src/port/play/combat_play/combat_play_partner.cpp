// What the co-op partner logic reads of the session: an agent's weapons,
// armour and carrying capacity, and every backpack it could walk to.

#include <algorithm>

#include "combat_play_impl.h"

namespace tovik {

namespace {

namespace bf = backpack_field;

}  // namespace

const WeaponInventory& CombatPlaySession::inventory(std::uint64_t actor) {
    return impl_->combat_world->inventory(actor);
}

const WeaponDatabase& CombatPlaySession::weapon_database() const { return impl_->database; }

// The inventory pointer and the capacity closure refer to live session state, while the two armour
// values are copies from the moment of the call. Take a new view to see later armour changes, and
// do not keep one beyond the session.
PartnerAgentView CombatPlaySession::partner_agent_view(std::uint64_t actor) {
    Impl& s = *impl_;
    PartnerAgentView view;
    view.inventory = &s.combat_world->inventory(actor);
    const ActorHealth& health = s.world.actor(actor).health();
    view.armour = health.armour;
    view.armour_maximum = health.max_armour;
    view.capacity = [&s, actor](std::int32_t item) {
        // Only the player carries the IncreasedAmmo perk.
        const bool perk =
            actor == s.config.player && s.config.increased_ammo_unlock.value_or(false);
        WeaponInventoryHost host = s.combat_world->inventory_host(actor, perk, false);
        std::vector<WeaponInventoryEvent> events;
        // The operations work on the live inventory because clip_capacity expects them; the event
        // list is local and is dropped when the closure returns.
        WeaponInventoryOps ops{s.combat_world->inventory(actor), s.database, host, events};
        const WeaponRecord& record = s.database.record(item);
        const std::int32_t clips = WeaponInventory::clip_capacity(
            ops, weapon_record_i32(record, weapon_field::kClips));
        // Capacity in rounds is the clip size times the clips the agent may carry: a clip of 30
        // with 8 clips gives 240, and a clip size of 0 gives 0. The product is formed unsigned, so
        // an oversized one wraps instead of being undefined.
        return static_cast<std::int32_t>(weapon_record_u32(record, weapon_field::kClip) *
                                         static_cast<std::uint32_t>(clips));
    };
    return view;
}

// Returns an empty list when backpacks are not simulated, and skips records that are destroyed,
// have no address, are inactive or lack a box.
std::vector<PartnerBackpackRead> CombatPlaySession::partner_backpacks(std::uint64_t partner) {
    Impl& s = *impl_;
    std::vector<PartnerBackpackRead> reads;
    if (!s.config.backpack_world) return reads;
    const WeaponInventory& taker = s.combat_world->inventory(partner);
    for (std::uint64_t n = 0; n < s.backpack_records.size(); ++n) {
        CombatBackpack& record = s.backpack_records[n];
        if (record.destroyed != 0 || record.address == 0 || record.active == 0 || !record.box)
            continue;
        const WeaponBackpackHost host = s.weapon_host(n);
        std::vector<WeaponBackpackEvent> events;
        WeaponBackpackOps ops{record.object, s.database, host, events};
        const std::vector<std::int32_t> walk_over = ops.list(taker);
        PartnerBackpackRead read;
        // This is the record's index, not its object ID; partner_pickup takes the same number to
        // choose the backpack.
        read.index = n;
        // The translation is read from byte offsets 64, 68 and 72 of the transform, the start of
        // the fourth row of a 4 by 4 float matrix. The fourth component is set to 1, which makes
        // it a point.
        for (std::uint32_t k = 0; k < 3; ++k)
            read.position[k] = backpack_transform_f32(record.transform, 64 + 4 * k);
        read.position[3] = 1.0f;
        if (record.box_bounds) {
            read.box_min = (*record.box_bounds)[0];
            read.box_max = (*record.box_bounds)[1];
            read.has_bounds = 1;
        }
        read.crate = record.crate;
        for (std::uint32_t slot = 0; slot < kBackpackSlots; ++slot) {
            const std::int32_t count = backpack_field_i32(
                record.object, backpack_slot_offset(slot) + bf::kSlotEntryCount);
            for (std::int32_t e = 0; e < count; ++e) {
                const auto weapon = backpack_field_i32(
                    record.object,
                    backpack_entry_offset(slot, static_cast<std::uint32_t>(e)) + bf::kEntryWeapon);
                const std::optional<BackpackTotals> totals = ops.totals(weapon);
                // The last field tells whether the backpack's list for this taker contains the
                // weapon. A weapon without totals is still reported, with an amount of 0.
                read.entries.push_back(
                    {weapon, totals ? totals->sum : 0,
                     static_cast<std::uint8_t>(
                         std::find(walk_over.begin(), walk_over.end(), weapon) != walk_over.end())});
            }
        }
        const WeaponBackpack& object = record.object;
        read.armour = backpack_field_i32(object, bf::kArmourCount) != 0
                          ? backpack_field_i32(object, bf::kArmour)
                          : 0;
        read.take_all = backpack_field_u8(object, bf::kTakeAll) != 0 ? 1 : 0;
        read.stolen = backpack_field_u8(object, bf::kLocalOnly) != 0 ? 1 : 0;
        // Listing and totalling must leave the backpack unchanged. An event here would mean that a
        // read altered something, and since the list is local, that change would otherwise be
        // lost.
        if (!events.empty()) combat_play_fail("partner_backpacks: the backpack reads made events");
        reads.push_back(std::move(read));
    }
    return reads;
}

}  // namespace tovik
