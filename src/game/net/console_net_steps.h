#pragma once
// Small steps of the translated network library over console memory: map
// subtree erasure, purging pending list entries, the lock and busy-byte scope
// guards, console virtual calls and a few message-building steps. `owner` is
// the address the calling routine keeps in its frame; `stack_pointer` is the
// caller's console stack pointer. All addresses are console addresses.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::net {

// Frees node n's subtrees and n itself, for the two map kinds of the library;
// `map` is the map object whose helpers destroy values and nodes.
void erase_map_subtree_a(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t map,
                         std::uint32_t node, std::uint32_t stack_pointer);
void erase_map_subtree_b(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t map,
                         std::uint32_t node, std::uint32_t stack_pointer);

// Removes the elements of list `list` whose payload's word +16 equals `key`,
// recording them in the 29-entry table at `table` first.
void purge_pending_entries(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t list,
                           std::uint32_t table, std::uint32_t key, std::uint32_t line);

// Runs the network interrupt unlock when it leaves its scope.
class release_library_lock_guard {
public:
    release_library_lock_guard(LevelLoadMemory& memory, LevelLoadHost& host)
        : memory_(memory), host_(host) {}
    ~release_library_lock_guard() noexcept(false);
    release_library_lock_guard(const release_library_lock_guard&) = delete;
    release_library_lock_guard& operator=(const release_library_lock_guard&) = delete;

private:
    LevelLoadMemory& memory_;
    LevelLoadHost& host_;
};

// Clears the library busy byte (0x5723C8) when it leaves its scope.
class release_network_library_lock {
public:
    explicit release_network_library_lock(LevelLoadMemory& memory) : memory_(memory) {}
    ~release_network_library_lock() noexcept(false);
    release_network_library_lock(const release_network_library_lock&) = delete;
    release_network_library_lock& operator=(const release_network_library_lock&) = delete;

private:
    LevelLoadMemory& memory_;
};

// Console virtual call: reads the table at object+0 and calls the routine at
// table+slot with the object as first argument.
std::uint32_t console_virtual_call(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t object, std::uint32_t slot);
bool owner_part_virtual_0x54(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t owner);
std::uint8_t owner_part_virtual_0x88(LevelLoadMemory& memory, LevelLoadHost& host,
                                     std::uint32_t owner);
bool owner_part_virtual(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t owner,
                        std::uint32_t slot);
std::uint32_t object_virtual_0x90(LevelLoadMemory& memory, LevelLoadHost& host,
                                  std::uint32_t object);

std::uint32_t find_in_chain(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t owner,
                            std::uint32_t a);
void refresh_owner_word(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t owner,
                        std::uint32_t value);
void link_owner_fields(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t owner,
                       std::uint32_t i, std::uint32_t j, std::uint32_t stack_pointer);
void release_with_handles(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t h,
                          std::uint32_t k, std::uint32_t routine, std::uint32_t line,
                          std::uint32_t stack_pointer);
// Notice id 63 (flag 0) ...
void send_notice(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t owner,
                 std::uint32_t buffer);
// ... and notice id 57 (flag 1) carrying the byte at `byte_address`.
void send_notice(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t owner,
                 std::uint32_t buffer, std::uint32_t byte_address);

enum class Message12Kind { first, second };
std::uint32_t write_message_12(LevelLoadMemory& memory, LevelLoadHost& host, Message12Kind kind,
                               std::uint32_t message, std::uint32_t header_word,
                               std::uint32_t type_out, std::uint32_t size, std::uint32_t buffer);
std::uint32_t clone_message_48(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t a);
std::uint32_t destroy_message_0x4E0EA0(LevelLoadMemory& memory, LevelLoadHost& host,
                                       std::uint32_t a, std::uint32_t flags);
std::uint32_t post_registered_notices(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t a,
                                      std::uint32_t stack_pointer);

}  // namespace tovik::net
