#pragma once
// One LAN level's life on the LAN core the front end hands over: the load
// pump while the level is built, the authored NPCs constructed before the
// scripts start, the core's network level setup with the play's level-start
// callbacks lent to it, the exchange of every frame (the network tick, the
// core's frame step, the local player's publication, the receive pump, the
// remote humans and the received events in their fixed order) and the
// level's network cleanup when it goes.
//
// The core outlives the session. Game thread only; what touches the core
// while the load pump may run does so in a load transaction.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "actor_network_hooks.h"
#include "ai_notice_network.h"
#include "frontend_level_lobby.h"
#include "generator_start_report.h"
#include "lan_actor_keys.h"
#include "lan_frame_exchange.h"
#include "lan_net_core.h"
#include "net_path_receiver.h"
#include "level_load_host.h"
#include "level_network_startup.h"
#include "network_event_step.h"
#include "npc_network_control.h"
#include "npc_network_sections.h"
#include "npc_transfer_link.h"
#include "objective_network_host.h"
#include "pathed_registration.h"
#include "play_key_stamps.h"
#include "received_character_actions.h"
#include "received_damage.h"
#include "received_npc_messages.h"
#include "remote_human_world.h"
#include "remote_humans.h"
#include "remote_kicks.h"
#include "spawned_npc_control.h"
#include "weapon_inventory.h"
#include "lan_net_session.h"

namespace tovik {
class ActorWorld;
class ActorWorldScriptNpcs;
class MissionScriptHost;
struct NpcLosWorld;
}  // namespace tovik

namespace tovik::play::netbind {

// The local player as the frame publishes it.
struct LanPlayerPose {
    std::array<float, 3> position{};
    std::array<std::array<float, 3>, 3> rotation{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    float health = 0.0f;
    // While the player stands on support: the support's plane (four float
    // words) and its collision geometry.
    std::optional<std::array<std::uint32_t, 4>> support;
    std::uint64_t support_geometry = 0;
    // What the peers' figures of the player take their flags and paired
    // state bytes from: the status record's motion word, the stealth
    // state's movement word, the locomotion record's two mirrored bytes,
    // the actor's network byte, the physical state's free response byte and
    // the health record's knocked-out byte.
    std::int32_t motion_flags = 0;
    std::int32_t stealth_flags = 0;
    std::uint8_t locomotion_24 = 0;
    std::uint8_t locomotion_25 = 0;
    std::uint8_t net_byte = 0;
    std::uint8_t free_response = 0;
    std::uint8_t knocked_out = 0;
};

// What the level lends the session; everything outlives it.
// One of the level's authored NPCs as the load made it: its population
// record, its script key (which is its network key: every console loads the
// same level), its actor and the controller the level keeps.
struct AuthoredNpcSource {
    std::uint64_t record_id = 0;
    std::uint32_t key = 0;
    std::uint64_t actor = 0;
    NpcAiController* controller = nullptr;
};

struct LevelLanInputs {
    lan::LanNetCore& core;
    ActorWorld& world;
    std::uint64_t player = 0;
    std::ostream& out;
    // Which figures are the level's authored NPCs.
    AuthoredNpcFilter filter;
    // The mission scripts, when the level runs them.
    MissionScriptHost* scripts = nullptr;
    // The level's generators at the network level setup; none: the level
    // has no generator world.
    std::optional<LevelStartGenerators> generators;
    // The console's game state byte of the frame (15 while the level plays).
    std::function<std::uint8_t()> game_state;
    // What the front end hands over with the core.
    NetworkLevelHandOver hand_over;
    // The local player's weapons as the frame publishes them; empty: the
    // player carries nothing (a level without combat).
    std::function<WeaponInventory()> player_inventory;
    // The level's placed objects by key, for the messages that name one (a
    // DamageMsg to a crate, either way); empty: the level places none.
    std::function<std::optional<lan::PlacedObjectRecord>(std::uint32_t key)> placed_objects;
    // The proxy figures the level load made for the other clients' humans
    // (with the mission scripts hosting the NPCs), the script NPC interface
    // that places them, and the world line-of-sight query their
    // locomotion's line check asks. None: the other humans have no figure
    // here.
    std::vector<RemoteHumanProxy> remote_humans;
    ActorWorldScriptNpcs* script_npcs = nullptr;
    const NpcLosWorld* los = nullptr;
    // The roster name of a population record, for the authored NPCs' named
    // records; none when the roster has no entry for it.
    std::function<std::optional<std::string>(std::uint64_t record)> roster_name;
    // The level's authored NPCs in load order; the session enters them in
    // the network rosters before the remote humans' proxies.
    std::vector<AuthoredNpcSource> authored_npcs;
    // Whether the level loaded its navigation tuning, which a returning
    // client's new figure needs.
    bool navigation_tuning = false;
    // The level's builder of a returning client's new figure (none: the
    // level cannot build one, and a return says so), and the play's hooks
    // told of each figure made during the level.
    ReturningHumanBuilder returning_human;
    std::vector<std::function<void(std::uint32_t key, std::uint64_t actor)>> figure_created;
    // The level objects' keys by their collision geometry: the floor the
    // player stands on is published when it is one of them. Null: the
    // level has no such objects.
    const std::map<std::uint64_t, std::uint32_t>* object_keys_of_geometry = nullptr;
};

// The player's pose from its actor: the root's position, its rotation rows,
// the hit points and the support it stands on.
LanPlayerPose actor_player_pose(ActorWorld& world, std::uint64_t player);

class LevelLanSession final : public LevelLoadHost {
public:
    // Takes the level's core and starts its load pump (the level is being
    // built from here on).
    explicit LevelLanSession(LevelLanInputs inputs);
    // A level that reached its network setup cleans its network on the
    // core, keeping the session when `end_level` said so; a running load
    // pump is stopped first. One that did not still takes back what it lent
    // the core (the placed-object lookup), which would outlive the level.
    ~LevelLanSession() override;
    LevelLanSession(const LevelLanSession&) = delete;
    LevelLanSession& operator=(const LevelLanSession&) = delete;

