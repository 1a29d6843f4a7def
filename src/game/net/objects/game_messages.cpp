/*
 * Converts damage, character action, despawn, generator, object flag, NPC command and path
 * messages between their in-memory form and wire records. The functions work on console memory at
 * fixed offsets through rd and wr and reach console routines through host_call, so the buffer
 * offsets of a pack and the wire offsets of its receive have to agree. Object addresses hold on
 * one machine alone, so objects cross as the key at object +12 and are looked up again on arrival.
 * A receive rebuilds its message in a FrameMessage, finds the target from the key at wire +4 and
 * posts to it; damage may call the victim directly instead.
 */
#include "game_messages.h"

#include "console_net_steps.h"
#include "deferred_releases.h"
#include "message_class_support.h"
#include "net_messages.h"
#include "netmap.h"

#include <bit>
#include <cmath>

namespace tovik::lan {

using namespace console_words;

namespace {

// Given a key, the call yields the address of a slot whose word is the object, or 0 when the key
// is unbound, so callers test the slot first and then read through it.
constexpr std::uint32_t kGameMessagesNetMapSlot = 0x3FBB10;
// Takes the address of a key, not the key itself, so callers first park the key in a frame word.
constexpr std::uint32_t kGameMessagesLookupById = 0x40C540;

// Type arguments for the message constructor. The class word is separate: FrameMessage writes it
// from its own argument.
constexpr std::uint32_t kDamageType = 0x5716F0;
constexpr std::uint32_t kCharActionType = 0x55D480;
constexpr std::uint32_t kDespawnType = 0x51F068;
constexpr std::uint32_t kGeneratorDataType = 0x4A4A78;
constexpr std::uint32_t kObjectFlagType = 0x4A4A70;
constexpr std::uint32_t kPathType = 0x51F0C0;
constexpr std::uint32_t kSendMessage = 0x3FB020;

// Reinterprets the bits without converting the number, since host_call takes words: 1.5f becomes
// 0x3FC00000, not 1.
std::uint32_t as_word(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// Uses the low 8 bits alone and widens them as signed: 5 stays 5, while 0xFF becomes 0xFFFFFFFF,
// which is -1.
std::uint32_t sign_extend_byte(std::uint32_t value) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(value)));
}

// The temporary message of a receive: built on entry, and on every way out
// its class restored and the base destructor run.
class FrameMessage {
public:
    // The class word is written after the base constructor has run, so the class given here is the
    // one in force afterwards. Nothing is allocated: the frame at this address must have room for
    // the derived fields too.
    FrameMessage(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t at, std::uint32_t type,
                 std::uint32_t cls)
        : m_(m), h_(h), at_(at), cls_(cls) {
        host_call(h, m, net::kConstructMessage, at, type);
        wr(m, at, cls);
    }
    // A receive may switch the class word to a derived class while it fills the message, hence the
    // write before the base destructor. Destructors are noexcept by default, so without
    // noexcept(false) an exception out of the host call would terminate the program.
    ~FrameMessage() noexcept(false) {
        wr(m_, at_, cls_);
        host_call(h_, m_, net::kDestroyMessage, at_, 0);
    }
    // Built from a received wire header (the latency statistics count it).
    FrameMessage(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t at, std::uint32_t type,
                 std::uint32_t cls, std::uint32_t wire)
        : m_(m), h_(h), at_(at), cls_(cls) {
        construct_received_message(m, h, at, type, wire);
        wr(m, at, cls);
    }
    // A copy would hold the same address and run the base destructor on that message a second
    // time.
    FrameMessage(const FrameMessage&) = delete;
    FrameMessage& operator=(const FrameMessage&) = delete;
    std::uint32_t at() const { return at_; }

private:
    LevelLoadMemory& m_;
    LevelLoadHost& h_;
    std::uint32_t at_;
    std::uint32_t cls_;
};

// The object is passed by address, not by key, so a receive has to resolve its target before it
// can post.
void post(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message, std::uint32_t object) {
    host_call(h, m, net::kPostToObject, message, object, 0);
}

