#pragma once
// The weapon backpack as the translated backpack routines see it: the
// 0x318-byte console object of up to three weapon slots with their copies and
// rounds, plus armour, reached only through checked accessors, and the
// 0x60-byte transform component beside it. The routines change the object
// (and a taker's inventory) and report everything else they would have done
// as WeaponBackpackEvent records that the combat play session carries out.
//
// A backpack's contents travel between peers as a little-endian byte stream
// (writer 002539b0, reader 002536d0) that narrows weapon IDs and loaded
// rounds to 8 bits and reserve rounds and armour to 16 bits; the reader
// checks the whole stream before it stores anything.
//
// Every refusal is a std::runtime_error "Weapon backpack: <sentence>", among them
//   "field access outside the 0x318-byte object (the original has no bounds check)"
//   "entry outside the 0x318-byte object"
//   "002536d0: the backpack stream ends inside its contents"
// and "Backpack object: transform access outside the 0x60-byte component".

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "weapon_database.h"
#include "weapon_inventory.h"

namespace tovik {

inline constexpr std::uint32_t kWeaponBackpackSize = 0x318;
inline constexpr std::uint32_t kBackpackTransformSize = 0x60;

struct WeaponBackpack {
    std::array<std::uint8_t, kWeaponBackpackSize> bytes{};
};

struct BackpackTransform {
    std::array<std::uint8_t, kBackpackTransformSize> bytes{};
};

// Byte offsets of the object's fields.
namespace backpack_field {
inline constexpr std::uint32_t kClassWord = 0;
inline constexpr std::uint32_t kSignature = 4;
inline constexpr std::uint32_t kTypeRecord = 8;
inline constexpr std::uint32_t kObjectId = 12;
inline constexpr std::uint32_t kNetworkId = 16;
inline constexpr std::uint32_t kHostByte = 20;
inline constexpr std::uint32_t kListHead = 36;
inline constexpr std::uint32_t kListTail = 40;
inline constexpr std::uint32_t kDrawn = 44;
inline constexpr std::uint32_t kShown = 45;
inline constexpr std::uint32_t kBackpackByte = 47;
inline constexpr std::uint32_t kWord48 = 48;
inline constexpr std::uint32_t kWord56 = 56;
inline constexpr std::uint32_t kAttached = 72;
inline constexpr std::uint32_t kKindByte = 73;
inline constexpr std::uint32_t kCrateWord = 76;
inline constexpr std::uint32_t kTransform = 80;
inline constexpr std::uint32_t kSecondComponent = 84;
inline constexpr std::uint32_t kThirdComponent = 88;
inline constexpr std::uint32_t kCrate = 96;
inline constexpr std::uint32_t kSlots = 100;
inline constexpr std::uint32_t kSlotSize = 212;
inline constexpr std::uint32_t kSlotEntryCount = 204;  // within a slot
inline constexpr std::uint32_t kSlotFlag = 208;        // within a slot
inline constexpr std::uint32_t kEntrySize = 40;
inline constexpr std::uint32_t kEntryWeapon = 32;  // within an entry
inline constexpr std::uint32_t kEntryCopies = 36;  // within an entry
inline constexpr std::uint32_t kSlotCount = 736;
inline constexpr std::uint32_t kArmourCount = 740;
inline constexpr std::uint32_t kArmour = 744;
inline constexpr std::uint32_t kArmourMax = 748;
inline constexpr std::uint32_t kTakeAll = 752;
inline constexpr std::uint32_t kDropped = 753;
inline constexpr std::uint32_t kInUse = 754;
inline constexpr std::uint32_t kLocalOnly = 755;
inline constexpr std::uint32_t kPlacement = 756;
inline constexpr std::uint32_t kRegionRoot = 760;
inline constexpr std::uint32_t kBox = 764;
inline constexpr std::uint32_t kOwner = 768;
inline constexpr std::uint32_t kOwnerIdentity = 772;
inline constexpr std::uint32_t kHolder = 776;
inline constexpr std::uint32_t kEviction = 780;
inline constexpr std::uint32_t kCreated = 784;
inline constexpr std::uint32_t kTimer = 788;
}  // namespace backpack_field

inline constexpr std::uint32_t kBackpackSlots = 3;
inline constexpr std::uint32_t kBackpackEntries = 5;
inline constexpr std::uint32_t kBackpackCopies = 4;
inline constexpr std::uint32_t kBackpackSignature = 0xBEBAAFDE;
inline constexpr std::uint32_t kBackpackClassWord = 0x004DC350;
inline constexpr std::uint32_t kBackpackTransformClass = 0x004DF6A0;
inline constexpr std::uint32_t kBackpackReleasedId = 0xF0FFFFF0;
// Pickup labels, line format and sounds the take routines report.
inline constexpr std::uint32_t kPickupWeaponLabel = 0x004A7B20;
inline constexpr std::uint32_t kPickupArmourLabel = 0x004A7B30;
inline constexpr std::uint32_t kPickupAmmoLabel = 0x004A7B40;
inline constexpr std::uint32_t kPickupLineFormat = 0x004A7B18;
inline constexpr std::uint32_t kBoxObjectIdAttribute = 148;
inline constexpr std::uint32_t kBoxPickupModeAttribute = 156;

// ---- Checked accessors ----
std::uint8_t backpack_field_u8(const WeaponBackpack& object, std::uint32_t offset);
std::uint32_t backpack_field_u32(const WeaponBackpack& object, std::uint32_t offset);
std::int32_t backpack_field_i32(const WeaponBackpack& object, std::uint32_t offset);
float backpack_field_f32(const WeaponBackpack& object, std::uint32_t offset);
void set_backpack_field_u8(WeaponBackpack& object, std::uint32_t offset, std::uint8_t value);
void set_backpack_field_u32(WeaponBackpack& object, std::uint32_t offset, std::uint32_t value);
void set_backpack_field_f32(WeaponBackpack& object, std::uint32_t offset, float value);
// 212 x slot + 40 x entry + 104, the entry's reserve 0.
std::uint32_t backpack_entry_offset(std::uint32_t slot, std::uint32_t entry);
std::uint32_t backpack_slot_offset(std::uint32_t slot);

std::uint32_t backpack_transform_u32(const BackpackTransform& component, std::uint32_t offset);
void set_backpack_transform_u32(BackpackTransform& component, std::uint32_t offset,
                                std::uint32_t value);
void set_backpack_transform_u8(BackpackTransform& component, std::uint32_t offset,
                               std::uint8_t value);
float backpack_transform_f32(const BackpackTransform& component, std::uint32_t offset);
void set_backpack_transform_f32(BackpackTransform& component, std::uint32_t offset, float value);

// A backpack routine's report of what it would have done on the console.
struct WeaponBackpackEvent {
    std::uint32_t kind = 0;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::uint32_t c = 0;
    std::array<float, 4> p{};
    friend bool operator==(const WeaponBackpackEvent&, const WeaponBackpackEvent&) = default;
};

// What the routines see of the actor that owns a backpack.
struct WeaponBackpackOwner {
    std::uint32_t identity = 0;
    std::uint8_t enabled = 0;
    std::uint8_t present = 0;
    std::uint8_t retired = 0;
    std::uint8_t pickupable = 0;
    std::uint8_t has_disguise = 0;
    std::uint8_t has_items = 0;
};

// The callbacks of one backpack, in the console's order.
struct WeaponBackpackHost {
    std::function<std::uint32_t()> allocate_object_id;  // the box maker
    bool boxes_unsimulated = false;
    std::function<WeaponBackpackOwner(std::uint32_t owner_address)> owner;
    std::function<std::array<float, 4>()> eye_point;
    std::function<bool()> agent_unlock_1;
    bool networked = false;
    std::function<std::uint32_t(std::int32_t mode)> open_pickup_menu;
};

struct BackpackTotals {
    std::int32_t last_reserve = 0;
    std::int32_t last_loaded = 0;
    std::int32_t sum = 0;
    friend bool operator==(const BackpackTotals&, const BackpackTotals&) = default;
};

struct BackpackArmour {
    std::int32_t armour = 0;
    std::int32_t maximum = 0;
    bool present = false;
    friend bool operator==(const BackpackArmour&, const BackpackArmour&) = default;
};

// What a pickup hands in: the taker's inventory (+3524) and its armour pair.
struct BackpackTaker {
    WeaponInventoryOps* inventory = nullptr;
    std::int32_t armour = 0;
    std::int32_t armour_max = 0;
};

// What a touch of the backpack's box hands in.
struct BackpackTrigger {
    std::uint8_t enabled = 0;
    std::uint8_t present = 0;
    std::uint8_t valid = 0;
    std::uint32_t client = 0;  // the requesting LAN client
    std::uint8_t take_all = 0;
    std::uint8_t open_menu = 0;
    std::uint32_t menu_id = 0;  // 0 while no menu is open
    std::int32_t menu_mode = 0;
};

inline constexpr std::uint32_t kPickupWeaponSound = 0x004F1AF0;
inline constexpr std::uint32_t kPickupRoundsSound = 0x004F17B0;
inline constexpr std::uint32_t kPickupArmourSound = 0x004F1C90;

// What a translated backpack routine runs on; references, not owned.
struct WeaponBackpackOps {
    WeaponBackpack& object;
    const WeaponDatabase& database;
    const WeaponBackpackHost& host;
    std::vector<WeaponBackpackEvent>& events;

