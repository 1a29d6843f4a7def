/*
 * Moves control of NPCs between the consoles of a network game. Maps keyed by object key hold the
 * controlled NPCs, state copies waiting to be sent, activations waiting to be applied and transfer
 * deadlines. A hand-over registers an NPC and directs it to a client; the resolver, which ignores
 * unregistered NPCs, settles the owner and either has the state sent or notifies the console that
 * runs the NPC. Sending uses up a waiting copy first. The f arguments are frame addresses, with
 * table handles, keys and messages built in the words below them.
 */
#include "npc_control.h"

#include "console_map.h"
#include "console_net.h"
#include "console_tree.h"
#include "console_words.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "message_list.h"
#include "net_addresses.h"
#include "net_messages.h"
#include "net_sending.h"
#include "npc_table_users.h"
#include "object_scopes.h"
#include "runtime_addresses.h"

#include <cmath>
#include <stdexcept>

namespace tovik::lan {

using namespace console_words;

namespace {

constexpr std::uint32_t kHeapTag = 0x4BFB00;
constexpr std::uint32_t kControlInsertTag = 0x4BFB78;
constexpr std::uint32_t kControlEraseTag = 0x4BFBB8;
constexpr std::uint32_t kCopyInsertTag = 0x4BFB68;
constexpr std::uint32_t kCopyEraseTag = 0x4BFBA8;
constexpr std::uint32_t kActivationEraseTag = 0x4BFB98;
constexpr std::uint32_t kDeadlineInsertTag = 0x4BFB48;
constexpr std::uint32_t kDeadlineEraseTag = 0x4BFB88;
constexpr std::uint32_t kDeadlineWord = 0x572538;

constexpr std::uint32_t kNpcControlOwner = 0x434440;
constexpr std::uint32_t kNpcControlPreviousOwner = 0x434380;
constexpr std::uint32_t kOwnerOfKey = 0x4343E0;
constexpr std::uint32_t kSetOwner = 0x434600;
constexpr std::uint32_t kClearOwnerFlags = 0x4344C0;
constexpr std::uint32_t kNpcControlClientPresent = 0x3FB8D0;
constexpr std::uint32_t kSetObjectOwner = 0x3FB4B0;
constexpr std::uint32_t kSendMessage = 0x3FB020;
constexpr std::uint32_t kSendState = 0x42D360;
constexpr std::uint32_t kCancelDeadline = 0x42D110;
constexpr std::uint32_t kExpireDeadlines = 0x42CF30;
constexpr std::uint32_t kTerrainActivation = 0x42D790;
constexpr std::uint32_t kUnregister = 0x42D910;
constexpr std::uint32_t kNpcControlPrint = 0x127358;
// Object_LookupById through the host, which answers from the LAN core's
// registries while the root scope is not published.
constexpr std::uint32_t kNpcControlLookupById = 0x40C540;

constexpr std::uint32_t kActivateControlType = 0x582680;
constexpr std::uint32_t kActivateControlClass = 0x4E0EA0;
constexpr std::uint32_t kNpcControlTransferNoticeType = 0x582730;
constexpr std::uint32_t kNpcControlTransferNoticeClass = 0x4D9300;
constexpr std::uint32_t kTransferRecvType = 0x583990;
constexpr std::uint32_t kTransferRecvClass = 0x4E1160;

// Needs bytes +44 and +45 both set and byte +46 clear.
bool active_here(LevelLoadMemory& m, std::uint32_t npc) {
    return rd(m, npc + 45, 1) != 0 && rd(m, npc + 44, 1) != 0 && rd(m, npc + 46, 1) == 0;
}

std::uint32_t allocate(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t size,
                       std::uint32_t line) {
    const NetInterruptLock lock(m, h);
    return host_call(h, m, console::kAllocate, 0, size, kHeapTag, line);
}

// Builds a message in the frame, posts it to the NPC and destroys it.
void post_built(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t slot, std::uint32_t type,
                std::uint32_t klass, std::uint32_t npc, std::uint32_t mode, const auto& fill) {
    construct_message(m, h, slot, type);
    wr(m, slot, klass);
    fill(slot);
    host_call(h, m, net::kPostMessage, slot, npc, mode);
    // The class word is written again so that the destroy call finds this class whatever the post
    // left in the slot.
    wr(m, slot, klass);
    host_call(h, m, net::kDestroyMessage, slot, 0);
}

// While word 0 is zero the map is empty, and returning the end marker, map +4, stops a walk at
// once. Otherwise word +12 gives the first node.
std::uint32_t map_first(LevelLoadMemory& m, std::uint32_t map) {
    return rd(m, map) == 0 ? map + 4 : rd(m, map + 12);
}

// Calls `each(node)` for every node in key order, the successor taken first.
template <class Each>
void walk_map(LevelLoadMemory& m, std::uint32_t map, Each each) {
    for (std::uint32_t node = map_first(m, map); node != map + 4 && node != 0;) {
        // Reading the successor before the callback lets the callback erase its own node, as the
        // expiry and activation passes do.
        const std::uint32_t next = tree_successor(m, node);
        each(node);
        node = next;
    }
}

bool map_has_nodes(LevelLoadMemory& m, std::uint32_t map) {
    return rd(m, map + 4) != 0;
}

void map_reset(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t map, std::uint32_t tag) {
    if (!map_has_nodes(m, map)) return;
    map_clear(m, h, map, tag);
}

}  // namespace

// Runs at 15/16 of the speed of the stored word, with the fraction cut off: 1600 gives 1500, and
// 1000 gives 937 from 937.5. Deadlines must be set and compared with this clock, not with the raw
// word.
std::uint32_t transfer_deadline_clock(LevelLoadMemory& m) {
    const std::int32_t t = sgn(rd(m, kDeadlineWord));
    const double value =
        static_cast<double>(t) - static_cast<double>(static_cast<float>(t)) * 0.0625;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::trunc(value)));
}