// The object of a key bound in the NetMap, else the object manager's.
std::uint32_t object_of_key(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t key,
                            std::uint32_t key_slot) {
    // A bound slot settles the answer: its word is returned even when it is 0, and the second
    // lookup is not tried.
    if (const std::uint32_t slot = host_call(h, m, kGameMessagesNetMapSlot, key); slot != 0)
        return rd(m, slot);
    wr(m, key_slot, key);
    return host_call(h, m, kGameMessagesLookupById, key_slot);
}

// The two clone_header arguments that differ from one object flag class to the next.
struct FlagClass {
    std::uint32_t tag;
    std::uint32_t line;
};
// Indexed by flag, so the order has to match kObjectFlagClasses: entry 2 belongs to the class at
// index 2.
constexpr FlagClass kFlagClones[4] = {
    {0x4A4CB8, 163}, {0x4A4CA8, 191}, {0x4A4C98, 207}, {0x4A4C88, 227}};

}  // namespace

// The address comes back even when the memory was released, so the result tells a null input (0)
// from a destroyed message and must not be read through after a release.
std::uint32_t destroy_derived_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                      std::uint32_t flags, std::uint32_t derived,
                                      std::uint32_t base) {
    if (message == 0) return 0;
    wr(m, message, derived);
    // The base class word has to be the last one written, because the base destructor runs next
    // and the derived part is finished by then.
    wr(m, message, base);
    host_call(h, m, net::kDestroyMessage, message, 0);
    // Releasing comes last, since the destructor above still works on this memory.
    if (delete_flags_release(flags)) host_call(h, m, console::kOperatorDelete, message, 0);
    return message;
}

// --- DamageMsg: +36 amount, +40 attacker, bytes +44, +45, +46 delivery.

std::uint32_t clone_damage_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message) {
    // The copy needs 48 bytes to reach the byte at +46. A zero result is handed on before any
    // write, so a failed clone touches nothing; the other clones follow the same pattern.
    const std::uint32_t copy = clone_header(m, h, message, 48, 0x4BE9F0, 32);
    if (copy == 0) return 0;
    wr(m, copy, kDamageClass);
    copy_words(m, copy, message, 36, 40);
    // Copied byte by byte because the fields end at +46; byte +47 of the copy is not written here.
    for (std::uint32_t offset = 44; offset <= 46; ++offset)
        wr(m, copy + offset, rd(m, message + offset, 1), 1);
    return copy;
}
std::uint32_t destroy_damage_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                     std::uint32_t flags) {
    return destroy_message_as(m, h, message, flags, kDamageClass);
}
std::uint32_t pack_damage_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                  std::uint32_t key, std::uint32_t type_slot, std::uint32_t size,
                                  std::uint32_t buffer) {
    // The payload order differs from the field order: delivery at +8, attacker key at +12, then
    // bytes +45 and +44 and the amount as three 2-byte values at +16, +18 and +20.
    return pack(m, h, message, key, type_slot, size, buffer, 24, 0x5716F8, [&] {
        wr(m, buffer + 8, rd(m, message + 46, 1), 1);
        // The attacker is read through to get its key, so message +40 must hold an object when the
        // message is packed.
        wr(m, buffer + 12, rd(m, rd(m, message + 40) + 12));
        wr(m, buffer + 16, rd(m, message + 45, 1), 2);
        wr(m, buffer + 18, rd(m, message + 44, 1), 2);
        // The amount travels in 16 bits, so 65535 is the largest value that arrives unchanged.
        wr(m, buffer + 20, rd(m, message + 36) & 0xFFFF, 2);
    });
}
std::uint32_t receive_damage_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t wire,
                                     std::uint32_t sp) {
    // Declared before the message and therefore destroyed after it, so it spans the message's
    // whole life, its destructor included.
    const Busy busy(m);
    if (!session_running(m)) return 24;
    const FrameMessage message(m, h, sp - 64, kDamageType, kDamageClass);
    const std::uint32_t msg = message.at();
    wr(m, sp - 12, rd(m, wire + 12));
    const std::uint32_t attacker = host_call(h, m, kGameMessagesLookupById, sp - 12);
    wr(m, msg + 40, attacker);
    // The byte was widened to two bytes for the wire; the mask takes it back. Its sign is restored
    // later, at the direct call.
    wr(m, msg + 45, rd(m, wire + 16, 2) & 0xFF, 1);
    wr(m, msg + 36, rd(m, wire + 20, 2));
    wr(m, msg + 44, rd(m, wire + 18, 2) & 0xFF, 1);
    // Uses its own scratch word at sp - 8, apart from the attacker's at sp - 12.
    const std::uint32_t victim = object_of_key(m, h, rd(m, wire + 4), sp - 8);
    // Both objects must resolve; otherwise the hit is dropped, and the message is still destroyed
    // on the way out.
    if (victim == 0 || attacker == 0) return 24;
    // This is the delivery byte from message +46. Nonzero posts the message to the victim; zero
    // goes on to call the victim's own entry with the unpacked values.
    if (rd(m, wire + 8, 1) != 0) {
        post(m, h, msg, victim);
        return 24;
    }
    // A controlled victim whose component holds the hit back, hit by an
    // attacker of kind 128, takes no direct damage.
    const std::uint32_t component = rd(m, victim + 88);
    // The null test has to come first, because the virtual call goes through the component. The
    // two field tests follow the call, so the component is asked whatever they would say.
    const bool held = component != 0 &&
                      host_call(h, m, virtual_of(m, component, 84), component) != 0 &&
                      rd(m, victim + 20, 1) != 0 && rd(m, attacker + 56) == 128;
    if (!held) {
        // The amount came from two bytes, so it lies in 0 to 65535: the signed cast cannot turn it
        // negative and a float holds it exactly. An amount of 300 is passed as the bits of 300.0f,
        // 0x43960000.
        const float amount = static_cast<float>(static_cast<std::int32_t>(rd(m, msg + 36)));
        host_call(h, m, virtual_of(m, victim, 256), victim, attacker,
                  sign_extend_byte(rd(m, msg + 45, 1)), sign_extend_byte(rd(m, msg + 44, 1)), 0, 1,
                  0, as_word(amount));
    }
    return 24;
}

