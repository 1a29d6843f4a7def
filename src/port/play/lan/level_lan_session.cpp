#include "level_lan_session.h"

#include <array>
#include <bit>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "actor_animation_receivers.h"
#include "actor_level_end.h"
#include "actor_world.h"
#include "camera_rotation.h"
#include "combat_world.h"
#include "edge_requests.h"
#include "lan_game_transport.h"
#include "lan_net_received.h"
#include "lan_net_engine_objects_takes.h"
#include "mission_script_host.h"
#include "npc_ai_controller.h"
#include "npc_copy_hooks.h"
#include "npc_roster_step.h"
#include "physical_state.h"
#include "received_ai_notice_delivery.h"
#include "received_objectives.h"
#include "solo_actor_simulation.h"
#include "lan_net_engine_objects.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_npc_control.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"
#include "lan_net_system_messages.h"
#include "lan_net_typed_receives.h"

namespace tovik::play::netbind {
namespace {

constexpr std::uint32_t kSessionNetworkLevelLoad = 0x001350E0;
// The player's game state while the level plays.
constexpr std::uint8_t kSessionPlayingState = 15;
// Set by the console's player-left callback (00429920) when the client that
// left was the session host's.
constexpr std::uint32_t kSessionHostLeft = 0x00572410;

}  // namespace

LanPlayerPose actor_player_pose(ActorWorld& world, std::uint64_t player) {
    SoloActorSimulation& actor = world.actor(player);
    const RootTransform root = actor.root_matrix();
    LanPlayerPose pose;
    pose.position = {root.position[0], root.position[1], root.position[2]};
    const std::array<Float4, 3> rows = camera_rotation_matrix(root.rotation);
    for (std::size_t r = 0; r < 3; ++r) pose.rotation[r] = {rows[r][0], rows[r][1], rows[r][2]};
    pose.health = actor.health().hit_points;
    const ActorPhysicalFrameState& physical = actor.physical_state();
    if (physical.floor_found != 0) {
        std::array<std::uint32_t, 4> plane{};
        for (std::size_t i = 0; i < plane.size(); ++i)
            plane[i] = std::bit_cast<std::uint32_t>(physical.floor_plane[i]);
        pose.support = plane;
        pose.support_geometry = physical.floor_geometry;
    }
    pose.motion_flags = static_cast<std::int32_t>(actor.status_record().motion_flags);
    pose.stealth_flags = static_cast<std::int32_t>(actor.stealth_state().movement_flags);
    pose.locomotion_24 = actor.locomotion().byte_24;
    pose.locomotion_25 = actor.locomotion().byte_25;
    pose.net_byte = actor.net_byte_31b5();
    pose.free_response = physical.response.free;
    pose.knocked_out = actor.health().knocked_out;
    return pose;
}

LevelLanSession::LevelLanSession(LevelLanInputs inputs)
    : core_(inputs.core),
      world_(inputs.world),
      player_(inputs.player),
      out_(inputs.out),
      scripts_(inputs.scripts),
      generators_(std::move(inputs.generators)),
      game_state_(std::move(inputs.game_state)),
      player_inventory_(std::move(inputs.player_inventory)),
      object_keys_of_geometry_(inputs.object_keys_of_geometry),
      remote_proxies_(std::move(inputs.remote_humans)),
      states_(inputs.world),
      keys_(rosters_, &inputs.core, states_),
      named_sources_{std::move(inputs.roster_name), {}},
      actor_network_(inputs.world) {
    npc_binding_.reset(new NpcNetworkBinding{rosters_,
                                             keys_,
                                             &core_,
                                             world_,
                                             out_,
                                             std::move(inputs.filter),
                                             {},
                                             inputs.script_npcs,
                                             {}});
    // A swap to the remote controller follows the owner's block through
    // the core's per-key services.
    npc_binding_->remote_link_for_key = [this](std::uint32_t key) {
        return keys_.make_npc_remote_link(key);
    };
    remote_humans_ = std::make_unique<RemoteHumanBinding>(rosters_, keys_, core_, states_, out_);
    sections_.reset(new NpcNetworkSections{*npc_binding_, {}, {}, {}});
    ai_notices_.reset(new AiNoticeNetwork{*npc_binding_, {}, {}, nullptr, {}});
    ai_notices_->world_receiver = ai_notices_.get();
    remote_humans_->mission = scripts_;
    for (const AuthoredNpcSource& npc : inputs.authored_npcs) {
        if (npc.controller == nullptr)
            throw std::invalid_argument("LAN: the authored NPC of population record " +
                                        std::to_string(npc.record_id) + " has no AI controller");
        NpcFigure figure;
        figure.record_id = npc.record_id;
        figure.name = named_sources_.roster_name
                          ? named_sources_.roster_name(npc.record_id).value_or("")
                          : std::string();
        figure.key = npc.key;
        figure.actor = npc.actor;
        figure.controller = lent_controller(npc.controller);
        rosters_.add_figure(std::move(figure));
    }
    add_remote_human_slots(rosters_, world_, remote_proxies_);
    remote_humans_->world = remote_human_world(
        {world_, player_, core_, remote_proxies_, inputs.script_npcs, inputs.los,
         [this] { return scripts_; }, out_,
         [this](std::uint64_t record) {
             return named_sources_.roster_name && named_sources_.roster_name(record).has_value();
         },
         inputs.navigation_tuning, &rosters_, std::move(inputs.returning_human),
         std::move(inputs.figure_created), [this] { return &remote_look_; }});
    // Lent before the load pump starts: the pump's receipts may already
    // name a placed object, and the core keeps it to the level's cleanup.
    core_.object_manager().placed_object_lookup = std::move(inputs.placed_objects);
    NetworkLevelHandOver hand_over = std::move(inputs.hand_over);
    hand_over.frontend_core = &core_;
    begin_network_level_load(start_, hand_over, out_);

    receive_pump_.core = &core_;
    net_paths_.rosters = &rosters_;
    net_paths_.keys = &keys_;
    net_paths_.actor_simulation = [this](std::uint64_t actor) -> SoloActorSimulation& {
        return world_.actor(actor);
    };
    net_paths_.out = &out_;
    receive_pump_.net_path_requests = [this](const lan::RemoteNetPath& path) {
        receive_net_path(net_paths_, path, frame_);
    };

    event_step_.core = &core_;
    event_step_.out = &out_;
    event_step_.actor_of_key = [this](std::uint32_t key) { return keys_.actor_of_lan_key(key); };
    event_step_.world.scripts = scripts_;
    event_step_.world.actor_of_key = event_step_.actor_of_key;
    event_step_.world.live_remote_key = [this](std::uint32_t key) {
        for (const LanRemote& slot : rosters_.lan_remotes)
            if (!slot.retired && slot.belongs_to(key)) return true;
        return false;
    };
    // A spawned NPC is its record's NPC to the scripts.
    event_step_.world.spawned_npc_id = [this](std::uint64_t actor) -> std::optional<std::uint32_t> {
        const auto spawned = rosters_.spawned_npcs().find(static_cast<std::uint32_t>(actor));
        if (spawned == rosters_.spawned_npcs().end()) return std::nullopt;
        return spawned->second.npc_id;
    };
    event_step_.world.remote_human_current = [this](std::uint32_t key, std::uint64_t token) {
        const auto known = rosters_.human_token_of_key.find(key);
        return remote_humans_->applying_slot(key) != nullptr &&
               known != rosters_.human_token_of_key.end() && known->second == token;
    };
    event_step_.world.take_hud_removals = [this] {
        std::vector<ReceivedHudRemoval> removals;
        for (const lan::HudObjectiveRemoval& r : core_.engine_objects().take_received_hud_removals())
            removals.push_back({r.objective, r.sender});
        return removals;
    };
    event_step_.take_net_deactivated_keys = [this] { return core_.level_network().take_net_deactivated_keys(); };
    event_step_.deactivate = [this](std::uint64_t actor) { world_.deactivate(actor, false); };
    event_step_.world_transform = [this](std::uint64_t actor) {
        return world_.actor(actor).root_matrix().position;
    };
    npc_messages_.core = &core_;
    npc_messages_.rosters = &rosters_;
    npc_messages_.keys = &keys_;
    npc_messages_.script_npcs = inputs.script_npcs;
    npc_messages_.world = &world_;
    npc_messages_.player = player_;
    npc_messages_.frame_count = [this] { return frame_; };
    npc_messages_.out = &out_;
    event_step_.receive_npc_message = [this](const lan::RemoteNpcMessage& message,
                                             std::uint32_t frame) {
        receive_remote_npc_message(npc_messages_, message, frame);
    };
    actor_hooks_.core = &core_;
    actor_hooks_.keys = &keys_;
    actor_hooks_.world = &actor_network_;
    actor_hooks_.out = &out_;
    // The actor simulation has slots for the network game with its damage
    // hook and for the AI notices, which a joiner forwards to the host. Its
    // invulnerability changes (a revive's protection, set_invulnerable) go
    // through its network burning notifier, and its ladder slide (the second
    // pad byte, which pad actions 28 and 29 set and clear) through its
    // network pad notifier, each with the controlled byte as the mirror's
    // publish flag.
    actor_hooks_.install_hooks = [this](std::uint64_t actor, ActorNetworkHookSet set) {
        SoloActorSimulation& simulation = world_.actor(actor);
        simulation.set_network_binding(set.network_game, set.host, std::move(set.damage));
        simulation.set_network_burning_notifier(std::move(set.invulnerability));
        simulation.set_network_pad_notifier(std::move(set.ladder_slide));
        simulation.set_frame_stamp_source(std::move(set.frame_stamp));
        simulation.set_network_ai_notification_receiver(
            [this, actor](const ActorAiNotification& notice) {
                return forward_ai_notice_to_host(*ai_notices_, actor, notice);
            });
    };
    event_step_.apply_network_actor_state = [this](std::uint32_t frame) {
        apply_network_actor_state(actor_hooks_, frame);
    };
    // A notice another console sent reaches its actor when the ordered world
    // messages do. The level lends no combat session here, so a sender only
    // the combat session knows is refused by the delivery naming it.
    ReceivedAiNoticeSources notice_sources;
    notice_sources.apply_network_state = [this](std::uint64_t) {
        apply_network_actor_state(actor_hooks_, frame_);
    };
    ai_notices_->deliver = received_ai_notice_delivery(*ai_notices_, std::move(notice_sources));
    event_step_.log_npc_network_diagnostics = [this](std::uint32_t frame) {
        log_npc_network_diagnostics(diagnostics_, *npc_binding_, frame);
    };
    // The byte actions write the bytes the human blocks mirror of an actor.
    character_actions_.set_locomotion_byte = [this](std::uint64_t actor, std::uint32_t byte,
                                                    bool on) {
        SoloActorSimulation::LocomotionRecord& record = world_.actor(actor).locomotion();
        (byte == 24 ? record.byte_24 : record.byte_25) = on ? 1 : 0;
    };
    character_actions_.receive_network_locomotion = [this](std::uint64_t actor, const ActionVector& vector,
                                                           float first, float second, std::uint8_t type) {
        world_.actor(actor).receive_network_locomotion(vector, first, second, type);
    };
    // A remote player's interaction parameters: a jump to grab, a ladder
    // exit or a ledge action at the placement (rotation, then position) it
    // sent, in the frame of the support it names when this level has it.
    character_actions_.receive_interact_action = [this](std::uint64_t actor, std::uint8_t action,
                                                        std::uint32_t value,
                                                        std::optional<std::uint64_t> support,
                                                        const ActionVector& rotation,
                                                        const ActionVector& position) {
        ActorLedgeActionMessage placement;
        placement.owner = support.value_or(0);
        placement.has_owner = support ? 1 : 0;
        placement.placement = {rotation, position};
        world_.actor(actor).receive_interact_params(action, value, placement, rotation, position);
    };
    character_actions_.out = &out_;
    character_actions_.set_paired_state_bytes = [this](std::uint64_t actor, std::uint8_t value) {
        world_.actor(actor).set_paired_state_bytes(value);
    };
    event_step_.apply_character_actions = [this](std::uint32_t frame) {
        // The basic actions first: those of kind 0 went through the world
        // message queue with their journal events, the rest are here.
        const std::vector<lan::RemoteCharAction> basic = core_.typed_receives().take_received_character_actions();
        if (!basic.empty()) remote_humans_->apply_frame_basic_actions(basic, frame);
        const std::vector<lan::RemoteTypedCharAction> typed =
            core_.typed_receives().take_received_typed_character_actions();
        if (!typed.empty())
            apply_frame_typed_actions(character_actions_, keys_, typed, frame, out_);
    };
    damage_.core = &core_;
    damage_.actors = &world_;
    damage_.actor_of_key = event_step_.actor_of_key;
    damage_.human_token_of_key = &rosters_.human_token_of_key;
    damage_.out = &out_;
    event_step_.apply_damage_messages = [this](std::uint32_t frame) {
        apply_received_damage_messages(damage_, frame);
    };
    // The core's take applies each received weapon operation to its
    // console inventory replica and clears their journal events with the
    // queue (those the lifecycle step replayed in order left the queue with
    // the journal); with a combat session the figure of the human it names
    // takes it too (any life state), while the message still names that
    // figure's incarnation.
    event_step_.apply_weapon_messages = [this](std::uint32_t frame) {
        for (const lan::RemoteWeaponMessage& r : core_.humans().take_received_weapon_messages()) {
            const std::optional<RemoteCombat>& combat = remote_humans_->combat;
            if (!combat) continue;
            const std::optional<std::uint64_t> actor = keys_.actor_of_lan_key(r.target_key, true);
            if (!actor || world_.deleted(*actor) || !core_.session().queued_target_current(r.target, world_.key(*actor)))
                continue;
            const std::string done = play::wired_operation(combat->apply_weapon_operation, "the combat session",
                                                           "apply_remote_weapon_operation")(
                *actor, r.operation, r.argument, r.value);
            out_ << "LAN: cNetWeaponMsg key 0x" << lan::hex8_text(r.target_key) << " operation "
                 << unsigned{r.operation} << " -> " << done << " at frame " << frame << "\n";
        }
    };
}

LevelLanSession::~LevelLanSession() {
    // What the core logged since the last frame (a message a world step
    // handled in the level's last frame) is printed before the level goes.
    flush_lan_log(start_, out_);
    try {
        if (core_.load_pump_running()) core_.stop_load_pump();
    } catch (const std::exception& e) {
        std::cerr << "Player message teardown: " << e.what() << "\n";
    }
    // The remote deletes still queued name this level's humans, whose
    // binding goes below: they run now, and the receiver goes with them.
    if (set_up_) {
        try {
            core_.level_network().detach_remote_deletes();
        } catch (const std::exception& e) {
            std::cerr << "Remote delete teardown: " << e.what() << "\n";
        }
    }
    if (core_.level_network().level_network_ready) {
        remote_humans_.reset();
        core_.level_network().clean_level_network(keep_session_);
        out_ << "LAN (port-only, 132ln5e): the level's network cleaned"
             << (keep_session_ ? " (the session goes on)" : "") << "\n";
    } else {
        core_.object_manager().placed_object_lookup = nullptr;
    }
    remove_play_key_stamps(core_);
    // The hooks and queued deliveries name this level's NPCs and notices,
    // which go with it; the core stays for the room's next level.
    core_.npc_transfer().copy_fill_hook = nullptr;
    core_.npc_transfer().copy_convert_hook = nullptr;
    core_.npc_transfer().copy_restore_hook = nullptr;
    clear_roster_callbacks(core_);
    core_.object_manager().spawned_presence = nullptr;
    core_.npc_control().npc_readiness = nullptr;
    core_.npc_control().npc_node_terrain = nullptr;
    core_.npc_transfer().activate_zero_hook = nullptr;
    core_.npc_transfer().authored_npc_swap_hook = nullptr;
    core_.humans().named_npc_receiver = nullptr;
    core_.npc_transfer().generated_npc_handler = nullptr;
    core_.session().npc_receiver = nullptr;
    const void* notices = ai_notices_.get();
    std::erase_if(core_.system_messages().world_messages, [notices](const lan::QueuedWorldMessage& m) {
        return m.receiver == notices;
    });
}

void LevelLanSession::start_authored_npcs(bool defer_start_handlers) {
    // The combat session, made after this, lends its object lookup when it
    // exists. A peer may ask for an NPC's copy before that (a joiner whose
    // level started first walks into the guard's box while this console's
    // setup still runs): until the lookup is lent no object ID names an
    // object here, as the level has no combat objects yet, rather than the
    // peer's request ending this console's level.
    copy_sources_.object_by_id = [this](std::int32_t id) -> std::uint64_t {
        const std::lock_guard lock(combat_lookup_mutex_);
        return combat_lookup_ ? combat_lookup_(id) : 0;
    };
    copy_sources_.actor_live = [this](std::uint64_t handle) {
        for (std::uint64_t actor = 0; actor < world_.size(); ++actor)
            if (!world_.deleted(actor) && world_.actor(actor).handle() == handle) return true;
        return false;
    };
    core_.run_load_transaction([this] {
        install_roster_callbacks(*npc_binding_, copy_sources_);
        give_authored_network_hosts(*npc_binding_);
        give_authored_transfer_steps(*npc_binding_);
        // The core asks the play about its NPCs by key from here on.
        install_npc_activation_network_hooks(*npc_binding_);
        install_npc_control_network_hooks(*npc_binding_);
    });
    netbind::start_authored_npcs(*npc_binding_, scripts_, defer_start_handlers);
}

void LevelLanSession::lend_mission_scripts(MissionScriptHost& scripts) {
    scripts.set_network_context(start_.network_game, start_.session_host);
    scripts_ = &scripts;
    remote_humans_->mission = scripts_;
    npc_messages_.scripts = scripts_;
    event_step_.world.scripts = scripts_;
    // Console messages queued to level objects reach the scripts' "Message"
    // handlers first.
    receive_pump_.actor_messages = [this](std::uint32_t clone, std::uint32_t target) {
        return play::filter_raw_network_message(clone, target, core_, *scripts_,
                                                remote_humans_->retained_receivers);
    };
}

void LevelLanSession::lend_objective_network(
    std::function<void(std::function<void()>)> run_or_defer) {
    if (scripts_ == nullptr)
        throw std::logic_error("The objective network before the mission scripts were lent");
    objectives_ = {&core_, std::move(run_or_defer), &out_};
    ObjectiveNetworkServices services = objective_network_services(objectives_);
    scripts_->objective_natives.install_network_services(services);
}

void LevelLanSession::lend_combat_lookup(
    std::function<std::uint64_t(std::int32_t id)> object_by_id) {
    const std::lock_guard lock(combat_lookup_mutex_);
    combat_lookup_ = std::move(object_by_id);
}

void LevelLanSession::lend_actor_object_ids(const std::vector<std::uint32_t>& ids) {
    install_npc_follow_sender(*npc_binding_, ids, states_);
}

void LevelLanSession::lend_combat_inventories(
    std::function<std::optional<WeaponInventory>(std::uint64_t actor)> inventory) {
    sections_->combat_inventory = inventory;
    remote_humans_->combat_inventory = inventory;
    player_inventory_ = [inventory, player = player_] {
        std::optional<WeaponInventory> carried = inventory(player);
        if (!carried)
            throw std::runtime_error("LAN: the local player has no combat inventory to publish");
        return *std::move(carried);
    };
    named_sources_.weapons = [inventory](std::uint64_t actor)
        -> std::optional<std::pair<std::array<std::int32_t, 6>, std::uint32_t>> {
        const std::optional<WeaponInventory> carried = inventory(actor);
        if (!carried) return std::nullopt;
        std::array<std::int32_t, 6> classes{};
        for (std::size_t slot = 0; slot < classes.size(); ++slot)
            classes[slot] = carried->slots[slot].weapon_id;
        return std::pair(classes, static_cast<std::uint32_t>(carried->active_slot));
    };
}

void LevelLanSession::lend_combat_world(CombatWorld* world) {
    // The hook the network step installed goes with the combat world it
    // was installed into; a later combat world gets its own.
    if (actor_hooks_.combat_world != nullptr && actor_hooks_.combat_world != world)
        actor_hooks_.combat_world->inventory_notify = nullptr;
    if (actor_hooks_.combat_world != nullptr && actor_hooks_.combat_world != world) {
        actor_hooks_.combat_world->replica_shooter = nullptr;
        actor_hooks_.combat_world->replica_aim = nullptr;
    }
    if (actor_hooks_.combat_world != world) actor_hooks_.inventory_hook_installed = false;
    actor_hooks_.combat_world = world;
    if (world != nullptr) {
        world->replica_shooter = [this](std::uint64_t actor) {
            return remote_human_controller(remote_proxies_, actor) != nullptr;
        };
        world->replica_aim = [this](std::uint64_t actor) { return remote_humans_->shot_aim(actor); };
    }
}

void LevelLanSession::give_figure_held_item(std::uint64_t actor, NpcAiController& controller,
                                            std::int32_t item, std::uint32_t frame) {
    // The owner's console keeps the human's whole inventory; its figure here
    // is only ever told what is in its hands. An item its inventory lacks is
    // added (loaded, as a pickup would) so that the figure shows it and its
    // shots discharge it: without it the figure fires empty hands.
    const std::optional<RemoteCombat>& combat = remote_humans_->combat;
    if (!combat || !combat->apply_weapon_operation) return;
    if (item > 0xFF) return;  // the add operation names its item in a byte
    // An item it carries but may not take up now (a locked inventory) is
    // not added again: that would only stack its ammunition.
    const WeaponInventory* carried = controller.combat_link.inventory();
    if (carried == nullptr) return;
    for (const WeaponSlot& held : carried->slots)
        if (held.weapon_id == item) return;
    const std::string added = combat->apply_weapon_operation(actor, 5, static_cast<std::uint8_t>(item), 3);
    const bool held = controller.net_hold_item(item);
    out_ << "LAN (port-only, 132ln5h): 001439b0: the remote human's figure is given item " << item
         << " it holds (" << added << ")" << (held ? "" : ", still not held") << " at frame "
         << frame << "\n";
}

void LevelLanSession::take_held_item_changes(std::uint32_t frame) {
    for (const lan::HeldItemChange& change : core_.humans().take_held_item_changes()) {
        // A human with no figure here has nothing to hold the item.
        const LanRemote* slot = remote_humans_->applying_slot(change.key);
        if (slot == nullptr) continue;
        if (NpcAiController* controller =
                remote_human_controller(remote_proxies_, slot->figure->actor)) {
            // A level without combat gives the figures no weapons to hold.
            if (!controller->combat_link.inventory ||
                controller->combat_link.weapon_database == nullptr) {
                if (!unarmed_hold_reported_)
                    out_ << "LAN (port-only, 132ln5h): 001439b0: the remote human's figure has no "
                            "combat "
                            "inventory to hold item "
                         << change.item << " (key 0x" << lan::hex8_text(change.key) << ", frame "
                         << frame << "); it holds nothing\n";
                unarmed_hold_reported_ = true;
                continue;
            }
            // The owner's state record names its weapon in every update of
            // its controller: the figure is handed the item, and the line
            // printed, only when it changes.
            const auto [last, first] = held_items_.try_emplace(std::pair{change.token, change.key}, change.item);
            if (!first && last->second == change.item) continue;
            // A switch that comes while shots of the weapon it holds still
            // wait for the figure's hands (a burst of its owner's updates
            // after a slow spell) waits for them: its owner fired them first.
            if (!first && remote_humans_->keeps_weapon_for_waiting_shots(change.key, last->second,
                                                                         change.item, frame))
                continue;
            last->second = change.item;
            const auto item = static_cast<std::int32_t>(change.item);
            out_ << "LAN (132ln5h): 001439b0: the remote human holds item " << change.item
                 << " at frame " << frame << "\n";
            if (!controller->net_hold_item(item) && item >= 0)
                give_figure_held_item(slot->figure->actor, *controller, item, frame);
            continue;
        }
        throw std::runtime_error(
            "LAN: the held item " + std::to_string(change.item) + " of remote human key 0x" +
            lan::hex8_text(change.key) + " at frame " + std::to_string(frame) +
            " needs its figure's weapon inventory (the humans' inventory mirror), "
            "which is not built into this version yet");
    }
}

void LevelLanSession::publish(const LanPlayerPose& player) {
    core_.humans().publish_local_player(player.position, player.rotation, player.health, player.support);
    // A snapshot waits while received records may still change the replica.
    // Without combat the player carries nothing, and publishes that: the
    // core runs the player's network update (which sends its health) only
    // once its inventory replica exists. The frame's inventory mirror then
    // refreshes the locks only.
    core_.humans().publish_local_inventory(player_inventory_ ? player_inventory_() : WeaponInventory{});
    std::optional<lan::LocalFloor> floor;
    if (player.support && object_keys_of_geometry_ != nullptr)
        floor = player_floor_object(player.support_geometry, *object_keys_of_geometry_,
                                    world_.collision_world());
    report_player_floor(exchange_, floor ? floor->key : 0, out_);
    core_.humans().publish_local_floor(floor);
    core_.humans().publish_local_character_state(player.motion_flags, player.stealth_flags,
                                        player.locomotion_24, player.locomotion_25,
                                        player.net_byte, player.free_response,
                                        player_targeted_ ? player_targeted_() : false,
                                        player.knocked_out);
    refresh_authored_npcs_for_lan(*npc_binding_, named_sources_);
}

void LevelLanSession::finish_setup(const LanPlayerPose& player) {
    if (core_.load_pump_running()) {
        const double pumped = core_.stop_load_pump();
        out_ << "LAN (port-only, 132ln5e): the load pump stopped after "
             << static_cast<std::uint64_t>(pumped) << " ms of the level's load\n";
    }
    publish(player);
    core_.level_network().run_level_network_setup(*this);
    remote_humans_->bind_remote_delete_receiver();
    kick_.core = &core_;
    kick_.player = &world_.actor(player_);
    kick_.out = &out_;
    bind_kick_receiver(kick_, [this] { return frame_; });
    // The generators' NPCs change hands through the core's controller swaps.
    spawned_control_.rosters = &rosters_;
    spawned_control_.actors = &states_;
    spawned_control_.actor_simulation = [this](std::uint64_t actor) -> SoloActorSimulation& {
        return world_.actor(actor);
    };
    spawned_control_.frame_count = [this] { return frame_; };
    spawned_control_.out = &out_;
    spawned_control_.remote_link = [this](std::uint32_t key) {
        return keys_.make_spawned_npc_remote_link(key);
    };
    bind_spawned_npc_control(spawned_control_, core_);
    // From here a received NPC message reaches its figure's controller as
    // it arrives; those of the load wait in the core for the first frame.
    bind_received_npc_messages(core_, npc_messages_);
    // The stamps and handles read the actor world and the scripts, which
    // only the game thread may: they answer once the pump stopped.
    key_stamps_.core = &core_;
    key_stamps_.keys = &keys_;
    key_stamps_.world = &actor_network_;
    key_stamps_.scripts = [this] { return scripts_; };
    key_stamps_.out = &out_;
    install_play_key_stamps(key_stamps_);
    // A remote human's position, which the translated code asks its object
    // for, is where the level's combat stands its figure once there is one.
    core_.humans().position_provider =
        [where = network_target_position(keys_, core_, states_, [this] { return combat_position_; })](
            std::uint32_t key, std::uint64_t object) -> std::optional<std::array<std::uint32_t, 3>> {
        const std::optional<std::array<float, 4>> at = where(key, object);
        if (!at) return std::nullopt;
        return std::array<std::uint32_t, 3>{std::bit_cast<std::uint32_t>((*at)[0]),
                                            std::bit_cast<std::uint32_t>((*at)[1]),
                                            std::bit_cast<std::uint32_t>((*at)[2])};
    };
    // Every actor the level set up carries its network hooks from the setup
    // on, not only from the first frame's network step: what reaches an
    // actor before that step (the first frame's scripts or test entries)
    // already goes through them. The frames' network steps install them
    // anew, and on the actors made since.
    apply_network_actor_state(actor_hooks_, frame_);
    std::uint64_t hooked = 0;
    for (std::uint64_t actor = 0; actor < world_.size(); ++actor)
        if (!world_.deleted(actor) && !world_.removal_requested(actor)) ++hooked;
    out_ << "LAN (port-only, 132ln5e): the network hooks (003ccb00 damage, AI notices) on the actors "
            "of the level's setup ("
         << hooked << "), the local player's among them\n";
    flush_lan_log(start_, out_);
    set_up_ = true;
}

std::uint32_t LevelLanSession::call(LevelLoadMemory&, std::uint32_t address,
                                    std::span<const std::uint32_t>) {
    if (address != kSessionNetworkLevelLoad)
        lan::LanNetCore::throw_unhosted(address, "a level-start callback the play does not lend");
    register_new_authored_npc_blocks(*npc_binding_, "001350e0");
    if (generators_) report_level_start_generators(*generators_);
    if (particle_tails_) particle_tails_();
    return 0;
}

void LevelLanSession::frame(std::uint32_t frame, double elapsed_ms, const LanPlayerPose& player) {
    if (!set_up_) throw std::logic_error("LAN: a frame of a LAN level before its network setup");
    frame_ = frame;
    core_.network_tick(elapsed_ms);
    core_.session().run_frame_network();
    register_pathed_info_objects(core_, pathed_, frame, out_);
    drain_received_ai_notices(*ai_notices_);
    publish(player);
    const std::uint8_t state = game_state_ ? game_state_() : kSessionPlayingState;
    run_lan_receive_pump(receive_pump_, state);
    core_.humans().update_remote_humans_frame();
    take_held_item_changes(frame);
    mirror_human_inventories(*sections_);
    remote_humans_->pump_remote_humans(frame);
    // The health mirror ends with the inventories again; what it wrote may
    // have queued more for the humans.
    mirror_human_health(*sections_);
    remote_humans_->pump_remote_humans(frame);
    if (world_messages_) world_messages_(frame);
    for (const auto& step : frame_steps_) step(frame);
    log_record_point_flags(*sections_, frame);
    run_npc_network_sections(*sections_, frame);
    apply_received_network_events(event_step_, frame);
    if (scripts_ != nullptr) deliver_received_objectives(core_, *scripts_, frame, out_);
    core_.level_network().advance_deferred_releases(elapsed_ms);
    flush_lan_log(start_, out_);
    show_frontend_connection_notices(frontend_lobby, frame, out_);
    take_quit_notice(frame);
    take_lost_lobby(frontend_lobby, core_, frame, out_);
}

void LevelLanSession::take_quit_notice(std::uint32_t frame) {
    if (quit_notice_) return;
    // The engine tells the console code that the host's client left; the
    // play completes the notice the console shows for it (its kind and
    // title), once, as the console's own callback would have.
    if (!start_.session_host && !host_left_posted_ && core_.memory.read(kSessionHostLeft, 1) != 0) {
        host_left_posted_ = true;
        // A link that went silent is no host that left: this console may
        // have stalled and been dropped while the host plays on.
        if (core_.object_manager().leave_reason(0) == static_cast<std::uint8_t>(tovik::lan::LanLeaveReason::timeout)) {
            core_.session().post_host_lost_notice();
            out_ << "LAN (port-only, 132ln5e): the link to the session host went silent at frame " << frame
                 << ": the lost-connection notice posted\n";
        } else {
            core_.session().post_host_left_notice();
            out_ << "LAN (port-only, 132ln5e): the session host left at frame " << frame
                 << ": the host-left notice posted\n";
        }
    }
    if (shared_ending_) {
        const std::uint8_t ending = world_.actor(player_).level_end_state().state;
        if (ending == kLevelEnding || ending == kLevelEnded) return;
    }
    if (!core_.session().take_quit_notice_pending()) return;
    lan::QuitNotice notice = core_.session().take_quit_notice();
    // While the level plays, the player reads the notice and answers it; the
    // answer ends the level through its debrief, back to the front end. A
    // second notice while the popup is up changes nothing.
    const std::uint8_t state = world_.actor(player_).level_end_state().state;
    if (shared_ending_ && quit_popup_ && (quit_popup_shown_ || state == kSessionPlayingState)) {
        if (quit_popup_shown_) return;
        quit_popup_(notice.kind, notice.title_key, notice.message);
        quit_popup_shown_ = true;
        out_ << "LAN network quit popup at frame " << frame << ": key " << notice.title_key
             << ", tag " << (notice.kind == 1 ? "0x668" : "0x667") << "; awaiting acknowledgement\n";
        return;
    }
    quit_notice_ = std::move(notice);
    out_ << "LAN: the quit request (00169360) at frame " << frame << " (" << quit_notice_->title_key
         << "): ending the process outside opt-in gameplay recovery\n";
}

}  // namespace tovik::play::netbind
