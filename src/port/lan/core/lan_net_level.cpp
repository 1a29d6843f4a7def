// A level's network life on a core that may serve several levels of one LAN
// session: the start of its load (the objective numbering opened, the
// console's level-load routines run), the setup that makes the network game
// ready, the per-frame purge of handled records, and the cleanup that
// returns the core to its state between levels. The cleanup keeps what the
// session needs: the lobby services, the heap arena and the NPC region's
// next block, so one core never hands an NPC block out twice.

#include <algorithm>
#include <stdexcept>

#include "host_slot.h"
#include "lan_net_core.h"
#include "lan_net_received.h"
#include "message_list.h"

namespace tovik::lan {

namespace {

constexpr std::uint32_t kLevelNetworkGame = 0x005721C8;
constexpr std::uint32_t kLevelSessionHost = 0x005721C0;
constexpr std::uint32_t kLevelDeleteDispatch = 0x0055A2F0;
constexpr std::uint32_t kLevelOwnTag = 0xBEBAAFDE;
constexpr std::uint32_t kLevelGeneratorFirst = 0x01D39000;
// Journal kinds the play session delivers in order through the world
// message queue; a purge drops them once handled.
constexpr std::uint32_t kLevelOrderedKinds[] = {2, 9, 12, 13, 14, 15, 20, 24};

bool ordered_journal_event(const LanNetCore::RemoteHumanLifecycle& event) {
    if (event.kind == 16) return event.captured.post_flags != 1;
    return std::find(std::begin(kLevelOrderedKinds), std::end(kLevelOrderedKinds), event.kind) !=
           std::end(kLevelOrderedKinds);
}

}  // namespace

void LanNetCore::begin_level_network_load(LevelLoadHost* callbacks) {
    if (load_pump_running())
        throw std::runtime_error(
            "LAN objective access during background load pump; defer until stop_load_pump");
    const bool clean = !level_network_ready && objective_blocks.empty() &&
                       objective_state_reports.empty() && received_objective_outcomes.empty();
    if (!clean)
        throw std::runtime_error(
            "LAN level load requires previous world network cleanup before objective ID reuse");
    require_clean_netmap();
    objective_counter = 0;
    objective_block_next = kObjectiveBlocksFirst;
    level_load_host = callbacks;
    if (memory.read(kLevelNetworkGame, 1) != 0) call(memory, 0x0042A770, {});
    call(memory, 0x0016A970, {});
}

void LanNetCore::run_level_network_setup(LevelLoadHost& callbacks) {
    level_load_host = &callbacks;
    struct Lent {
        LevelLoadHost*& slot;
        ~Lent() { slot = nullptr; }
    } lent{level_load_host};
    const std::uint32_t level[] = {0x004FFB50};
    call(memory, 0x001350E0, level);
    const bool network = memory.read(kLevelNetworkGame, 1) != 0;
    if (network) {
        call(memory, 0x0042A1B0, {});
        call(memory, 0x0042B0C0, {});
        if (memory.read(kLevelSessionHost, 1) == 0) {
            call(memory, 0x00185840, {});
            call(memory, 0x003FA5D0, {});
        } else {
            call(memory, 0x0016A970, {});
            // Nothing holds a joiner back until the host's session is live
            // (0x0042b0c0 marks it at once), so a joiner's player may reach
            // the host during its load and wait in the NetMap like one
            // reaching a joiner early: unless the host creates the queued
            // humans too, that player never appears here.
            call(memory, 0x00185840, {});
        }
        call(memory, 0x00429D30, {});
    }
    level_network_ready = true;
}

void LanNetCore::erase_journaled_records() {
    // A SpecFx has its event exactly when it names a remote human.
    std::erase_if(generic_queues().received_spec_fx, [](const RemoteSpecFx& r) { return r.remote_human; });
    std::erase_if(received_typed_actions,
                  [](const RemoteTypedCharAction& r) { return r.journaled; });
    std::erase_if(received_char_actions, [](const RemoteCharAction& r) { return r.journaled; });
    std::erase_if(respawns, [](const RemoteRespawn& r) { return r.journaled; });
}

void LanNetCore::purge_handled_messages() {
    std::erase_if(remote_records, ordered_journal_event);
    locomotion_records.clear();
    generic_queues().received_timer_expirations.clear();
    generic_queues().received_max_active_npc_counts.clear();
    erase_journaled_records();
    world_messages.clear();
    // The received console messages still held go back in the order they
    // arrived, across both queues.
    while (!received_net_paths.empty() || !queued_console_messages.empty()) {
        const bool path_first =
            !received_net_paths.empty() &&
            (queued_console_messages.empty() ||
             received_net_paths.front().order <= queued_console_messages.front().order);
        std::uint32_t message = 0;
        if (path_first) {
            message = received_net_paths.front().message;
            received_net_paths.pop_front();
        } else {
            message = queued_console_messages.front().message;
            queued_console_messages.pop_front();
        }
        if (message != 0) release_message(memory, *this, message, 450);
    }
}

void LanNetCore::end_level_housekeeping() {
    if (load_pump_running())
        throw std::runtime_error("LAN end-of-level housekeeping during background load pump");
    purge_handled_messages();
    // What the play takes once a frame: its frames have stopped, and the
    // debrief's network updates would otherwise queue more of it until the
    // level's network cleanup.
    discard_level_generic_records();
    received_body_natives.clear();
    trigger_events.clear();
    hotbox_messages.clear();
    lift_locks.clear();
    add_checkpoints.clear();
    respawns.clear();
    received_weapon_messages.clear();
    received_char_actions.clear();
    received_typed_actions.clear();
    held_item_changes.clear();
    captured_actor_messages.clear();
    remote_human_body_events.clear();
}

void LanNetCore::clean_level_network(bool keep_session) {
    if (load_pump_running())
        throw std::runtime_error("LAN level unload requires the load pump to be stopped.");
    level_network_ready = false;
    purge_handled_messages();
    for (const auto& [key, block] : npc_blocks)
        if (memory.read(block + 4, 4) == kLevelOwnTag)
            host_slot(library_.destroy_net_object, "LanNetLibrary", "destroy_net_object")(
                memory, *this, block);
    level_load_host = nullptr;
    agent_data_receiver = nullptr;
    end_level_receiver = nullptr;
    kick_receiver = nullptr;
    global_timer_receiver = nullptr;
    client_interact_receiver = nullptr;
    personal_timer_receiver = nullptr;
    remote_delete_receiver = nullptr;
    lobby_exit_service = nullptr;
    // The play session's callbacks for this level.
    check_stamp_source = nullptr;
    spawned_presence = nullptr;
    placed_object_lookup = nullptr;
    generated_npc_handler = nullptr;
    generator_snapshot_source = nullptr;
    net_activate_hook = nullptr;
    authored_npc_swap_hook = nullptr;
    named_npc_receiver = nullptr;
    position_provider = nullptr;
    target_stamp_source = nullptr;
    npc_closest_player = nullptr;
    npc_controller_flags = nullptr;
    npc_readiness = nullptr;
    npc_5d = nullptr;
    npc_gobj_enabled = nullptr;
    npc_node_terrain = nullptr;
    npc_actor_root_bytes = nullptr;
    npc_60 = nullptr;
    memory.write(0x01D44080, 4, 0);
    for (const auto& [key, block] : floor_mirrors) {
        const std::uint32_t release[] = {0, block};
        call(memory, 0x0036B130, release);
    }
    floor_mirrors.clear();
    discard_pending_messages();
    // What the play did not take of this level would block the next one's
    // start (the objective lists) or reach it as its own.
    objective_state_reports.clear();
    pending_hud_objective_removals.clear();
    pending_ni_shuttles.clear();
    captured_actor_messages.clear();
    remote_human_body_events.clear();
    received_health.clear();
    remote_human_lifecycles.clear();
    {
        const std::lock_guard<std::mutex> lock(lookup_mutex);
        object_lookup = nullptr;
    }
    clear_particle_placements();
    remote_humans.clear();
    remote_records.clear();
    incarnations.clear();
    remote_human_set.clear();
    remote_humans_by_object.clear();
    clear_generators();
    generator_block_next = kLevelGeneratorFirst;
    npc_blocks.clear();
    received_hotbox_blocks.clear();
    received_hotbox_next = kHotboxBlocksFirst;
    spawn_generators.clear();
    local_object_ids.ids.clear();
    named_after_ready.clear();
    early_authored.clear();
    early_authored_order.clear();
    authored_registered.clear();
    authored_npc_resets.clear();
    named_npc_flags.clear();
    npc_block_free_list.clear();
    objective_blocks.clear();
    key_map.clear();
    constructed_lists.clear();
    unhandled_char_action_keys.clear();
    pending_npc_controls.clear();
    net_deactivated_keys.clear();
    local_human_bound = false;
    local_floor_record.reset();
    local_inventory_applied = false;
    deferred_release_carry_ms = 0.0;
    held_item_changes.clear();
    received_weapon_messages.clear();
    received_char_actions.clear();
    // A kept room's next level creates its pathed objects' info objects anew.
    pathed_info_objects.clear();
    published_paths.clear();
    memory.write(0x01D43584, 4, 0);
    memory.write(0x01D43268, 1, 0);
    memory.write(0x01D43B3C, 4, 0);
    memory.write(0x01D43B40, 4, 0);
    if (!keep_session) {
        lobby_update_service = nullptr;
        memory.write(0x00572480, 4, 0);
        memory.write(0x00572488, 1, 0);
    }
    room_retained = keep_session;
}

void LanNetCore::detach_remote_deletes() {
    if (load_pump_running()) throw std::runtime_error("Remote delete detach during load pump");
    if (memory.read(kLevelDeleteDispatch, 4) != 0)
        throw std::runtime_error("Remote delete detach during callback dispatch");
    while (!pending_remote_deletes.empty()) {
        const std::uint32_t object = pending_remote_deletes.begin()->first;
        const std::uint32_t words[] = {object};
        call(memory, 0x003EA0E0, words);
        // A release that did not unregister its object would loop for ever.
        if (!pending_remote_deletes.empty() && pending_remote_deletes.begin()->first == object)
            throw_unhosted(0x003EA0E0, "a remote delete that stayed registered after its detach");
    }
    remote_delete_receiver = nullptr;
}

void LanNetCore::advance_deferred_releases(double elapsed_ms) {
    if (!(elapsed_ms >= 0.0) || elapsed_ms > 3600000.0)
        throw std::runtime_error("Deferred releases: a frame time outside 0 to an hour");
    deferred_release_carry_ms += elapsed_ms;
    const auto whole = static_cast<std::uint32_t>(deferred_release_carry_ms);
    deferred_release_carry_ms -= whole;
    if (whole == 0) return;
    const std::uint32_t words[] = {whole, whole};
    call(memory, 0x003E9E30, words);
}

}  // namespace tovik::lan
