#pragma once
// Moving control of an NPC between consoles: the hand-over to a new owner,
// the resolution of a claim against the ownership tables, sending an NPC's
// state to its new owner, the stored copy message per NPC, the transfer
// deadline (45000 units of the deadline clock) and its acknowledgement, the
// pass that activates NPCs whose control arrived, and the module's teardown.
// Maps keyed by NPC key: 0x5826a0 control cells, 0x5826e0 stored copies,
// 0x582700 activation records, 0x582720 transfer deadlines.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

inline constexpr std::uint32_t kNpcControlMap = 0x5826A0;
inline constexpr std::uint32_t kNpcCopyMap = 0x5826E0;
inline constexpr std::uint32_t kNpcActivationMap = 0x582700;
inline constexpr std::uint32_t kNpcDeadlineMap = 0x582720;
inline constexpr std::uint32_t kNpcShortValueMap = 0x5826C0;
inline constexpr std::uint32_t kTransferDeadline = 45000;

// D = truncate((double)T - (double)(float)T * 0.0625), T the signed word
// 0x572538.
std::uint32_t transfer_deadline_clock(LevelLoadMemory& memory);

void npc_hand_over_control(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t npc,
                           std::uint32_t new_owner, std::uint32_t sp);
void npc_resolve_control(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t npc,
                         std::uint32_t claimed, std::uint32_t new_owner, std::uint32_t sp);
void send_npc_state(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t key_address,
                    std::uint32_t destination, std::uint32_t sp);
// AddCopyMsg (0x42d310): the first copy stored for a key stays; a later
// clone is released at once.
void add_copy_msg(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t key_address,
                  std::uint32_t message);
void start_transfer_deadline(LevelLoadMemory& memory, LevelLoadHost& host,
                             std::uint32_t key_address);
void cancel_transfer_deadline(LevelLoadMemory& memory, LevelLoadHost& host,
                              std::uint32_t key_address);
void acknowledge_transfer(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t key_address,
                          std::uint32_t sp);
void expire_transfer_deadlines(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t sp);
void apply_pending_activations(LevelLoadMemory& memory, LevelLoadHost& host);
void npc_forget_control(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t key_address);
// cNetObjectMgr_Reset (0x42e6d0).
void net_object_manager_reset(LevelLoadMemory& memory, LevelLoadHost& host);

}  // namespace tovik::lan