// --- cCharActionMsg_Int: +36 action, byte +40, +44 integer value.

std::uint32_t clone_char_action_message(LevelLoadMemory& m, LevelLoadHost& h,
                                        std::uint32_t message) {
    const std::uint32_t copy = clone_header(m, h, message, 48, 0x4BDE68, 479);
    if (copy == 0) return 0;
    // Filled in constructor order: base class word and base fields, then the derived word and its
    // field. The derived word has to be the last one written, as it is the one the copy keeps.
    wr(m, copy, net::kActionMessageClass);
    wr(m, copy + 36, rd(m, message + 36));
    wr(m, copy + 40, rd(m, message + 40, 1), 1);
    wr(m, copy, kCharActionIntClass);
    wr(m, copy + 44, rd(m, message + 44));
    return copy;
}
std::uint32_t destroy_char_action_message(LevelLoadMemory& m, LevelLoadHost& h,
                                          std::uint32_t message, std::uint32_t flags) {
    return destroy_derived_message(m, h, message, flags, kCharActionIntClass,
                                   net::kActionMessageClass);
}
std::uint32_t pack_char_action_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                       std::uint32_t key, std::uint32_t type_slot,
                                       std::uint32_t size, std::uint32_t buffer) {
    // A short or absent buffer is refused before anything is written, whereas an absent type slot
    // is noticed after the buffer has been filled.
    if (size < 16 || buffer == 0) return 0xFFFFFFFFu;
    net::write_message_12(m, h, net::Message12Kind::first, message, key, 0, size, buffer);
    // The integer crosses as a float, so -3 travels as -3.0f and comes back as -3. Whole numbers
    // are exact up to 16777216 in magnitude; 16777217 would arrive as 16777216.
    const float value = static_cast<float>(static_cast<std::int32_t>(rd(m, message + 44)));
    wr(m, buffer + 12, as_word(value));
    if (type_slot == 0) return 0xFFFFFFFFu;
    // The reported type is the word found at this address when packing, not the address itself.
    wr(m, type_slot, rd(m, 0x55A220));
    return 16;
}
std::uint32_t receive_char_action_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t wire,
                                          std::uint32_t sp) {
    const Busy busy(m);
    if (!session_running(m)) return 16;
    // Built as the base action class, which is also the class restored before destruction,
    // although the message is posted as the derived one.
    FrameMessage message(m, h, sp - 64, kCharActionType, net::kActionMessageClass, wire);
    const std::uint32_t msg = message.at();
    // The action arrives as one byte, so +36 holds 0 to 255 with its upper bytes zero.
    wr(m, msg + 36, rd(m, wire + 8, 1));
    wr(m, msg + 40, rd(m, wire + 9, 1), 1);
    wr(m, msg, kCharActionIntClass);
    // Reverses the integer-to-float step of the pack; the conversion clamps, so a float beyond the
    // integer range still gives an integer.
    wr(m, msg + 44, float_to_int_clamped(std::bit_cast<float>(rd(m, wire + 12))));
    // There is no second lookup as there is for damage: an unbound key means the message is
    // dropped.
    if (const std::uint32_t slot = host_call(h, m, kGameMessagesNetMapSlot, rd(m, wire + 4));
        slot != 0)
        post(m, h, msg, rd(m, slot));
    return 16;
}

