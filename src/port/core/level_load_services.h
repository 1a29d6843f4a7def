#pragma once
// The level-load services that the play flow's host falls back on, and the
// translated console routines they run: application teardown, team data, the
// level setter and selector, and the start of the level scripts. All
// addresses are console addresses.

#include <cstdint>
#include <span>

namespace tovik {

class LevelLoadHost;
class LevelLoadMemory;

// Serves 0x16A970, 0x16AA80, 0x16A0A0, 0x2CC8E0, 0x3E1A20 and 0x2CC820;
// anything else is "Level load: unhosted ZH service at ........". Returns 0.
std::uint32_t dispatch_level_load_service(LevelLoadHost& host, LevelLoadMemory& memory,
                                          std::uint32_t address,
                                          std::span<const std::uint32_t> args);

void app_teardown(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t app,
                  std::uint32_t stack_pointer);                                   // 0x166190
void ensure_team_data(LevelLoadMemory& memory, LevelLoadHost& host);              // 0x16A970
void release_team_data(LevelLoadMemory& memory, LevelLoadHost& host);             // 0x16AA80
void acquire_team_data(LevelLoadMemory& memory, LevelLoadHost& host,
                       std::uint32_t stack_pointer);                              // 0x16A0A0
void reset_team_matrix(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t matrix);
void set_level(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record,
               std::uint32_t index);                                              // 0x2CC820
void select_level_by_name(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record,
                          std::uint32_t name);                                    // 0x2CC8E0
void start_level_scripts(LevelLoadMemory& memory, LevelLoadHost& host,
                         std::uint32_t script_context);                           // 0x3E1A20

}  // namespace tovik
