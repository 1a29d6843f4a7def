#pragma once
// What every spawned-actor routine does on the image besides its own work:
// reads and writes, calls of further console routines by address through the
// calling host, virtual calls through an object's table, the heap lock around
// allocation and release, and the multiplayer byte.

#include <array>
#include <cstdint>
#include <span>

#include "actors_addresses.h"
#include "level_load_memory.h"
#include "runtime_addresses.h"
#include "spawned_actor_host.h"
#include "spawned_actor_image.h"

namespace tovik {

class SpawnedRoutineCalls {
public:
    SpawnedRoutineCalls(SpawnedActorHost& host, LevelLoadMemory& memory)
        : host_(host), memory_(memory) {}

    template <class... Words>
    std::uint32_t call(std::uint32_t routine, Words... words) {
        const std::array<std::uint32_t, sizeof...(Words)> list{
            static_cast<std::uint32_t>(words)...};
        return host_.call(memory_, routine,
                          std::span<const std::uint32_t>(list.data(), list.size()));
    }
    // The routine in slot `slot` of the table `object` points at, with the
    // object as its first word.
    template <class... Words>
    std::uint32_t virtual_call(std::uint32_t object, std::uint32_t slot, Words... words) {
        return call(read(read(object) + slot), object, words...);
    }

    std::uint32_t read(std::uint32_t address, std::uint32_t size = 4) {
        return spawned_actor_read(memory_, address, size);
    }
    std::int32_t read_signed_byte(std::uint32_t address) {
        return static_cast<std::int8_t>(static_cast<std::uint8_t>(read(address, 1)));
    }
    float read_float(std::uint32_t address);
    void write(std::uint32_t address, std::uint32_t size, std::uint32_t value) {
        spawned_actor_write(memory_, address, size, value);
    }
    void word(std::uint32_t address, std::uint32_t value) { write(address, 4, value); }
    void byte(std::uint32_t address, std::uint32_t value) { write(address, 1, value); }

    bool multiplayer() { return read(kMultiplayerByte, 1) != 0; }

    // The heap lock: the interrupt mask only when the lock is in use, the
    // depth always.
    void lock();
    void unlock();
    // Lock, allocate, unlock: the block, or 0.
    std::uint32_t allocate(std::uint32_t size, std::uint32_t file, std::uint32_t line);
    // Lock, free, unlock.
    void free(std::uint32_t block, std::uint32_t file, std::uint32_t line);
    // Lock, the object's virtual destructor with -1, free, unlock.
    void release(std::uint32_t object, std::uint32_t file, std::uint32_t line);
    // Lock, the destructor routine on the object with its further words,
    // free, unlock.
    template <class... Words>
    void destroy(std::uint32_t object, std::uint32_t file, std::uint32_t line,
                 std::uint32_t destructor, Words... words) {
        lock();
        call(destructor, object, words...);
        call(console::kFree, 0, object, file, line);
        unlock();
    }

    // The heap lock is the critical section's: its in-use byte and depth.
    static constexpr std::uint32_t kHeapLockInUse = actors::kCriticalSectionsReal;
    static constexpr std::uint32_t kHeapLockDepth = actors::kCriticalSectionDepth;
    static constexpr std::uint32_t kMultiplayerByte = actors::kNetworkGame;
    // The world record, whose agent records the accessor 001314f0 reads.
    static constexpr std::uint32_t kAgentRecords = actors::kWorldRecord;

private:
    SpawnedActorHost& host_;
    LevelLoadMemory& memory_;
};

// A console routine's argument words, checked by count for direct callers
// (the dispatcher checks them first with the same message).
std::span<const std::uint32_t> spawned_routine_arguments(std::span<const std::uint32_t> args,
                                                         std::size_t count, const char* message);

// The console's cvt.w.s of a product the routine `routine` names in its NaN
// message ("Clips for actor: cvt.w.s of NaN is undefined"): saturating,
// truncating toward zero.
std::uint32_t spawned_cvt_w_s(float value, const char* routine);

// Console 16-bit delete flags: positive asks the destructor to free the object.
inline bool spawned_delete_flags_free(std::uint32_t flags) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(flags)) > 0;
}

}  // namespace tovik
