// A peer's cNetBackpackMsg contents over any bytes, received into a backpack
// as the combat session does: the first byte is the message type, the rest
// the packed contents. A message is stored whole or refused whole with a
// "Combat play: " or "Weapon backpack: " sentence, leaving the backpack as it
// was; what was stored lists, totals and gives up its armour without any
// access outside the object, and writes back to a stream that reads again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "backpack_messages.h"
#include "weapon_backpack.h"
#include "weapon_database.h"
#include "weapon_inventory.h"

namespace {

bool backpack_message(const std::runtime_error& e) {
    const std::string_view text = e.what();
    if (text.starts_with("Combat play: ") || text.starts_with("Weapon backpack: ")) return true;
    std::fprintf(stderr, "unexpected refusal: %s\n", e.what());
    return false;
}

tovik::WeaponDatabase weapons() {
    tovik::WeaponDatabase database;
    database.records.resize(8);
    const std::uint8_t classes[8] = {0, 0, 2, 8, 3, 1, 4, 6};
    for (std::size_t id = 1; id < 8; ++id) {
        tovik::set_weapon_record_u8(database.records[id], tovik::weapon_field::kClass, classes[id]);
        tovik::set_weapon_record_u8(database.records[id], tovik::weapon_field::kHoldClass, id == 5 ? 1 : 0);
        tovik::set_weapon_record_u32(database.records[id], tovik::weapon_field::kClip, 10);
        tovik::set_weapon_record_u32(database.records[id], tovik::weapon_field::kClips, 4);
    }
    return database;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const tovik::WeaponDatabase database = weapons();
    std::uint32_t boxes = 0;
    tovik::WeaponBackpackHost host;
    host.allocate_object_id = [&boxes] { return 0xC0000000u | boxes++; };
    host.owner = [](std::uint32_t) { return tovik::WeaponBackpackOwner{7, 1, 1, 0, 0, 0, 0}; };
    host.eye_point = [] { return std::array<float, 4>{0, 1, 0, 1}; };
    std::vector<tovik::WeaponBackpackEvent> events;
    tovik::WeaponBackpack object;
    tovik::WeaponInventory taker;
    tovik::WeaponBackpackOps ops{object, database, host, events};
    tovik::set_backpack_field_u32(object, tovik::backpack_field::kObjectId, 0x01000005);
    ops.reset(false, taker);
    const tovik::WeaponBackpack before = object;

    const std::uint8_t type = data[0] % 6;
    const std::vector<std::uint8_t> contents(data + 1, data + size);
    try {
        tovik::receive_backpack_message(ops, type, contents);
    } catch (const std::runtime_error& e) {
        if (!backpack_message(e)) __builtin_trap();
        if (object.bytes != before.bytes) __builtin_trap();
        return 0;
    }
    try {
        (void)ops.list(taker);
        for (std::int32_t weapon = 0; weapon < 8; ++weapon) {
            (void)ops.totals(weapon);
            (void)ops.slot_flag(weapon);
            (void)ops.neighbour(weapon, weapon & 1);
        }
        const std::vector<std::uint8_t> written = tovik::write_backpack_contents(ops);
        tovik::WeaponBackpack copy;
        std::vector<tovik::WeaponBackpackEvent> copy_events;
        tovik::WeaponBackpackOps copy_ops{copy, database, host, copy_events};
        tovik::set_backpack_field_u32(copy, tovik::backpack_field::kObjectId, 0x01000006);
        copy_ops.reset(false, taker);
        tovik::receive_backpack_message(copy_ops, type, written);
        (void)ops.pop_armour();
        ops.refresh();
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "a stored backpack fails: %s\n", e.what());
        __builtin_trap();  // a stored message is one the backpack can hold
    }
    return 0;
}