    // 00255af0. An entry that already holds four copies takes no fifth: the
    // slot counts as one without room, so the copy stays with the giver.
    void add(std::int32_t weapon, std::int32_t reserve, std::int32_t loaded,
             std::uint32_t slot_flag);
    std::optional<BackpackTotals> totals(std::int32_t weapon) const;     // 00255500
    std::int32_t neighbour(std::int32_t weapon, bool backwards) const;   // 00254ca0
    std::uint8_t slot_flag(std::int32_t weapon) const;                   // 002559d0
    bool has_or_remove_one(std::int32_t weapon, bool peek);              // 002558a0
    std::int32_t take(std::int32_t weapon, std::int32_t amount);         // 00255650
    void push_armour(std::int32_t armour, std::int32_t maximum);         // 00255a50
    BackpackArmour pop_armour();                                         // 00255860
    std::vector<std::int32_t> list(const WeaponInventory& taker) const;  // 002553e0
    void take_all(BackpackTaker& taker);                                 // 00254da0
    bool take_rounds(WeaponInventoryOps& taker);                         // 00255290
    // 00254600: always true; `touch` is whether it is the touch message *004f5440.
    bool message(bool touch, BackpackTrigger& trigger, BackpackTaker& taker);
    void trigger(BackpackTrigger& trigger, BackpackTaker& taker);
    bool owner_allows(bool disguise) const;               // 00255d90 / 00255e50
    void reset(bool keep, const WeaponInventory& taker);  // 00258330
    void refresh();                                       // 00255f10
    void mark_dropped(std::int32_t weapon);
    void box_check();
    void owner_notice();
    void emptiness_check();
    void remove_entry(std::uint32_t slot, std::uint32_t entry);
    // The owner as the routines see it: none without an owner or when the
    // owner's identity changed since it was attached.
    std::optional<WeaponBackpackOwner> owner_view() const;
    // Inventory slot class of a weapon (the class byte through the class-to-slot table).
    std::uint32_t weapon_slot(std::int32_t weapon) const;

private:
    void emit(std::uint32_t kind, std::uint32_t a = 0, std::uint32_t b = 0, std::uint32_t c = 0);
    void emit_at(std::uint32_t kind, std::uint32_t a, const std::array<float, 4>& p);
    void touch_steps(BackpackTrigger& trigger, BackpackTaker& taker);
    // The first of slots 0..2 whose class byte is the slot class; 3 for none.
    std::uint32_t slot_for(std::uint32_t slot_class) const;
    // The slot and entry holding the weapon in the slot for its class.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> find_entry(std::int32_t weapon) const;
};

// 002539b0: the contents as the stream carries them.
std::vector<std::uint8_t> write_backpack_contents(WeaponBackpackOps& ops);
// The first pass of 002536d0 alone: checks the stream and answers the bytes
// it would consume, changing nothing.
std::size_t check_backpack_contents(const std::uint8_t* bytes, std::size_t length);
// 002536d0: checks the whole stream, then stores it, runs the box check and
// the owner notice and answers the bytes consumed (the caller refuses any left over).
std::size_t read_backpack_contents(WeaponBackpackOps& ops, const std::uint8_t* bytes,
                                   std::size_t length);

}  // namespace tovik
