/*
 * Carries out steps of console network and object routines: erasing map subtrees, purging queued
 * records, building, posting, copying and serialising small messages, and calling object routines
 * through their class tables. Notices are built in scratch memory from the caller, get their class
 * word after the base constructor and are destroyed in place with flags 0. The interrupt lock
 * brackets the heap calls for queued records and message copies, and two guards release the lock
 * and the busy byte when a scope ends.
 */
#include "console_net_steps.h"

#include <exception>

#include "console_map.h"
#include "console_net.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "net_addresses.h"
#include "runtime_addresses.h"

namespace tovik::net {

using console::kAllocate;
using console::kFree;
using lan::destroy_message_as;
using lan::locked_free;
using lan::map_find;
using lan::net_interrupt_lock;
using lan::net_interrupt_unlock;
using lan::pointer_list_erase;
using lan::write_message_header;

namespace {

std::uint32_t word(LevelLoadMemory& m, std::uint32_t a) {
    return m.read(a, 4);
}

// Console addresses for erasing one kind of map; the two kinds share erase_top and erase_inner and
// differ through this table alone.
struct SubtreeRoutines {
    std::uint32_t inner_child;    // called with (map, child) for each child of an inner node
    std::uint32_t value_helper;   // r1 = routine (map)
    std::uint32_t node_helper;    // r2 = routine (map)
    std::uint32_t destroy_value;  // inner: (r1, node+12)
    std::uint32_t release_node;   // inner: (r2, node, 1)
    std::uint32_t free_top;       // top: (node, 0, 0, tag, 100)
    std::uint32_t tag;
    bool top_destroys_value;  // second kind: (node+12, -1) before the node helper
    std::uint32_t top_value_routine;
};

constexpr SubtreeRoutines kFirstKind{0x40CD10, 0x40D2D0, 0x40D2B0, 0x40D2C0, 0x40D210,
                                     0x40D160, 0x4BECF0, false,    0};
constexpr SubtreeRoutines kSecondKind{0x3CA530, 0x3CAA40, 0x3CAA00, 0x3CAA10, 0x3CA9A0,
                                      0x3CA860, 0x4BD178, true,     0x3CA940};

void erase_inner(LevelLoadMemory& m, LevelLoadHost& h, const SubtreeRoutines& r, std::uint32_t map,
                 std::uint32_t node, std::uint32_t sp) {
    // Offsets 0 and 4 are the left and right child; both subtrees go first, while the node's links
    // can still be read. Deeper levels are left to the console routine, so this function does not
    // recurse.
    for (std::uint32_t offset : {0u, 4u}) {
        const std::uint32_t child = word(m, node + offset);
        if (child != 0) host_call_sp(h, m, r.inner_child, sp, map, child);
    }
    // Each helper's result is the first argument of the call after it, and the value is destroyed
    // before the node that holds it is released.
    const std::uint32_t r1 = host_call_sp(h, m, r.value_helper, sp, map);
    host_call_sp(h, m, r.destroy_value, sp, r1, node + 12);
    const std::uint32_t r2 = host_call_sp(h, m, r.node_helper, sp, map);
    host_call_sp(h, m, r.release_node, sp, r2, node, 1);
}

// Unlike the inner step, this drops the helpers' results and hands the node to free_top with the
// allocation tag. `node` must be non-zero, as the tests cover its children.
void erase_top(LevelLoadMemory& m, LevelLoadHost& h, const SubtreeRoutines& r, std::uint32_t map,
               std::uint32_t node, std::uint32_t stack_pointer) {
    const std::uint32_t sp = stack_pointer - 0x60;
    for (std::uint32_t offset : {0u, 4u}) {
        const std::uint32_t child = word(m, node + offset);
        if (child != 0) erase_inner(m, h, r, map, child, sp);
    }
    host_call_sp(h, m, r.value_helper, sp, map);
    if (r.top_destroys_value) host_call_sp(h, m, r.top_value_routine, sp, node + 12, 0xFFFFFFFFu);
    host_call_sp(h, m, r.node_helper, sp, map);
    host_call_sp(h, m, r.free_top, sp, node, 0, 0, r.tag, 100);
}

// Builds a notice of the registered-notice type at `at` for the object `a`.
void build_notice(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t at, std::uint32_t a) {
    host_call(h, m, kConstructMessage, at, kNoticeType);
    m.write(at, 4, kNoticeClass);
    m.write(at + 44, 4, word(m, a + 8));
}

// Flags 0 end the record without releasing its memory, which belongs to the caller's scratch area.
void end_notice(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t at) {
    m.write(at, 4, kNoticeClass);
    host_call(h, m, kDestroyMessage, at, 0);
}

// Builds, posts and destroys the message in the caller's memory at `a`. Without a byte address it
// is the plain class with +40 = 0; with one, +40 is 1, the class changes and +44 carries the byte.
void send_action_notice(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t owner, std::uint32_t a,
                        std::uint32_t id, const std::uint32_t* byte_address) {
    const std::uint32_t target = word(m, owner + 76);
    host_call(h, m, kConstructMessage, a, kActionMessageType);
    m.write(a, 4, kActionMessageClass);
    m.write(a + 36, 4, id);
    m.write(a + 40, 1, byte_address != nullptr ? 1 : 0);
    if (byte_address != nullptr) {
        m.write(a, 4, kFlaggedActionClass);
        m.write(a + 44, 1, m.read(*byte_address, 1));
    }
    host_call(h, m, kPostMessage, a, target, 1);
    // The flagged class goes back to the plain one before the base destructor, the reverse of the
    // order of construction.
    m.write(a, 4, kActionMessageClass);
    host_call(h, m, kDestroyMessage, a, 0);
}

}  // namespace

void erase_map_subtree_a(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t map,
                         std::uint32_t node, std::uint32_t stack_pointer) {
    erase_top(memory, host, kFirstKind, map, node, stack_pointer);
}

void erase_map_subtree_b(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t map,
                         std::uint32_t node, std::uint32_t stack_pointer) {
    erase_top(memory, host, kSecondKind, map, node, stack_pointer);
}

// Removes the queued records whose word +16 equals `key` and notes them in a table of 29 entries
// of 16 bytes. A record that matches no entry is freed as well.
void purge_pending_entries(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t list,
                           std::uint32_t table, std::uint32_t key, std::uint32_t line) {
    const std::uint32_t end = list + 4;
    std::uint32_t f = word(m, list + 8);
    while (f != end) {
        // Read before the body, since pointer_list_erase frees `f` and its links with it.
        const std::uint32_t next = word(m, f + 4);
        const std::uint32_t g = word(m, f + 8);
        if (word(m, g + 16) == key) {
            for (std::uint32_t i = 0; i < 29; ++i) {
                const std::uint32_t e = table + 16 * i;
                if (word(m, e) != word(m, g)) continue;
                // An entry whose byte +4 is 255 keeps it and gets the record's byte in +5;
                // otherwise +4 takes the record's byte and +5 becomes 255. With record byte 7,
                // (255, x) becomes (255, 7) and (3, x) becomes (7, 255).
                std::uint32_t mark = 255;
                if (m.read(e + 4, 1) == 255) {
                    mark = m.read(g + 4, 1);
                } else {
                    m.write(e + 4, 1, m.read(g + 4, 1));
                }
                m.write(e + 5, 1, mark);
                m.write(e + 6 + m.read(g + 5, 1), 1, 0);
                break;
            }
            // The record goes before its list node, and the lock is let go in between;
            // pointer_list_erase takes it again for its own free.
            net_interrupt_lock(m, h);
            host_call(h, m, kFree, 0, g, 0x4BFCA0, line);
            net_interrupt_unlock(m, h);
            pointer_list_erase(m, h, list, f);
        }
        f = next;
    }
}

// Outside unwinding, an unlock error goes on to the caller, which noexcept(false) permits. The
// exception count covers the whole thread, not just this scope.
release_library_lock_guard::~release_library_lock_guard() noexcept(false) {
    // An error of the host while unwinding from another error must not end the
    // process: the first error is the one the owner reports.
    if (std::uncaught_exceptions() > 0) {
        try {
            net_interrupt_unlock(memory_, host_);
        } catch (...) {
        }
        return;
    }
    net_interrupt_unlock(memory_, host_);
}

// Follows the same rule for the busy byte, and writes 0 whatever the byte held before.
release_network_library_lock::~release_network_library_lock() noexcept(false) {
    if (std::uncaught_exceptions() > 0) {
        try {
            memory_.write(kBusyByte, 1, 0);
        } catch (...) {
        }
        return;
    }
    memory_.write(kBusyByte, 1, 0);
}

// `slot` is a byte offset into the class table whose address is the object's first word: 0x54
// picks the 22nd four-byte entry.
std::uint32_t console_virtual_call(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object,
                                   std::uint32_t slot) {
    const std::uint32_t table = word(m, object);
    return host_call(h, m, word(m, table + slot), object);
}

bool owner_part_virtual(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t owner,
                        std::uint32_t slot) {
    const std::uint32_t part = word(m, owner + 88);
    if (part == 0) return false;
    return console_virtual_call(m, h, part, slot) != 0;
}

bool owner_part_virtual_0x54(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t owner) {
    return owner_part_virtual(m, h, owner, 0x54);
}

// There is no test for a missing part here, so word +88 must be non-zero. The result keeps its low
// byte: 0x100 comes back as 0.
std::uint8_t owner_part_virtual_0x88(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t owner) {
    return static_cast<std::uint8_t>(console_virtual_call(m, h, word(m, owner + 88), 0x88));
}

std::uint32_t object_virtual_0x90(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object) {
    return console_virtual_call(m, h, object, 0x90);
}

std::uint32_t find_in_chain(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t owner,
                            std::uint32_t a) {
    const std::uint32_t b = word(m, 0x4FFD44);
    m.write(a, 4, word(m, owner + 4));
    const std::uint32_t r = host_call(h, m, 0x40B6D0, b, a);
    if (r == 0) return 0;
    // Links sit at +0 of the chained objects. `r` counts as found when the chain reaches `b`; a
    // zero link ends the walk with 0.
    for (std::uint32_t link = word(m, r + 28); link != 0; link = word(m, link)) {
        if (link == b) return r;
    }
    return 0;
}

void refresh_owner_word(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t owner,
                        std::uint32_t value) {
    const std::uint32_t w = host_call(h, m, 0x174010, value);
    // Stored first because the next call is given the address of this word.
    m.write(owner + 0x38, 4, w);
    host_call(h, m, 0x174000, owner + 0x40, value, owner + 0x38);
}

void link_owner_fields(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t owner, std::uint32_t i,
                       std::uint32_t j, std::uint32_t sp) {
    host_call_sp(h, m, 0x3E9DF0, sp, owner + i, 0x55A2E0);
    host_call_sp(h, m, 0x3E9E00, sp, owner + j, owner + i);
}

void release_with_handles(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t handle,
                          std::uint32_t k, std::uint32_t routine, std::uint32_t line,
                          std::uint32_t sp) {
    // The two calls on `k` bracket the work on `handle`, and `routine` must run before the free,
    // as it still takes the handle.
    host_call_sp(h, m, 0x136DA0, sp, k);
    host_call_sp(h, m, routine, sp, handle, 0xFFFFFFFFu);
    host_call_sp(h, m, kFree, sp, 0, handle, 0x4BECA8, line);
    host_call_sp(h, m, 0x12F530, sp, k, 0xFFFFFFFFu);
}

void send_notice(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t owner, std::uint32_t buffer) {
    send_action_notice(m, h, owner, buffer, 63, nullptr);
}

void send_notice(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t owner, std::uint32_t buffer,
                 std::uint32_t byte_address) {
    send_action_notice(m, h, owner, buffer, 57, &byte_address);
}

std::uint32_t write_message_12(LevelLoadMemory& m, LevelLoadHost& h, Message12Kind kind,
                               std::uint32_t message, std::uint32_t header_word,
                               std::uint32_t type_out, std::uint32_t size, std::uint32_t buffer) {
    if (size <= 11 || buffer == 0) return 0xFFFFFFFFu;
    write_message_header(m, h, message, header_word, size, buffer);
    std::uint32_t type_word = 0;
    if (kind == Message12Kind::first) {
        // Takes the fields send_action_notice sets: the id at +36, cut to its low byte, and the
        // flag at +40.
        m.write(buffer + 8, 1, word(m, message + 36) & 0xFF);
        m.write(buffer + 9, 1, m.read(message + 40, 1));
        type_word = word(m, 0x55D490);
    } else {
        m.write(buffer + 8, 4, word(m, message + 44));
        type_word = word(m, 0x582688);
    }
    // A null `type_out` returns 0xFFFFFFFF although the buffer is already filled.
    if (type_out == 0) return 0xFFFFFFFFu;
    m.write(type_out, 4, type_word);
    return 12;
}

std::uint32_t clone_message_48(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t a) {
    net_interrupt_lock(m, h);
    const std::uint32_t r = host_call(h, m, kAllocate, 0, 48, 0x4BFA90, 28);
    net_interrupt_unlock(m, h);
    if (r == 0) return 0;
    m.write(r, 4, kBaseMessageClass);
    // Words +4 to +28, the byte at +32 and words +36 to +44 are copied, the last ending at byte
    // 48. The class word is set rather than copied, so the clone is a notice whatever class `a`
    // has.
    for (std::uint32_t off = 4; off <= 28; off += 4) m.write(r + off, 4, word(m, a + off));
    m.write(r + 32, 1, m.read(a + 32, 1));
    m.write(r, 4, kNoticeClass);
    for (std::uint32_t off = 36; off <= 44; off += 4) m.write(r + off, 4, word(m, a + off));
    return r;
}

std::uint32_t destroy_message_0x4E0EA0(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t a,
                                       std::uint32_t flags) {
    return destroy_message_as(m, h, a, flags, kNoticeClass);
}

// Uses the 128 bytes below `b` as scratch for two records 64 bytes apart. Without a live session
// it posts nothing, clears the busy byte and still returns 12.
std::uint32_t post_registered_notices(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t a,
                                      std::uint32_t b) {
    if (m.read(kBusyByte, 1) == 0) m.write(kBusyByte, 1, 1);
    if (m.read(kSessionLive, 1) != 0) {
        build_notice(m, h, b - 128, a);
        const std::uint32_t node =
            map_find(m, kRegisteredNotices, static_cast<std::int32_t>(word(m, a + 4)));
        if (node != kRegisteredNotices + 4) {
            const std::uint32_t v = word(m, node + 16);
            if (v != 0) {
                build_notice(m, h, b - 64, a);
                // b - 36 is word +28 of the record at b - 64, and b - 20 is its word +44, where
                // the word at v + 12 replaces the one build_notice took from a + 8.
                m.write(b - 36, 4, 64);
                m.write(b - 20, 4, word(m, v + 12));
                host_call(h, m, kPostToObject, b - 64, v, 0, 0);
                end_notice(m, h, b - 64);
            }
        }
        end_notice(m, h, b - 128);
    }
    m.write(kBusyByte, 1, 0);
    return 12;
}

}  // namespace tovik::net
