#pragma once
// The console's gameplay and teardown blocks, run natively on the console
// memory image: at the end of a level the teardown block tears down the game
// world, the renderer's level allocations and the level pools; the gameplay
// block runs only for the main program's native flow. Every other console
// routine they need is called by address through the host.

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

namespace tovik {

class LevelLoadHost;
class LevelLoadMemory;

namespace actors {

// 00168dc8: one gameplay frame in game states 15 and 19; in 19 it moves to 20
// once the fader has run out and every other player's fader has finished.
void run_gameplay_block(LevelLoadHost& host, LevelLoadMemory& memory, std::uint32_t stack_top);
// 001690f0: only in game state 20; ends in state 1 or 12.
void run_teardown_block(LevelLoadHost& host, LevelLoadMemory& memory, std::uint32_t app_record,
                        std::uint32_t stack_top);
// 00134640 World_Teardown.
void world_teardown(LevelLoadHost& host, LevelLoadMemory& memory, std::uint32_t world,
                    std::uint32_t stack_top);
// 0037e320: a released record (first word -1) is left alone.
void release_renderer(LevelLoadHost& host, LevelLoadMemory& memory, std::uint32_t renderer);
// 003f9470: drops the list's nodes that are not both live and kept.
void sweep_list(LevelLoadHost& host, LevelLoadMemory& memory, std::uint32_t head,
                std::uint32_t stack_top);
// 0036b250: a free slot (state -1) is left alone.
void release_pool_slot(LevelLoadHost& host, LevelLoadMemory& memory, std::uint32_t slot);
// 0012ed60: 1 when every other active player's fader has finished, else 0.
std::uint32_t fader_wait_test(LevelLoadHost& host, LevelLoadMemory& memory,
                              std::uint32_t fader_table);

}  // namespace actors
}  // namespace tovik
