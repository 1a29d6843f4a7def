#pragma once
// The translated level-load routines: application teardown, team data, the
// level setter and selector, and the start of the level scripts. All
// addresses are console addresses.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::world {

void app_teardown(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t app,
                  std::uint32_t stack_pointer);                        // 0x166190
void ensure_team_data(LevelLoadMemory& memory, LevelLoadHost& host);   // 0x16A970
void release_team_data(LevelLoadMemory& memory, LevelLoadHost& host);  // 0x16AA80
void acquire_team_data(LevelLoadMemory& memory, LevelLoadHost& host,
                       std::uint32_t stack_pointer);  // 0x16A0A0
void reset_team_matrix(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t matrix);
void set_level(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record,
               std::uint32_t index);  // 0x2CC820
void select_level_by_name(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record,
                          std::uint32_t name);  // 0x2CC8E0
void start_level_scripts(LevelLoadMemory& memory, LevelLoadHost& host,
                         std::uint32_t script_context);  // 0x3E1A20

}  // namespace tovik::world
