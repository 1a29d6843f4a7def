/*
 * Keeps the network library's message lists, queued trees and owners in console memory, working on
 * 32-bit console addresses instead of native pointers. Iterators are passed as the address of a
 * word holding a node, and the routines update that word in place. Destructors share one wrapper
 * for the null and delete-flag rules, and many hand their inner work to other console routines
 * through the host, with scratch words and frames placed below the caller's sp. Messages are
 * destroyed through their class table and then freed under the interrupt lock. A list needs its
 * sentinel links set up before any insert, erase or walk.
 */
#include "message_list.h"

#include "console_address.h"
#include "console_net.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "runtime_addresses.h"

#include <stdexcept>

namespace tovik::lan {

using console::kAllocate;
using console::kFree;
using console::kOperatorDelete;

namespace {

// The tag constants are console addresses passed to the allocator and free routines beside a line
// number; their contents are not read here.
constexpr std::uint32_t kNodeAllocateTag = 0x4BD188;
constexpr std::uint32_t kNodeFreeTag = 0x4BD198;
constexpr std::uint32_t kTreeNodeFreeTag = 0x4BD178;
constexpr std::uint32_t kOwnerMessageTag = 0x4BD1A8;
constexpr std::uint32_t kReleaseTag = 0x4BD118;
constexpr std::uint32_t kReleaseCheckedTag = 0x4BFB00;
constexpr std::uint32_t kRegistryTag = 0x4BD3B0;
constexpr std::uint32_t kRawQueue = 0x5435C0;
constexpr std::uint32_t kOwnerClass = 0x4DFDA0;
constexpr std::uint32_t kNetObjectClass = 0x4DFDE0;
constexpr std::uint32_t kLiveTag = 0xBEBAAFDE;
// Serves as destructor flags that do not free the block, and as the starting value of an owner's
// word at +16.
constexpr std::uint32_t kMinusOne = 0xFFFFFFFF;

std::uint32_t next_of(LevelLoadMemory& m, std::uint32_t node) {
    return m.read(node + 4, 4);
}
std::uint32_t prev_of(LevelLoadMemory& m, std::uint32_t node) {
    return m.read(node + 0, 4);
}

void free_node(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t node, std::uint32_t tag) {
    locked_free(m, h, node, tag, 100);
}

// The destructor convention around a body.
template <class Body>
std::uint32_t destructor(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object,
                         std::uint32_t flags, Body body) {
    // A null object skips the body as well as the delete. Flags of 1 release the block after the
    // body; 0xFFFFFFFF has low 16 bits equal to -1 when signed, so the block stays with the
    // caller.
    if (object == 0) return 0;
    body();
    if (delete_flags_release(flags)) host_call(h, m, kOperatorDelete, object);
    return object;
}

// Runs the message's destructor (class table +8) with -1 and frees it, under
// the interrupt lock.
void destroy_and_free(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                      std::uint32_t tag, std::uint32_t line) {
    const NetInterruptLock lock(m, h);
    // The first word of the message is its class table, and the entry at +8 is the destructor. The
    // -1 keeps that destructor from freeing the block, which the next call does with this caller's
    // tag and line.
    host_call(h, m, m.read(m.read(message, 4) + 8, 4), message, kMinusOne);
    host_call(h, m, kFree, 0, message, tag, line);
}

// The erase-everything destructor body of a list: the range [first, end)
// through the given erase routine.
void erase_all(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t list, std::uint32_t sp,
               std::uint32_t erase_routine) {
    // The erase routine takes its bounds as iterator slots, so they are built in scratch words:
    // end at sp - 12, first node at sp - 8, with sp - 4 for the result. The callee's frame starts
    // at sp - 64, below all three.
    m.write(sp - 12, 4, list + 4);
    m.write(sp - 8, 4, m.read(list + 8, 4));
    host_call_sp(h, m, erase_routine, sp - 64, sp - 4, list, sp - 8, sp - 12);
}

}  // namespace

std::uint32_t init_list_head(LevelLoadMemory& memory, std::uint32_t list) {
    memory.write(list + 0, 4, 0);
    // An empty list points at its own sentinel in both directions. For a list at 0x1000, the words
    // at 0x1004 and 0x1008 both hold 0x1004, so a walk from the first node ends at once.
    memory.write(list + 8, 4, list + 4);
    memory.write(list + 4, 4, list + 4);
    return list;
}

std::uint32_t list_iterator_payload(LevelLoadMemory& memory, std::uint32_t slot) {
    return memory.read(slot, 4) + 8;
}

void list_iterator_advance(LevelLoadMemory& memory, std::uint32_t slot, std::uint32_t n) {
    // The count is signed: 2 follows two next links, while 0xFFFFFFFF becomes -1 and follows one
    // prev link. There is no stop at the sentinel, so a longer walk wraps around the ring.
    const auto steps = static_cast<std::int32_t>(n);
    for (std::int32_t i = 0; i < steps; ++i)
        memory.write(slot, 4, next_of(memory, memory.read(slot, 4)));
    for (std::int32_t i = 0; i > steps; --i)
        memory.write(slot, 4, prev_of(memory, memory.read(slot, 4)));
}

void list_erase_range(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t result,
                      std::uint32_t list, std::uint32_t first_slot, std::uint32_t last_slot) {
    list_erase_range_tagged(memory, host, result, list, first_slot, last_slot, kNodeFreeTag);
}

void list_erase_range_tagged(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t result,
                             std::uint32_t list, std::uint32_t first_slot, std::uint32_t last_slot,
                             std::uint32_t tag) {
    const std::uint32_t last = memory.read(last_slot, 4);
    // An empty range changes no links and no count; it only stores the end position in the result.
    if (memory.read(first_slot, 4) != last) {
        // The whole range is unlinked first by joining its neighbours, so the list's links already
        // bypass the nodes while they are being freed one by one. The count drops once per node.
        const std::uint32_t before = prev_of(memory, memory.read(first_slot, 4));
        memory.write(before + 4, 4, last);
        memory.write(last + 0, 4, before);
        while (memory.read(first_slot, 4) != memory.read(last_slot, 4)) {
            const std::uint32_t node = memory.read(first_slot, 4);
            // The slot moves on before the node is freed, since the next link lives inside that
            // node. When the loop ends, the caller's first slot equals its last slot.
            memory.write(first_slot, 4, next_of(memory, node));
            free_node(memory, host, node, tag);
            memory.write(list, 4, memory.read(list, 4) - 1);
        }
    }
    memory.write(result, 4, memory.read(last_slot, 4));
}

void list_erase(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t result,
                std::uint32_t list, std::uint32_t position_slot) {
    // Both neighbours are read before the node is freed. The position must hold an element and not
    // end(), because the node found there is unlinked and freed. The caller's slot is left on the
    // following node, which is also the result.
    const std::uint32_t node = memory.read(position_slot, 4);
    const std::uint32_t next = next_of(memory, node);
    const std::uint32_t prev = prev_of(memory, node);
    memory.write(position_slot, 4, next);
    memory.write(prev + 4, 4, next);
    memory.write(next + 0, 4, prev);
    if (node != 0) free_node(memory, host, node, kNodeFreeTag);
    memory.write(list, 4, memory.read(list, 4) - 1);
    memory.write(result, 4, memory.read(position_slot, 4));
}

void list_insert(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t result,
                 std::uint32_t list, std::uint32_t position_slot, std::uint32_t value,
                 std::uint32_t sp) {
    std::uint32_t node = 0;
    {
        const NetInterruptLock lock(memory, host);
        // 20 bytes are 8 for the two links and 12 for the payload. The lock covers the allocation
        // alone; copying and linking happen after its scope ends.
        node = host_call_sp(host, memory, kAllocate, sp - 144, 0, 20, kNodeAllocateTag, 92);
    }
    if (node != 0)
        for (std::uint32_t i = 0; i < 12; i += 4)
            memory.write(node + 8 + i, 4, memory.read(value + i, 4));
    // Inserting before end() appends. In an empty list at 0x1000, at and before are both 0x1004,
    // so the new node's links both hold 0x1004, and the last and first words at 0x1004 and 0x1008
    // both receive the node.
    const std::uint32_t at = memory.read(position_slot, 4);
    const std::uint32_t before = prev_of(memory, at);
    memory.write(before + 4, 4, node);
    memory.write(node + 0, 4, before);
    memory.write(at + 0, 4, node);
    memory.write(node + 4, 4, at);
    memory.write(list, 4, memory.read(list, 4) + 1);
    memory.write(result, 4, node);
}

std::uint32_t raw_queue_list_destroy(LevelLoadMemory& memory, LevelLoadHost& host,
                                     std::uint32_t list, std::uint32_t flags, std::uint32_t sp) {
    return destructor(memory, host, list, flags,
                      [&] { erase_all(memory, host, list, sp, 0x3C9EA0); });
}

std::uint32_t raw_queue_list_release(LevelLoadMemory& memory, LevelLoadHost& host,
                                     std::uint32_t list, std::uint32_t flags, std::uint32_t sp) {
    return destructor(memory, host, list, flags, [&] {
        // Here the two bound slots are handed to console routines first, where erase_all writes
        // them directly. The erase call takes the same slots, so it must come last.
        host_call_sp(host, memory, 0x3C9340, sp - 64, sp - 8, list);
        host_call_sp(host, memory, 0x3CA3E0, sp - 64, sp - 12, list);
        host_call_sp(host, memory, 0x3C9EA0, sp - 64, sp - 4, list, sp - 8, sp - 12);
    });
}

std::uint32_t raw_queue_owner_destroy(LevelLoadMemory& memory, LevelLoadHost& host,
                                      std::uint32_t owner, std::uint32_t flags, std::uint32_t sp) {
    // The inner call gets flags 0, which by the destructor convention frees nothing. The block is
    // therefore released at most once, by the wrapper acting on the caller's flags.
    return destructor(memory, host, owner, flags,
                      [&] { host_call_sp(host, memory, 0x3CA3F0, sp - 48, owner, 0); });
}

std::uint32_t raw_queue_owner_release(LevelLoadMemory& memory, LevelLoadHost& host,
                                      std::uint32_t owner, std::uint32_t flags, std::uint32_t sp) {
    return destructor(memory, host, owner, flags,
                      [&] { host_call_sp(host, memory, 0x3CA360, sp - 48, owner, 0); });
}

std::uint32_t owner_message_list_destroy(LevelLoadMemory& memory, LevelLoadHost& host,
                                         std::uint32_t list, std::uint32_t flags,
                                         std::uint32_t sp) {
    return destructor(memory, host, list, flags,
                      [&] { erase_all(memory, host, list, sp, 0x138C60); });
}

std::uint32_t queued_tree_init(LevelLoadMemory& memory, std::uint32_t tree,
                               std::uint32_t comparison) {
    // The root at +4 starts at 0, and +12 points back at the tree's own header at +4. Only one
    // byte of the comparison object is copied.
    memory.write(tree + 0, 4, 0);
    memory.write(tree + 4, 4, 0);
    memory.write(tree + 8, 1, memory.read(comparison, 1));
    memory.write(tree + 12, 4, tree + 4);
    return tree;
}

std::uint32_t queued_tree_destroy(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t tree,
                                  std::uint32_t flags, std::uint32_t sp) {
    return destructor(memory, host, tree, flags, [&] {
        if (const std::uint32_t root = memory.read(tree + 4, 4); root != 0)
            host_call_sp(host, memory, 0x3CA530, sp - 48, tree, root);
    });
}

void queued_subtree_destroy(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t tree,
                            std::uint32_t node) {
    // Children go first, because their links are stored in the node freed at the end. The tree
    // header is not touched, so its root and count still hold the old values afterwards.
    if (const std::uint32_t left = memory.read(node + 0, 4); left != 0)
        queued_subtree_destroy(memory, host, tree, left);
    if (const std::uint32_t right = memory.read(node + 4, 4); right != 0)
        queued_subtree_destroy(memory, host, tree, right);
    const std::uint32_t list = node + 16;
    // The embedded list has its sentinel at node + 20 and its first node at node + 24. Its nodes
    // are freed without relinking, since the list disappears with the tree node. The messages
    // their payloads may refer to are not released here.
    for (std::uint32_t at = memory.read(list + 8, 4); at != list + 4;) {
        const std::uint32_t next = next_of(memory, at);
        free_node(memory, host, at, kNodeFreeTag);
        at = next;
    }
    free_node(memory, host, node, kTreeNodeFreeTag);
}

void queued_tree_drop_node(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t node,
                           std::uint32_t heap, std::uint32_t destroy, std::uint32_t tag,
                           std::uint32_t line, std::uint32_t sp) {
    const NetInterruptLock lock(memory, host);
    // The value begins at node + 12, past the tree links. A destroy of 0 skips its destructor, but
    // the node is still handed to the free routine.
    if (destroy != 0 && node != 0)
        host_call_sp(host, memory, 0x3CA940, sp - 112, node + 12, kMinusOne);
    host_call(host, memory, kFree, heap, node, tag, line);
}

std::uint32_t queued_pair_destroy(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t pair,
                                  std::uint32_t flags, std::uint32_t sp) {
    return destructor(memory, host, pair, flags,
                      [&] { host_call_sp(host, memory, 0x3CA300, sp - 48, pair + 4, 0); });
}

void queued_tree_free_node(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t node,
                           std::uint32_t sp) {
    if (node == 0) return;
    // The same scratch word at sp - 4 is passed to the calls before and after the free, so the
    // three must stay in this order.
    host_call_sp(host, memory, 0x136DA0, sp - 48, sp - 4);
    host_call(host, memory, kFree, 0, node, kTreeNodeFreeTag, 100);
    host_call_sp(host, memory, 0x12F530, sp - 48, sp - 4, kMinusOne);
}

void queued_pair_clear(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t pair,
                       std::uint32_t sp) {
    if (pair != 0) host_call_sp(host, memory, 0x3CA4D0, sp - 16, pair + 4, kMinusOne);
}

std::uint32_t queued_owner_init(LevelLoadMemory& memory, std::uint32_t owner,
                                std::uint32_t key_source) {
    // The class word is written twice, and the owner class set below is the one that remains.
    // Bytes +21 to +23 and the word at +28 are left as they were.
    memory.write(owner + 0, 4, kNetObjectClass);
    memory.write(owner + 4, 4, kLiveTag);
    memory.write(owner + 8, 4, 0x543650);
    memory.write(owner + 12, 4, memory.read(key_source, 4));
    memory.write(owner + 16, 4, kMinusOne);
    memory.write(owner + 20, 1, 1);
    memory.write(owner + 24, 4, 0);
    memory.write(owner + 0, 4, kOwnerClass);
    // Sets up the empty message list at +32, with the same layout as init_list_head.
    memory.write(owner + 32, 4, 0);
    memory.write(owner + 40, 4, owner + 36);
    memory.write(owner + 36, 4, owner + 36);
    return owner;
}

std::uint32_t queued_owner_destroy(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t owner, std::uint32_t flags, std::uint32_t sp) {
    if (owner == 0) return 0;
    memory.write(owner, 4, kOwnerClass);
    const std::uint32_t list = owner + 32;
    // Each payload word is a message pointer. Messages are destroyed while the list nodes still
    // exist, so next_of stays valid; the list destructor then takes the nodes.
    for (std::uint32_t at = memory.read(list + 8, 4); at != list + 4; at = next_of(memory, at))
        destroy_and_free(memory, host, memory.read(at + 8, 4), kOwnerMessageTag, 158);
    host_call_sp(host, memory, 0x3CB010, sp - 112, list, 0);
    // The caller's flags go on to this last destructor, which decides on freeing the block and
    // supplies the return value. The shared wrapper is not used, as it would act on the flags a
    // second time.
    return host_call_sp(host, memory, 0x3CB330, sp - 112, owner, flags);
}

void release_message(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                     std::uint32_t line) {
    // Cleared before the destructor runs, so the destructor already sees 0 in this word.
    memory.write(message + 8, 4, 0);
    destroy_and_free(memory, host, message, kReleaseTag, line);
}

void release_message_nonnull(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                             std::uint32_t line, std::uint32_t caller) {
    if (message == 0)
        throw std::runtime_error(
            format_hex8(caller) +
            ": the release of a null message (the original calls its destructor through null)");
    destroy_and_free(memory, host, message, kReleaseCheckedTag, line);
}

void queue_raw_message(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t result,
                       std::uint32_t iterator_slot, std::uint32_t entry, std::uint32_t mode,
                       std::uint32_t copy, std::uint32_t destination) {
    // The slot holds the list's end(), 0x5435C4, so an insert before it appends. The slot and the
    // 12-byte entry must be filled before the call, which receives their addresses in the same
    // order as list_insert.
    memory.write(iterator_slot, 4, kRawQueue + 4);
    memory.write(entry + 0, 4, mode);
    memory.write(entry + 4, 4, copy);
    memory.write(entry + 8, 4, destination);
    host_call(host, memory, 0x3CA0E0, result, kRawQueue, iterator_slot, entry);
}

void free_registry_block(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t block,
                         std::uint32_t line, std::uint32_t sp) {
    const NetInterruptLock lock(memory, host);
    host_call_sp(host, memory, kFree, sp, 0, block, kRegistryTag, line);
}

std::string format_hex8(std::uint32_t value) {
    return hex8(value);
}

}  // namespace tovik::lan
