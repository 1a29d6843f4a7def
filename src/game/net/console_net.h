#pragma once
// Small routines of the console game's network library that the runtime's own
// translated steps share with it: the network interrupt lock, the base message
// destructor and wire header, pointer-list erase and console map look-ups.
// All addresses are console addresses.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::net {

// Byte 0x533880 (network timer handler installed) gates the kernel calls that
// mask and unmask interrupt 9; word 0x533888 counts the lock depth.
void net_interrupt_lock(LevelLoadMemory& memory, LevelLoadHost& host);
// Returns the depth stored after the decrement.
std::uint32_t net_interrupt_unlock(LevelLoadMemory& memory, LevelLoadHost& host);
// Lock; 0x36B130 (0, block, file, line); unlock.
void locked_free(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t block,
                 std::uint32_t file, std::uint32_t line);

// Console 0x3C9D60: class := 0x4DFD80; when the low 16 bits of `flags`,
// signed, are above 0, calls 0x100740 (message, flags). Returns the message.
std::uint32_t destroy_message(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                              std::uint32_t flags);
// The shared destructor of the message classes: 0 for a null message;
// otherwise class := `class_table`, 0x3C9D60 (message, 0), and 0x100740
// (message, 0) when the low 16 bits of `flags`, signed, are above 0.
std::uint32_t destroy_message_as(LevelLoadMemory& memory, LevelLoadHost& host,
                                 std::uint32_t message, std::uint32_t flags,
                                 std::uint32_t class_table);
// Console 0x3C9CA0: when size >= 8 and buffer != 0 writes the 8-byte wire
// header {network time << 2 | priority bits, target}. Always 0xFFFFFFFF.
std::uint32_t write_message_header(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t message, std::uint32_t target, std::uint32_t size,
                                   std::uint32_t buffer);

// Unlinks `node` from the list at `list` (node: previous +0, next +4), frees
// it with {0, node, 0x49AE80, 100} under the lock when non-zero and lowers the
// count word at `list`.
void pointer_list_erase(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t list,
                        std::uint32_t node);

// First node whose key (word at +12) equals `key`, or the header address
// map+4 when there is none; signed and unsigned key order.
std::uint32_t map_find(LevelLoadMemory& memory, std::uint32_t map, std::int32_t key);
std::uint32_t map_find_unsigned(LevelLoadMemory& memory, std::uint32_t map, std::uint32_t key);

// Rotates node x in direction d (x.child[d] moves up) in a tree whose root is
// held natively; when x was the root the slot receives the new root.
void rb_rotate(LevelLoadMemory& memory, std::uint32_t x, std::uint32_t& root, int d);
// In-order successor of z (the header when z is the last node).
std::uint32_t rb_successor(LevelLoadMemory& memory, std::uint32_t z);

}  // namespace tovik::net
