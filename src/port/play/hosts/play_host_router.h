#pragma once
// Every game area's host table in one list, and the one router the play
// session's host asks for a console routine the translated code calls: "who
// serves 0x…" has one answer here. Two tables that claim one console address
// stop the start-up, naming both, instead of one silently shadowing the other.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "host_table.h"

namespace tovik::play {

// One area's host table as the router holds it.
struct AreaHostTable {
    // The table's name in the router's messages ("Network").
    const char* label;
    std::span<const HostRoutine> routines;
    // Hands a call of one of `routines` to the area's dispatcher; the caller's
    // console stack pointer goes on to the areas whose routines take one.
    std::uint32_t (*dispatch)(LevelLoadHost& host, LevelLoadMemory& memory, std::uint32_t address,
                              std::span<const std::uint32_t> args, std::uint32_t stack_pointer);
};

// Every area's host table: the one list an area joins when it lands.
std::vector<AreaHostTable> play_host_tables();

class PlayHostRouter {
public:
    // Refuses two tables serving one address with "Play hosts: console
    // routine 003c9d60 is served by two host tables, Network and Level load."
    // and one table listing an address twice with "Play hosts: console
    // routine 003c9d60 is listed twice in the Network host table."
    explicit PlayHostRouter(std::vector<AreaHostTable> tables);

    // The table that serves `address`, or null.
    const AreaHostTable* table_for(std::uint32_t address) const;
    bool serves(std::uint32_t address) const { return table_for(address) != nullptr; }

    // Runs the routine through its area's dispatcher; an address no table
    // serves is "Play hosts: unhosted ZH service at 00123456" (the router is
    // the one table looked in: no other place serves a play address).
    std::uint32_t dispatch(LevelLoadHost& host, LevelLoadMemory& memory, std::uint32_t address,
                           std::span<const std::uint32_t> args, std::uint32_t stack_pointer) const;

    const std::vector<AreaHostTable>& tables() const { return tables_; }

private:
    std::vector<AreaHostTable> tables_;
    std::unordered_map<std::uint32_t, std::size_t> by_address_;
};

// The one router over `play_host_tables()` that every host of the play
// session dispatches through (the session's shared hosts and the play flow's
// host), built on first use; a clash throws from here, every time it is asked.
const PlayHostRouter& play_host_router();

}  // namespace tovik::play
