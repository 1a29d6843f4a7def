/*
 * Keeps a 12-byte record per NPC key with a bit mask of the clients that have activated it, and
 * uses that mask to decide who runs the NPC. Activating an NPC whose mask was empty hands control
 * to one client. On the host of a network game, the takeover pass reads the same mask when the
 * owner is gone or stops wanting the NPC, then calls console routines to move control. The sp
 * arguments are stack addresses whose words below serve as scratch space.
 */
#include "npc_activation.h"

#include "console_net.h"
#include "console_words.h"
#include "deferred_releases.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "message_list.h"
#include "net_addresses.h"
#include "npc_table_users.h"
#include "runtime_addresses.h"

#include <bit>
#include <stdexcept>

namespace tovik::lan {

using namespace console_words;

namespace {

constexpr std::uint32_t kRecordTag = 0x49B670;
constexpr std::uint32_t kTransferNoticeType = 0x582730;
constexpr std::uint32_t kTransferNoticeClass = 0x4D9300;
constexpr std::uint32_t kPrint = 0x127358;
constexpr std::uint32_t kTakeover = 0x15A440;

constexpr std::uint32_t kOwner = 0x434440;
constexpr std::uint32_t kPreviousOwner = 0x434380;
constexpr std::uint32_t kActiveFlag = 0x434190;
constexpr std::uint32_t kRemoteFlag = 0x433EC0;
constexpr std::uint32_t kDisconnectOwner = 0x435D80;
constexpr std::uint32_t kClientPresent = 0x3FB8D0;
constexpr std::uint32_t kRestoreFromCopy = 0x148CD0;
constexpr std::uint32_t kHandOver = 0x42E180;
constexpr std::uint32_t kResolve = 0x42DA30;
constexpr std::uint32_t kAddCopyMsg = 0x42D310;

// Bits 24 to 30 of the key at +12 hold the client number plus one: 0x03000010 gives 3 - 1 = 2. A
// zero field wraps to 0xFFFFFFFF, no client.
std::uint32_t key_client(LevelLoadMemory& m, std::uint32_t object) {
    return ((rd(m, object + 12) >> 24) & 0x7F) - 1;
}

}  // namespace

std::uint32_t npc_find_activation_record(LevelLoadMemory& m, std::uint32_t key) {
    const std::uint32_t end = kNpcActivationRecords + 4;
    // The sentinel is at +4 and the first node at +8; a node holds its next link at +4 and its
    // record at +8. The zero test covers a list whose links were never set up.
    for (std::uint32_t node = rd(m, kNpcActivationRecords + 8); node != end && node != 0;
         node = rd(m, node + 4)) {
        const std::uint32_t record = rd(m, node + 8);
        if (record != 0 && rd(m, record) == key) return record;
    }
    return 0;
}

std::uint32_t npc_activation_record(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t controller,
                                    std::uint32_t line, std::uint32_t sp) {
    const std::uint32_t block = rd(m, controller + 48);
    // Controllers without an NPC block all use key 0 and so share one record.
    const std::uint32_t key = block == 0 ? 0 : rd(m, block + 12);
    if (const std::uint32_t found = npc_find_activation_record(m, key)) return found;
    std::uint32_t record = 0;
    {
        const NetInterruptLock lock(m, h);
        record = host_call(h, m, console::kAllocate, 0, 12, kRecordTag, line);
    }
    if (record == 0) return 0;
    wr(m, record, key);
    wr(m, record + 4, 0);
    wr(m, record + 8, 0);
    // Two zero links mean an uninitialised list, so the sentinel is pointed at itself before the
    // first push.
    if (rd(m, kNpcActivationRecords + 4) == 0 && rd(m, kNpcActivationRecords + 8) == 0) {
        wr(m, kNpcActivationRecords + 4, kNpcActivationRecords + 4);
        wr(m, kNpcActivationRecords + 8, kNpcActivationRecords + 4);
    }
    wr(m, sp - 4, record);
    list_push_back(m, h, kNpcActivationRecords, sp - 4, sp - 8);
    return record;
}

std::uint32_t npc_activation_mask(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t controller,
                                  std::uint32_t sp) {
    const std::uint32_t record = npc_activation_record(m, h, controller, 255, sp);
    return record == 0 ? 0 : rd(m, record + 4);
}

// A negative client stands for all of them: 255 when setting, 0 when clearing. Otherwise one bit
// changes: setting client 2 in mask 1 gives 5.
void npc_set_activation_bit(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t controller,
                            std::uint32_t client, std::uint32_t set, std::uint32_t sp) {
    const std::uint32_t record = npc_activation_record(m, h, controller, 215, sp);
    if (record == 0) return;
    const std::uint32_t mask = rd(m, record + 4);
    if (set != 0)
        wr(m, record + 4, sgn(client) < 0 ? 255 : mask | (1u << (client & 31)));
    else
        wr(m, record + 4, sgn(client) < 0 ? 0 : mask & ~(1u << (client & 31)));
}

void npc_activate_for_client(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t controller,
                             std::uint32_t client, std::uint32_t sp) {
    // Must be read before the bit is added, because control is handed over only when the mask was
    // empty. From mask 0, client 2 gets control; from mask 1 the mask becomes 5 and no hand-over
    // is made.
    const std::uint32_t first = npc_activation_mask(m, h, controller, sp);
    const std::uint32_t record = npc_activation_record(m, h, controller, 215, sp);
    if (record == 0) return;
    if (sgn(client) < 0) {
        wr(m, record + 4, 255);
        // Control needs a single client, so "all" becomes the client in the key of the object that
        // routine 240 returns, or this console if it returns none.
        const std::uint32_t object = class_routine_call(m, h, controller, 240);
        client = object != 0 ? key_client(m, object) : my_client_index(m, h);
    } else {
        wr(m, record + 4, rd(m, record + 4) | (1u << (client & 31)));
    }
    if (first == 0) host_call(h, m, kHandOver, rd(m, controller + 48), client);
}

// With mask 5, removing client 0 leaves 4 and returns 0; removing client 2 next returns 1. A
// record that could not be created also returns 0.
std::uint32_t npc_deactivate_local(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t controller,
                                   std::uint32_t client, std::uint32_t sp) {
    const std::uint32_t record = npc_activation_record(m, h, controller, 215, sp);
    if (record == 0) return 0;
    const std::uint32_t mask = sgn(client) < 0 ? 0 : rd(m, record + 4) & ~(1u << (client & 31));
    wr(m, record + 4, mask);
    return mask == 0 ? 1 : 0;
}

void npc_activate(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t controller,
                  std::uint32_t activator, std::uint32_t sp) {
    if (rd(m, net::kNetworkGame, 1) != 0) {
        if (class_routine_call(m, h, controller, 68) == 0) return;
        class_routine_call(m, h, controller, 200, npc_owner_index(m, h, activator, sp));
        return;
    }
    class_routine_call(m, h, rd(m, controller + 48), 92, 1);
}

void npc_deactivate(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t controller,
                    std::uint32_t activator, std::uint32_t sp) {
    if ((rd(m, controller + 321, 1) & 0x80) != 0) return;
    if (rd(m, net::kNetworkGame, 1) != 0) {
        class_routine_call(m, h, controller, 196, npc_owner_index(m, h, activator, sp));
        return;
    }
    class_routine_call(m, h, rd(m, controller + 48), 96, 1);
}

// Objects whose controller answers routine 88 or 92 are looked up in the owner table; for others
// the client in the key is the answer. The 0xFFFFFFFF for a null object means "all clients" to the
// mask routines.
std::uint32_t npc_owner_index(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object,
                              std::uint32_t sp) {
    if (object == 0) return 0xFFFFFFFFu;
    const std::uint32_t controller = rd(m, object + 88);
    if (controller == 0 || (class_routine_call(m, h, controller, 88) == 0 &&
                            class_routine_call(m, h, controller, 92) == 0))
        return key_client(m, object);
    const NpcTableUser user(m, h, sp - 4);
    return host_call(h, m, kOwner, sp - 4, object + 12);
}

// Byte +361 of the controller selects the state: while clear, the owner is watched; once set, the
// host looks for a client to pass the NPC to. An NPC without an activation record is left alone,
// as none is created here.
void npc_takeover_tick(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t controller,
                       float elapsed, std::uint32_t sp) {
    if (is_host_or_offline(m) == 0) return;
    const std::uint32_t e = rd(m, controller + 48);
    if (e == 0 || rd(m, net::kNetworkGame, 1) == 0 || class_routine_call(m, h, e, 124) != 0) return;
    const std::uint32_t u = sp - 4;
    const std::uint32_t k = sp - 8;
    const NpcTableUser user(m, h, u);
    wr(m, k, rd(m, e + 12));
    const std::int32_t owner = sgn(host_call(h, m, kOwner, u, k));
    host_call(h, m, kPreviousOwner, u, k);
    const std::uint32_t record = npc_find_activation_record(m, rd(m, k));
    if (owner < 0 || record == 0) return;
    const std::uint32_t mask = rd(m, record + 4);
    const auto present = [&](std::uint32_t i) { return host_call(h, m, kClientPresent, i) != 0; };
    const auto active = [&](std::uint32_t i) { return host_call(h, m, kActiveFlag, u, k, i) != 0; };
    const auto flagged = [&](std::uint32_t i) {
        return host_call(h, m, kRemoteFlag, u, k, i) != 0;
    };
    const auto now = [&] { return host_call(h, m, net::kNetworkTime, 1); };

    if (rd(m, controller + 361, 1) != 0) {
        if (owner != 0) return;
        // The state is captured before the notice is posted and restored from that copy
        // afterwards. Choosing a new client is left to a later pass that finds byte +20 set.
        if (rd(m, e + 20, 1) == 0) {
            const std::uint32_t copy = class_routine_call(m, h, controller, 144);
            if (copy == 0)
                throw std::runtime_error(
                    "0015a440: the takeover's transfer (00158350) answered null");
            const std::uint32_t notice = sp - 0x60;
            construct_message(m, h, notice, kTransferNoticeType);
            wr(m, notice, kTransferNoticeClass);
            wr(m, notice + 36, 1, 1);
            host_call(h, m, net::kPostMessage, notice, e, 1);
            host_call(h, m, net::kDestroyMessage, notice, 0);
            const std::uint32_t k_controller = rd(m, e + 88);
            wr(m, rd(m, k_controller + 48) + 20, 1, 1);
            host_call(h, m, kRestoreFromCopy, k_controller, copy + 48);
            wr(m, k_controller + 361, 1, 1);
            host_call(h, m, kPrint, 0x49B6D0, rd(m, k));
            release_message_nonnull(m, h, copy, 0, kTakeover);
            return;
        }
        std::uint32_t d = 0;
        // The first client that is present, in the mask, active and flagged wins; failing that,
        // the last one present and in the mask. With 1 and 3 in the mask and neither flagged, d
        // ends as 3. A d of 0 leads to no transfer.
        for (std::uint32_t i = 0; i < 4; ++i) {
            if (!present(i) || (mask & (1u << i)) == 0) continue;
            d = i;
            if (active(i) && flagged(i)) break;
        }
        // One time limit is shared by all NPCs. After a hand-off at 1000 it is 1250: a pass at
        // 1250 still waits, one at 1251 goes on. Byte +361 stays set meanwhile.
        if (d != 0 && rd(m, kNpcTakeoverNotBefore) >= now()) return;
        wr(m, controller + 361, 0, 1);
        wr(m, record + 8, 0);
        if (d > 0) {
            host_call(h, m, kAddCopyMsg, k, class_routine_call(m, h, controller, 144));
            host_call(h, m, kResolve, e, 0, d);
            host_call(h, m, kPrint, 0x49B730);
            wr(m, kNpcTakeoverNotBefore, now() + 250);
        }
        return;
    }
    const auto o = static_cast<std::uint32_t>(owner);
    // A missing owner loses its mask bit, so the search above will not pick it, and setting +361
    // switches the next pass to that search.
    if (!present(o)) {
        host_call(h, m, kPrint, 0x49B780, o, rd(m, k));
        host_call(h, m, kDisconnectOwner, u, k, 0);
        wr(m, controller + 361, 1, 1);
        wr(m, record + 4, rd(m, record + 4) & ~(1u << (o & 31)));
        return;
    }
    float accumulated = std::bit_cast<float>(rd(m, record + 8));
    // Time adds up while the owner is active but not flagged, and any other step resets it. In
    // steps of 0.5, the fourth reaches 2.0 and does nothing; the fifth, at 2.5, goes on to look
    // for a client.
    accumulated = active(o) && !flagged(o) ? elapsed + accumulated : 0.0f;
    wr(m, record + 8, std::bit_cast<std::uint32_t>(accumulated));
    if (!(accumulated > 2.0f)) return;
    wr(m, record + 8, 0);
    std::int32_t n = -1;
    // An eligible client in the mask ends the search; otherwise the last eligible one is used. If
    // there is none, the time, already zeroed, must pass 2.0 again.
    for (std::uint32_t i = 0; i < 4; ++i) {
        if (i == o || !present(i) || !active(i) || !flagged(i)) continue;
        n = static_cast<std::int32_t>(i);
        if ((mask & (1u << i)) != 0) break;
    }
    if (n < 0) return;
    if (o == my_client_index(m, h))
        host_call(h, m, kAddCopyMsg, k, class_routine_call(m, h, controller, 144));
    host_call(h, m, kResolve, e, o, static_cast<std::uint32_t>(n));
}

}  // namespace tovik::lan
