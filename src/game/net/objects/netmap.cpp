/*
 * Keeps the console's net map, a red-black tree from object key to object, owner and queued
 * creation data, and brings joining clients up to date from it. A creation block is queued on an
 * entry, taken off once, used to build the object and then freed; netmap_bind records the finished
 * object under its key. The announce functions call a virtual on objects for a given client slot.
 * reset_net_tables empties the map along with the slot states and the send failure counters that
 * send_packet uses.
 */
#include "netmap.h"

#include "console_map.h"
#include "console_net.h"
#include "console_tree.h"
#include "console_vector.h"
#include "console_words.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "net_addresses.h"
#include "runtime_addresses.h"

#include <stdexcept>

namespace tovik::lan {

using namespace console_words;

namespace {

// The map starts with its node count at +0, the root at +4 and the leftmost node at +12, where
// walks in key order begin.
constexpr std::uint32_t kLeftmost = kNetMap + 12;
constexpr std::uint32_t kNetmapNodeTag = 0x4AD508;
constexpr std::uint32_t kNetMapFile = 0x49ED08;
constexpr std::uint32_t kSecondMap = 0x55C770;
constexpr std::uint32_t kSecondMapFile = 0x4BE3A0;
constexpr std::uint32_t kLengthErrorSite = 0x4AD4C0;
constexpr std::uint32_t kCreationBlockFile = 0x49D8D0;
constexpr std::uint32_t kRemotePlayers = 0x55C7C0;
constexpr std::uint32_t kNetmapTableUser = 0x55C988;
constexpr std::uint32_t kNetmapTableUserFile = 0x4BE228;
constexpr std::uint32_t kAnnounceAfter = 0x55C990;
constexpr std::uint32_t kSendFailures = 0x55C9A0;
constexpr std::uint32_t kFallbackBuilt = 0x55C9B8;
constexpr std::uint32_t kAnnounceStates = 0x493A10;
constexpr std::uint32_t kConnectionState = 0x5724B0;
constexpr std::uint32_t kHostLeft = 7;
constexpr std::uint32_t kNetmapPlayGame = 0x572400;

constexpr std::uint32_t kSendPlayGame = 0x429B30;
constexpr std::uint32_t kLocalPlayer = 0x40BF10;
constexpr std::uint32_t kAfterGreeting = 0x3FAC40;
constexpr std::uint32_t kTakeCreation = 0x3FA780;
constexpr std::uint32_t kCreateHuman = 0x2C6690;
constexpr std::uint32_t kCreateOther = 0x2C6B70;
constexpr std::uint32_t kNetmapPrint = 0x127358;
constexpr std::uint32_t kSlotNotConnected = 0x4BE240;
constexpr std::uint32_t kNetmapTableUserBegin = 0x436C00;
constexpr std::uint32_t kTableUserClear = 0x436380;
constexpr std::uint32_t kActivationUserBegin = 0x43B190;
constexpr std::uint32_t kActivationUserClear = 0x43ACE0;
constexpr std::uint32_t kNetmapTableUserDestroy = 0x436BA0;

// The virtual at `offset` of an object's class table.
std::uint32_t netmap_virtual_of(LevelLoadMemory& m, std::uint32_t object, std::uint32_t offset) {
    return rd(m, rd(m, object) + offset);
}

}  // namespace

// Returns the address of the entry's object word, or 0 for an unknown key. The word itself may
// hold 0 while a creation is only queued.
std::uint32_t netmap_object_word(LevelLoadMemory& m, std::uint32_t key) {
    const std::uint32_t node = map_find(m, kNetMap, sgn(key));
    return node == kNetMapEnd ? 0 : node + 16;
}

// Stricter than netmap_object_word: an entry without an object is reported as 0 too.
std::uint32_t netmap_object_slot(LevelLoadMemory& m, std::uint32_t key) {
    const std::uint32_t word = netmap_object_word(m, key);
    return word != 0 && rd(m, word) != 0 ? word : 0;
}

std::uint32_t netmap_erase(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t key) {
    const std::uint32_t node = map_find(m, kNetMap, sgn(key));
    if (node == kNetMapEnd) return 0;
    map_erase_node(m, h, kNetMap, node, kNetMapFile);
    return 1;
}

// Finds the entry for a key or inserts an empty one, and returns the address of its key. From
// there the object is at +4, the owner at +8, the kind byte at +12 and the creation block at +16.
// Keys compare as signed numbers.
std::uint32_t netmap_entry(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t map,
                           std::uint32_t key) {
    std::uint32_t parent = map + 4;
    std::uint32_t not_greater = 0;
    bool right = false;
    bool leftmost = true;
    for (std::uint32_t node = rd(m, map + 4); node != 0;) {
        parent = node;
        // Equal keys also go right, so the walk always runs to a leaf position and not_greater
        // ends as the last node whose key is at most the one sought.
        right = sgn(key) >= sgn(rd(m, node + 12));
        if (right) {
            not_greater = node;
            leftmost = false;
            node = rd(m, node + 4);
        } else {
            node = rd(m, node + 0);
        }
    }
    // Since that key is not greater, being at least the sought key means it is equal. With 10 at
    // the root and 5 to its left, a search for 7 ends with 5, fails here, and the new node becomes
    // the right child of 5.
    if (not_greater != 0 && sgn(rd(m, not_greater + 12)) >= sgn(key)) return not_greater + 12;
    if (rd(m, map) == 0xFFFFFFFFu)
        raise_length_error(m, h, kLengthErrorSite,
                           "002d1430: the NetMap's length_error (00121b60 does not return)");
    std::uint32_t node = 0;
    {
        // The lock is held for the allocation only, not for the linking below.
        const NetInterruptLock lock(m, h);
        node = host_call(h, m, console::kAllocate, 0, 36, kNetmapNodeTag, 92);
    }
    wr(m, node + 12, key);
    wr(m, node + 16, 0);
    wr(m, node + 20, 0xFFFFFFFFu);
    wr(m, node + 24, 0);
    wr(m, node + 28, 0);
    wr(m, node + 32, 0);
    wr(m, node + 0, 0);
    wr(m, node + 4, 0);
    wr(m, node + 8, parent);
    // In an empty tree the parent is map + 4, so this write sets the root. It must come before the
    // root is read for rebalancing.
    wr(m, parent + (right ? 4 : 0), node);
    wr(m, map, rd(m, map) + 1);
    std::uint32_t root = rd(m, map + 4);
    m.rb_insert_rebalance(node, root);
    wr(m, map + 4, root);
    // No right turn on the way down means the new key is the smallest, so the walk's starting
    // point moves to it.
    if (leftmost) wr(m, map + 12, node);
    return node + 12;
}

// The first call inserts the entry if needed and the later ones find it again. A new entry keeps
// object 0, so netmap_object_slot does not report it until netmap_bind runs.
void netmap_queue_creation(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t owner,
                           std::uint32_t key, std::uint32_t block, std::uint32_t kind) {
    wr(m, netmap_entry(m, h, kNetMap, key) + 8, owner);
    wr(m, netmap_entry(m, h, kNetMap, key) + 16, block);
    wr(m, netmap_entry(m, h, kNetMap, key) + 12, kind & 0xFF, 1);
}

// Returns the address of the object word, with the owner right after it, the same layout
// netmap_object_word gives.
std::uint32_t netmap_bind(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t key,
                          std::uint32_t owner, std::uint32_t object) {
    if (rd(m, net::kNetworkGame, 1) == 0) {
        // Outside a network game nothing is put in the map. Callers share one fixed entry, filled
        // once with no object and owner 0xFFFFFFFF, and the object passed in is not recorded.
        if (rd(m, kFallbackBuilt, 1) == 0) {
            wr(m, kNetMapFallback, 0);
            wr(m, kNetMapFallback + 4, 0xFFFFFFFFu);
            wr(m, kNetMapFallback + 8, 0);
            wr(m, kNetMapFallback + 12, 0);
            wr(m, kNetMapFallback + 16, 0);
            wr(m, kFallbackBuilt, 1, 1);
        }
        return kNetMapFallback;
    }
    wr(m, netmap_entry(m, h, kNetMap, key) + 4, object);
    wr(m, netmap_entry(m, h, kNetMap, key) + 8, owner);
    return netmap_entry(m, h, kNetMap, key) + 4;
}

// Hands out one queued creation per call, lowest signed key first, and returns 0 when none is left
// or the host has gone. The outputs are untouched on 0.
std::uint32_t netmap_take_creation(LevelLoadMemory& m, std::uint32_t owner_out,
                                   std::uint32_t kind_out, std::uint32_t block_out) {
    if (rd(m, kConnectionState, 1) == kHostLeft) return 0;
    for (std::uint32_t node = rd(m, kLeftmost); node != kNetMapEnd && node != 0;
         node = tree_successor(m, node)) {
        const std::uint32_t block = rd(m, node + 28);
        if (block == 0) continue;
        wr(m, kind_out, rd(m, node + 24, 1), 1);
        wr(m, owner_out, rd(m, node + 20));
        wr(m, block_out, block);
        // Clearing the word passes the block to the caller and keeps it from being handed out
        // twice; the entry itself stays in the map.
        wr(m, node + 28, 0);
        return 1;
    }
    return 0;
}

void netmap_apply_creations(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t frame) {
    // The frame holds the owner word at -12, the kind byte at -1 and the block word at -8, in the
    // argument order of netmap_take_creation.
    while (host_call(h, m, kTakeCreation, frame - 12, frame - 1, frame - 8) != 0) {
        const std::uint32_t block = rd(m, frame - 8);
        host_call(h, m, rd(m, frame - 1, 1) != 0 ? kCreateOther : kCreateHuman, block,
                  rd(m, frame - 12));
        // The block is freed after the create call has had it, so it must not be used past this
        // point.
        locked_free(m, h, block, kCreationBlockFile, 17533);
    }
}

// The local player is announced first and the other objects follow in key order.
void announce_client_joined(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t client) {
    // The state is set before the announcements because send_packet refuses slots in any state but
    // 1 or 2.
    wr(m, kClientSlotStates + client, 2, 1);
    if (rd(m, kNetmapPlayGame, 1) != 0) host_call(h, m, kSendPlayGame);
    const std::uint32_t player = host_call(h, m, kLocalPlayer);
    if (player == 0)
        throw std::runtime_error(
            "003fa940: no local player (0040bf10 returned 0; the original reads its vtable)");
    host_call(h, m, netmap_virtual_of(m, player, 28), player, client);
    for (std::uint32_t node = rd(m, kLeftmost); node != kNetMapEnd && node != 0;
         node = tree_successor(m, node)) {
        const std::uint32_t object = rd(m, node + 16);
        // The player is skipped by its key at +12, having been announced already. Entries with no
        // object yet, or a zero byte at +20, are passed over, but the call after this runs for
        // each entry.
        if (object != 0 && rd(m, object + 20, 1) != 0 && rd(m, object + 12) != rd(m, player + 12))
            host_call(h, m, netmap_virtual_of(m, object, 28), object, client);
        host_call(h, m, kAfterGreeting, 0);
    }
}

void announce_to_connected_clients(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t frame) {
    if (rd(m, kConnectionState, 1) == kHostLeft) return;
    for (std::uint32_t slot = 0; slot < 4; ++slot) {
        // State 2, set by announce_client_joined, is skipped here as well as 0.
        if (rd(m, kClientSlotStates + slot, 1) != 1) {
            host_call(h, m, kNetmapPrint, kSlotNotConnected, slot);
            continue;
        }
        // The world scope's member vector: its count at +8, its elements at +12.
        const std::uint32_t world = rd(m, 0x571748);
        const std::uint32_t count = rd(m, world + 8);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t object = rd(m, rd(m, world + 12) + 4 * i);
            const std::uint32_t controller = rd(m, object + 88);
            if (controller == 0) continue;
            // The first object that passes both tests is announced to the slot and ends its
            // search, so a slot gets at most one.
            if (host_call(h, m, netmap_virtual_of(m, controller, 84), controller, frame - 16) ==
                    0 ||
                rd(m, object + 20, 1) == 0)
                continue;
            host_call(h, m, netmap_virtual_of(m, object, 28), object, slot);
            break;
        }
    }
}

