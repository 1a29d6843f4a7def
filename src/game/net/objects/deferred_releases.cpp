/*
 * Counts down, runs and frees records held in a doubly linked list in console memory, and supplies
 * the list routines it needs. queue_deferred_release appends a record, advance_deferred_releases
 * ends those whose countdown runs out, and flush_deferred_releases ends them all. Ending a record
 * means its final call (in the flush only if the record asks for it), then removal from the list,
 * then destruction. Final calls may queue or detach records, so both walks return to the head
 * after each release.
 */
#include "deferred_releases.h"

#include "console_float.h"
#include "console_net.h"
#include "console_words.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "message_list.h"
#include "runtime_addresses.h"

#include <cmath>

namespace tovik::lan {

using namespace console_words;

namespace {

// A list is a count at +0 and a sentinel at +4 that has a node's prev and next words but no value.
// Its next word, list + 8, gives the first node, or the sentinel itself when the list is empty.
constexpr std::uint32_t kSentinel = kDeferredReleases + 4;
constexpr std::uint32_t kDestroyAtOnce = 0x55A2F8;
constexpr std::uint32_t kModuleHandle = 0x55A2D0;
constexpr std::uint32_t kNodeTag = 0x49AE70;
constexpr std::uint32_t kNodeFreeTag = 0x49AE80;
constexpr std::uint32_t kRecordTag = 0x4BDFC8;

constexpr std::uint32_t kExitCall = 0x100B30;
constexpr std::uint32_t kListHeadInit = 0x139070;
constexpr std::uint32_t kListDestroy = 0x135C90;
constexpr std::uint32_t kQueueDestroy = 0x3EA2E0;
constexpr std::uint32_t kPushBack = 0x3EA2B0;
constexpr std::uint32_t kInsert = 0x138EA0;
constexpr std::uint32_t kRemove = 0x138AB0;
constexpr std::uint32_t kEraseRange = 0x138C60;

std::uint32_t first_node(LevelLoadMemory& m) {
    return rd(m, kDeferredReleases + 8);
}

// Runs the record's final call (class table +16) with the running word set.
void final_call(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record) {
    // Cleared on both ways out: if it stayed set after a throw, detach_deferred_release would go
    // on ignoring this record. A throw also leaves the record queued, as callers release it only
    // after this returns.
    wr(m, kRunningRelease, record);
    try {
        host_call(h, m, rd(m, rd(m, record + 8) + 16), record);
    } catch (...) {
        wr(m, kRunningRelease, 0);
        throw;
    }
    wr(m, kRunningRelease, 0);
}

// Removes the record's nodes and releases it.
void release(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record, std::uint32_t slot,
             std::uint32_t sp) {
    // The removal takes the value by address, so the record goes into a stack word first. Nodes go
    // before the record does, so that none is left holding a freed address.
    wr(m, slot, record);
    host_call_sp(h, m, kRemove, sp, kDeferredReleases, slot);
    destroy_deferred_record(m, h, record, 54, sp);
}

// A null value the queue was handed holds no record: its node is dropped so
// that no walk meets it again.
bool drop_null(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t node) {
    if (rd(m, node + 8) != 0) return false;
    pointer_list_erase(m, h, kDeferredReleases, node);
    return true;
}

}  // namespace

void init_deferred_release_queue(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t sp) {
    host_call_sp(h, m, kListHeadInit, sp - 16, kDeferredReleases);
    host_call_sp(h, m, kExitCall, sp - 16, kDeferredReleases, kQueueDestroy, kModuleHandle);
}

std::uint32_t destroy_deferred_release_queue(LevelLoadMemory& m, LevelLoadHost& h,
                                             std::uint32_t list, std::uint32_t flags,
                                             std::uint32_t sp) {
    return destroy_with(m, h, list, flags, kListDestroy, sp);
}

void queue_deferred_release(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record,
                            std::uint32_t sp) {
    wr(m, sp - 8, record);
    // While this byte is set the record is destroyed on arrival, without its final call. The
    // queueing path does not test for null, so the walks have to.
    if (rd(m, kDestroyAtOnce, 1) == 0)
        host_call_sp(h, m, kPushBack, sp - 48, kDeferredReleases, sp - 8);
    else if (record != 0)
        destroy_deferred_record(m, h, record, 39, sp);
}

void advance_deferred_releases(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t first,
                               std::uint32_t second, std::uint32_t sp) {
    if (sgn(first) < 0 || sgn(second) < 0) return;
    for (std::uint32_t node = first_node(m); node != kSentinel; node = rd(m, node + 4)) {
        const std::uint32_t record = rd(m, node + 8);
        if (record == 0) continue;
        // All countdowns drop before the first final call, so a record queued by one loses no time
        // in this pass. With amounts 16 and 33, a countdown of 30 becomes 14 and waits, or -3 and
        // ends when byte +4 is set.
        wr(m, record, rd(m, record) - (rd(m, record + 4, 1) != 0 ? second : first));
    }
    std::uint32_t node = first_node(m);
    while (node != kSentinel) {
        if (drop_null(m, h, node)) {
            node = first_node(m);
            continue;
        }
        const std::uint32_t record = rd(m, node + 8);
        node = rd(m, node + 4);
        if (sgn(rd(m, record)) > 0) continue;
        final_call(m, h, record);
        release(m, h, record, sp - 8, sp - 128);
        // The final call or the release may have unlinked the saved next node, so the walk
        // restarts at the head. A record that a final call queued with a countdown of zero or less
        // ends in this same pass.
        node = first_node(m);
    }
}

void flush_deferred_releases(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t sp) {
    // The head is read afresh each round, so records appended by final calls are flushed too.
    for (std::uint32_t node = first_node(m); node != kSentinel; node = first_node(m)) {
        if (drop_null(m, h, node)) continue;
        const std::uint32_t record = rd(m, node + 8);
        if (rd(m, record + 5, 1) != 0) final_call(m, h, record);
        release(m, h, record, sp - 8, sp - 96);
    }
    wr(m, kDestroyAtOnce, 0, 1);
}

void detach_deferred_release(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record,
                             std::uint32_t sp) {
    // A record detaching itself from its own final call stays for the
    // routine that runs it.
    if (record == rd(m, kRunningRelease)) return;
    release(m, h, record, sp - 20, sp - 64);
}

void list_push_back(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t list,
                    std::uint32_t value_address, std::uint32_t sp) {
    wr(m, sp - 8, list + 4);
    host_call_sp(h, m, kInsert, sp - 32, sp - 4, list, sp - 8, value_address);
}

void pointer_list_insert(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t result,
                         std::uint32_t list, std::uint32_t position_slot,
                         std::uint32_t value_address) {
    std::uint32_t node = 0;
    {
        const NetInterruptLock lock(m, h);
        node = host_call(h, m, console::kAllocate, 0, 12, kNodeTag, 92);
    }
    wr(m, node + 8, rd(m, value_address));
    const std::uint32_t position = rd(m, position_slot);
    // Links the node in front of the position. With A last and the sentinel S as position, the
    // node gets prev A and next S, then becomes A's next and S's prev.
    const std::uint32_t previous = rd(m, position);
    wr(m, node, previous);
    wr(m, node + 4, position);
    wr(m, previous + 4, node);
    wr(m, position, node);
    wr(m, list, rd(m, list) + 1);
    wr(m, result, node);
}

void pointer_list_remove(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t list,
                         std::uint32_t value_address, std::uint32_t sp) {
    const std::uint32_t sentinel = list + 4;
    for (std::uint32_t node = rd(m, list + 8); node != sentinel; node = rd(m, node + 4)) {
        const std::uint32_t value = rd(m, value_address);
        if (rd(m, node + 8) != value) continue;
        // Equal neighbours go as one range that stops short of end. Removing 5 from 5, 5, 7, 5
        // takes two erasures: the first pair, then the last node.
        std::uint32_t end = rd(m, node + 4);
        while (end != sentinel && rd(m, end + 8) == value) end = rd(m, end + 4);
        wr(m, sp - 8, node);
        wr(m, sp - 12, end);
        host_call_sp(h, m, kEraseRange, sp - 96, sp - 4, list, sp - 8, sp - 12);
        node = rd(m, sp - 4);
        // Stepping on from the sentinel would walk the list again from its first node. Any other
        // node here may be stepped over, since the scan stopped at it for holding another value.
        if (node == sentinel) return;
    }
}

void pointer_list_erase_range(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t result,
                              std::uint32_t list, std::uint32_t first_slot,
                              std::uint32_t last_slot) {
    list_erase_range_tagged(m, h, result, list, first_slot, last_slot, kNodeFreeTag);
}

std::uint32_t iterator_copy(LevelLoadMemory& m, std::uint32_t destination, std::uint32_t source) {
    wr(m, destination, rd(m, source));
    return destination;
}
void list_begin(LevelLoadMemory& m, std::uint32_t destination, std::uint32_t list) {
    wr(m, destination, rd(m, list + 8));
}
void list_end(LevelLoadMemory& m, std::uint32_t destination, std::uint32_t list) {
    wr(m, destination, list + 4);
}

void destroy_deferred_record(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record,
                             std::uint32_t line, std::uint32_t sp) {
    const NetInterruptLock lock(m, h);
    host_call_sp(h, m, rd(m, rd(m, record + 8) + 8), sp, record, 0xFFFFFFFFu);
    host_call_sp(h, m, console::kFree, sp, 0, record, kRecordTag, line);
}

std::uint32_t destroy_with(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object,
                           std::uint32_t flags, std::uint32_t body, std::uint32_t sp) {
    if (object == 0) return 0;
    // The body gets 0 as its flags; the caller's flags decide here whether the object's own block
    // is freed.
    host_call_sp(h, m, body, sp - 48, object, 0);
    if (delete_flags_release(flags)) host_call(h, m, console::kOperatorDelete, object, 0);
    return object;
}

std::uint32_t float_to_int_clamped(float x) {
    if (std::isnan(x)) return 0x80000000u;
    return static_cast<std::uint32_t>(cvt_w_s(x));
}

}  // namespace tovik::lan