// --- The generator despawn message: four words +36..+48.

std::uint32_t clone_despawn_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message) {
    const std::uint32_t copy = clone_header(m, h, message, 52, 0x4AD570, 26);
    if (copy == 0) return 0;
    wr(m, copy, kDespawnClass);
    copy_words(m, copy, message, 36, 48);
    return copy;
}
std::uint32_t destroy_despawn_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                      std::uint32_t flags) {
    return destroy_message_as(m, h, message, flags, kDespawnClass);
}
std::uint32_t pack_despawn_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                   std::uint32_t key, std::uint32_t type_slot, std::uint32_t size,
                                   std::uint32_t buffer) {
    // The payload is the words at +44 and +48. The words at +36 and +40 are cloned but do not
    // travel.
    return pack(m, h, message, key, type_slot, size, buffer, 16, 0x51F070, [&] {
        wr(m, buffer + 8, rd(m, message + 44));
        wr(m, buffer + 12, rd(m, message + 48));
    });
}
std::uint32_t receive_despawn_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t wire,
                                      std::uint32_t sp) {
    const Busy busy(m);
    if (!session_running(m)) return 16;
    const FrameMessage message(m, h, sp - 80, kDespawnType, kDespawnClass);
    // Just the two wire words are filled in; +36 and +40 are not set here, so a handler cannot
    // take them from the sender.
    wr(m, message.at() + 44, rd(m, wire + 8));
    wr(m, message.at() + 48, rd(m, wire + 12));
    const std::uint32_t key = rd(m, wire + 4);
    wr(m, sp - 8, key);
    // The entry is fetched after this test, so it is requested only for a key that has an object
    // word; the object's address is then read from entry +4.
    if (netmap_object_word(m, key) != 0) {
        const std::uint32_t entry = netmap_entry(m, h, kNetMap, key);
        post(m, h, message.at(), rd(m, entry + 4));
    }
    return 16;
}

// --- GeneratorData: +36 word, byte +40.