// Registers NPC a for control and then gives it to client b. A negative b stops after the
// registration, which npc_resolve_control needs before it will act on the NPC.
void npc_hand_over_control(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t a, std::uint32_t b,
                           std::uint32_t f) {
    const std::uint32_t controller = rd(m, a + 88);
    if (controller == 0 || class_routine_call(m, h, controller, 68) == 0) return;
    const NpcTableUser user(m, h, f - 4);
    const std::uint32_t key = rd(m, a + 12);
    // The map value is a cell pointing to an 8-byte record of the NPC and its key. An existing
    // entry is kept, so repeated calls allocate nothing more; npc_forget_control and the reset
    // free both blocks.
    if (map_find_unsigned(m, kNpcControlMap, key) == kNpcControlMap + 4) {
        const std::uint32_t cell = allocate(m, h, 4, 166);
        wr(m, cell, 0);
        const std::uint32_t record = allocate(m, h, 8, 168);
        wr(m, record, a);
        wr(m, record + 4, a == 0 ? 0xFFFFFFFFu : key);
        wr(m, cell, record);
        map_insert_equal(m, h, kNpcControlMap, key, cell, kControlInsertTag);
    }
    if (sgn(b) < 0) return;
    std::int32_t o = sgn(host_call(h, m, kNpcControlOwner, f - 4, a + 12));
    // With no current owner, the previous one counts as the console to take the NPC from.
    if (o < 0) o = sgn(host_call(h, m, kNpcControlPreviousOwner, f - 4, a + 12));
    const std::uint32_t local = my_client_index(m, h);
    // Another console runs it and would need the take-over notice, which
    // cannot go out here: it keeps the NPC (npc_resolve_control says why).
    if (o >= 0 && static_cast<std::uint32_t>(o) != b && static_cast<std::uint32_t>(o) != local &&
        !takeover_notice_packs(m))
        return;
    // The cases below depend on who has the NPC now. With nobody, or b itself, b just gets an
    // activation message; if this console has it, the state is sent to b; a third console is sent
    // a take-over notice naming b.
    host_call(h, m, kSetObjectOwner, rd(m, a + 16), b);
    if (o < 0 || static_cast<std::uint32_t>(o) == b) {
        post_built(m, h, f - 144, kActivateControlType, kActivateControlClass, a, 1,
                   [&](std::uint32_t msg) {
                       wr(m, msg + 28, 64);
                       wr(m, msg + 44, rd(m, a + 16));
                       wr(m, msg + 32, b == local ? 1 : 8, 1);
                   });
    } else if (static_cast<std::uint32_t>(o) == local) {
        host_call(h, m, kSendState, a + 12, b);
    } else {
        send_takeover_notice(m, h, a, b, static_cast<std::uint32_t>(o), f - 96);
    }
    // Posted when neither the new client nor the key's owner is this console, the NPC is not
    // active here, and routine 136 answers something other than 2.
    if (b != local && object_owner(m, h, key) != local && !active_here(m, a) &&
        class_routine_call(m, h, controller, 136) != 2)
        post_built(m, h, f - 192, kNpcControlTransferNoticeType, kNpcControlTransferNoticeClass, a,
                   0, [&](std::uint32_t msg) {
                       wr(m, msg + 36, 2, 1);
                       wr(m, msg + 32, 1, 1);
                   });
}

