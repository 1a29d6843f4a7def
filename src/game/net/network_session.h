#pragma once
// The console game's side of a network session over the game-data engine:
// the engine's start-up, the session start and reset, the client slots and
// the engine's callbacks for clients that connect, join and leave, the
// per-frame network update, the network clock, the timer-0 interrupt that
// wakes the engine thread every 100 periods, one pass of that thread, and
// the headset semaphore and team data objects. All run over console memory
// and reach other console routines through their host.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

// Console 0x42B1A0: the local time (flag nonzero) or the network time in
// milliseconds; 0xFFFFFFFF when the engine cannot tell.
std::uint32_t network_clock(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t flag,
                            std::uint32_t sp);
// Console 0x42AF00.
void network_engine_init(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t sp);
// Console 0x42B0C0: the session runs; each member of the root scope hears
// it through its class-table entry +252 {object, 0}.
void session_mark_running(LevelLoadMemory& memory, LevelLoadHost& host);
// Console 0x42B1F0.
void net_cleanup_game(LevelLoadMemory& memory, LevelLoadHost& host);
// Console 0x42B230.
void session_reset(LevelLoadMemory& memory);
// Console 0x42A1B0: stops the network thread, starts the LAN session and
// pumps the update until it started or 15 s of local clock passed.
void session_begin(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t sp);
// Console 0x42A770 with its thread entry: 1.
std::uint32_t start_thread_with_entry(LevelLoadMemory& memory, LevelLoadHost& host,
                                      std::uint32_t entry, std::uint32_t sp);
// Console 0x429D30: the engine update's result, 0xFFFFFF while disabled.
std::uint32_t network_update(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t sp);
// The engine's callbacks, each given its record.
void on_player_left(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record,
                    std::uint32_t sp);
void on_player_connected(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record);
void on_session_started(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record);
void on_client_joined(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record,
                      std::uint32_t sp);
// Console 0x3FAC40 with the address of its flag byte (0 allowed).
void announce_joined_clients(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t flag);
// Console 0x3FB750: 1 when the slot's entry left the client map.
std::uint32_t drop_client(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t slot);

// Programs timer 0 and registers its interrupt handler; 0 when the
// registration answered -1, else 1.
std::uint32_t network_timer_setup(LevelLoadMemory& memory, LevelLoadHost& host);
// The body of the timer-0 handler 0x4292B0.
std::uint32_t network_timer_interrupt(LevelLoadMemory& memory, LevelLoadHost& host);
// One pass of the engine thread 0x4295E0 over its state word (0 not run, 1
// waiting, 2 exited): true when it waits again, false when it exited.
bool hne_thread_step(std::uint32_t& state, LevelLoadMemory& memory, LevelLoadHost& host);

// Console 0x438340: 0 or 1.
std::uint32_t headset_semaphore_update(LevelLoadMemory& memory, LevelLoadHost& host,
                                       std::uint32_t sp);
// Console 0x438770.
void check_headset_voice_stream(LevelLoadMemory& memory, LevelLoadHost& host);
// Console 0x16A580 and 0x16A450: the team data class's created and deleted
// callbacks.
void team_data_created(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t handle,
                       std::uint32_t sp);
void team_data_deleted(LevelLoadMemory& memory, LevelLoadHost& host);

}  // namespace tovik::lan