std::uint32_t clone_generator_data_message(LevelLoadMemory& m, LevelLoadHost& h,
                                           std::uint32_t message) {
    const std::uint32_t copy = clone_header(m, h, message, 44, 0x4A4C78, 253);
    if (copy == 0) return 0;
    wr(m, copy, kGeneratorDataClass);
    wr(m, copy + 36, rd(m, message + 36));
    wr(m, copy + 40, rd(m, message + 40, 1), 1);
    return copy;
}
std::uint32_t destroy_generator_data_message(LevelLoadMemory& m, LevelLoadHost& h,
                                             std::uint32_t message, std::uint32_t flags) {
    return destroy_message_as(m, h, message, flags, kGeneratorDataClass);
}
std::uint32_t pack_generator_data_message(LevelLoadMemory& m, LevelLoadHost& h,
                                          std::uint32_t message, std::uint32_t key,
                                          std::uint32_t type_slot, std::uint32_t size,
                                          std::uint32_t buffer) {
    // The fields change places on the wire: the byte from +40 goes first at +8, the word from +36
    // follows at +12.
    return pack(m, h, message, key, type_slot, size, buffer, 16, 0x4F56D0, [&] {
        wr(m, buffer + 8, rd(m, message + 40, 1), 1);
        wr(m, buffer + 12, rd(m, message + 36));
    });
}
std::uint32_t receive_generator_data_message(LevelLoadMemory& m, LevelLoadHost& h,
                                             std::uint32_t wire, std::uint32_t sp) {
    const Busy busy(m);
    if (!session_running(m)) return 16;
    const std::uint32_t key = rd(m, wire + 4);
    wr(m, sp - 8, key);
    // This is the address of the word holding the object, hence the second read at the post.
    // Looking it up before the message is built means an unbound key returns with nothing to
    // construct or destroy.
    const std::uint32_t object_word = netmap_object_word(m, key);
    if (object_word == 0) return 16;
    const FrameMessage message(m, h, sp - 64, kGeneratorDataType, kGeneratorDataClass);
    wr(m, message.at() + 40, rd(m, wire + 8, 1), 1);
    wr(m, message.at() + 36, rd(m, wire + 12));
    post(m, h, message.at(), rd(m, object_word));
    return 16;
}

// --- The object flag messages: +36 object; flag 3 also byte +40.

std::uint32_t clone_object_flag_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                        std::uint32_t flag) {
    // The flag indexes both tables without a range check, so the caller must pass 0 to 3.
    const FlagClass& c = kFlagClones[flag];
    // Flag 3 alone has the extra byte at +40, so its copy takes 44 bytes where the others take 40.
    const std::uint32_t copy = clone_header(m, h, message, flag == 3 ? 44 : 40, c.tag, c.line);
    if (copy == 0) return 0;
    wr(m, copy, kObjectFlagClasses[0]);
    wr(m, copy + 36, rd(m, message + 36));
    wr(m, copy, kObjectFlagClasses[flag]);
    if (flag == 3) wr(m, copy + 40, rd(m, message + 40, 1), 1);
    return copy;
}
std::uint32_t destroy_object_flag_message(LevelLoadMemory& m, LevelLoadHost& h,
                                          std::uint32_t message, std::uint32_t flags,
                                          std::uint32_t flag) {
    // Flag 0 is the base class itself and has a single class word to restore; the others step down
    // from their own class to this one.
    if (flag == 0) return destroy_message_as(m, h, message, flags, kObjectFlagClasses[0]);
    return destroy_derived_message(m, h, message, flags, kObjectFlagClasses[flag],
                                   kObjectFlagClasses[0]);
}
std::uint32_t pack_object_flag_msg_3(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                     std::uint32_t key, std::uint32_t type_slot, std::uint32_t size,
                                     std::uint32_t buffer) {
    if (size < 20 || buffer == 0) return 0xFFFFFFFFu;
    write_message_header(m, h, message, key, size, buffer);
    // The object is sent as its key, so message +36 must hold an object here.
    wr(m, buffer + 12, rd(m, rd(m, message + 36) + 12));
    wr(m, buffer + 8, 0, 1);
    std::uint32_t result = 0xFFFFFFFFu;
    // Without a type slot the result stays 0xFFFFFFFF, yet the remaining payload is still written.
    if (type_slot != 0) {
        wr(m, type_slot, rd(m, 0x4F56C8));
        result = 20;
    }
    wr(m, buffer + 16, rd(m, message + 40, 1), 2);
    // The receive picks the message class from this byte, so the 3 has to be what remains in the
    // buffer.
    wr(m, buffer + 8, 3, 1);
    return result;
}
std::uint32_t receive_object_flag_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t wire,
                                      std::uint32_t sp) {
    const Busy busy(m);
    if (!session_running(m)) return 20;
    const std::uint32_t key = rd(m, wire + 4);
    wr(m, sp - 8, key);
    const std::uint32_t object_word = netmap_object_word(m, key);
    const std::uint32_t flag = rd(m, wire + 8, 1);
    // The flag comes from the wire and indexes the class table below, so values above 3 are
    // dropped here.
    if (object_word == 0 || flag > 3) return 20;
    // One frame slot per flag, for the message and for its object's key.
    const std::uint32_t key_word = sp - 20 - 4 * flag;
    // Flag 0 uses sp - 80 for the message and sp - 20 for the key; flag 3 uses sp - 224 and sp -
    // 32. The frame must therefore have 224 bytes free below sp.
    const FrameMessage message(m, h, sp - 80 - 48 * flag, kObjectFlagType, kObjectFlagClasses[0]);
    wr(m, key_word, rd(m, wire + 12));
    // The lookup result is stored as it is, zero included, and the message is posted either way.
    wr(m, message.at() + 36, host_call(h, m, kGameMessagesLookupById, key_word));
    // The derived class has to be in place before the post; FrameMessage puts the base class back
    // when it is destroyed.
    wr(m, message.at(), kObjectFlagClasses[flag]);
    if (flag == 3) wr(m, message.at() + 40, rd(m, wire + 16, 2) & 0xFF, 1);
    post(m, h, message.at(), rd(m, object_word));
    return 20;
}

