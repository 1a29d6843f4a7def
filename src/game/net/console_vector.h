#pragma once
// The console program's growable vectors in console memory and its key map.
// A vector record is {capacity, size, element block} (12 bytes; an empty
// vector is three zero words); an iterator is an element's address. Three
// instances differ in element width, size limit, heap tags and whether a
// reallocation builds the new block in a temporary record in the caller's
// frame:
//   A: 4-byte words, at most 0x1800000, reallocates in place;
//   B: 4-byte keys, at most 0x1800000, through a temporary record;
//   C: 8-byte pairs, at most 0xC00000, through a temporary record.
// `frame` is the caller's console stack pointer; temporaries sit below it.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

// The shared length-error path: console 0x123BE8 (the error stream word,
// site), then 0x121B60, then a std::length_error carrying `message`.
[[noreturn]] void raise_length_error(LevelLoadMemory& memory, LevelLoadHost& host,
                                     std::uint32_t site, const char* message);

// Instance A.
void word_vector_insert(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t vector,
                        std::uint32_t position, std::uint32_t count, std::uint32_t value);
void word_vector_reserve(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t vector,
                         std::uint32_t count);
std::uint32_t word_vector_push_back(LevelLoadMemory& memory, LevelLoadHost& host,
                                    std::uint32_t vector, std::uint32_t value);
// Console 0x40BC90 / 0x40BEA0 and 0x40BC50: the reserve (0x1396D0) and
// resize (0x1BAC40) called by address.
void word_vector_reserve_entry(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t vector,
                               std::uint32_t count);
void word_vector_resize_entry(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t vector,
                              std::uint32_t count, std::uint32_t value);
void word_vector_resize(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t vector,
                        std::uint32_t count, std::uint32_t value);
std::uint32_t word_vector_erase(LevelLoadMemory& memory, std::uint32_t vector, std::uint32_t first,
                                std::uint32_t last);
std::uint32_t word_vector_destroy(LevelLoadMemory& memory, LevelLoadHost& host,
                                  std::uint32_t vector, std::uint32_t flags);
std::uint32_t word_vector_holder_destroy(LevelLoadMemory& memory, LevelLoadHost& host,
                                         std::uint32_t vector, std::uint32_t flags);

// Instance B.
void key_vector_insert(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t vector,
                       std::uint32_t position, std::uint32_t count, std::uint32_t value,
                       std::uint32_t frame);
void key_vector_reserve(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t vector,
                        std::uint32_t count, std::uint32_t frame);
std::uint32_t key_vector_destroy(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t vector,
                                 std::uint32_t flags);

// Instance C.
void pair_vector_insert(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t vector,
                        std::uint32_t position, std::uint32_t count, std::uint32_t value,
                        std::uint32_t frame);
void pair_vector_resize(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t vector,
                        std::uint32_t count, std::uint32_t value);
std::uint32_t pair_vector_erase(LevelLoadMemory& memory, std::uint32_t vector, std::uint32_t first,
                                std::uint32_t last);
std::uint32_t pair_vector_holder_destroy(LevelLoadMemory& memory, LevelLoadHost& host,
                                         std::uint32_t vector, std::uint32_t flags);

// Shared by every instance.
std::uint32_t vector_construct(LevelLoadMemory& memory, std::uint32_t vector);
std::uint32_t vector_begin(LevelLoadMemory& memory, std::uint32_t vector);
std::uint32_t vector_size(LevelLoadMemory& memory, std::uint32_t vector);
std::uint32_t vector_end(LevelLoadMemory& memory, std::uint32_t vector);
void vector_end_into(LevelLoadMemory& memory, std::uint32_t out, std::uint32_t vector);
std::uint32_t vector_data_field(std::uint32_t vector);
std::uint32_t address_plus_4(std::uint32_t address);
std::uint32_t address_plus_12(std::uint32_t address);
void vector_clear(LevelLoadMemory& memory, std::uint32_t vector);
void vector_swap(LevelLoadMemory& memory, std::uint32_t a, std::uint32_t b);
void iterator_assign(LevelLoadMemory& memory, std::uint32_t out, std::uint32_t iterator);
std::uint32_t iterator_prior(LevelLoadMemory& memory, std::uint32_t iterator);
std::uint32_t iterator_decrement(LevelLoadMemory& memory, std::uint32_t iterator);
std::uint32_t iterators_differ(LevelLoadMemory& memory, std::uint32_t a, std::uint32_t b);
void word_vector_find(LevelLoadMemory& memory, std::uint32_t out, std::uint32_t vector,
                      std::uint32_t value);

// The key map (unsigned keys, 20-byte nodes {left, right, parent|colour,
// key, value}; header {count, root, -, leftmost}).
void key_map_find(LevelLoadMemory& memory, std::uint32_t out, std::uint32_t map,
                  std::uint32_t key_address);
// out+0 := the node, out+4 := the flag byte of 0x493C28 (inserted) or
// 0x493C30 (already present).
void key_map_insert_unique(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t out,
                           std::uint32_t map, std::uint32_t pair);
std::uint32_t key_map_insert_node(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t map,
                                  std::uint32_t parent, std::uint32_t insert_left,
                                  std::uint32_t becomes_leftmost, std::uint32_t pair,
                                  std::uint32_t frame);
void key_map_erase(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t map,
                   std::uint32_t iterator, std::uint32_t frame);
void key_map_clear(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t map,
                   std::uint32_t frame);
void key_map_erase_subtree(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t map,
                           std::uint32_t node);
void key_map_release_node(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t node);
void heap_free_entry(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t block,
                     std::uint32_t zone, std::uint32_t tag, std::uint32_t line);

}  // namespace tovik::lan
