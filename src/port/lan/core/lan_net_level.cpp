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
#include "lan_net_engine_objects.h"
#include "lan_net_generic_messages.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_level_network.h"
#include "lan_net_npc_control.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"
#include "lan_net_path_objects.h"
#include "lan_net_session.h"
#include "lan_net_system_messages.h"
#include "lan_net_typed_receives.h"
#include "lan_net_world_receives.h"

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

bool ordered_journal_event(const RemoteHumanLifecycle& event) {
    if (event.kind == 16) return event.captured.post_flags != 1;
    return std::find(std::begin(kLevelOrderedKinds), std::end(kLevelOrderedKinds), event.kind) !=
           std::end(kLevelOrderedKinds);
}

}  // namespace

void LanLevelNetwork::begin_level_network_load(LevelLoadHost* callbacks) {
    if (core_.load_pump_running())
        throw std::runtime_error(
            "LAN objective access during background load pump; defer until stop_load_pump");
    const bool clean = !level_network_ready && core_.object_manager().objective_blocks.empty() &&
                       core_.engine_objects().objective_state_reports.empty() && core_.typed_receives().received_objective_outcomes.empty();
    if (!clean)
        throw std::runtime_error(
            "LAN level load requires previous world network cleanup before objective ID reuse");
    core_.engine_objects().require_clean_netmap();
    core_.object_manager().objective_counter = 0;
    core_.object_manager().objective_block_next = LanObjectManager::kObjectiveBlocksFirst;
    level_load_host = callbacks;
    if (core_.memory.read(kLevelNetworkGame, 1) != 0) core_.call(core_.memory, 0x0042A770, {});
    core_.call(core_.memory, 0x0016A970, {});
}

void LanLevelNetwork::run_level_network_setup(LevelLoadHost& callbacks) {
    level_load_host = &callbacks;
    struct Lent {
        LevelLoadHost*& slot;
        ~Lent() { slot = nullptr; }
    } lent{level_load_host};
    const std::uint32_t level[] = {0x004FFB50};
    core_.call(core_.memory, 0x001350E0, level);
    const bool network = core_.memory.read(kLevelNetworkGame, 1) != 0;
    if (network) {
        core_.call(core_.memory, 0x0042A1B0, {});
        core_.call(core_.memory, 0x0042B0C0, {});
        if (core_.memory.read(kLevelSessionHost, 1) == 0) {
            core_.call(core_.memory, 0x00185840, {});
            core_.call(core_.memory, 0x003FA5D0, {});
        } else {
            core_.call(core_.memory, 0x0016A970, {});
            // Nothing holds a joiner back until the host's session is live
            // (0x0042b0c0 marks it at once), so a joiner's player may reach
            // the host during its load and wait in the NetMap like one
            // reaching a joiner early: unless the host creates the queued
            // humans too, that player never appears here.
            core_.call(core_.memory, 0x00185840, {});
        }
        core_.call(core_.memory, 0x00429D30, {});
    }
    level_network_ready = true;
}

void LanLevelNetwork::erase_journaled_records() {
    // A SpecFx has its event exactly when it names a remote human.
    std::erase_if(core_.generic_messages().generic_queues().received_spec_fx, [](const RemoteSpecFx& r) { return r.remote_human; });
    std::erase_if(core_.typed_receives().received_typed_actions,
                  [](const RemoteTypedCharAction& r) { return r.journaled; });
    std::erase_if(core_.typed_receives().received_char_actions, [](const RemoteCharAction& r) { return r.journaled; });
    std::erase_if(core_.world_receives().respawns, [](const RemoteRespawn& r) { return r.journaled; });
}

void LanLevelNetwork::purge_handled_messages() {
    std::erase_if(core_.journal().remote_records, ordered_journal_event);
    core_.system_messages().locomotion_records.clear();
    core_.generic_messages().generic_queues().received_timer_expirations.clear();
    core_.generic_messages().generic_queues().received_max_active_npc_counts.clear();
    erase_journaled_records();
    core_.system_messages().world_messages.clear();
    // The received console messages still held go back in the order they
    // arrived, across both queues.
    while (!core_.system_messages().received_net_paths.empty() || !core_.system_messages().queued_console_messages.empty()) {
        const bool path_first =
            !core_.system_messages().received_net_paths.empty() &&
            (core_.system_messages().queued_console_messages.empty() ||
             core_.system_messages().received_net_paths.front().order <= core_.system_messages().queued_console_messages.front().order);
        std::uint32_t message = 0;
        if (path_first) {
            message = core_.system_messages().received_net_paths.front().message;
            core_.system_messages().received_net_paths.pop_front();
        } else {
            message = core_.system_messages().queued_console_messages.front().message;
            core_.system_messages().queued_console_messages.pop_front();
        }
        if (message != 0) release_message(core_.memory, core_, message, 450);
    }
}