// Moves NPC a from client b to client c, where a negative c means giving it up. If b is not the
// current owner the request is out of date or the NPC has no owner, and the first branch sorts
// that out without taking it from its owner.
void npc_resolve_control(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t a, std::uint32_t b,
                         std::uint32_t c, std::uint32_t f) {
    const NpcTableUser user(m, h, f - 4);
    if (map_find_unsigned(m, kNpcControlMap, rd(m, a + 12)) == kNpcControlMap + 4) return;
    const std::uint32_t o = host_call(h, m, kNpcControlOwner, f - 4, a + 12);
    const std::uint32_t p = host_call(h, m, kNpcControlPreviousOwner, f - 4, a + 12);
    const std::uint32_t local = my_client_index(m, h);
    if (b != o) {
        // Somebody else owns the NPC, so b is the one told: directly through routine 36 if it is
        // this console, otherwise by a notice. The owner stays as it is.
        if (sgn(o) >= 0) {
            if (b == local)
                class_routine_call(m, h, a, 36);
            else
                send_object_notice(m, h, a, b, f - 208);
        } else if (sgn(p) >= 0 && host_call(h, m, kNpcControlClientPresent, p) != 0) {
            // Without an owner, a previous owner still present is asked for the state. The notice
            // test comes before the owner is set, so a notice that cannot be packed leaves the
            // table unchanged.
            if (p != local && !takeover_notice_packs(m)) return;
            host_call(h, m, kSetOwner, f - 4, a + 12, c);
            if (p == local)
                host_call(h, m, kSendState, a + 12, c);
            else
                send_takeover_notice(m, h, a, c, p, f - 160);
        } else {
            host_call(h, m, kSendState, a + 12, c);
        }
        return;
    }
    // The owner gives the NPC up with no successor. It is unregistered even when it has no
    // controller to tell.
    if (sgn(c) < 0) {
        if (const std::uint32_t controller = rd(m, a + 88)) {
            if (b == local)
                class_routine_call(m, h, controller, 76);
            else
                send_object_notice(m, h, a, b, f - 112);
        }
        host_call(h, m, kUnregister, a);
        return;
    }
    if (is_host_or_offline(m) == 0) return;
    // The take-over notice tells the owning console to give the NPC up. Its
    // wire form is not known here (its class has no pack routine), and a
    // claim the owner never hears of would leave two consoles running the
    // NPC and end in the transfer deadline's unported expiry: the NPC stays
    // with the console that runs it.
    if (o != local && !takeover_notice_packs(m)) return;
    // With owner 1, c = 2 and this console 0, the table now names 2 and console 1 is sent the
    // notice; had this console been the owner, it would send the state to 2 itself.
    host_call(h, m, kSetOwner, f - 4, a + 12, c);
    if (o == local)
        host_call(h, m, kSendState, a + 12, c);
    else
        send_takeover_notice(m, h, a, c, o, f - 64);
}