    NetworkRosters& rosters() { return rosters_; }
    // Adds each of the level's lookups the received NPC messages still lack
    // to `empty`.
    void list_empty_hooks(EmptyHostSlots& empty) const { list_empty_received_npc_hooks(npc_messages_, empty); }
    // The level's lookups between actors and LAN keys.
    const LanActorKeys& keys() const { return keys_; }
    RemoteHumanBinding& remote_humans() { return *remote_humans_; }
    // The level's rebuild of a proxy's figure in the look another console
    // sent; until lent, such a human keeps the figure it has.
    void lend_remote_look(RemoteLook look) { remote_look_ = std::move(look); }
    NetworkEventStep& event_step() { return event_step_; }
    // The received damage step's context: a level with combat lends it its
    // blast objects and combat.
    ReceivedDamageContext& damage() { return damage_; }
    LanReceivePump& receive_pump() { return receive_pump_; }
    // What received character actions reach of the level (the ignitions).
    CharacterActionWorld& character_actions() { return character_actions_; }
    const NetworkLevelStart& start() const { return start_; }
    lan::LanNetCore& core() { return core_; }
    // The mission scripts lent to the level; none without them.
    MissionScriptHost* scripts() const { return scripts_; }

    // The core's NPC copy hooks installed, then the authored NPCs bound and
    // constructed in the core before the mission scripts start; with
    // `scripts` they start after that.
    void start_authored_npcs(bool defer_start_handlers);
    // The mission scripts, made after the session: they run as a network
    // game's from now on (the server's when this console hosts the
    // session), and the remote humans and received world messages reach
    // them. Before the scripts load.
    void lend_mission_scripts(MissionScriptHost& scripts);
    // The scripts' objectives take their network keys from the core and
    // send their outcomes through `run_or_defer` (the core refuses them
    // while it loads). After `lend_mission_scripts`, before the scripts'
    // first objective.
    void lend_objective_network(std::function<void(std::function<void()>)> run_or_defer);
    // The level's generators, made after the session: the network level
    // setup registers them with the core and makes their network start.
    // Before `finish_setup`.
    void lend_generators(LevelStartGenerators generators) { generators_ = std::move(generators); }
    // The level's particle placements' network start, run by the network
    // level setup after the generators'; empty: the level has no particle
    // world. Before `finish_setup`.
    void lend_particle_tails(std::function<void()> report) { particle_tails_ = std::move(report); }
    // The level's pathed object keys in population order: the first frame
    // the network is ready, the session host makes each one's info object.
    void lend_pathed_keys(std::vector<std::uint32_t> keys) { pathed_.keys = std::move(keys); }
    // The combat session's object lookup, once the level's combat exists:
    // the NPC copies name the objects they track through it.
    void lend_combat_lookup(std::function<std::uint64_t(std::int32_t id)> object_by_id);
    // The live object an object ID of a received NPC message names here
    // (the level's NPC books and objects); without it such a message is
    // dropped with its line.
    void lend_method_targets(std::function<std::optional<std::uint64_t>(std::uint32_t id)> target) {
        npc_messages_.method_target = std::move(target);
    }
    // The combat session's queue of actor actions, which takes the head
    // looks of the NPCs another console runs; none takes it back.
    void lend_npc_action_queue(std::function<void(std::uint64_t actor, const NpcAiSend& action)> queue) {
        npc_messages_.queue_actor_action = std::move(queue);
    }
    // The combat's weapon inventories (a copy with the actor's inventory
    // view applied; none for an actor without one): the player's goes out
    // with every publication, the remote humans' replicas take theirs, and
    // the authored NPCs' named records list their weapons.
    // The combat's object identifiers by actor index, once the level's
    // combat exists: the script NPCs' Follow names its target by them, and
    // goes to the other consoles from then on (without them the NPC follows
    // here alone). `ids` outlives the session's level.
    void lend_actor_object_ids(const std::vector<std::uint32_t>& ids);
    void lend_combat_inventories(
        std::function<std::optional<WeaponInventory>(std::uint64_t actor)> inventory);
    // The combat session's part of other consoles' effects on actors here
    // (shocks, melee strikes, tasers, received combat actions), once the
    // level's combat exists; none takes it back before the combat goes.
    // Without it the effects are ignored.
    void lend_combat(std::optional<RemoteCombat> combat) {
        remote_humans_->combat = std::move(combat);
    }
    // The combat world, once the level's combat exists: its inventory
    // changes of an actor with a LAN key go to every client as cNetWeaponMsg
    // from the actors' next network step on. nullptr takes it back before
    // the combat goes.
    void lend_combat_world(CombatWorld* world);
    // Where the level's combat stands an object, once the combat exists:
    // the remote humans' positions the translated code asks for come from
    // it. Empty takes it back before the combat goes.
    void lend_combat_positions(CombatPositionOf position) { combat_position_ = std::move(position); }
    // Whether the player's first target record is set, once the combat
    // exists; the player publishes it with its state each frame (false
    // without it). Empty takes it back before the combat goes.
    void lend_player_targeted(std::function<bool()> targeted) { player_targeted_ = std::move(targeted); }
    // The level's pump of the client world messages (checkpoints, respawn
    // notices, hotbox messages, lift locks, triggers), run each frame after
    // the remote humans' pump; none: the level takes none of them.
    void lend_world_messages(std::function<void(std::uint32_t frame)> pump) {
        world_messages_ = std::move(pump);
    }
    // A step of the level's own that takes what the frame received (the
    // sound layer's receipts), run each frame after the world messages.
    void lend_frame_step(std::function<void(std::uint32_t frame)> step) {
        frame_steps_.push_back(std::move(step));
    }
    // The in-level GUI's network quit popup (kind, title key, text): with the
    // shared endings, a kick or a departed host while the level plays shows
    // it and the level goes on until the player answers; none: such a notice
    // ends the level's frames at once.
    using QuitPopup = std::function<void(std::uint8_t kind, const std::string& key,
                                         const std::optional<std::string>& message)>;
    void lend_quit_popup(QuitPopup popup) { quit_popup_ = std::move(popup); }
    // The end of the level setup: the pump stopped, the player published
    // once, the core's network level setup with this session as its
    // level-start callbacks, the core's lines printed.
    void finish_setup(const LanPlayerPose& player);
    // One frame's exchange, `elapsed_ms` after the last one. On a client
    // whose session host left (the console's byte 0x00572410, which the
    // engine's player-left callback sets) the host-left notice is posted,
    // once a level; a pending quit notice (the host left, or a kick) is
    // then taken at the frame's end with its line, and the level must end.
    void frame(std::uint32_t frame, double elapsed_ms, const LanPlayerPose& player);
    // The quit notice a frame took: the level's frames end after that
    // frame. None while the level plays on.
    const std::optional<lan::QuitNotice>& quit_notice() const { return quit_notice_; }
    // The level ends through the shared ending (--lan-end-results): while
    // the player's level end runs its fade (0x13) or is over (0x14) a
    // pending quit notice stays in the core, so that a host that finished
    // its ending first and left does not cut this console's ending short;
    // the level end takes the notice for the debrief.
    void hold_quit_notices_while_ending() { shared_ending_ = true; }
    // The level ends: whether the core's session goes on into the next
    // level of the room.
    void end_level(bool keep_session) { keep_session_ = keep_session; }
    // The front end's lobby in a level it handed off; empty without one.
    FrontendLevelLobby frontend_lobby;

