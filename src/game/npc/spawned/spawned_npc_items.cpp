// The spawned NPC body's small services: its inventory (add, equip the first
// weapon, destroy), the weapon records, the item list, the model's
// attachments and the console strings.

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>

#include "runtime_addresses.h"
#include "spawned_npc_addresses.h"
#include "spawned_npc_routines.h"
#include "spawned_routine_calls.h"

namespace tovik {
namespace {

// The word holds the table's address, so it is read first and the result passed on.
constexpr std::uint32_t kWeaponTable = 0x4FFD30;   // word: the weapon record table
constexpr std::uint32_t kClassToSlot = 0x489D60;   // byte per weapon class
// Indexed by the slot, or by the slot plus 8 for the slot in hand.
constexpr std::uint32_t kSlotToAttach = 0x489D70;  // byte per inventory slot
constexpr std::uint32_t kWeaponRecordSize = 320;
constexpr std::uint32_t kWeaponEvent = 0x4DE610;
// Also the mark of an empty inventory slot.
constexpr std::uint32_t kNoWeapon = 0xFFFFFFFFu;

// An inventory slot is 16 bytes from +8: weapon, clip and reserve words.
constexpr std::uint32_t slot_weapon(std::uint32_t inventory, std::uint32_t slot) {
    // Slot 2 starts at +40 and slot 7 at +120. The fourth word of slot 7 is +132, where the held
    // slot's number is kept, so code that fills a slot must stop after its first three words.
    return inventory + 8 + 16 * slot;
}

}  // namespace

// Puts a weapon into the slot its class maps to, replacing what was there, then attaches its model
// and, in a network game, sends an event. args[6] is the top of a scratch frame in the image, as
// in spawned_npc_body, which passes g - 1936. The result is 0 in every case.
std::uint32_t inventory_add(SpawnedActorHost& host, LevelLoadMemory& memory,
                            SpawnedRoutineArgs args) {
    spawned_routine_arguments(args, 7, "Inventory add requires seven arguments");
    const std::uint32_t inventory = args[0];
    const std::uint32_t weapon = args[1];
    const std::uint32_t with_clips = args[2];
    const std::uint32_t announce = args[4];
    const std::uint32_t s = args[6];
    SpawnedRoutineCalls c(host, memory);
    // Kept in the frame until the event step, which is skipped when this byte is nonzero.
    c.byte(s - 65, args[5]);
    // 0x147840 is weapon_record_lookup, which answers an id out of range with record 0; the slot
    // still stores the id that was asked for.
    const std::uint32_t record = c.call(0x147840, c.read(kWeaponTable), weapon);
    std::uint32_t slot = c.read(kClassToSlot + c.read(record + 48, 1), 1);
    if (announce != 0) c.call(0x145710, c.read(kWeaponTable), weapon, 0);
    // A second of the weapon already in the first hand goes to the empty
    // second hand.
    if (slot == 0 && c.read(slot_weapon(inventory, 0)) == weapon &&
        c.read(slot_weapon(inventory, 1)) == kNoWeapon) {
        // With weapon 12 in slot 0 and slot 1 empty, another 12 lands in slot 1. A third finds
        // both taken and goes over slot 0 again.
        slot = 1;
    }
    const std::uint32_t at = slot_weapon(inventory, slot);
    c.word(at, weapon);
    // The reserve is a number of rounds, not clips. 0x1861F0 is clips_for_actor, which may raise
    // the record's clip count for this actor: a clip of 30 with 4 clips gives 120, and with the
    // count raised to 8 it gives 240. Without clips both words are cleared, so nothing remains
    // from the slot's former weapon.
    if (with_clips != 0) {
        c.word(s - 72, record);
        const std::uint32_t clip = c.read(record + 112);
        c.word(at + 4, clip);
        c.word(at + 8, c.call(0x1861F0, c.read(inventory + 136), c.read(record + 116)) * clip);
    } else {
        c.word(at + 4, 0);
        c.word(at + 8, 0);
    }

    const std::uint32_t held = c.read(inventory + 132, 1);
    // The table's second half serves the slot in hand: with slot 2 held, adding to slot 2 reads
    // byte 10, while adding to slot 3 reads byte 3.
    std::uint32_t attach = c.read(kSlotToAttach + (slot == held ? slot + 8 : slot), 1);
    // The second hand, while the first is held, overrides the table. Point 1 is the word at +9236
    // that model_attach_refresh reads as `second`.
    if (slot == 1 && held == 0) attach = 1;
    const std::uint32_t actor = c.read(inventory + 136);
    // A record without a model makes no call, so whatever is attached at that point stays.
    if (const std::uint32_t model = c.read(record + 316); model != 0) {
        c.call(0x38C7D0, actor + 96, attach, model);
    }
    if (slot == 6 || slot == 7) c.byte(actor + 9378 + attach, 0);
    // The object at the inventory's first word exists only for some inventories, hence the null
    // test. inventory_destructor destroys that same object first.
    if (c.read(record + 240, 1) == 5 && c.read(inventory) != 0) c.word(c.read(inventory), record);

    // The event is built in the 64 bytes below `s`, just above the byte tested here.
    if (c.multiplayer() && c.read(s - 65, 1) == 0) {
        const std::uint32_t event = s - 64;
        c.call(0x3C9E30, event, 0x52ACC8);
        // Bit 1 tells of the announcement and bit 0 of the clips, so a weapon added with both
        // sends 3, and one with clips alone sends 1.
        c.word(s - 8, (announce != 0 ? 2u : 0u) | (with_clips != 0 ? 1u : 0u));
        c.byte(s - 20, 5);
        c.word(event, kWeaponEvent);
        c.byte(s - 12, weapon);
        c.word(s - 36, 64);
        c.byte(s - 32, 4);
        c.call(0x3C9420, event, actor);
        c.word(event, kWeaponEvent);
        c.call(0x3C9D60, event);
    }
    return 0;
}

// Hands the lowest filled slot to 0x142C50 and returns its result, or 0 when slots 0 to 5 are all
// empty.
std::uint32_t inventory_equip_first(SpawnedActorHost& host, LevelLoadMemory& memory,
                                    SpawnedRoutineArgs args) {
    spawned_routine_arguments(args, 1, "Inventory equip-first requires one argument");
    const std::uint32_t inventory = args[0];
    SpawnedRoutineCalls c(host, memory);
    // Slots 6 and 7 are left out, so a weapon held only there is not equipped.
    for (std::uint32_t slot = 0; slot < 6; ++slot) {
        if (c.read(slot_weapon(inventory, slot)) != kNoWeapon) {
            return c.call(0x142C50, inventory, slot, 0);
        }
    }
    return 0;
}

// Destroys what the inventory holds, then frees its own memory if the flags ask for it. A null
// inventory returns 0, any other its own address.
std::uint32_t inventory_destructor(SpawnedActorHost& host, LevelLoadMemory& memory,
                                   SpawnedRoutineArgs args) {
    spawned_routine_arguments(args, 2, "Inventory destructor requires two arguments");
    const std::uint32_t a = args[0];
    if (a == 0) return 0;
    SpawnedRoutineCalls c(host, memory);
    if (const std::uint32_t held = c.read(a); held != 0) {
        c.destroy(held, 0x49B1D0, 1230, 0x266470, 0xFFFFFFFFu);
    }
    // Runs for both hands, whether or not they hold a weapon.
    c.call(0x144BA0, a, 0);
    c.call(0x144BA0, a, 1);
    // The two objects end differently: the one at +212 through its own virtual at slot +8, the one
    // at +216 through two fixed routines, the second of which takes 0.1 as float bits.
    if (const std::uint32_t object = c.read(a + 212); object != 0) c.virtual_call(object, 8, 1);
    if (const std::uint32_t object = c.read(a + 216); object != 0) {
        c.call(0x40C9A0, object);
        c.call(0x3CB230, object, std::bit_cast<std::uint32_t>(0.1f));
    }
    if (spawned_delete_flags_free(args[1])) c.call(console::kOperatorDelete, a);
    return a;
}

// Gives the address of a weapon's record and has no failure result: an id below 0 or not below the
// count falls back to record 0. Id 3 gives the base plus 960.
std::uint32_t weapon_record_lookup(SpawnedActorHost& host, LevelLoadMemory& memory,
                                   SpawnedRoutineArgs args) {
    spawned_routine_arguments(args, 2, "Weapon record lookup requires two arguments");
    const std::uint32_t table = args[0];
    SpawnedRoutineCalls c(host, memory);
    const auto count = static_cast<std::int32_t>(c.read(c.read(table + 4) + 4));
    // Signed, so the empty mark 0xFFFFFFFF counts as -1 and takes the fallback.
    const auto id = static_cast<std::int32_t>(args[1]);
    const std::uint32_t index = id >= 0 && id < count ? static_cast<std::uint32_t>(id) : 0;
    return c.read(table + 20) + index * kWeaponRecordSize;
}

// Clears three words, sets one byte and returns the list. The word at +16 is left alone;
// spawned_npc_body stores the owning actor there after this call.
std::uint32_t item_list_init(SpawnedActorHost& host, LevelLoadMemory& memory,
                             SpawnedRoutineArgs args) {
    spawned_routine_arguments(args, 1, "Item list init requires one argument");
    const std::uint32_t list = args[0];
    SpawnedRoutineCalls c(host, memory);
    c.word(list + 0, 0);
    c.word(list + 4, 0);
    c.word(list + 8, 0);
    c.byte(list + 12, 1);
    return list;
}

// Stores the attachment for one slot and recomputes the values that depend on it. An attachment of
// 0 passes the check and empties the slot. The result is the model address plus 4 * slot, which is
// 9232 below the word written.
std::uint32_t model_attach(SpawnedActorHost& host, LevelLoadMemory& memory,
                           SpawnedRoutineArgs args) {
    spawned_routine_arguments(args, 3, "Model attach requires three arguments");
    const std::uint32_t model = args[0];
    const std::uint32_t slot = args[1];
    const std::uint32_t attachment = args[2];
    SpawnedRoutineCalls c(host, memory);
    // A refused attachment returns before any write, so the former one stays in place.
    if (attachment != 0 && c.read(attachment + 1036, 1) > 7) return 0;
    c.word(model + 9232 + 4 * slot, attachment);
    // Has to follow the store, because the refresh reads the attachment words from the model.
    c.call(0x38C5E0, model);
    return model + 4 * slot;
}

// Derives two groups of four words, from +9168 and from +9184, out of the attachments at +9232 and
// +9236. The second attachment is handled first, so the first can overwrite the group they share.
std::uint32_t model_attach_refresh(SpawnedActorHost& host, LevelLoadMemory& memory,
                                   SpawnedRoutineArgs args) {
    spawned_routine_arguments(args, 1, "Model attach refresh requires one argument");
    const std::uint32_t a = args[0];
    SpawnedRoutineCalls c(host, memory);
    constexpr std::uint32_t kTableA = 0x571528;
    constexpr std::uint32_t kTableB = 0x571510;
    // Rows are 48 bytes long: a byte of 2 at +11276 starts at offset 96 in either table.
    const std::uint32_t row = c.read(a + 11276, 1) * 48;
    const auto entry = [&](std::uint32_t table, std::uint32_t column) {
        // Entries are signed, so a byte of 0xFF is stored as the word 0xFFFFFFFF.
        return static_cast<std::uint32_t>(c.read_signed_byte(table + row + column));
    };
    const std::uint32_t one = std::bit_cast<std::uint32_t>(1.0f);

    if (const std::uint32_t second = c.read(a + 9236); second != 0) {
        const std::uint32_t d = c.read(second + 1037, 1);
        c.word(a + 9188, one);
        // The byte at +1037 names a column, and the pair is that column and the next one.
        c.word(a + 9192, entry(kTableA, d));
        c.word(a + 9196, entry(kTableA, d + 1));
    } else {
        c.word(a + 9188, 0);
    }
    c.word(a + 9184, 0);

    if (const std::uint32_t first = c.read(a + 9232); first != 0) {
        const std::uint32_t f = c.read(first + 1037, 1);
        c.word(a + 9172, one);
        c.word(a + 9176, entry(kTableB, f));
        c.word(a + 9180, entry(kTableB, f + 1));
        c.word(a + 9168, 0);
        const std::uint32_t g = c.read(first + 1038, 1);
        // From here the values set for the second attachment are replaced, so with both present
        // the first decides this group too.
        c.word(a + 9188, one);
        c.word(a + 9192, entry(kTableA, g));
        // The console writes this pair's second value from the same byte as
        // its first, unlike the other pairs; kept as the console does it.
        c.word(a + 9196, entry(kTableA, g));
        c.word(a + 9184, 0);
    } else {
        // Only these two words are reset; +9176 and +9180 keep their former values. The group at
        // +9184 stays as the second attachment left it.
        c.word(a + 9172, 0);
        c.word(a + 9168, 0);
    }
    return 0;
}

// Copies up to and including the terminator and returns the destination. There is no length limit,
// so the destination needs the length plus one byte, which is what spawned_npc_body allocates.
std::uint32_t zh_strcpy(SpawnedActorHost& host, LevelLoadMemory& memory, SpawnedRoutineArgs args) {
    spawned_routine_arguments(args, 2, "ZH strcpy requires two arguments");
    const std::uint32_t destination = args[0];
    const std::uint32_t source = args[1];
    SpawnedRoutineCalls c(host, memory);
    for (std::uint32_t i = 0;; ++i) {
        const std::uint32_t byte = c.read(source + i, 1);
        c.byte(destination + i, byte);
        // Tested after the store, so the terminator itself is copied too.
        if (byte == 0) break;
    }
    return destination;
}

// Counts the bytes before the terminator: "abc" gives 3, and an empty string gives 0.
std::uint32_t zh_strlen(SpawnedActorHost& host, LevelLoadMemory& memory, SpawnedRoutineArgs args) {
    spawned_routine_arguments(args, 1, "ZH strlen requires one argument");
    SpawnedRoutineCalls c(host, memory);
    std::uint32_t length = 0;
    while (c.read(args[0] + length, 1) != 0) ++length;
    return length;
}

namespace {

using namespace npc_spawned;

// Sorted by address.
constexpr std::array<SpawnedNpcRoutine, 20> kSpawnedNpcRoutines{{
    {kZhStrcpy, "ZH strcpy requires two arguments", 2, zh_strcpy},
    {kZhStrlen, "ZH strlen requires one argument", 1, zh_strlen},
    {kInventoryEquipFirst, "Inventory equip-first requires one argument", 1, inventory_equip_first},
    {kInventoryAdd, "Inventory add requires seven arguments", 7, inventory_add},
    {kInventoryDestructor, "Inventory destructor requires two arguments", 2, inventory_destructor},
    {kWeaponRecordLookup, "Weapon record lookup requires two arguments", 2, weapon_record_lookup},
    {kAiComponentDestructor, "AI component destructor requires two arguments", 2,
     ai_component_destructor},
    {kAiRuntimeInitializer, "AI runtime initializer requires two arguments", 2,
     ai_runtime_initializer},
    {kSpawnedActorAiBase, "Spawned actor AI base requires two arguments", 2, spawned_actor_ai_base},
    {kClipsForActor, "Clips for actor requires two arguments", 2, clips_for_actor},
    {kActorUnlink, "Actor unlink requires one argument", 1, actor_unlink},
    {kSpawnedActorAi, "Spawned actor AI requires four arguments", 4, spawned_actor_ai},
    // The destructor also reads the stack word 01F00000, which the routine
    // takes beside its two arguments.
    {kSpawnedNpcDestructor, "Spawned NPC destructor requires two arguments", 2,
     spawned_npc_destructor},
    {kSpawnedNpcBody, "Spawned NPC body requires ten arguments", 10, spawned_npc_body},
    {kItemListInit, "Item list init requires one argument", 1, item_list_init},
    {kAiComponentBinding, "AI component binding requires two arguments", 2, ai_component_binding},
    {kModelAttachRefresh, "Model attach refresh requires one argument", 1, model_attach_refresh},
    {kModelAttach, "Model attach requires three arguments", 3, model_attach},
    {kActorComponentAttachment, "Actor component attachment requires two arguments", 2,
     actor_component_attachment},
    {kComponentRelease, "Component release requires one argument", 1, component_release},
}};

// The lookup below is a binary search and would miss rows in an unsorted table, so a misplaced row
// stops the build.
static_assert(std::is_sorted(kSpawnedNpcRoutines.begin(), kSpawnedNpcRoutines.end(),
                             [](const SpawnedNpcRoutine& a, const SpawnedNpcRoutine& b) {
                                 // Using <= rather than < makes two rows with the same address
                                 // fail as well.
                                 return a.address <= b.address;
                             }));

}  // namespace

// Gives the table row for an address, or null when no row has exactly that address. The row lives
// in a constant table, so the pointer stays valid while the program runs.
const SpawnedNpcRoutine* find_spawned_npc_row(std::uint32_t address) {
    // Finds the first row not below the address, which may belong to another routine: 0x129361
    // lands on the row of 0x1294F8. That is why the address is compared again, after the end test
    // that must come before any access to the row.
    const auto row = std::lower_bound(
        kSpawnedNpcRoutines.begin(), kSpawnedNpcRoutines.end(), address,
        [](const SpawnedNpcRoutine& r, std::uint32_t wanted) { return r.address < wanted; });
    return row == kSpawnedNpcRoutines.end() || row->address != address ? nullptr : &*row;
}

// For callers that need only the function; the argument count and message are in the row. An
// unknown address gives null here too, so the result has to be tested before it is called.
SpawnedRoutine find_spawned_npc_routine(std::uint32_t address) {
    const SpawnedNpcRoutine* row = find_spawned_npc_row(address);
    return row == nullptr ? nullptr : row->routine;
}

}  // namespace tovik
