#pragma once
// The console network library's message lists, queued-message trees and
// owners in console memory, and the release of messages through their
// virtual destructors.
//   List (12 bytes): {count, last node, first node}; its +4 address is the
//   sentinel node and end(). Node: +0 prev, +4 next, +8 payload.
//   Queued-message tree: a map header whose 28-byte nodes hold a key at +12
//   and an embedded list at +16.
//   Owner (44 bytes): a network object with a list of messages at +32.
// Destructors take (object, flags): 0 for a null object; the block goes to
// operator delete when the low 16 bits of the flags, signed, are above 0.
// `sp` is the caller's console stack pointer; frames sit below it.

#include <cstdint>
#include <string>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

std::uint32_t init_list_head(LevelLoadMemory& memory, std::uint32_t list);
std::uint32_t list_iterator_payload(LevelLoadMemory& memory, std::uint32_t slot);
void list_iterator_advance(LevelLoadMemory& memory, std::uint32_t slot, std::uint32_t n);
void list_erase_range(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t result,
                      std::uint32_t list, std::uint32_t first_slot, std::uint32_t last_slot);
// The same, freeing the nodes with `tag` (line 100).
void list_erase_range_tagged(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t result,
                             std::uint32_t list, std::uint32_t first_slot, std::uint32_t last_slot,
                             std::uint32_t tag);
void list_erase(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t result,
                std::uint32_t list, std::uint32_t position_slot);
// Links a 20-byte node holding the 12 bytes at `value` before the node in
// the position slot.
void list_insert(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t result,
                 std::uint32_t list, std::uint32_t position_slot, std::uint32_t value,
                 std::uint32_t sp);

std::uint32_t raw_queue_list_destroy(LevelLoadMemory& memory, LevelLoadHost& host,
                                     std::uint32_t list, std::uint32_t flags, std::uint32_t sp);
std::uint32_t raw_queue_list_release(LevelLoadMemory& memory, LevelLoadHost& host,
                                     std::uint32_t list, std::uint32_t flags, std::uint32_t sp);
std::uint32_t raw_queue_owner_destroy(LevelLoadMemory& memory, LevelLoadHost& host,
                                      std::uint32_t owner, std::uint32_t flags, std::uint32_t sp);
std::uint32_t raw_queue_owner_release(LevelLoadMemory& memory, LevelLoadHost& host,
                                      std::uint32_t owner, std::uint32_t flags, std::uint32_t sp);
std::uint32_t owner_message_list_destroy(LevelLoadMemory& memory, LevelLoadHost& host,
                                         std::uint32_t list, std::uint32_t flags, std::uint32_t sp);

std::uint32_t queued_tree_init(LevelLoadMemory& memory, std::uint32_t tree,
                               std::uint32_t comparison);
std::uint32_t queued_tree_destroy(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t tree,
                                  std::uint32_t flags, std::uint32_t sp);
void queued_subtree_destroy(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t tree,
                            std::uint32_t node);
void queued_tree_drop_node(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t node,
                           std::uint32_t heap, std::uint32_t destroy, std::uint32_t tag,
                           std::uint32_t line, std::uint32_t sp);
std::uint32_t queued_pair_destroy(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t pair,
                                  std::uint32_t flags, std::uint32_t sp);
void queued_tree_free_node(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t node,
                           std::uint32_t sp);
void queued_pair_clear(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t pair,
                       std::uint32_t sp);
std::uint32_t queued_owner_init(LevelLoadMemory& memory, std::uint32_t owner,
                                std::uint32_t key_source);
std::uint32_t queued_owner_destroy(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t owner, std::uint32_t flags, std::uint32_t sp);

// Clears the tag word, runs the destructor (class table +8) with -1 and
// frees {0, message, 0x4BD118, line}, under the interrupt lock.
void release_message(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                     std::uint32_t line);
// As release_message with tag 0x4BFB00, keeping the tag word; a null message
// is refused naming `caller`.
void release_message_nonnull(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                             std::uint32_t line, std::uint32_t caller);
// Appends {mode, copy, destination} to the global raw queued-message list.
void queue_raw_message(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t result,
                       std::uint32_t iterator_slot, std::uint32_t entry, std::uint32_t mode,
                       std::uint32_t copy, std::uint32_t destination);
void free_registry_block(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t block,
                         std::uint32_t line, std::uint32_t sp);
std::string format_hex8(std::uint32_t value);

}  // namespace tovik::lan
