/*
 * Drives a character from the state record another machine publishes, turning record fields into
 * action messages posted to that character. remote_controller_update fills in missing record
 * links, switches the weapon, resolves the target key and passes the result to
 * remote_controller_aim, which posts the aiming messages and, through
 * remote_controller_repeat_send, catches up on repeated actions one per call. In the other
 * direction, update_player_heading posts a player's placement at intervals, and
 * send_character_to_client describes an existing character to one client. Messages are built in
 * console stack space below `sp`, posted and destroyed at once, so the same space can serve the
 * next one.
 */
#include "remote_controller.h"

#include "message_class_support.h"
#include "net_components.h"
#include "zh_math.h"

#include <bit>
#include <cmath>
#include <stdexcept>

namespace tovik::lan {

using namespace console_words;

namespace {

constexpr std::uint32_t kRemoteControllerActionType = 0x55D480;
constexpr std::uint32_t kRemoteControllerLookupById = 0x40C540;
constexpr std::uint32_t kRemoteControllerSetCurrentItem = 0x1439B0;

std::uint32_t remote_controller_as_word(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// Accepts null and answers false for it. Bytes +44 and +45 must both be set and +46 clear.
bool present(LevelLoadMemory& m, std::uint32_t object) {
    return object != 0 && rd(m, object + 45, 1) != 0 && rd(m, object + 44, 1) != 0 &&
           rd(m, object + 46, 1) == 0;
}

// Builds a character action message at `at`, lets `fill` write its fields,
// posts it to the character and destroys it.
template <class Fill>
void post_action(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t at, std::uint32_t character,
                 std::uint32_t action, std::uint32_t kind, std::uint32_t cls, std::uint32_t flag,
                 Fill fill) {
    // The order matters: construct_message runs first, then the base class word and common fields,
    // then `fill`, and the final class `cls` goes in just before posting. The base class word is
    // put back before destroy_message, in the manner of a C++ destructor chain. `fill` must
    // therefore leave the word at +0 alone.
    construct_message(m, h, at, kRemoteControllerActionType);
    wr(m, at, net::kActionMessageClass);
    wr(m, at + 36, action);
    wr(m, at + 40, kind, 1);
    fill();
    wr(m, at, cls);
    host_call(h, m, net::kPostMessage, at, character, flag);
    wr(m, at, net::kActionMessageClass);
    destroy_message(m, h, at, 0);
}

void post_stop(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t at, std::uint32_t character) {
    post_action(m, h, at, character, 63, 0, net::kActionMessageClass, 1, [] {});
}

void post_idle(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t at, std::uint32_t character,
               std::uint32_t byte_address) {
    // The byte is read from its console address while the message is being filled, so the message
    // carries its value at that moment.
    post_action(m, h, at, character, 57, 1, net::kFlaggedActionClass, 1,
                [&] { wr(m, at + 44, rd(m, byte_address, 1), 1); });
}

// The target fill: +48 key, +52 the byte sign-extended, +56 byte 0,
// +64..+79 zero, +80 0.
void post_target(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t at, std::uint32_t character,
                 std::uint32_t action, std::uint32_t key, std::uint32_t byte, std::uint32_t flag) {
    post_action(m, h, at, character, action, 11, 0x4E0200, flag, [&] {
        wr(m, at + 48, key);
        // The sign extension keeps a byte of 255 as -1 (0xFFFFFFFF), while 5 stays 5.
        wr(m, at + 52, static_cast<std::uint32_t>(static_cast<std::int8_t>(byte & 0xFF)));
        wr(m, at + 56, 0, 1);
        for (std::uint32_t offset = 64; offset <= 80; offset += 4) wr(m, at + offset, 0);
    });
}

}  // namespace

// Truncates toward zero: 99.7 gives 99 and -0.5 gives 0. The range test comes first because an
// out-of-range float to integer cast is undefined in C++. The bound is on the magnitude, so
// exactly -2147483648 is refused too.
std::int32_t convert_word_checked(float value) {
    if (std::isnan(value) || std::fabs(value) >= 2147483648.0f)
        throw std::runtime_error("cvt.w.s of a value outside the word range");
    return static_cast<std::int32_t>(value);
}

std::uint32_t remote_controller_init(LevelLoadMemory& m, LevelLoadHost&, std::uint32_t controller,
                                     std::uint32_t record, std::uint32_t character) {
    construct_scaled_component(m, controller);
    // Written after the base constructor so that this class word is the one that remains.
    wr(m, controller, kRemoteControllerClass);
    wr(m, controller + 68, record);
    wr(m, controller + 72, 0);
    wr(m, controller + 76, character);
    wr(m, controller + 80, 0, 2);
    if (character == 0) return controller;
    const std::uint32_t state = rd(m, character + 13700);
    if (state == 0) return controller;
    // A record passed in by the caller wins over the character's own. The weapon sub-record at +72
    // comes from the character's state, whichever record was passed. With no character or no state
    // yet, +72 stays 0 and remote_controller_update fills it later.
    if (rd(m, controller + 68) == 0) wr(m, controller + 68, state);
    wr(m, controller + 72, rd(m, character + 13700) != 0 ? state + 28 : 0);
    return controller;
}

std::uint32_t remote_controller_destroy(LevelLoadMemory& m, LevelLoadHost& h,
                                        std::uint32_t controller, std::uint32_t flags) {
    if (controller == 0) return 0;
    // Sets this class word again before the base part is torn down. The returned address may
    // already have been freed, depending on `flags`, so it must not be read through.
    wr(m, controller, kRemoteControllerClass);
    destroy_scaled_component(m, h, controller, 0);
    if (delete_flags_release(flags)) host_call(h, m, console::kOperatorDelete, controller, 0);
    return controller;
}

// Gives 0 outside a network game, and 0xFFFFFFFF when the human has no controller or its virtual
// at 84 returns 0. Otherwise the owner comes from the key's top byte, which stores owner + 1: key
// 0x03120005 gives 3 - 1 = 2.
std::uint32_t remote_owner_index(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t controller) {
    if (rd(m, net::kNetworkGame, 1) == 0) return 0;
    const std::uint32_t human = rd(m, controller + 48);
    const std::uint32_t owner = rd(m, human + 88);
    if (owner == 0) return 0xFFFFFFFFu;
    if (host_call(h, m, virtual_of(m, owner, 84), owner) == 0) return 0xFFFFFFFFu;
    return ((rd(m, human + 12) >> 24) & 0x7F) - 1;
}

void remote_controller_update(
    LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t controller, std::uint32_t sp,
    const std::function<void(std::uint32_t, std::uint32_t)>& select_weapon,
    const std::function<void()>& after_weapon) {
    const std::uint32_t character = rd(m, controller + 76);
    const std::uint32_t state = rd(m, character + 13700);
    // Late binding: the state record may reach the character after this controller was built, so
    // empty links are retried on each update. Links already set are not replaced.
    if (rd(m, controller + 68) == 0 && state != 0) wr(m, controller + 68, state);
    if (rd(m, controller + 72) == 0 && state != 0) wr(m, controller + 72, state + 28);
    const std::uint32_t inventory = rd(m, character + 13604);
    if (rd(m, controller + 68) != 0 && rd(m, controller + 72) != 0) {
        // The wanted action id is a signed halfword, so 0xFFFF widens to 0xFFFFFFFF before it is
        // compared as a word.
        const auto wanted = static_cast<std::uint32_t>(
            static_cast<std::int16_t>(rd(m, rd(m, controller + 72) + 6, 2)));
        // A supplied hook is called on every update with both links present, even if the wanted
        // item is already current. Without one, the host call is made only when the item differs.
        if (select_weapon)
            select_weapon(inventory, wanted);
        else if (wanted != current_action_id(m, inventory))
            host_call(h, m, kRemoteControllerSetCurrentItem, inventory, wanted);
    }
    if (after_weapon) after_weapon();
    std::uint32_t target = 0;
    if (const std::uint32_t record = rd(m, controller + 68); record != 0) {
        // The key goes through a stack word because the lookup takes an address. A target whose
        // virtual at 264 returns 3, or which is not present, is dropped to 0, so
        // remote_controller_aim sees either a usable object or none.
        wr(m, sp - 4, rd(m, record + 8));
        target = host_call(h, m, kRemoteControllerLookupById, sp - 4);
        if (target != 0) {
            if (host_call(h, m, virtual_of(m, target, 264), target) != 3 && present(m, target))
                host_call(h, m, virtual_of(m, controller, 96), controller, target,
                          current_action_id(m, inventory), 0xFFFFFFFFu);
            else
                target = 0;
        }
    }
    remote_controller_aim(m, h, controller, target, sp);
}

void remote_controller_aim(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t controller,
                           std::uint32_t target, std::uint32_t sp) {
    const std::uint32_t record = rd(m, controller + 68);
    const std::uint32_t weapon = rd(m, controller + 72);
    const std::uint32_t character = rd(m, controller + 76);
    const std::uint32_t at = sp - 128;
    // Record byte 0 says the target is a position rather than an object. When set, it takes
    // precedence below even if a target object was also found.
    const bool position = record != 0 && rd(m, record, 1) != 0;
    // Nothing to aim at, or no weapon data: stop, then idle with the byte at 0x48C430. The last
    // branch, a present target while weapon byte +5 is 0, does the same with the byte at 0x48C428.
    if (record == 0 || (!present(m, target) && !position) || weapon == 0) {
        post_stop(m, h, at, character);
        post_idle(m, h, at, character, 0x48C430);
    } else if (position || (rd(m, weapon + 5, 1) != 0 && target != 0)) {
        if (position) {
            post_stop(m, h, at, character);
            post_action(m, h, at, character, 57, 4, 0x4E0140, 1, [&] {
                for (std::uint32_t i = 0; i < 12; i += 4)
                    wr(m, at + 48 + i, rd(m, record + 16 + i));
                wr(m, at + 60, remote_controller_as_word(1.0f));
            });
        } else {
            // Aiming at an object takes two messages, both naming its key from +12: action 62
            // first, then action 57 with the record's byte +12.
            post_action(m, h, at, character, 62, 5, 0x4E01A0, 1,
                        [&] { wr(m, at + 44, rd(m, target + 12)); });
            post_target(m, h, at, character, 57, rd(m, target + 12), rd(m, record + 12, 1), 1);
        }
    } else {
        post_stop(m, h, at, character);
        post_idle(m, h, at, character, 0x48C428);
    }
    if (weapon == 0) return;
    // A one-shot request to restart the count: the byte is cleared as it is used. With no weapon
    // record the early return above leaves it pending.
    if (rd(m, 0x48C0C0, 1) != 0) {
        wr(m, weapon + 2, 0, 2);
        wr(m, 0x48C0C0, 0, 1);
    }
    // Weapon +0 holds the count to reach and +2 the count handled so far. Each call makes up one
    // step: with 5 and 3, this call stores 4 and sends, the next stores 5 and sends, and after
    // that 5 < 5 stops it. The count moves on before the send, even if there is no record to send
    // from.
    const std::uint32_t count = rd(m, weapon + 2, 2);
    if (count < rd(m, weapon, 2)) {
        wr(m, weapon + 2, count + 1, 2);
        remote_controller_repeat_send(m, h, controller, sp);
    }
}

void remote_controller_repeat_send(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t controller,
                                   std::uint32_t sp) {
    const std::uint32_t record = rd(m, controller + 68);
    if (record == 0) return;
    // For a position target the key is replaced by 0xFFFFFFFF, so a key left in the record is not
    // sent.
    const std::uint32_t key = rd(m, record, 1) != 0 ? 0xFFFFFFFFu : rd(m, record + 8);
    post_target(m, h, sp - 128, rd(m, controller + 76), 59, key, rd(m, record + 12, 1), 0);
}

void update_player_heading(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t player,
                           std::uint32_t word, std::uint32_t sp) {
    const std::uint32_t human = rd(m, player + 48);
    if (rd(m, net::kNetworkGame, 1) != 0 && rd(m, human + 20, 1) != 0) {
        if (const std::uint32_t state = rd(m, human + 13700); state != 0)
            wr(m, state + 51, rd(m, 0x582B88, 1), 1);
        // Limits the posting rate: +448 holds the earliest time for the next message and is moved
        // to the network time plus 250 after each one. The host calls at the end of the function
        // run regardless of this limit.
        if (rd(m, player + 448) < host_call(h, m, net::kNetworkTime, 1)) {
            host_call(h, m, virtual_of(m, human, 244), sp - 64, human);
            std::uint32_t extra = 0;
            if (host_call(h, m, virtual_of(m, human, 248), human, sp - 80) != 0) {
                const std::uint32_t info = host_call(h, m, virtual_of(m, human, 272), human);
                extra = info != 0 ? rd(m, rd(m, info + 100)) : 0;
            } else {
                // When the virtual at 248 reports nothing, its output area is zeroed, since the
                // message copies those 16 bytes either way.
                for (std::uint32_t i = 0; i < 16; i += 4) wr(m, sp - 80 + i, 0);
            }
            for (std::uint32_t i = 0; i < 16; i += 4) {
                wr(m, sp - 208 + i, rd(m, sp - 64 + i));
                wr(m, sp - 224 + i, rd(m, sp - 48 + i));
            }
            const auto f = [&](std::uint32_t a) { return std::bit_cast<float>(rd(m, a)); };
            // Takes the turn about z from whichever of the first two rows has the lower z
            // component, the second on a tie. For a pure turn by a the rows are (cos a, sin a, 0)
            // and (-sin a, cos a, 0), so both forms give a.
            const float heading = f(sp - 64 + 8) < f(sp - 48 + 8)
                                      ? zh_math::atan2f(f(sp - 64 + 4), f(sp - 64))
                                      : zh_math::atan2f(-f(sp - 48), f(sp - 48 + 4));
            // The fields written run up to at + 92, which is sp - 100, so filling the message does
            // not overwrite its source rows at sp - 80 and sp - 16.
            const std::uint32_t at = sp - 192;
            post_action(m, h, at, human, 0, 13, 0x4E0100, 0, [&] {
                for (std::uint32_t i = 0; i < 16; i += 4) {
                    wr(m, at + 48 + i, rd(m, sp - 16 + i));
                    wr(m, at + 64 + i, rd(m, sp - 80 + i));
                }
                wr(m, at + 80, remote_controller_as_word(heading));
                wr(m, at + 84, remote_controller_as_word(1.0f));
                wr(m, at + 88, extra);
            });
            wr(m, player + 448, host_call(h, m, net::kNetworkTime, 0) + 250);
        }
    }
    host_call(h, m, 0x24B5D0, player + 80, rd(m, player + 416), rd(m, player + 48), word);
    host_call(h, m, 0x24AAF0, player + 80, rd(m, player + 416), rd(m, player + 48));
    host_call(h, m, 0x261540, rd(m, 0x4FFC2C) + 208, 1, rd(m, player + 428));
    // Cleared only after +428 has been passed to the call above.
    wr(m, player + 424, 0);
    wr(m, player + 428, 0);
}

std::uint32_t send_character_to_client(LevelLoadMemory& m, LevelLoadHost& h,
                                       std::uint32_t character, std::uint32_t slot,
                                       std::uint32_t sp) {
    if (!present(m, character)) return 1;
    const std::uint32_t items = sp - 16;
    // Starts from a 12-byte default list, so entries not overwritten below keep their default
    // values.
    for (std::uint32_t i = 0; i < 12; i += 4) wr(m, items + i, rd(m, 0x48A2F8 + i));
    if (const std::uint32_t inventory = rd(m, character + 13604); inventory != 0) {
        const std::uint32_t current = current_action_id(m, inventory);
        // The current item goes first, then the others in slot order, skipping empty slots and the
        // current one. With 5 current and slots 5, 9, empty, 12 and two more empty, the list
        // begins 5, 9, 12.
        wr(m, items, current & 0xFFFF, 2);
        std::uint32_t next = items + 2;
        for (std::uint32_t s = 0; s < 6; ++s) {
            const std::uint32_t item = rd(m, inventory + 8 + 16 * s);
            if (item == 0xFFFFFFFFu || item == current) continue;
            wr(m, next, item & 0xFFFF, 2);
            next += 2;
        }
    }
    const std::uint32_t node = rd(m, character + 80);
    // A value outside the word range throws here, before either send call is made.
    const auto value = static_cast<std::uint32_t>(
        convert_word_checked(std::bit_cast<float>(rd(m, character + 64))));
    // Runs before either send, since both pass the address node + 16.
    if (rd(m, node + 80, 1) != 0) host_call(h, m, virtual_of(m, node, 88), node);
    const std::uint32_t controller = rd(m, character + 88);
    // The same controller test as in remote_owner_index picks the call: a nonzero answer sends
    // character + 160, anything else sends character + 13080 with extra arguments.
    if (controller != 0 && host_call(h, m, virtual_of(m, controller, 84), controller) != 0) {
        host_call_sp(h, m, 0x2C72A0, sp, slot, rd(m, character + 16), rd(m, character + 12),
                     node + 16, character + 160, items, value);
        return 1;
    }
    // This call takes the value as 64 bits in two stack words, so the sign fills the high one: -3
    // gives 0xFFFFFFFD and 0xFFFFFFFF.
    wr(m, sp - 176, value);
    wr(m, sp - 172, sgn(value) < 0 ? 0xFFFFFFFFu : 0);
    host_call_sp(h, m, 0x2C7110, sp - 176, slot, rd(m, character + 16), rd(m, character + 12),
                 node + 16, character + 13080, items, 1, rd(m, character + 13712, 1));
    return 1;
}

}  // namespace tovik::lan