void reset_net_tables(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t frame) {
    wr(m, kAnnounceAfter, 0);
    if (sgn(rd(m, kNetMap)) > 0) map_clear(m, h, kNetMap, kNetMapFile);
    map_clear(m, h, kSecondMap, kSecondMapFile);
    // The table user at frame - 4 is needed for the clear that follows and is destroyed as the
    // last step.
    host_call(h, m, kNetmapTableUserBegin, frame - 4);
    host_call(h, m, kTableUserClear, frame - 4);
    host_call(h, m, kActivationUserBegin, frame - 8);
    host_call(h, m, kActivationUserClear, frame - 8);
    for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint32_t record = kRemotePlayers + 152 * k;
        wr(m, record + 20, 0, 1);
        wr(m, record + 24, 0);
        wr(m, record + 148, 0, 2);
        // Clears 30 words, from +28 up to +147, in each of the three 152-byte records.
        for (std::uint32_t offset = 28; offset < 148; offset += 4) wr(m, record + offset, 0);
    }
    // This is the heap object that table_user builds on first use. Zeroing the word after the free
    // lets it be built again; leaving it would hand out freed memory.
    if (const std::uint32_t user = rd(m, kNetmapTableUser); user != 0) {
        const NetInterruptLock lock(m, h);
        host_call(h, m, kNetmapTableUserDestroy, user, 0xFFFFFFFFu);
        host_call(h, m, console::kFree, 0, user, kNetmapTableUserFile, 302);
        wr(m, kNetmapTableUser, 0);
    }
    for (std::uint32_t slot = 0; slot < 4; ++slot) {
        wr(m, kClientSlotStates + slot, 0, 1);
        wr(m, kAnnounceStates + slot, 2, 1);
    }
    // These five words are send_packet's failure counters, the one for everyone and the four per
    // slot.
    for (std::uint32_t i = 0; i < 5; ++i) wr(m, kSendFailures + 4 * i, 0);
    host_call(h, m, kNetmapTableUserDestroy, frame - 4, 0xFFFFFFFFu);
}

}  // namespace tovik::lan
