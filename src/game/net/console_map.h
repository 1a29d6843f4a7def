#pragma once
// The console program's ordered maps in console memory: red-black trees
// with a four-word header {count, root, comparison, leftmost} at M, whose
// address M+4 is end() and the root's parent. Node: +0 left, +4 right,
// +8 parent with the colour in bit 0 (1 red), +12 key, +16 value. The
// rebalancing is the runtime's fix-up (console_tree.h); the routines here
// fix the orders, the leftmost word, the counts and the heap calls.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

// The first node whose key equals `key`, or M+4; signed and unsigned order.
std::uint32_t map_find(LevelLoadMemory& memory, std::uint32_t map, std::int32_t key);
std::uint32_t map_find_unsigned(LevelLoadMemory& memory, std::uint32_t map, std::uint32_t key);
// Unsigned insertion that keeps equal keys after the existing ones; the
// 20-byte node comes from {0, 20, tag, 92} under the interrupt lock.
std::uint32_t map_insert_equal(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t map,
                               std::uint32_t key, std::uint32_t value, std::uint32_t tag);
void map_erase_node(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t map,
                    std::uint32_t node, std::uint32_t tag);
// Frees every node (post-order, line 100); values are not visited.
void map_clear(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t map, std::uint32_t tag);

// The global NPC activation map at 0x582700, keyed (signed) by an NPC
// block's word +12, valued by an 8-byte record {block, key}. 1 when an
// entry was added or removed, else 0.
std::uint32_t register_global_map_entry(LevelLoadMemory& memory, LevelLoadHost& host,
                                        std::uint32_t block);
std::uint32_t unregister_map_entry(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t block);

// Console 0x13A2A0: the node in the slot becomes its in-order successor.
void tree_iterator_next(LevelLoadMemory& memory, std::uint32_t slot);
// Console 0x13CD40: insert fix-up of the tree whose root is the word at
// `root_slot`; rotations go through console 0x13CF60 and 0x13CFF0.
void tree_insert_rebalance(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t node,
                           std::uint32_t root_slot);
// Console 0x13C800: unlinks the node and restores the rules; the root is
// read from `root_in` and written to `root_out` (one word for the console
// routine), the successor comes from 0x13A2A0 through `iterator_word`.
void tree_erase_rebalance(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t node,
                          std::uint32_t root_in, std::uint32_t root_out,
                          std::uint32_t iterator_word);
// Console 0x13CF60 (lifts the right child) and 0x13CFF0 (the left child).
void tree_rotate_left(LevelLoadMemory& memory, std::uint32_t node, std::uint32_t root_slot);
void tree_rotate_right(LevelLoadMemory& memory, std::uint32_t node, std::uint32_t root_slot);

// Small word routines of the same module family.
std::uint32_t store_word(LevelLoadMemory& memory, std::uint32_t address, std::uint32_t value);
std::uint32_t find_last_byte(LevelLoadMemory& memory, std::uint32_t text, std::uint32_t byte);
void copy_word_and_count(LevelLoadMemory& memory, std::uint32_t destination, std::uint32_t source,
                         std::uint32_t counter);
void copy_word_range(LevelLoadMemory& memory, std::uint32_t destination, std::uint32_t begin,
                     std::uint32_t end);
void write_byte(LevelLoadMemory& memory, std::uint32_t address, std::uint32_t value);

}  // namespace tovik::lan
