/*
 * Builds, sends and takes in three network messages about characters, each laid out by byte offset
 * in console memory: a compact appearance, a named character and a copy record. The two senders
 * check the client's slot state, assemble the message below the caller's `sp` and hand it to the
 * console's send routine. The receivers hold a `Busy` for the whole call, create or update the
 * character only while the session runs, and return the fixed message size on every path. An
 * appearance that comes too early is queued; the other two kinds are dropped. The copy helpers
 * move records field by field, leaving the gaps between fields untouched.
 */
#include "character_creation.h"

#include "message_class_support.h"

#include <stdexcept>

namespace tovik::lan {

using namespace console_words;

namespace {

// One state byte per client slot, indexed directly by slot number.
constexpr std::uint32_t kClientSlotStates = 0x55C780;
constexpr std::uint32_t kAnglesFromMatrix = 0x1BD590;
constexpr std::uint32_t kCompactAppearanceOf = 0x4073C0;
constexpr std::uint32_t kSendPacket = 0x3FAD50;
constexpr std::uint32_t kQueueCreation = 0x3FA8C0;
constexpr std::uint32_t kCreateNetworkHuman = 0x2C6B70;
constexpr std::uint32_t kCreateNamedCharacter = 0x2C6690;
constexpr std::uint32_t kFill = 0x1260F0;
constexpr std::uint32_t kLength = 0x1294F8;
constexpr std::uint32_t kCopyBytes = 0x129A70;

// True for states 1 and 2 only. The subtraction is unsigned, so state 0 wraps to 0xFFFFFFFF and
// fails the test just as state 3 does.
bool client_takes_messages(LevelLoadMemory& m, std::uint32_t slot) {
    return rd(m, kClientSlotStates + slot, 1) - 1 <= 1;
}

// Angles from the matrix (through its console routine) and the position row.
void write_placement(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                     std::uint32_t matrix, std::uint32_t scratch) {
    // The routine leaves three angle words in `scratch`, which must lie outside the message. They
    // go to +8..+19, and the position, taken from the matrix at +48, goes to +20..+31.
    host_call(h, m, kAnglesFromMatrix, scratch, matrix);
    for (std::uint32_t i = 0; i < 12; i += 4) {
        wr(m, message + 8 + i, rd(m, scratch + i));
        wr(m, message + 20 + i, rd(m, matrix + 48 + i));
    }
}

// Moves 12 bytes as six 16-bit values, so neither address needs word alignment.
void copy_halves(LevelLoadMemory& m, std::uint32_t to, std::uint32_t from) {
    for (std::uint32_t i = 0; i < 12; i += 2) wr(m, to + i, rd(m, from + i, 2), 2);
}

}  // namespace

std::uint32_t send_compact_appearance(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t slot,
                                      std::uint32_t key, std::uint32_t matrix,
                                      std::uint32_t appearance, std::uint32_t items,
                                      std::uint32_t word, std::uint32_t sp) {
    if (!client_takes_messages(m, slot)) return 0;
    // The message takes 48 + 0x400 = 1072 bytes and so ends at sp - 16. That keeps it clear of the
    // appearance length at sp - 4 and of the angle scratch at sp - 1104, which has 16 bytes below
    // the message.
    const std::uint32_t message = sp - 1088;
    wr(m, message + 4, key);
    wr(m, message, kCompactAppearanceClass);
    write_placement(m, h, message, matrix, sp - 1104);
    wr(m, message + 32, word);
    copy_halves(m, message + 36, items);
    // Returns the address of the compact bytes and leaves their count in the word at sp - 4.
    const std::uint32_t bytes = host_call(h, m, kCompactAppearanceOf, appearance, sp - 4);
    const auto count = sgn(rd(m, sp - 4));
    // The count is compared as signed: a negative one passes here, and the loop below then writes
    // nothing but zeros. The throw comes before anything is sent.
    if (count > static_cast<std::int32_t>(kCompactAppearanceBytes))
        throw std::runtime_error(
            "002c72a0: a compact appearance of more than 0x400 bytes overruns the message");
    // The whole message goes out: past the appearance it carries zeros, not
    // what the frame held before.
    for (std::uint32_t i = 0; i < kCompactAppearanceBytes; ++i)
        wr(m, message + 48 + i, sgn(i) < count ? rd(m, bytes + i, 1) : 0, 1);
    return host_call(h, m, kSendPacket, rd(m, 0x51EE70), kCompactAppearanceSize, message, slot,
                     64) != 0
               ? 1u
               : 0u;
}

std::uint32_t receive_compact_appearance(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t sender,
                                         std::uint32_t body) {
    // Held until the function returns, so it covers both the immediate creation and the queueing.
    const Busy busy(m);
    if (session_running(m)) {
        host_call(h, m, kCreateNetworkHuman, body, sender);
        return kCompactAppearanceSize;
    }
    std::uint32_t queued = 0;
    {
        // The lock spans the allocation alone; filling the new block and queueing it happen after
        // it is released.
        const NetInterruptLock lock(m, h);
        queued = host_call(h, m, console::kAllocate, 0, kCompactAppearanceSize, 0x4AC980, 17);
    }
    // When the allocation yields 0 the fill is skipped, but the queue call below is still made,
    // with 0 in place of the copy.
    if (queued != 0) {
        wr(m, queued, 0x4DE168);
        // Replaces the word written just before, so this is the class word the queued copy keeps.
        wr(m, queued, kCompactAppearanceClass);
        // The last offset is inclusive: 4 to 32 is eight words. Word 0 is left out so that the
        // class word set here is not overwritten by the one in the received body.
        copy_words(m, queued, body, 4, 32);
        copy_halves(m, queued + 36, body + 36);
        for (std::uint32_t i = 0; i < kCompactAppearanceBytes; ++i)
            wr(m, queued + 48 + i, rd(m, body + 48 + i, 1), 1);
    }
    // The key is passed separately, read from the body and not from the copy.
    host_call(h, m, kQueueCreation, sender, rd(m, body + 4), queued, 1);
    return kCompactAppearanceSize;
}

std::uint32_t send_named_character(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t slot,
                                   std::uint32_t key, std::uint32_t matrix, std::uint32_t name,
                                   std::uint32_t items, std::uint32_t first, std::uint32_t second,
                                   std::uint32_t sp) {
    if (!client_takes_messages(m, slot)) return 0;
    // 80 bytes ending exactly at `sp`: items at +32, name at +44..+75, two single bytes at +76 and
    // +77, a halfword at +78. The angle scratch lies in the 16 bytes below.
    const std::uint32_t message = sp - 80;
    wr(m, message + 4, key);
    wr(m, message, kNamedCharacterClass);
    write_placement(m, h, message, matrix, sp - 96);
    // Zeroing all 32 bytes first gives the name its terminator and clears what the stack held. At
    // most 31 characters are copied, so a name of 40 is cut to 31 and +75 stays 0.
    host_call(h, m, kFill, message + 44, 0, 32);
    const std::uint32_t length = host_call(h, m, kLength, name);
    host_call(h, m, kCopyBytes, message + 44, name, length < 32 ? length : 31);
    // This value is no parameter: it is the low half of the word at the caller's `sp`.
    wr(m, message + 78, rd(m, sp) & 0xFFFF, 2);
    copy_halves(m, message + 32, items);
    wr(m, message + 76, first & 0xFF, 1);
    wr(m, message + 77, second & 0xFF, 1);
    return host_call(h, m, kSendPacket, rd(m, 0x51EE78), kNamedCharacterSize, message, slot, 64) !=
                   0
               ? 1u
               : 0u;
}

std::uint32_t receive_named_character(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t sender,
                                      std::uint32_t body) {
    const Busy busy(m);
    // Unlike a compact appearance, a named character that arrives before the session runs is not
    // kept.
    if (session_running(m)) host_call(h, m, kCreateNamedCharacter, body, sender);
    return kNamedCharacterSize;
}

// Looks for a zero within the 32 name bytes. On false, reading the name as a string would run on
// into the fields from +76.
bool named_character_terminated(LevelLoadMemory& m, std::uint32_t body) {
    for (std::uint32_t i = 0; i < 32; ++i)
        if (rd(m, body + 44 + i, 1) == 0) return true;
    return false;
}

// Reads all four words before writing any, so the two ranges may overlap.
std::uint32_t copy_vector4(LevelLoadMemory& m, std::uint32_t destination, std::uint32_t source) {
    std::uint32_t words[4];
    for (std::uint32_t i = 0; i < 4; ++i) words[i] = rd(m, source + 4 * i);
    for (std::uint32_t i = 0; i < 4; ++i) wr(m, destination + 4 * i, words[i]);
    return destination;
}
std::uint32_t copy_nine_words(LevelLoadMemory& m, std::uint32_t destination, std::uint32_t source) {
    // Offsets 0 to 32 inclusive, which makes nine words.
    copy_words(m, destination, source, 0, 32);
    return destination;
}
// Copies what follows the head of a 64-byte slot: four words at +16, a byte at +32, words +36 to
// +52 and single bytes +56 to +60. Bytes +33..+35 and +61..+63 of the destination keep their old
// contents.
void copy_slot_tail(LevelLoadMemory& m, std::uint32_t destination, std::uint32_t source) {
    copy_vector4(m, destination + 16, source + 16);
    wr(m, destination + 32, rd(m, source + 32, 1), 1);
    copy_words(m, destination, source, 36, 52);
    for (std::uint32_t i = 56; i <= 60; ++i) wr(m, destination + i, rd(m, source + i, 1), 1);
}
std::uint32_t copy_slot_subrecord(LevelLoadMemory& m, std::uint32_t destination,
                                  std::uint32_t source) {
    // Three words; +12..+15 is left as it was in the destination.
    copy_words(m, destination, source, 0, 8);
    copy_slot_tail(m, destination, source);
    return destination;
}
std::uint32_t copy_pose_subrecord(LevelLoadMemory& m, std::uint32_t destination,
                                  std::uint32_t source) {
    copy_vector4(m, destination, source);
    copy_words(m, destination, source, 16, 24);
    return destination;
}
std::uint32_t copy_motion_subrecord(LevelLoadMemory& m, std::uint32_t destination,
                                    std::uint32_t source) {
    // 24 words, then the one byte at +96; the three bytes after it are not touched.
    copy_words(m, destination, source, 0, 92);
    wr(m, destination + 96, rd(m, source + 96, 1), 1);
    return destination;
}
std::uint32_t assign_copy_subrecord(LevelLoadMemory& m, std::uint32_t destination,
                                    std::uint32_t source) {
    copy_words(m, destination, source, 0, 28);
    wr(m, destination + 32, rd(m, source + 32, 1), 1);
    wr(m, destination + 33, rd(m, source + 33, 1), 1);
    return destination;
}
// The record spans 736 bytes, its last slot starting at 672 and taking 64. That fixes the other
// sizes: 16 + 736 = 752 on the wire and 48 + 736 = 784 in a message. Parts with their own console
// routine go through it, the rest is copied here.
void copy_net_copy_record(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t destination,
                          std::uint32_t source) {
    host_call(h, m, 0x2C5F20, destination, source);
    copy_vector4(m, destination + 240, source + 240);
    wr(m, destination + 256, rd(m, source + 256));
    host_call(h, m, 0x2C5EE0, destination + 272, source + 272);
    host_call(h, m, 0x2C5E50, destination + 320, source + 320);
    host_call(h, m, 0x2C5E20, destination + 432, source + 432);
    wr(m, destination + 464, rd(m, source + 464));
    // Four slots, at 480, 544, 608 and 672.
    for (std::uint32_t slot = 480; slot <= 672; slot += 64)
        host_call(h, m, 0x2C5D90, destination + slot, source + slot);
}
std::uint32_t init_copy_slot(LevelLoadMemory& m, std::uint32_t slot) {
    wr(m, slot + 4, 0xFFFFFFFEu);
    wr(m, slot, 0);
    wr(m, slot + 8, 0xFFFFFFFFu);
    return slot;
}
std::uint32_t init_copy_subrecord(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record) {
    wr(m, record, 0);
    wr(m, record + 8, 0);
    host_call(h, m, 0x16E170, record, 0, 0);
    return record;
}
// Stores a value unless its version is older than the one held, compared as signed. With 5 held, 4
// is refused and returns 0 with nothing changed, while 5 and 6 both replace the value and set the
// byte at +12.
std::uint32_t versioned_value_set(LevelLoadMemory& m, std::uint32_t record, std::uint32_t value,
                                  std::uint32_t version) {
    if (sgn(version) < sgn(rd(m, record + 8))) return 0;
    wr(m, record + 4, value);
    wr(m, record + 12, 1, 1);
    wr(m, record + 8, version);
    return 1;
}

// --- cNetCopyMsg: +36 the key of the copied object, +48 the copy record.

std::uint32_t construct_copy_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                     std::uint32_t wire) {
    host_call(h, m, net::kConstructMessage, message, 0x51EE58);
    wr(m, message, kCopyMessageClass);
    // Each part of the record is constructed before the copy at the end fills it. The offsets are
    // the record's own plus 48: its part at 240 is at 288 here, its slots at 480..672 are at
    // 528..720.
    host_call(h, m, 0x15AD10, message + 48);
    host_call(h, m, 0x15ACD0, message + 288);
    host_call(h, m, 0x15ACC0, message + 320);
    host_call(h, m, 0x15ACB0, message + 368);
    host_call(h, m, 0x15ACA0, message + 480);
    host_call(h, m, 0x15AC90, message + 512, 0xFFFFFFFFu);
    for (std::uint32_t slot = 528; slot <= 720; slot += 64)
        host_call(h, m, 0x15AC70, message + slot);
    wr(m, message + 36, rd(m, wire + 8));
    copy_net_copy_record(m, h, message + 48, wire + 16);
    return message;
}
std::uint32_t clone_copy_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message) {
    const std::uint32_t copy = clone_header(m, h, message, 784, 0x4AC8E8, 22);
    // Without a block there is nothing to fill, and the caller gets 0.
    if (copy == 0) return 0;
    wr(m, copy, kCopyMessageClass);
    wr(m, copy + 36, rd(m, message + 36));
    host_call(h, m, 0x2C5590, copy + 48, message + 48);
    return copy;
}
std::uint32_t destroy_copy_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                   std::uint32_t flags) {
    return destroy_message_as(m, h, message, flags, kCopyMessageClass);
}
std::uint32_t pack_copy_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                std::uint32_t key, std::uint32_t type_slot, std::uint32_t size,
                                std::uint32_t buffer) {
    // The lambda writes the key at +8 and the record at +16, the same places
    // `construct_copy_message` reads them from; change both together.
    return pack(m, h, message, key, type_slot, size, buffer, 752, 0x51EE50, [&] {
        wr(m, buffer + 8, rd(m, message + 36));
        copy_net_copy_record(m, h, buffer + 16, message + 48);
    });
}
std::uint32_t receive_copy_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t wire,
                                   std::uint32_t sp) {
    const Busy busy(m);
    if (!session_running(m)) return 752;
    // The lookup takes the key by address, so it needs a place in console memory. The message
    // built at sp - 800 is 784 bytes long and ends at sp - 16, below this word.
    wr(m, sp - 8, rd(m, wire + 8));
    const std::uint32_t message = construct_copy_message(m, h, sp - 800, wire);
    const std::uint32_t object = host_call(h, m, 0x40C540, sp - 8);
    if (object != 0) {
        if (const std::uint32_t component = rd(m, object + 88); component != 0) {
            // The record is applied only if the first virtual call gives nonzero and the low byte
            // of the second is 2; otherwise the message has no effect on the object.
            if (host_call(h, m, virtual_of(m, component, 68), component) != 0 &&
                (host_call(h, m, virtual_of(m, component, 136), component) & 0xFF) == 2)
                host_call(h, m, 0x2D5EE0, component, message + 48);
        }
    }
    // Runs after every lookup, including one that found no object, so it must stay outside the
    // conditions above.
    host_call(h, m, 0x42CE10, sp - 8);
    // The message lives in console stack memory, where no C++ destructor runs, so it is torn down
    // by hand.
    wr(m, message, kCopyMessageClass);
    host_call(h, m, net::kDestroyMessage, message, 0);
    return 752;
}

}  // namespace tovik::lan
