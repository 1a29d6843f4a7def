/*
 * Carries messages from the game to the engine's send call, and answers who owns an object, which
 * player is local or nearest, and whether a join deadline still runs. send_message packs a message
 * into the caller's stack space and picks its destinations; send_packet then checks the slot,
 * retries at most once and counts failures. The state lives in console memory, read and written by
 * address, and console routines run through host_call. Ownership is split between the net map's
 * entries and a separate table for transferable objects. net_manager_start sets the tick time that
 * send_message later hands to the packer.
 */
#include "net_sending.h"

#include "console_net.h"
#include "console_words.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "net_addresses.h"
#include "netmap.h"
#include "runtime_addresses.h"

#include <bit>
#include <cmath>
#include <stdexcept>

namespace tovik::lan {

using namespace console_words;

namespace {

constexpr std::uint32_t kWindowStart = 0x55C9D8;
constexpr std::uint32_t kNewWindow = 0x55C9E0;
// The to-all counter and the four slot counters are five adjacent words, so one loop from here
// clears them all. Slot 2 counts at 0x55C9A4 + 8 = 0x55C9AC.
constexpr std::uint32_t kFailuresToAll = 0x55C9A0;
constexpr std::uint32_t kFailuresToSlot = 0x55C9A4;
constexpr std::uint32_t kGiveUpCount = 26;
constexpr std::uint32_t kEndOrError = 0x5721D8;
constexpr std::uint32_t kStatusText = 0x5721E0;
constexpr std::uint32_t kStatusEnd = 0x5721F0;
constexpr std::uint32_t kSendingOn = 0x5723B0;
constexpr std::uint32_t kWorldId = 0x5721A8;
constexpr std::uint32_t kSerialCounter = 0x55C7B0;
constexpr std::uint32_t kTickTime = 0x55C7B8;
constexpr std::uint32_t kLocalPlayerWord = 0x571770;
constexpr std::uint32_t kLocalPlayerKey = 0x571774;
constexpr std::uint32_t kStarted = 0x5724D0;
constexpr std::uint32_t kStartPending = 0x493A18;
constexpr std::uint32_t kTimerTicks = 0x572538;
constexpr std::uint32_t kDeadlines[] = {0x572428, 0x57242C, 0x572430};
// Deadline words at or above this value count as not set, and both join functions pass over them.
constexpr std::uint32_t kNoDeadline = 0x0FFFFFFE;
constexpr std::uint32_t kPlayerLimit = 0x494180;
constexpr std::uint32_t kNetSendingPlayGame = 0x572400;
constexpr std::uint32_t kJoinClosed = 0x5723F8;
constexpr std::uint32_t kTableUser = 0x55C988;
constexpr std::uint32_t kTableUserFile = 0x4BE228;
constexpr std::uint32_t kNetSendingActionType = net::kActionMessageType;

constexpr std::uint32_t kEngineSend = 0x2EA0A0;
constexpr std::uint32_t kEngineHostIndex = 0x2EBBA0;
constexpr std::uint32_t kNetworkUpdate = 0x429D30;
constexpr std::uint32_t kNetSendingPrint = 0x127358;
constexpr std::uint32_t kCopyText = 0x129A70;
constexpr std::uint32_t kRetryFailed = 0x4BE2B0;
constexpr std::uint32_t kGiveUpAll = 0x4BE2E0;
constexpr std::uint32_t kGiveUpSlot = 0x4BE330;
constexpr std::uint32_t kGiveUpText = 0x4BE320;
constexpr std::uint32_t kNetSendingLookupById = 0x40C540;
constexpr std::uint32_t kSlotPlayer = 0x3FB8D0;
constexpr std::uint32_t kTableUserBegin = 0x436C00;
constexpr std::uint32_t kTableUserDestroy = 0x436BA0;
constexpr std::uint32_t kOwnerOfKey = 0x4343E0;
constexpr std::uint32_t kSetOwnerOfKey = 0x4344A0;

std::uint32_t local_time(LevelLoadMemory& m, LevelLoadHost& h) {
    return host_call(h, m, net::kNetworkTime, 1);
}

// True for an object whose control can pass between consoles and whose
// controller reports a mode that moves (1 or 2).
bool transferable(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object) {
    // The tests run in this order so that neither a null object nor a null controller is read
    // through.
    if (object == 0 || rd(m, object + 73, 1) != 2) return false;
    const std::uint32_t controller = rd(m, object + 88);
    if (controller == 0) return false;
    const std::uint32_t mode = host_call(h, m, rd(m, rd(m, controller) + 136), controller);
    return mode == 1 || mode == 2;
}

// The ownership tables' user, a 1-byte heap object built on first use.
std::uint32_t table_user(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t line) {
    // A failed allocation stores 0, so the caller gets 0 and the next call tries again. The lock
    // covers the allocation alone and is released before the begin routine runs.
    if (rd(m, kTableUser) == 0) {
        std::uint32_t user = 0;
        {
            const NetInterruptLock lock(m, h);
            user = host_call(h, m, console::kAllocate, 0, 1, kTableUserFile, line);
        }
        if (user != 0) host_call(h, m, kTableUserBegin, user);
        wr(m, kTableUser, user);
    }
    return rd(m, kTableUser);
}

float as_float(std::uint32_t word) {
    return std::bit_cast<float>(word);
}

}  // namespace

// Returns 1 when either of at most two engine attempts reports 0. The failure counters go by the
// first attempt's error, so a send rescued by the retry can still add one.
std::uint32_t send_packet(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t registration,
                          std::uint32_t size, std::uint32_t buffer, std::uint32_t destination,
                          std::uint32_t flags) {
    if (rd(m, net::kSessionLive, 1) == 0) return 0;
    // A window lasts 1000 units of network time: opened at 5000, it still holds at 6000 and is
    // replaced at 6001. The byte at kNewWindow forces a fresh one, and is cleared once the
    // counters are.
    if (rd(m, kNewWindow, 1) != 0 || sgn(local_time(m, h)) > sgn(rd(m, kWindowStart) + 1000)) {
        wr(m, kWindowStart, local_time(m, h));
        for (std::uint32_t i = 0; i < 5; ++i) wr(m, kFailuresToAll + 4 * i, 0);
        wr(m, kNewWindow, 0, 1);
    }
    // A destination with its top bit set, such as 0xFFFFFFFF, means everyone and skips the slot
    // check.
    const bool to_all = sgn(destination) < 0;
    if (!to_all) {
        // Slots past the fourth hold no client.
        if (destination > 3) return 0;
        // States 1 and 2 may be sent to. reset_net_tables puts each slot at 0, which refuses
        // packets here before the engine is called.
        const std::uint32_t state = rd(m, kClientSlotStates + destination, 1);
        if (state != 1 && state != 2) return 0;
    }
    // The low byte is sign-extended for the engine: 0x40 stays 64, while 0x80 becomes 0xFFFFFF80.
    const std::uint32_t flag_word =
        static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(flags)));
    // The world id is read inside the lambda, so the second attempt uses whatever id stands after
    // the network update.
    const auto engine_send = [&] {
        return host_call(h, m, kEngineSend, flag_word, rd(m, kWorldId), destination, 2,
                         registration, size, buffer);
    };
    const std::uint32_t error = engine_send();
    if (error == 0) return 1;
    std::uint32_t result = 0;
    // The second attempt needs a network update that returns 0 and flags other than 64; the
    // unextended word is compared here.
    if (host_call(h, m, kNetworkUpdate) == 0 && flags != 64) {
        const std::uint32_t second = engine_send();
        if (second == 0)
            result = 1;
        else
            host_call(h, m, kNetSendingPrint, kRetryFailed, second);
    }
    // Other engine errors fail the send without moving a counter.
    if (error == 35 || error == 37) {
        const std::uint32_t counter = to_all ? kFailuresToAll : kFailuresToSlot + 4 * destination;
        const std::uint32_t failures = rd(m, counter) + 1;
        wr(m, counter, failures);
        if (failures >= kGiveUpCount) {
            host_call(h, m, kNetSendingPrint, to_all ? kGiveUpAll : kGiveUpSlot, destination);
            wr(m, kSendingOn, 0, 1);
            wr(m, kEndOrError, 1, 1);
            // kStatusEnd lies 16 bytes past kStatusText, so the zero byte written after the copy
            // ends the text even if it fills all 16.
            host_call(h, m, kCopyText, kStatusText, kGiveUpText, 16);
            wr(m, kStatusEnd, 0, 1);
        }
    }
    return result;
}