// --- cNetNPCMsgs.

std::uint32_t clone_npc_msgs(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message) {
    const std::uint32_t copy = clone_header(m, h, message, 60, 0, 38);
    if (copy == 0) return 0;
    wr(m, copy, kNpcMsgsClass);
    // The command type at +44 is a single byte, but it is copied here as part of its whole word.
    copy_words(m, copy, message, 36, 56);
    return copy;
}
std::uint32_t destroy_npc_msgs(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                               std::uint32_t flags) {
    return destroy_message_as(m, h, message, flags, kNpcMsgsClass);
}
std::uint32_t pack_npc_msgs(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                            std::uint32_t key, std::uint32_t type_slot, std::uint32_t size,
                            std::uint32_t buffer) {
    // The command type goes out as one byte at +8, so buffer bytes +9 to +11 are not written by
    // this payload; the three words follow from +12.
    return pack(m, h, message, key, type_slot, size, buffer, 24, 0x51F0A0, [&] {
        wr(m, buffer + 8, rd(m, message + 44, 1), 1);
        wr(m, buffer + 12, rd(m, message + 48));
        wr(m, buffer + 16, rd(m, message + 52));
        wr(m, buffer + 20, rd(m, message + 56));
    });
}

// Byte +56 is written alone and +60 is skipped, so whatever the record held in +57 to +63 stays.
void init_state_tail(LevelLoadMemory& m, std::uint32_t record, std::uint32_t first,
                     std::uint32_t second) {
    constexpr std::uint32_t kMade = 0x4E1D88;
    constexpr std::uint32_t kZeros = 0x4E1D90;
    // The guard byte makes the zero block get filled on the first call alone; later calls go
    // straight to the record.
    if (rd(m, kMade, 1) == 0) {
        wr(m, kZeros, 0);
        wr(m, kMade, 1, 1);
        for (std::uint32_t offset = 4; offset <= 12; offset += 4) wr(m, kZeros + offset, 0);
    }
    wr(m, record + 48, first);
    wr(m, record + 52, second);
    wr(m, record + 56, 0, 1);
    // Copies what the block holds now instead of writing literal zeros, so a change to the shared
    // block would show up in records set up afterwards.
    for (std::uint32_t offset = 0; offset < 16; offset += 4)
        wr(m, record + 64 + offset, rd(m, kZeros + offset));
    wr(m, record + 80, 0);
}

// --- cNetPathMsg: +44 last node, +48 first node, byte +52 direction,
// +56..+64 position.