    // The level-start callbacks the core runs in its network level setup:
    // the network level load 001350e0 is the play's.
    std::uint32_t call(LevelLoadMemory& memory, std::uint32_t address,
                       std::span<const std::uint32_t> args) override;

private:
    void publish(const LanPlayerPose& player);
    void take_held_item_changes(std::uint32_t frame);
    void give_figure_held_item(std::uint64_t actor, NpcAiController& controller, std::int32_t item,
                               std::uint32_t frame);
    void take_quit_notice(std::uint32_t frame);

    lan::LanNetCore& core_;
    ActorWorld& world_;
    std::uint64_t player_ = 0;
    std::ostream& out_;
    MissionScriptHost* scripts_ = nullptr;
    std::optional<LevelStartGenerators> generators_;
    std::function<void()> particle_tails_;
    std::function<std::uint8_t()> game_state_;
    std::function<WeaponInventory()> player_inventory_;
    const std::map<std::uint64_t, std::uint32_t>* object_keys_of_geometry_ = nullptr;
    std::vector<RemoteHumanProxy> remote_proxies_;
    RemoteLook remote_look_;
    NetworkLevelStart start_;
    NetworkRosters rosters_;
    WorldActorStates states_;
    LanActorKeys keys_;
    std::unique_ptr<NpcNetworkBinding> npc_binding_;
    std::unique_ptr<RemoteHumanBinding> remote_humans_;
    std::unique_ptr<NpcNetworkSections> sections_;
    std::unique_ptr<AiNoticeNetwork> ai_notices_;
    // What the NPC copy hooks read of the level.
    NpcTransferSources copy_sources_;
    // The combat session's object lookup once lent; the copy sources ask
    // through it from the NPCs' start on (a peer's copy request may come
    // from the network while the setup runs).
    std::mutex combat_lookup_mutex_;
    std::function<std::uint64_t(std::int32_t id)> combat_lookup_;
    CombatPositionOf combat_position_;
    std::function<bool()> player_targeted_;
    NamedNpcSources named_sources_;
    NpcNetworkDiagnostics diagnostics_;
    LanReceivePump receive_pump_;
    // Another console's route requests for the NPCs this one follows.
    NetPathReceipt net_paths_;
    NetworkEventStep event_step_;
    ReceivedNpcMessages npc_messages_;
    ReceivedDamageContext damage_;
    WorldActorNetwork actor_network_;
    ActorNetworkHooks actor_hooks_;
    CharacterActionWorld character_actions_;
    LanFrameExchange exchange_;
    KickReceipt kick_;
    SpawnedNpcControl spawned_control_;
    ObjectiveNetworkHost objectives_;
    // The play's stamps and script handles the core asks for.
    PlayKeyStamps key_stamps_;
    std::uint32_t frame_ = 0;
    bool unarmed_hold_reported_ = false;
    // The item each remote human's figure was last handed, by the human's
    // incarnation token and key.
    std::map<std::pair<std::uint64_t, std::uint32_t>, std::int32_t> held_items_;
    bool set_up_ = false;
    bool keep_session_ = false;
    bool host_left_posted_ = false;
    bool shared_ending_ = false;
    std::optional<lan::QuitNotice> quit_notice_;
    QuitPopup quit_popup_;
    bool quit_popup_shown_ = false;
    PathedRegistration pathed_;
    std::function<void(std::uint32_t frame)> world_messages_;
    std::vector<std::function<void(std::uint32_t frame)>> frame_steps_;
};

}  // namespace tovik::play::netbind