std::uint32_t send_message(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t key,
                           std::uint32_t message, std::uint32_t owner_destination,
                           std::uint32_t broadcast_destination, std::uint32_t frame) {
    // The frame space below the caller's stack pointer is shared out: the buffer takes 1024 bytes
    // from frame - 1040 up to frame - 16, the host index goes to frame - 8 and the registration
    // word to frame - 4. Moving one must not make them overlap.
    const std::uint32_t registration = frame - 4;
    const std::uint32_t buffer = frame - 1040;
    const std::uint32_t time = host_call(h, m, net::kNetworkTime, 0);
    std::uint32_t size = host_call(h, m, rd(m, rd(m, message) + 16), message, key, registration,
                                   time, rd(m, kTickTime), 1024, buffer);
    const auto result = [&] { return size != 0 ? 1u : 0u; };
    // Without a live session, or with a negative key, nothing is sent, yet a non-zero packed size
    // still returns 1. Callers can't read 1 as proof that a packet left.
    if (rd(m, net::kSessionLive, 1) == 0 || sgn(key) < 0 || sgn(size) < 0) return result();
    // Action messages of these kinds and action numbers stay on this console; the result again
    // depends on the packed size alone.
    if (rd(m, rd(m, message + 4)) == rd(m, kNetSendingActionType)) {
        const std::uint32_t kind = rd(m, message + 40, 1);
        const std::uint32_t action = rd(m, message + 36);
        if (kind == 1 || kind == 12) return result();
        for (const std::uint32_t local_only : {1u, 2u, 13u, 57u, 58u, 62u, 63u, 67u})
            if (action == local_only) return result();
    }
    const std::uint32_t delivery = rd(m, message + 32, 1);
    // This matches the value 1 exactly. Bit 0 together with another bit, as in 3, goes on to the
    // sends below.
    if (delivery == 1) return result();
    // Once a send failed the size reads as 0xffffffff; the later sends of
    // the message are skipped rather than handed that size. A refused packet
    // makes the whole send a failure: the console answered 1 here (its
    // 0xffffffff is not 0), so a caller went on as if the message had gone.
    const auto send_to = [&](std::uint32_t destination) {
        if (size == 0xFFFFFFFFu) return;
        if (send_packet(m, h, rd(m, registration), size, buffer, destination,
                        rd(m, message + 28)) == 0)
            size = 0xFFFFFFFFu;
    };
    // The bits are independent, so one message can go out several times: 0x0A goes to the owner
    // and, on a client, to the host as well. The order matters, since a refused send stops those
    // after it.
    if ((delivery & 0x15) != 0) send_to(broadcast_destination);
    if ((delivery & 0x08) != 0) send_to(owner_destination);
    // The host has no need to send to itself. On a client the engine writes the host's index to
    // frame - 8 before it is read as the destination.
    if ((delivery & 0x02) != 0 && is_host_or_offline(m) == 0) {
        host_call(h, m, kEngineHostIndex, rd(m, kWorldId), frame - 8);
        send_to(rd(m, frame - 8));
    }
    if (size == 0xFFFFFFFFu) return 0;
    return result();
}

