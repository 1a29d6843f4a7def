#pragma once
// The console object manager: the 32-byte network object base, object keys
// ({owner + 1, class, serial} in bits 31-24, 23-16, 15-0), the tree of
// object scopes (a root, a world scope below it) whose root keeps the global
// key map 0x571C10, the deferred removal with its flush, and the deletion of
// objects now, later (a deferred-delete record) or all at once.
// `frame` is the caller's console stack pointer: words passed by address sit
// just below it. Every other console routine is reached through the host.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

inline constexpr std::uint32_t kLiveObjectTag = 0xBEBAAFDE;
inline constexpr std::uint32_t kRootScopeWord = 0x571740;
inline constexpr std::uint32_t kWorldScopeWord = 0x571748;
inline constexpr std::uint32_t kGlobalObjectMap = 0x571C10;
inline constexpr std::uint32_t kScopeList = 0x571C40;

std::uint32_t net_object_construct(LevelLoadMemory& memory, std::uint32_t object,
                                   std::uint32_t value);
std::uint32_t net_object_destroy(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t object,
                                 std::uint32_t flags);

// `delay` is the single-precision seconds as a console word.
void schedule_deferred_delete(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t object,
                              std::uint32_t delay, std::uint32_t frame);
void deferred_delete_fire(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record);
std::uint32_t deferred_delete_record_destroy(LevelLoadMemory& memory, LevelLoadHost& host,
                                             std::uint32_t record, std::uint32_t flags);
std::uint32_t deferred_delete_record_matches(LevelLoadMemory& memory, std::uint32_t record,
                                             std::uint32_t object);

std::uint32_t interrupt_guard_enter(LevelLoadMemory& memory, LevelLoadHost& host,
                                    std::uint32_t guard);
std::uint32_t interrupt_guard_leave(LevelLoadMemory& memory, LevelLoadHost& host,
                                    std::uint32_t guard, std::uint32_t flags);

void create_object_scopes(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t frame);
std::uint32_t scope_construct(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t scope,
                              std::uint32_t capacity, std::uint32_t parent, std::uint32_t frame);
std::uint32_t scope_destroy(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t scope,
                            std::uint32_t flags, std::uint32_t frame);
std::uint32_t scope_delete(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t scope,
                           std::uint32_t flags);
std::uint32_t scope_list(LevelLoadMemory& memory, LevelLoadHost& host);
std::uint32_t scope_list_destroy(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t list,
                                 std::uint32_t flags);
std::uint32_t scope_add(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t scope,
                        std::uint32_t object, std::uint32_t frame);
void scope_remove(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t scope,
                  std::uint32_t object);
void scope_flush(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t scope,
                 std::uint32_t frame);
void flush_scopes(LevelLoadMemory& memory, LevelLoadHost& host);
void flush_scopes_now(LevelLoadMemory& memory, LevelLoadHost& host);
void register_root_object(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t object);
std::uint32_t register_world_object(LevelLoadMemory& memory, LevelLoadHost& host,
                                    std::uint32_t object);
void unregister_world_object(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t object);
void set_object_scope(LevelLoadMemory& memory, std::uint32_t object, std::uint32_t scope);
std::uint32_t object_scope(LevelLoadMemory& memory, std::uint32_t object);
std::uint32_t root_scope(LevelLoadMemory& memory);
std::uint32_t world_scope(LevelLoadMemory& memory);

// Writes class << 16 | serial, the next serial of the class whose key no
// registered object holds (0 after 0xffff), to `out`.
void new_object_id(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t out,
                   std::uint32_t object_class);
std::uint32_t make_object_key(LevelLoadMemory& memory, std::uint32_t out,
                              std::uint32_t object_class, std::uint32_t serial,
                              std::uint32_t owner);
std::uint32_t is_object_class(std::uint32_t value);
std::uint32_t is_object_serial(std::uint32_t value);
std::uint32_t find_object_by_parts(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t object_class, std::uint32_t serial,
                                   std::uint32_t frame);
std::uint32_t find_object(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t key_address,
                          std::uint32_t frame);
std::uint32_t find_object_in_scope(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t scope, std::uint32_t key_address);
// Object_LookupById: the object of a key whose scope chain reaches the
// current root scope, else 0.
std::uint32_t object_lookup_by_id(LevelLoadMemory& memory, LevelLoadHost& host,
                                  std::uint32_t key_address);
// DeleteNow: destroys and frees an object unless it is registered and not
// pending removal.
void delete_now(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t object,
                std::uint32_t frame);
// RemoveAll: flushes, destroys every live member of the root, clears the
// key map and deletes both scopes and the manager's three holders.
void remove_all(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t frame);

}  // namespace tovik::lan
