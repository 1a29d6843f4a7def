#pragma once
// The shared routines of the console game's network library: the interrupt
// lock that brackets its heap and list work, the base message record
// (construction, destruction and its 8-byte wire header), the client-index
// and host queries, the message module's start-up and the Euler matrix of
// placed network NPCs. All addresses are console addresses.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

// Byte 0x533880 (network thread running) gates the kernel calls that mask
// and unmask interrupt 9; word 0x533888 counts the lock depth.
void net_interrupt_lock(LevelLoadMemory& memory, LevelLoadHost& host);
// Returns the depth stored after the decrement.
std::uint32_t net_interrupt_unlock(LevelLoadMemory& memory, LevelLoadHost& host);
// Lock; 0x36B130 (0, block, file, line); unlock. The lock is released also
// when the free raises.
void locked_free(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t block,
                 std::uint32_t file, std::uint32_t line);
// Frees a whole map subtree: left, right, then the node (line 100).
void free_tree_nodes(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t node,
                     std::uint32_t file);

// Holds the interrupt lock for a scope, released on every way out.
class NetInterruptLock {
public:
    NetInterruptLock(LevelLoadMemory& memory, LevelLoadHost& host);
    ~NetInterruptLock() noexcept(false);
    NetInterruptLock(const NetInterruptLock&) = delete;
    NetInterruptLock& operator=(const NetInterruptLock&) = delete;

private:
    LevelLoadMemory& memory_;
    LevelLoadHost& host_;
};

// True when the low 16 bits of a destructor's flags, signed, are above 0.
bool delete_flags_release(std::uint32_t flags);

// Console 0x3C9E30: the base record with priority 0, flags 0, delivery
// flags 5, stamped with the network time while a network session runs.
std::uint32_t construct_message(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                                std::uint32_t type);
// The base record from a received wire header; a stamp less than a second
// old enters the latency statistics (0x5723E8 count, 0x5723E0 sum,
// 0x5723D8 average, seconds as floats).
std::uint32_t construct_received_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                         std::uint32_t message, std::uint32_t type,
                                         std::uint32_t header);
// Console 0x3C9D60: class := 0x4DFD80; when the low 16 bits of `flags`,
// signed, are above 0, calls 0x100740 (message, flags). Returns the message.
std::uint32_t destroy_message(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                              std::uint32_t flags);
// Console 0x316A30: 0x100740 (block, flags) under the same rule; the class
// word is left alone.
std::uint32_t delete_if_owned(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t block,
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

// 0 outside a network game; else the index cached at 0x494178, asked of the
// engine (0x2EBAF8) while the cache holds 0xFFFFFFFF.
std::uint32_t local_client_index(LevelLoadMemory& memory, LevelLoadHost& host,
                                 std::uint32_t network_game, std::uint32_t world);
std::uint32_t my_client_index(LevelLoadMemory& memory, LevelLoadHost& host);
std::uint32_t is_host_or_offline(LevelLoadMemory& memory);
// The item number of a weapon inventory record's current slot, 0xFFFFFFFF
// when the slot byte (+132) is 6.
std::uint32_t current_action_id(LevelLoadMemory& memory, std::uint32_t record);
// Console 0x15C060: the controller word (+88) when set, else the object.
std::uint32_t controller_or_self(LevelLoadMemory& memory, std::uint32_t object);
// Console 0x3C8C60 and 0x3C8C50.
std::uint32_t message_type_handle(LevelLoadMemory& memory);
std::uint32_t message_type_handle_address();
// Console 0x4D5890: builds the two global queued-message lists, the queued
// tree, registers their destructors and the message script type.
void message_globals_startup(LevelLoadMemory& memory, LevelLoadHost& host,
                             std::uint32_t stack_pointer);
// Rotation from three angles (console cosine and sine) and a position, as
// sixteen floats in memory order. Returns `out`.
float* matrix_from_euler(float* out, const float* angles, const float* position);

// Unlinks `node` from the list at `list` (node: previous +0, next +4), frees
// it with {0, node, 0x49AE80, 100} under the lock when non-zero and lowers the
// count word at `list`.
void pointer_list_erase(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t list,
                        std::uint32_t node);

}  // namespace tovik::lan