// An unknown key, or an entry whose object word is still 0, gives 0xFFFFFFFF. Transferable objects
// are looked up in the ownership table, others in the word after the object word.
std::uint32_t object_owner(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t key) {
    const std::uint32_t slot = netmap_object_slot(m, key);
    if (slot == 0) return 0xFFFFFFFFu;
    if (transferable(m, h, rd(m, slot)))
        return host_call(h, m, kOwnerOfKey, table_user(m, h, 559), key);
    return rd(m, slot + 4);
}

void set_object_owner(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t key, std::uint32_t owner,
                      std::uint32_t frame) {
    const std::uint32_t slot = netmap_object_slot(m, key);
    // The lookup takes the address of the key, so the key is first stored in the frame.
    wr(m, frame - 4, key);
    const std::uint32_t object = host_call(h, m, kNetSendingLookupById, frame - 4);
    if (slot == 0) return;
    if (transferable(m, h, object)) {
        host_call(h, m, kSetOwnerOfKey, table_user(m, h, 524), key, owner);
        return;
    }
    // This is the same word that netmap_entry's callers reach at +8, since the slot itself starts
    // at +4 of the entry.
    wr(m, slot + 4, owner);
}

// The counter is raised before use: client index 2 with a stored 6 gives 2007. Numbers of
// different clients stay apart while the counter is no higher than 1000.
std::uint32_t next_object_serial(LevelLoadMemory& m, LevelLoadHost& h) {
    const std::uint32_t counter = rd(m, kSerialCounter) + 1;
    wr(m, kSerialCounter, counter);
    return my_client_index(m, h) * 1000 + counter;
}

void net_manager_start(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t frame) {
    wr(m, kStarted, 1, 1);
    if (rd(m, kStartPending, 1) != 0) wr(m, kStartPending, 0, 1);
    // The table user at frame - 4 must stay in place until its destroy call at the end, so the
    // calls between use other frame space or none.
    host_call(h, m, kTableUserBegin, frame - 4);
    host_call(h, m, 0x4355D0, frame - 4);
    host_call(h, m, 0x43B190, frame - 8);
    host_call(h, m, 0x43AA30, frame - 8);
    wr(m, kTickTime, host_call(h, m, net::kNetworkTime, 0) + 100);
    host_call(h, m, 0x42EB20);
    host_call(h, m, 0x438770, 0);
    host_call(h, m, kTableUserDestroy, frame - 4, 0xFFFFFFFFu);
}

