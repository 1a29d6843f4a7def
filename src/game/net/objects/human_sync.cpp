/*
 * Keeps a character in step with its shared state record, whose address is at character +13700.
 * Byte +20 of the character sets the direction: when nonzero, the character writes its values into
 * the record, otherwise it takes them from there. sync_human_state does this for the general
 * state, has the host run the weapon step, and then releases or requests ownership as the
 * controller answers. remove_departed_human takes down the character of a client that has left.
 * The state functions at the end write into the same record through addresses cached in a second
 * record.
 */
#include "human_sync.h"

#include "deferred_releases.h"
#include "message_class_support.h"
#include "net_game_object.h"
#include "netmap.h"
#include "player_state.h"

#include <bit>

namespace tovik::lan {

using namespace console_words;

namespace {

constexpr std::uint32_t kSetCurrentItem = 0x1439B0;
constexpr std::uint32_t kSyncHumanWeapon = 0x1B2D20;
constexpr std::uint32_t kPrint = 0x127358;
// Start of an array with one byte per client slot, read with an owner number of 0 to 3.
constexpr std::uint32_t kDepartedClients = 0x572418;

// A yes-or-no entry of the character's controller; no without one.
bool controller_says(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t character,
                     std::uint32_t entry) {
    // The entry is a byte offset into the controller's virtual table. The null test has to come
    // first, since the call goes through the controller.
    const std::uint32_t controller = rd(m, character + 88);
    return controller != 0 && host_call(h, m, virtual_of(m, controller, entry), controller) != 0;
}

std::uint32_t whole(float value) {
    return float_to_int_clamped(value);
}
float real(LevelLoadMemory& m, std::uint32_t address) {
    return std::bit_cast<float>(rd(m, address));
}
// The word at +13292 is the address of the flag byte, not the flag; a zero address counts as
// false.
bool item_flag(LevelLoadMemory& m, std::uint32_t character) {
    const std::uint32_t flag = rd(m, character + 13292);
    return flag != 0 && rd(m, flag, 1) != 0;
}
// Gives 0 or 1; n must be below 32, as a larger shift is undefined.
std::uint32_t bit(std::uint32_t value, std::uint32_t n) {
    return (value >> n) & 1;
}

}  // namespace

void sync_human_state(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t character,
                      std::uint32_t frame) {
    if (rd(m, net::kNetworkGame, 1) == 0) return;
    const std::uint32_t record = rd(m, character + 13700);
    // Read once for the copying step; the ownership steps further down read the byte again because
    // it may change in between.
    const bool here = rd(m, character + 20, 1) != 0;
    if (record != 0) {
        if (here) {
            // The value is reduced to a whole number before it is stored as a float again. The
            // signed cast keeps a negative one negative instead of turning it into a huge positive
            // number.
            wr(m, record + 56,
               std::bit_cast<std::uint32_t>(
                   static_cast<float>(static_cast<std::int32_t>(whole(real(m, character + 64))))));
            wr(m, record + 82, item_flag(m, character) ? 1 : 0, 1);
            wr(m, record + 53, rd(m, character + 13221, 1), 1);
        } else {
            const auto mine = static_cast<std::int32_t>(whole(real(m, character + 64)));
            const auto theirs = static_cast<std::int32_t>(whole(real(m, record + 56)));
            // Whole numbers are compared, so a difference in the fraction alone need not trigger
            // the call. If the controller's entry 92 answers yes, both values must be positive: 40
            // against 50 is applied, 0 against 50 is not. If it answers no, a difference is
            // enough.
            if (mine != theirs &&
                (!controller_says(m, h, character, 92) || (mine > 0 && theirs > 0)))
                host_call(h, m, 0x3CC990, character, static_cast<std::uint32_t>(theirs), 1);
            if (rd(m, record + 53, 1) != rd(m, character + 13221, 1))
                wr(m, character + 13221, rd(m, record + 53, 1), 1);
            const std::uint32_t flag = rd(m, character + 13292);
            const bool wanted = rd(m, record + 82, 1) != 0;
            // The flag is changed by a host call, made only when it differs from the record and
            // there is a flag to change.
            if (item_flag(m, character) != wanted && flag != 0)
                host_call(h, m, 0x45B610, flag, wanted ? 1 : 0);
        }
    }
    // The weapon step goes through the console's dispatch, where the host
    // hands it the held-weapon callback of its own.
    host_call(h, m, kSyncHumanWeapon, character);
    if (controller_says(m, h, character, 92)) {
        if (record != 0 && rd(m, record + 40, 1) != 0) {
            host_call(h, m, kPrint, 0x49E850, rd(m, character + 12));
            // Releasing comes before byte +20 is cleared, and it depends on the record's own byte
            // +40, not on that one.
            net_human_release_ownership(m, h, record, frame);
        }
        if (rd(m, character + 20, 1) != 0) {
            host_call(h, m, kPrint, 0x49E880, rd(m, character + 12));
            // With the byte cleared, the tests below treat the character as driven from the record
            // within this same call.
            wr(m, character + 20, 0, 1);
        }
    } else if (controller_says(m, h, character, 88) && record != 0) {
        // The time is stored in the record before the request for ownership is made.
        wr(m, record + 84, host_call(h, m, net::kNetworkTime, 1));
        net_human_request_ownership(m, h, record);
    }
    if (controller_says(m, h, character, 84) && rd(m, character + 20, 1) == 0)
        host_call(h, m, 0x1B2E90, character);
    // From here on the record drives the character, so one that is owned or has no record stops
    // here.
    if (record == 0 || rd(m, character + 20, 1) != 0) return;
    // Worked example: flags 0x2E has bits 1, 2, 3 and 5 set. The low two bits give 2 for the word
    // at +12872, the three bytes at +12723 to +12725 become 1, and bit 6 is clear, so the message
    // below carries 1 at +44.
    const std::uint32_t flags = rd(m, record + 80, 1);
    std::uint32_t word = (rd(m, character + 12872) & ~3u) | (flags & 3u);
    wr(m, character + 12723, bit(flags, 2), 1);
    wr(m, character + 12724, bit(flags, 3), 1);
    wr(m, character + 12725, bit(flags, 5), 1);
    const std::uint32_t kind = rd(m, record + 81, 1);
    // The top two bits encode the kind: 12 gives 2 (0x80000000), 11 gives 1 (0x40000000), anything
    // else 0. The bits between keep the character's own value.
    word = (word & 0x3FFFFFFFu) | ((kind == 12 ? 2u : kind == 11 ? 1u : 0u) << 30);
    wr(m, character + 12872, word);

    // The message lives in the caller's frame, which must have 576 bytes free below this address.
    const std::uint32_t message = frame - 576;
    construct_message(m, h, message, 0x55D480);
    wr(m, message, net::kActionMessageClass);
    wr(m, message + 36, 67);
    wr(m, message + 40, 1, 1);
    // The derived class must be in force during the post; the base class is put back before the
    // destructor runs.
    wr(m, message, net::kFlaggedActionClass);
    // Inverted: a clear bit 6 sends 1, a set one sends 0.
    wr(m, message + 44, bit(flags, 6) == 0 ? 1 : 0, 1);
    wr(m, message + 32, 1, 1);
    host_call(h, m, net::kPostMessage, message, character, 1);
    wr(m, message, net::kActionMessageClass);
    destroy_message(m, h, message, 0);
}

// An owned character publishes its current item id at record +34; any other takes the wanted id
// from there. A hook, when given, replaces the comparison and the item change, and is called even
// if the id is unchanged.
void sync_human_weapon(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t character,
                       const WeaponHook& hook) {
    const std::uint32_t inventory = rd(m, character + 13604);
    if (rd(m, character + 20, 1) != 0) {
        const std::uint32_t record = rd(m, character + 13700);
        if (record == 0 || record + 28 == 0) return;
        const std::uint32_t current = current_action_id(m, inventory);
        // Ids are compared in 16 bits, the width of the field, and an unchanged id causes no
        // write.
        if (rd(m, record + 34, 2) != (current & 0xFFFF)) wr(m, record + 34, current & 0xFFFF, 2);
        return;
    }
    if (rd(m, character + 13700) == 0) {
        // A character without a record adopts the one parked at +16 of its NetMap slot. If there
        // is none, the function ends below and a later call can try again.
        if (const std::uint32_t slot = netmap_object_slot(m, rd(m, character + 12)); slot != 0)
            if (const std::uint32_t parked = rd(m, slot + 16); parked != 0)
                wr(m, character + 13700, parked);
    }
    const std::uint32_t record = rd(m, character + 13700);
    if (record == 0 || record + 28 == 0) return;
    // The id is widened as signed, so 0xFFFF becomes 0xFFFFFFFF and can equal a current id of -1.
    const auto wanted =
        static_cast<std::uint32_t>(static_cast<std::int16_t>(rd(m, record + 34, 2)));
    if (hook) {
        hook(inventory, wanted);
        return;
    }
    if (wanted != current_action_id(m, inventory))
        host_call(h, m, kSetCurrentItem, inventory, wanted);
}

std::uint32_t remove_departed_human(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t character,
                                    std::uint32_t frame) {
    const std::uint32_t key = rd(m, character + 12);
    // Bits 24 to 30 hold the owner plus one: key 0x03000010 gives owner 2. A zero there wraps to
    // 0xFFFFFFFF, which the test for more than 3 rejects before the departure byte is read.
    const std::uint32_t owner = ((key >> 24) & 0x7F) - 1;
    // Only the four client slots have a departure byte.
    if (owner > 3 || rd(m, character + 88) == 0 || !controller_says(m, h, character, 84) ||
        rd(m, character + 20, 1) != 0 || rd(m, kDepartedClients + owner, 1) == 0)
        return 0;
    const bool network = rd(m, net::kNetworkGame, 1) != 0;
    // Outside a network game the name is looked up with index 0; the slot cleanup below still uses
    // the real owner.
    const std::uint32_t shown = network ? owner : 0;
    const std::uint32_t text = host_call(h, m, 0x3FDB50, 0x49E8B0);
    const std::uint32_t name = host_call(h, m, 0x12F5D0, 0x4FFB50, shown);
    host_call(h, m, 0x128BD0, frame - 272, text, name);
    const float colour[] = {1.0f, 0.0f, 0.0f, 1.0f};
    // The four floats fill frame - 288 to frame - 273, directly below the text at frame - 272, so
    // neither overwrites the other.
    for (std::uint32_t i = 0; i < 4; ++i)
        wr(m, frame - 288 + 4 * i, std::bit_cast<std::uint32_t>(colour[i]));
    host_call(h, m, 0x3FA3F0, rd(m, 0x4FFC2C) + 256, frame - 272, frame - 288, 1, 0);
    host_call(h, m, 0x18C770, character, 3);
    wr(m, kClientSlotStates + owner, 0, 1);
    const std::uint32_t player = host_call(h, m, 0x1314F0, 0x4FFB50, owner);
    wr(m, player + 2928, 0, 1);
    host_call(h, m, 0x3FB750, owner);
    wr(m, frame - 4, key);
    // Uses the key read at the start, and erases it only if the NetMap still has an object word
    // for it.
    if (netmap_object_word(m, key) != 0) netmap_erase(m, h, key);
    host_call(h, m, 0x40B720, rd(m, 0x4FFD44), character);
    host_call(h, m, 0x3CB230, character, std::bit_cast<std::uint32_t>(0.1f));
    host_call(h, m, virtual_of(m, character, 96), character, 1);
    const std::uint32_t record = rd(m, character + 13700);
    // Runs only on the host or offline, and needs the state record for the word at +36.
    if (is_host_or_offline(m) != 0 && record != 0) host_call(h, m, 0x2EC2A8, rd(m, record + 36));
    host_call(h, m, 0x257040, owner);
    return 1;
}

// The record passed in holds the cache at +320; it is not the state record itself. A zero is
// looked up again on the next call, while a nonzero address is kept even if character +13700
// changes later.
std::uint32_t cached_remote_state(LevelLoadMemory& m, std::uint32_t record,
                                  std::uint32_t character) {
    if (rd(m, record + 320) == 0) wr(m, record + 320, rd(m, character + 13700));
    return rd(m, record + 320);
}
std::uint32_t cached_weapon_record(LevelLoadMemory& m, std::uint32_t record,
                                   std::uint32_t character) {
    if (rd(m, record + 316) == 0) {
        const std::uint32_t state = rd(m, character + 13700);
        // The weapon part starts 28 bytes into the state. A missing state has to give 0, not 28,
        // because callers test the result for zero.
        wr(m, record + 316, state != 0 ? state + 28 : 0);
    }
    return rd(m, record + 316);
}
void state_set_weapon_flag(LevelLoadMemory& m, std::uint32_t record, std::uint32_t character,
                           std::uint32_t value) {
    if (const std::uint32_t weapon = cached_weapon_record(m, record, character); weapon != 0)
        wr(m, weapon + 5, value & 0xFF, 1);
    // Clears the first state byte, which state_set_position_target sets to 1.
    if (const std::uint32_t state = cached_remote_state(m, record, character); state != 0)
        wr(m, state, 0, 1);
}
void state_set_object_target(LevelLoadMemory& m, std::uint32_t record, std::uint32_t character,
                             std::uint32_t word, std::uint32_t key_address, std::uint32_t byte) {
    const std::uint32_t state = cached_remote_state(m, record, character);
    if (state == 0) return;
    wr(m, state + 4, word);
    // The key is read through its address, so the state keeps the key's value and not a pointer to
    // it.
    wr(m, state + 8, rd(m, key_address));
    wr(m, state + 12, byte & 0xFF, 1);
}
void state_set_position_target(LevelLoadMemory& m, std::uint32_t record, std::uint32_t character,
                               std::uint32_t position) {
    const std::uint32_t state = cached_remote_state(m, record, character);
    if (state == 0) return;
    wr(m, state, 1, 1);
    // Copies three words to state +16, +20 and +24, so position must have 12 readable bytes.
    for (std::uint32_t i = 0; i < 12; i += 4) wr(m, state + 16 + i, rd(m, position + i));
}
void state_count_weapon_request(LevelLoadMemory& m, std::uint32_t record, std::uint32_t character) {
    // The counter is 16 bits wide and wraps from 65535 to 0.
    if (const std::uint32_t weapon = cached_weapon_record(m, record, character); weapon != 0)
        wr(m, weapon, (rd(m, weapon, 2) + 1) & 0xFFFF, 2);
}
void state_clear_weapon_active(LevelLoadMemory& m, std::uint32_t record, std::uint32_t character) {
    // Byte +5 is the one state_set_weapon_flag writes, so this has the effect of a 0 there but
    // leaves the first state byte alone.
    if (const std::uint32_t weapon = cached_weapon_record(m, record, character); weapon != 0)
        wr(m, weapon + 5, 0, 1);
}
void state_publish_current_weapon(LevelLoadMemory& m, std::uint32_t record,
                                  std::uint32_t character) {
    // Weapon +6 is state +34 (28 + 6), the same field sync_human_weapon publishes to and reads the
    // wanted id from.
    if (const std::uint32_t weapon = cached_weapon_record(m, record, character); weapon != 0)
        wr(m, weapon + 6, current_action_id(m, rd(m, character + 13604)) & 0xFFFF, 2);
}

}  // namespace tovik::lan