// Sends the state of the NPC whose key is stored at address k. If its controller answers routine
// 88, a waiting copy goes first and a fresh state is the fallback; otherwise just the host, or an
// offline game, goes on to supply the state.
void send_npc_state(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t k, std::uint32_t d,
                    std::uint32_t f) {
    // Only the low 16 bits count, sign-extended: 0x00010002 becomes 2 and 0xFFFF becomes -1.
    const std::uint32_t destination = static_cast<std::uint32_t>(
        static_cast<std::int32_t>(static_cast<std::int16_t>(d & 0xFFFF)));
    const std::uint32_t key = rd(m, k);
    const std::uint32_t a = host_call(h, m, kNpcControlLookupById, k);
    const std::uint32_t controller = a == 0 ? 0 : rd(m, a + 88);
    if (controller != 0 && class_routine_call(m, h, controller, 88) != 0) {
        const std::uint32_t node = map_find_unsigned(m, kNpcCopyMap, key);
        if (node != kNpcCopyMap + 4) {
            // The message is read out of the node before the erase and released after sending, so
            // a copy serves a single send.
            const std::uint32_t stored = rd(m, node + 16);
            host_call(h, m, kSendMessage, key, stored, 0, destination);
            release_message_nonnull(m, h, stored, 514, kSendState);
            map_erase_node(m, h, kNpcCopyMap, node, kCopyEraseTag);
        } else if (class_routine_call(m, h, controller, 88) != 0 &&
                   class_routine_call(m, h, controller, 68) != 0) {
            const std::uint32_t state = class_routine_call(m, h, controller, 144);
            if (state != 0) host_call(h, m, kSendMessage, key, state, 0, destination);
            release_message_nonnull(m, h, state, 529, kSendState);
        }
        // An NPC still active here is shut down after its state has been sent, not before, so the
        // state is taken while it is still running.
        if (active_here(m, a)) {
            class_routine_call(m, h, controller, 152, 1);
            class_routine_call(m, h, a, 96, 0);
            host_call(h, m, kTerrainActivation, a);
        }
        return;
    }
    const NpcTableUser user(m, h, f - 4);
    if (is_host_or_offline(m) == 0) return;
    if (a == 0 || controller == 0)
        throw std::runtime_error(
            "0042d360: the host's message for an object that is not here (the original reads its "
            "controller through null)");
    const std::uint32_t state = class_routine_call(m, h, controller, 144);
    if (state != 0) {
        // Destination 0 is not sent over the network: the state goes straight to the controller
        // here through routine 156.
        if (destination != 0)
            host_call(h, m, kSendMessage, key, state, 0, destination);
        else
            class_routine_call(m, h, controller, 156, state);
    }
    release_message_nonnull(m, h, state, 559, kSendState);
}

// Stores a clone made by the message's routine 12, so the map never holds the caller's own
// message. The map owns the clone until send_npc_state or the reset releases it.
void add_copy_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t k, std::uint32_t message) {
    if (message == 0)
        throw std::runtime_error(
            "0042d310: AddCopyMsg of a null message (the original calls its +0xc through null)");
    const std::uint32_t clone = class_routine_call(m, h, message, 12);
    const std::uint32_t key = rd(m, k);
    if (map_find_unsigned(m, kNpcCopyMap, key) == kNpcCopyMap + 4) {
        map_insert_equal(m, h, kNpcCopyMap, key, clone, kCopyInsertTag);
        return;
    }
    // The first copy waits for the next state sent; this one is not kept.
    if (clone != 0) release_message_nonnull(m, h, clone, 0, 0x42D310);
}