void LanLevelNetwork::end_level_housekeeping() {
    if (core_.load_pump_running())
        throw std::runtime_error("LAN end-of-level housekeeping during background load pump");
    purge_handled_messages();
    // What the play takes once a frame: its frames have stopped, and the
    // debrief's network updates would otherwise queue more of it until the
    // level's network cleanup.
    core_.generic_messages().discard_level_generic_records();
    core_.world_receives().received_body_natives.clear();
    core_.world_receives().trigger_events.clear();
    core_.world_receives().hotbox_messages.clear();
    core_.world_receives().lift_locks.clear();
    core_.world_receives().add_checkpoints.clear();
    core_.world_receives().respawns.clear();
    core_.humans().received_weapon_messages.clear();
    core_.typed_receives().received_char_actions.clear();
    core_.typed_receives().received_typed_actions.clear();
    core_.humans().held_item_changes.clear();
    core_.journal().captured_actor_messages.clear();
    core_.journal().remote_human_body_events.clear();
}

void LanLevelNetwork::clean_level_network(bool keep_session) {
    if (core_.load_pump_running())
        throw std::runtime_error("LAN level unload requires the load pump to be stopped.");
    level_network_ready = false;
    purge_handled_messages();
    for (const auto& [key, block] : core_.object_manager().npc_blocks)
        if (core_.memory.read(block + 4, 4) == kLevelOwnTag)
            host_slot(core_.library_.destroy_net_object, "LanNetLibrary", "destroy_net_object")(
                core_.memory, core_, block);
    level_load_host = nullptr;
    core_.session().agent_data_receiver = nullptr;
    core_.session().end_level_receiver = nullptr;
    core_.session().kick_receiver = nullptr;
    core_.session().global_timer_receiver = nullptr;
    core_.session().client_interact_receiver = nullptr;
    core_.session().personal_timer_receiver = nullptr;
    core_.session().remote_delete_receiver = nullptr;
    core_.session().lobby_exit_service = nullptr;
    // The play session's callbacks for this level.
    core_.humans().check_stamp_source = nullptr;
    core_.object_manager().spawned_presence = nullptr;
    core_.object_manager().placed_object_lookup = nullptr;
    core_.npc_transfer().generated_npc_handler = nullptr;
    generator_snapshot_source = nullptr;
    net_activate_hook = nullptr;
    core_.npc_transfer().authored_npc_swap_hook = nullptr;
    core_.humans().named_npc_receiver = nullptr;
    core_.humans().position_provider = nullptr;
    core_.object_manager().target_stamp_source = nullptr;
    core_.npc_control().npc_closest_player = nullptr;
    core_.npc_control().npc_controller_flags = nullptr;
    core_.npc_control().npc_readiness = nullptr;
    core_.npc_control().npc_5d = nullptr;
    core_.npc_control().npc_gobj_enabled = nullptr;
    core_.npc_control().npc_node_terrain = nullptr;
    core_.npc_control().npc_actor_root_bytes = nullptr;
    core_.npc_control().npc_60 = nullptr;
    core_.memory.write(0x01D44080, 4, 0);
    for (const auto& [key, block] : core_.object_manager().floor_mirrors) {
        const std::uint32_t release[] = {0, block};
        core_.call(core_.memory, 0x0036B130, release);
    }
    core_.object_manager().floor_mirrors.clear();
    core_.humans().discard_pending_messages();
    // What the play did not take of this level would block the next one's
    // start (the objective lists) or reach it as its own.
    core_.engine_objects().objective_state_reports.clear();
    core_.engine_objects().pending_hud_objective_removals.clear();
    core_.engine_objects().pending_ni_shuttles.clear();
    core_.journal().captured_actor_messages.clear();
    core_.journal().remote_human_body_events.clear();
    core_.humans().received_health.clear();
    core_.humans().remote_human_lifecycles.clear();
    {
        const std::lock_guard<std::mutex> lock(core_.generic_messages().lookup_mutex);
        core_.generic_messages().object_lookup = nullptr;
    }
    core_.object_manager().clear_particle_placements();
    core_.humans().remote_humans.clear();
    core_.journal().remote_records.clear();
    core_.object_manager().incarnations.clear();
    core_.humans().remote_human_set.clear();
    core_.humans().remote_humans_by_object.clear();
    core_.object_manager().clear_generators();
    core_.object_manager().generator_block_next = kLevelGeneratorFirst;
    core_.object_manager().npc_blocks.clear();
    core_.object_manager().received_hotbox_blocks.clear();
    core_.object_manager().received_hotbox_next = LanObjectManager::kHotboxBlocksFirst;
    core_.object_manager().spawn_generators.clear();
    core_.object_manager().local_object_ids.ids.clear();
    core_.npc_control().named_after_ready.clear();
    core_.npc_control().early_authored.clear();
    core_.npc_control().early_authored_order.clear();
    core_.npc_control().authored_registered.clear();
    core_.npc_control().authored_npc_resets.clear();
    core_.npc_control().named_npc_flags.clear();
    core_.object_manager().npc_block_free_list.clear();
    core_.object_manager().objective_blocks.clear();
    core_.object_manager().key_map.clear();
    core_.object_manager().constructed_lists.clear();
    core_.unhandled_char_action_keys.clear();
    core_.npc_transfer().pending_npc_controls.clear();
    net_deactivated_keys.clear();
    core_.humans().local_human_bound = false;
    core_.humans().local_floor_record.reset();
    core_.humans().local_inventory_applied = false;
    deferred_release_carry_ms = 0.0;
    core_.humans().held_item_changes.clear();
    core_.humans().received_weapon_messages.clear();
    core_.typed_receives().received_char_actions.clear();
    // A kept room's next level creates its pathed objects' info objects anew.
    core_.path_objects().pathed_info_objects.clear();
    core_.path_objects().published_paths.clear();
    core_.memory.write(0x01D43584, 4, 0);
    core_.memory.write(0x01D43268, 1, 0);
    core_.memory.write(0x01D43B3C, 4, 0);
    core_.memory.write(0x01D43B40, 4, 0);
    if (!keep_session) {
        core_.session().lobby_update_service = nullptr;
        core_.memory.write(0x00572480, 4, 0);
        core_.memory.write(0x00572488, 1, 0);
    }
    room_retained = keep_session;
}

