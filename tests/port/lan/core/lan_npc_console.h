#pragma once
// Consoles for the NPC network routines: each has its own memory and a host
// that runs the bound translated routines by console address, serves the
// game heap (counting live blocks) and the network clock, and hands the
// engine's object calls to an engine played by the test, in which a request
// hands a table's ownership over at once and a give-back copies the owner's
// data to every console. `handlers` stand in for further routines.

#include "level_load_host.h"
#include "level_load_memory.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <vector>

namespace tovik::lan::test {

struct NpcEngine;

class NpcConsole final : public tovik::LevelLoadHost {
public:
    // Console 0 hosts the network game.
    NpcConsole(NpcEngine& engine, std::uint32_t index);
    std::uint32_t call(tovik::LevelLoadMemory& memory, std::uint32_t address,
                       std::span<const std::uint32_t> args) override;
    std::uint32_t call_with_register_args(tovik::LevelLoadMemory& memory, std::uint32_t address,
                                          std::span<const std::uint32_t> args,
                                          std::uint32_t) override {
        return call(memory, address, args);
    }
    std::uint32_t run(std::uint32_t address, std::vector<std::uint32_t> args = {}) {
        return call(m, address, args);
    }
    std::uint32_t rd(std::uint32_t a, std::uint32_t size = 4) { return m.read(a, size); }
    void wr(std::uint32_t a, std::uint32_t v, std::uint32_t size = 4) { m.write(a, size, v); }
    // The address of a word holding key i (0x0a000000 + i).
    std::uint32_t key(std::uint32_t i);
    // Key i's entry in the ownership tables, 0 for none.
    std::uint32_t entry(std::uint32_t i);
    // Lowers the console stack by `size` around `f` (given the frame top).
    std::uint32_t framed(std::uint32_t size, const std::function<std::uint32_t(std::uint32_t)>& f);

    tovik::LevelLoadMemory m;
    std::set<std::uint32_t> live_blocks;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> calls;
    std::map<std::uint32_t, std::function<std::uint32_t(const std::vector<std::uint32_t>&)>>
        handlers;
    std::uint32_t clock = 1000;
    std::uint32_t create_status = 0;
    // Freed blocks the next allocations take again, last first, as a heap
    // gives a freed place to the next record that fits.
    std::vector<std::uint32_t> recycled;

private:
    NpcEngine& engine_;
    std::uint32_t index_;
    std::uint32_t heap_ = 0x00800000;
    std::uint32_t stack_ = 0x01E00000;
};

inline constexpr std::uint32_t kNpcKeys = 0x00700000;     // key i at + 4 i
inline constexpr std::uint32_t kNpcObjects = 0x00600000;  // engine record of handle h at + 0x40 h
inline constexpr std::uint32_t kNpcObjectData = 0x00620000;  // its data at + 0x200 h

struct NpcEngine {
    std::vector<NpcConsole*> consoles;
    std::map<std::uint32_t, std::uint32_t> owner;  // handle -> client index
    std::uint32_t next_handle = 1;
    std::uint32_t requests = 0;
    std::uint32_t releases = 0;
    // The next this many requests are sent and never granted, as the master
    // drops one that comes while the table is owned, or the network loses it.
    std::uint32_t unanswered = 0;

    void create(NpcConsole& c, std::uint32_t handle_slot, std::uint32_t data);
    void set_owner(std::uint32_t handle, std::uint32_t index);
    void request(std::uint32_t index, std::uint32_t handle);
    void release(std::uint32_t index, std::uint32_t handle);
};

}  // namespace tovik::lan::test
