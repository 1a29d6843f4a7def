#pragma once
// The global queue of deferred releases at 0x55A2E0 (the play's "script
// callback list"): a console list of record addresses, each record with a
// countdown in milliseconds (+0), which elapsed amount it counts (+4), whether
// the flush makes its final call (+5) and its class table at +8 (entry +8 the
// destructor, +16 the final call). Also the list instance of 12-byte nodes
// {prev, next, value} it is built on. `sp` is the caller's console stack
// pointer; the words passed by address sit below it.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

inline constexpr std::uint32_t kDeferredReleases = 0x55A2E0;
// The record whose final call is running, 0 otherwise.
inline constexpr std::uint32_t kRunningRelease = 0x55A2F0;

void init_deferred_release_queue(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t sp);
std::uint32_t destroy_deferred_release_queue(LevelLoadMemory& memory, LevelLoadHost& host,
                                             std::uint32_t list, std::uint32_t flags,
                                             std::uint32_t sp);
void queue_deferred_release(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record,
                            std::uint32_t sp);
// Counts every record down by the first amount, or the second when its byte
// +4 is set, then runs and releases the expired ones in queue order.
void advance_deferred_releases(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t first,
                               std::uint32_t second, std::uint32_t sp);
// The level teardown's "script scheduler flush": every record's final call
// (when its byte +5 is set) and release, in queue order.
void flush_deferred_releases(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t sp);
void detach_deferred_release(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record,
                             std::uint32_t sp);
void list_push_back(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t list,
                    std::uint32_t value_address, std::uint32_t sp);

void pointer_list_insert(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t result,
                         std::uint32_t list, std::uint32_t position_slot,
                         std::uint32_t value_address);
// Erases every node whose value equals the word at `value_address`.
void pointer_list_remove(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t list,
                         std::uint32_t value_address, std::uint32_t sp);
void pointer_list_erase_range(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t result,
                              std::uint32_t list, std::uint32_t first_slot,
                              std::uint32_t last_slot);
std::uint32_t iterator_copy(LevelLoadMemory& memory, std::uint32_t destination,
                            std::uint32_t source);
void list_begin(LevelLoadMemory& memory, std::uint32_t destination, std::uint32_t list);
void list_end(LevelLoadMemory& memory, std::uint32_t destination, std::uint32_t list);

// The record's destructor with -1, then its block freed {0, record, 0x4BDFC8,
// line}, under the interrupt lock.
void destroy_deferred_record(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record,
                             std::uint32_t line, std::uint32_t sp);
// The console destructor convention around the destructor routine `body`.
std::uint32_t destroy_with(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t object,
                           std::uint32_t flags, std::uint32_t body, std::uint32_t sp);
// Truncation toward zero, 0x7fffffff at or above 2^31, 0x80000000 at or below
// -2^31 and for a NaN.
std::uint32_t float_to_int_clamped(float x);

}  // namespace tovik::lan