void LanLevelNetwork::detach_remote_deletes() {
    if (core_.load_pump_running()) throw std::runtime_error("Remote delete detach during load pump");
    if (core_.memory.read(kLevelDeleteDispatch, 4) != 0)
        throw std::runtime_error("Remote delete detach during callback dispatch");
    while (!core_.object_manager().pending_remote_deletes.empty()) {
        const std::uint32_t object = core_.object_manager().pending_remote_deletes.begin()->first;
        const std::uint32_t words[] = {object};
        core_.call(core_.memory, 0x003EA0E0, words);
        // A release that did not unregister its object would loop for ever.
        if (!core_.object_manager().pending_remote_deletes.empty() && core_.object_manager().pending_remote_deletes.begin()->first == object)
            LanNetCore::throw_unhosted(0x003EA0E0, "a remote delete that stayed registered after its detach");
    }
    core_.session().remote_delete_receiver = nullptr;
}

void LanLevelNetwork::advance_deferred_releases(double elapsed_ms) {
    if (!(elapsed_ms >= 0.0) || elapsed_ms > 3600000.0)
        throw std::runtime_error("Deferred releases: a frame time outside 0 to an hour");
    deferred_release_carry_ms += elapsed_ms;
    const auto whole = static_cast<std::uint32_t>(deferred_release_carry_ms);
    deferred_release_carry_ms -= whole;
    if (whole == 0) return;
    const std::uint32_t words[] = {whole, whole};
    core_.call(core_.memory, 0x003E9E30, words);
}

}  // namespace tovik::lan
