#pragma once
// NPC transfer: the copy message that carries an NPC's AI state to another
// console, the controller swaps and the NPC info objects.

#include "lan_net_part.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik::lan {

// A controller swap the play carries out on its NPC: kind 1 runs it as
// this console's AI again, kind 2 follows another console's record;
// origin 1 when a spawn generator's network host asked for it.
struct NpcControl {
    std::uint32_t key = 0;
    std::uint8_t kind = 0;
    std::uint8_t origin = 0;
    bool operator==(const NpcControl&) const = default;
};

class LanNpcTransfer final : public LanNetPart {
public:
    using LanNetPart::LanNetPart;

    // The AI state that travels with an NPC whose ownership moves: the
    // payload of a copy message, which only the play can read or write.
    static constexpr std::size_t kNpcCopyPayloadSize = 736;
    using NpcCopyPayload = std::span<std::uint8_t, kNpcCopyPayloadSize>;
    using NpcCopyView = std::span<const std::uint8_t, kNpcCopyPayloadSize>;
    // Console 0x00158350: the copy message of the controller's NPC, 0
    // outside a network game or when the heap is out of room.
    std::uint32_t make_npc_copy_message(std::uint32_t controller);
    // Console 0x002d5ee0: the NPC is this console's AI again, from `payload`.
    void convert_npc_from_copy(std::uint32_t controller, std::uint32_t payload);
    // Console 0x00148cd0: the AI controller restored from a transfer.
    void restore_npc_from_transfer(std::uint32_t controller, std::uint32_t payload);
    std::uint64_t copy_messages = 0;
    std::uint64_t copy_conversions = 0;
    // Authored NPCs go to the play's figures; generator-spawned ones to the
    // generated NPC handler, queued in arrival order until it is installed.
    void swap_npc_controller(const NpcControl& control);
    void set_generated_npc_handler(std::function<void(const NpcControl&)> handler);
    std::vector<NpcControl> pending_npc_controls;
    // Console 0x001b3b60 for the two transfer notices: the activate notice
    // 0x00582680 (answers 1) and the control notice 0x00582730 (answers 0).
    std::uint32_t handle_npc_notice(std::uint32_t block, std::uint32_t notice);
    // The classes of those two notices, which the NPC body's own handler
    // serves (a hand-over); it serves no other console message.
    static constexpr std::uint32_t kActivateNoticeClass = 0x004E0EA0;
    static constexpr std::uint32_t kControlNoticeWord = 0x004D9300;
    // The network part of the NPC's +0x5c(0) (console 0x001b53d0): entered
    // in the NetMap, SetActive and this console's claim on its record.
    void call_npc_spawn_virtual(std::uint32_t key);
    // The NPC info objects: owner, previous owner, one active and one
    // in-terrain byte per client.
    // Console 0x001b5fe0 (cNPCInfoObject_Add) for this console's slot.
    void add_npc_info_object(std::uint32_t key);
    // The network part of a generated NPC's +0xfc.
    void add_generated_npc_info(std::uint32_t key);
    // Console 0x004361c0: the ten bytes +0x04..+0x0d of the key's info
    // object, none without one.
    std::optional<std::array<std::uint8_t, 10>> npc_info_record(std::uint32_t key);
    // The owner client of the key's info object, -1 without one or owner.
    std::int32_t npc_info_owner(std::uint32_t key);
    std::uint64_t npc_notices = 0;
    // The NPC state the play owns (closest player, readiness, enabled byte,
    // controller flags, node terrain) and the NPC ownership log lines;
    // nothing for any other address.
    // The copy message's routines; nothing for any other address.
    std::optional<std::uint32_t> npc_transfer_call(LevelLoadMemory& memory, std::uint32_t address,
                                                   std::span<const std::uint32_t> args);
    // The key of the NPC block a controller's +0x30 names, refused with
    // `refusal` for `address` unless the core registered that block.
    std::uint32_t controller_npc_key(std::uint32_t address, std::uint32_t controller);
    // Writes the AI controller back over the block's remote one.
    void make_ai_controller_again(std::uint32_t block);
    // This console's client index, computed on first use.
    std::uint32_t npc_local_slot();

    // The play session's hooks this part serves (lan_net_npc_transfer_hooks.inl).
#define TOVIK_LAN_CORE_HOOK(name, serves, ...) __VA_ARGS__ name;
#include "lan_net_npc_transfer_hooks.inl"
#undef TOVIK_LAN_CORE_HOOK
};

}  // namespace tovik::lan