// A second call for the same key moves the existing deadline instead of adding an entry. The map
// value is the time itself, not a pointer, so erasing the node is all the cleanup it needs.
void start_transfer_deadline(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t k) {
    const std::uint32_t key = rd(m, k);
    host_call(h, m, kNpcControlPrint, 0x4BFAE0, key);
    const std::uint32_t deadline = transfer_deadline_clock(m) + kTransferDeadline;
    const std::uint32_t node = map_find_unsigned(m, kNpcDeadlineMap, key);
    if (node != kNpcDeadlineMap + 4)
        wr(m, node + 16, deadline);
    else
        map_insert_equal(m, h, kNpcDeadlineMap, key, deadline, kDeadlineInsertTag);
}

void cancel_transfer_deadline(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t k) {
    const std::uint32_t key = rd(m, k);
    host_call(h, m, kNpcControlPrint, 0x4BFAB0, key);
    const std::uint32_t node = map_find_unsigned(m, kNpcDeadlineMap, key);
    if (node != kNpcDeadlineMap + 4) map_erase_node(m, h, kNpcDeadlineMap, node, kDeadlineEraseTag);
}

// The host, or a game without a network, cancels the deadline directly. Any other console sends a
// message carrying the key at +36 to destination 0.
void acknowledge_transfer(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t k, std::uint32_t f) {
    if (rd(m, net::kNetworkGame, 1) == 0 || is_host_or_offline(m) != 0) {
        host_call(h, m, kCancelDeadline, k);
        return;
    }
    const std::uint32_t msg = f - 48;
    construct_message(m, h, msg, kTransferRecvType);
    wr(m, msg, kTransferRecvClass);
    wr(m, msg + 36, rd(m, k));
    wr(m, msg + 28, 64);
    wr(m, msg + 32, 2, 1);
    host_call(h, m, kSendMessage, 0, msg, 0, 0);
    wr(m, msg, kTransferRecvClass);
    destroy_message(m, h, msg, 0);
}

void expire_transfer_deadlines(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t f) {
    const std::uint32_t now = transfer_deadline_clock(m);
    const NpcTableUser user(m, h, f - 8);
    walk_map(m, kNpcDeadlineMap, [&](std::uint32_t node) {
        // A deadline equal to the clock has not expired: one of 500 stays at 500 and goes at 501.
        if (rd(m, node + 16) >= now) return;
        wr(m, f - 12, rd(m, node + 12));
        if (const std::uint32_t a = host_call(h, m, kNpcControlLookupById, f - 12)) {
            // The owner is read before the next calls clear it, because the transfer is then tried
            // again towards that same client. If the object no longer exists, just the deadline is
            // dropped.
            const std::uint32_t owner = host_call(h, m, kOwnerOfKey, f - 8, rd(m, f - 12));
            host_call(h, m, kSetOwner, f - 8, a + 12, 0xFFFFFFFFu);
            host_call(h, m, kClearOwnerFlags, f - 8, a + 12, 0);
            if (sgn(owner) >= 0) host_call(h, m, 0x42DA30, a, 0, owner);
        }
        map_erase_node(m, h, kNpcDeadlineMap, node, kDeadlineEraseTag);
    });
}