// Starts from the local player, so that is the answer when no slot's player is near enough, and it
// may be 0. The value written out is the squared distance, or 1.0e8 when nobody beat it.
std::uint32_t nearest_player(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object,
                             std::uint32_t distance_out, std::uint32_t frame) {
    std::uint32_t nearest = local_player(m);
    float best = 1.0e8f;
    for (std::uint32_t slot = 0; slot < 4; ++slot) {
        const std::uint32_t player = host_call(h, m, kSlotPlayer, slot);
        if (player == 0) continue;
        // The virtual at +192 writes three floats, the object's to frame - 16 and the player's to
        // frame - 32.
        host_call(h, m, rd(m, rd(m, object) + 192), frame - 16, object, 0xFFFFFFFFu);
        host_call(h, m, rd(m, rd(m, player) + 192), frame - 32, player, 0xFFFFFFFFu);
        const float dx = as_float(rd(m, frame - 16)) - as_float(rd(m, frame - 32));
        const float dy = as_float(rd(m, frame - 12)) - as_float(rd(m, frame - 28));
        const float dz = as_float(rd(m, frame - 8)) - as_float(rd(m, frame - 24));
        // Single-precision sums depend on their order, so keep y and x first, then z. Differences
        // of 3, 4 and 0 give 25.
        const float xy = dy * dy + dx * dx;
        const float d = xy + dz * dz;
        if (!std::isfinite(d))
            throw std::runtime_error("003ce850: non-finite distance (the WX clamp is not hosted)");
        // The strict test keeps the earlier slot on a tie and ignores players 10000 or more units
        // away, as 10000 squared is the starting best.
        if (best > d) {
            nearest = player;
            best = d;
        }
    }
    if (distance_out != 0) wr(m, distance_out, std::bit_cast<std::uint32_t>(best));
    return nearest;
}

// The stored address counts only while the object there still has the remembered key at +12;
// otherwise the result is 0.
std::uint32_t local_player(LevelLoadMemory& m) {
    const std::uint32_t player = rd(m, kLocalPlayerWord);
    if (player == 0 || rd(m, player + 12) != rd(m, kLocalPlayerKey)) return 0;
    return player;
}

// Both words must change together, or local_player would reject the new object.
void set_local_player(LevelLoadMemory& m, std::uint32_t object) {
    wr(m, kLocalPlayerWord, object);
    wr(m, kLocalPlayerKey, object != 0 ? rd(m, object + 12) : 0xFFFFFFFFu);
}

namespace {
// The deadline clock: the tick count less its sixteenth, the sixteenth taken
// in single precision as the console does.
std::uint32_t deadline_clock(LevelLoadMemory& m) {
    const std::int32_t ticks = sgn(rd(m, kTimerTicks));
    // 16000 ticks give 16000 - 1000 = 15000. The float step alters the result only for counts too
    // large for single precision to hold exactly.
    const double clock =
        static_cast<double>(ticks) - static_cast<double>(static_cast<float>(ticks)) * 0.0625;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::trunc(clock)));
}
}  // namespace

// Renews at most one expired deadline per call, the first in table order, and only while the game
// has not begun, joining is open and there is room for a player.
std::uint32_t extend_join_deadlines(LevelLoadMemory& m, std::uint32_t player_count) {
    if (rd(m, kNetSendingPlayGame, 1) != 0 || rd(m, kJoinClosed, 1) != 0 ||
        !(sgn(player_count) < sgn(rd(m, kPlayerLimit))))
        return 0;
    const std::uint32_t clock = deadline_clock(m);
    for (const std::uint32_t word : kDeadlines) {
        const std::uint32_t deadline = rd(m, word);
        // With the clock at 15000, a deadline of 12000 has passed and becomes 60000. One equal to
        // the clock has not passed, which agrees with join_deadline_pending.
        if (deadline < kNoDeadline && deadline < clock) {
            wr(m, word, clock + 45000);
            return 1;
        }
    }
    return 0;
}

std::uint32_t join_deadline_pending(LevelLoadMemory& m) {
    const std::uint32_t clock = deadline_clock(m);
    for (const std::uint32_t word : kDeadlines) {
        const std::uint32_t deadline = rd(m, word);
        if (deadline < kNoDeadline && deadline >= clock) return 1;
    }
    return 0;
}

}  // namespace tovik::lan