void send_path_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message, std::uint32_t key,
                   std::uint32_t route) {
    const std::uint32_t count = rd(m, route + 40);
    const std::uint32_t nodes = rd(m, route + 32);
    // With 3 nodes the last one is read at nodes + 8; with 1 node the first and last are the same.
    // The count is tested first because count - 1 would wrap at 0 and read far outside the array.
    wr(m, message + 44, count != 0 ? rd(m, nodes + 4 * (count - 1)) : 0xFFFFFFFFu);
    wr(m, message + 48, count != 0 ? rd(m, nodes) : 0xFFFFFFFFu);
    for (std::uint32_t i = 0; i < 3; ++i) wr(m, message + 56 + 4 * i, rd(m, route + 4 * i));
    // Keeps the sign bit of the direction word: -2.5 gives 1 and 2.5 gives 0. The size of the
    // number is lost.
    wr(m, message + 52, rd(m, route + 16) >> 31, 1);
    host_call(h, m, kSendMessage, key, message, 0xFFFFFFFFu, 0xFFFFFFFFu);
}
std::uint32_t clone_path_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message) {
    const std::uint32_t copy = clone_header(m, h, message, 68, 0x4AD740, 40);
    if (copy == 0) return 0;
    wr(m, copy, kPathMsgClass);
    // Bytes +53 to +55 hold no field, so the copy goes in three pieces: words to +48, the byte at
    // +52, then the position.
    copy_words(m, copy, message, 36, 48);
    wr(m, copy + 52, rd(m, message + 52, 1), 1);
    copy_words(m, copy, message, 56, 64);
    return copy;
}
std::uint32_t destroy_path_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                               std::uint32_t flags) {
    return destroy_message_as(m, h, message, flags, kPathMsgClass);
}
// Writes 16 bytes at out, the fourth word being the bits of 1.0f.
void path_msg_position(LevelLoadMemory& m, std::uint32_t message, std::uint32_t out) {
    for (std::uint32_t i = 0; i < 3; ++i) wr(m, out + 4 * i, rd(m, message + 56 + 4 * i));
    wr(m, out + 12, std::bit_cast<std::uint32_t>(1.0f));
}
std::uint32_t pack_path_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                            std::uint32_t key, std::uint32_t type_slot, std::uint32_t size,
                            std::uint32_t buffer) {
    return pack(m, h, message, key, type_slot, size, buffer, 32, 0x51F0C8, [&] {
        wr(m, buffer + 8, rd(m, message + 44));
        wr(m, buffer + 12, rd(m, message + 48));
        wr(m, buffer + 16, rd(m, message + 52, 1), 1);
        for (std::uint32_t i = 0; i < 3; ++i)
            wr(m, buffer + 20 + 4 * i, rd(m, message + 56 + 4 * i));
        // This writes to the message, not the buffer, so packing changes its source: +28 holds 64
        // afterwards.
        wr(m, message + 28, 64);
    });
}
std::uint32_t receive_path_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t wire,
                               std::uint32_t frame) {
    const Busy busy(m);
    if (!session_running(m)) return 32;
    const FrameMessage message(m, h, frame - 96, kPathType, kPathMsgClass, wire);
    const std::uint32_t msg = message.at();
    const std::uint32_t unknown = std::bit_cast<std::uint32_t>(-1.0f);
    for (std::uint32_t i = 0; i < 3; ++i) wr(m, msg + 56 + 4 * i, unknown);
    wr(m, msg + 44, 0xFFFFFFFFu);
    wr(m, msg + 48, 0xFFFFFFFFu);
    // The position is moved as raw words, with no float conversion, so it arrives bit for bit as
    // packed.
    for (std::uint32_t i = 0; i < 3; ++i) wr(m, msg + 56 + 4 * i, rd(m, wire + 20 + 4 * i));
    wr(m, msg + 52, rd(m, wire + 16, 1), 1);
    wr(m, msg + 44, rd(m, wire + 8));
    wr(m, msg + 48, rd(m, wire + 12));
    // The target is looked up after the message is complete; for an unbound key the message is
    // simply destroyed unposted.
    if (const std::uint32_t object_word = netmap_object_word(m, rd(m, wire + 4)); object_word != 0)
        post(m, h, msg, rd(m, object_word));
    return 32;
}

}  // namespace tovik::lan