// Activates registered NPCs that have become ready, then runs the deadline expiry. An entry whose
// NPC is null or now carries another key is stale and is discarded without activation.
void apply_pending_activations(LevelLoadMemory& m, LevelLoadHost& h) {
    walk_map(m, kNpcActivationMap, [&](std::uint32_t node) {
        const std::uint32_t record = rd(m, node + 16);
        const std::uint32_t npc = rd(m, record);
        std::uint32_t line = 74;
        if (npc != 0 && rd(m, npc + 12) == rd(m, record + 4)) {
            const std::uint32_t controller = rd(m, npc + 88);
            // An NPC that is already active or not ready yet keeps its entry, so a later pass
            // tests it again. Readiness needs routine 136 to answer 2 and routines 148 and 68 to
            // answer nonzero.
            if (active_here(m, npc) || controller == 0 ||
                class_routine_call(m, h, controller, 136) != 2 ||
                class_routine_call(m, h, controller, 148) == 0 ||
                class_routine_call(m, h, controller, 68) == 0)
                return;
            class_routine_call(m, h, npc, 32);
            line = 64;
        }
        locked_free(m, h, record, kHeapTag, line);
        map_erase_node(m, h, kNpcActivationMap, node, kActivationEraseTag);
    });
    host_call(h, m, kExpireDeadlines);
}

// Drops the control and activation entries of the key stored at k; missing entries are skipped. A
// waiting state copy or deadline for the key is left in its map.
void npc_forget_control(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t k) {
    const std::uint32_t key = rd(m, k);
    const std::uint32_t node = map_find_unsigned(m, kNpcControlMap, key);
    if (node != kNpcControlMap + 4) {
        const std::uint32_t cell = rd(m, node + 16);
        map_erase_node(m, h, kNpcControlMap, node, kControlEraseTag);
        // The record is reached through the cell, so it has to be freed first.
        locked_free(m, h, rd(m, cell), kHeapTag, 281);
        locked_free(m, h, cell, kHeapTag, 282);
    }
    // This map is searched with signed keys, unlike the control map. The two orders differ once
    // the top bit is set: 0x80000001 sorts last unsigned but first signed.
    const std::uint32_t activation = map_find(m, kNpcActivationMap, sgn(key));
    if (activation != kNpcActivationMap + 4) {
        locked_free(m, h, rd(m, activation + 16), kHeapTag, 289);
        map_erase_node(m, h, kNpcActivationMap, activation, kActivationEraseTag);
    }
}

// Empties the four maps, freeing what the nodes point to before the nodes themselves. The check on
// the short-value map comes first, so its exception leaves everything untouched.
void net_object_manager_reset(LevelLoadMemory& m, LevelLoadHost& h) {
    if (rd(m, kNpcShortValueMap) != 0 || rd(m, kNpcShortValueMap + 4) != 0 ||
        (rd(m, kNpcShortValueMap + 12) != kNpcShortValueMap + 4 &&
         rd(m, kNpcShortValueMap + 12) != 0))
        throw std::runtime_error("0042e6d0: a nonempty short-value map 0x005826c0 is not ported");
    // Frees the records and cells but leaves the nodes, whose values are then stale; the map must
    // be cleared straight after the walk.
    walk_map(m, kNpcControlMap, [&](std::uint32_t node) {
        const std::uint32_t cell = rd(m, node + 16);
        locked_free(m, h, rd(m, cell), kHeapTag, 97);
        locked_free(m, h, cell, kHeapTag, 98);
    });
    map_reset(m, h, kNpcControlMap, kControlEraseTag);
    walk_map(m, kNpcCopyMap, [&](std::uint32_t node) {
        const std::uint32_t message = rd(m, node + 16);
        // One lock per message covers both its destruction and the freeing of its memory.
        const NetInterruptLock lock(m, h);
        class_routine_call(m, h, message, 8, 0xFFFFFFFFu);
        host_call(h, m, console::kFree, 0, message, kHeapTag, 107);
    });
    map_reset(m, h, kNpcCopyMap, kCopyEraseTag);
    walk_map(m, kNpcActivationMap,
             [&](std::uint32_t node) { locked_free(m, h, rd(m, node + 16), kHeapTag, 117); });
    map_reset(m, h, kNpcActivationMap, kActivationEraseTag);
    // No walk is needed here, since the values are plain times.
    map_reset(m, h, kNpcDeadlineMap, kDeadlineEraseTag);
}

}  // namespace tovik::lan
