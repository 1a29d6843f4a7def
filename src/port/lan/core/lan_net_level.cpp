// The end of a LAN level on the core: what the level registered goes, what
// the LAN game itself keeps (the lobby, the transport, the heap arena's
// cursors) stays for the next level.

#include <stdexcept>

#include "lan_net_core.h"

namespace tovik::lan {

void LanNetCore::unload_level(bool retain_room) {
    if (load_pump_running())
        throw std::runtime_error("LAN level unload requires the load pump to be stopped.");
    clear_generators();
    discard_pending_messages();
    key_map.clear();
    npc_blocks.clear();
    npc_block_free_list.clear();
    npc_block_next = kNpcBlocksFirst;
    spawn_generators.clear();
    authored_npc_resets.clear();
    early_authored.clear();
    early_authored_order.clear();
    authored_registered.clear();
    named_after_ready.clear();
    named_npc_flags.clear();
    received_hotbox_blocks.clear();
    received_hotbox_next = kHotboxBlocksFirst;
    objective_blocks.clear();
    objective_counter = 0;
    objective_block_next = kObjectiveBlocksFirst;
    placement_blocks.clear();
    placement_block_next = kPlacementBlocksFirst;
    remote_human_set.clear();
    remote_humans_by_object.clear();
    incarnations.clear();
    constructed_lists.clear();
    pending_remote_deletes.clear();
    unhandled_char_action_keys.clear();
    local_human_bound = false;
    pending_npc_controls.clear();
    local_floor_record.reset();
    local_inventory_applied = false;
    held_item_changes.clear();
    received_weapon_messages.clear();

    position_provider = nullptr;
    target_stamp_source = nullptr;
    check_stamp_source = nullptr;
    spawned_presence = nullptr;
    placed_object_lookup = nullptr;
    npc_closest_player = nullptr;
    npc_controller_flags = nullptr;
    npc_readiness = nullptr;
    npc_5d = nullptr;
    npc_gobj_enabled = nullptr;
    npc_node_terrain = nullptr;
    npc_actor_root_bytes = nullptr;
    npc_60 = nullptr;
    npc_receiver = nullptr;
    agent_data_receiver = nullptr;
    end_level_receiver = nullptr;
    kick_receiver = nullptr;
    global_timer_receiver = nullptr;
    client_interact_receiver = nullptr;
    personal_timer_receiver = nullptr;
    remote_delete_receiver = nullptr;

    room_retained = retain_room;
    level_loaded = false;
}

}  // namespace tovik::lan
