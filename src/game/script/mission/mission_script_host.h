#pragma once
// The host that joins a mission's compiled scripts to the running level: the
// outer host of the level's script context, owner of the object table (the
// identity and record kind of every ID scripts may name), the entity storage
// of scripted records, the call logs, the team table and the level start.

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game_screen_interact.h"
#include "game_sound_manager.h"
#include "hud_object.h"
#include "item_table.h"
#include "mission_script_world.h"
#include "objective_natives.h"
#include "path_world.h"
#include "population.h"
#include "runtime_object_registry.h"
#include "script_context.h"
#include "script_host.h"
#include "script_image.h"
#include "script_value.h"
#include "team_table.h"

namespace tovik {

struct TeamNative;
class HudInterfaceSettings;

// "name(type, type) -> type", the text every signature check compares.
std::string native_signature_text(const Script& script, const Function& function);
// Refuses a declaration that differs from the one a native was written for:
// "Unsupported native signature: " for the return type or the parameter
// count, "Unsupported native parameter: " for a parameter's type.
void check_native_signature(const Script& script, const Function& function,
                            std::uint32_t return_type,
                            std::initializer_list<std::string_view> parameter_types);
void check_native_signature(const Script& script, const Function& function,
                            std::uint32_t return_type,
                            std::span<const std::string_view> parameter_types);

// The generator world's operations for the Generator natives, handed over by
// the play session: game code holds the world only as the pointer the
// script world gives, so every operation takes it back. The play session
// chooses the network variants (and the GeneratorData sends) itself.
struct GeneratorScriptHost {
    // Whether the world has a generator of this ID (GeneratorWorld::find).
    std::function<bool(GeneratorWorld& world, std::uint32_t id)> find;
    // Enable, EnableAnon, EnableBy (true); Disable, DisableAnon, DisableBy.
    std::function<void(GeneratorWorld& world, std::uint32_t id, bool enable)> set_enabled;
    // Pause (true), Unpause (false).
    std::function<void(GeneratorWorld& world, std::uint32_t id, bool paused)> set_paused;
    std::function<void(GeneratorWorld& world, std::uint32_t id)> reset_pulse;
    std::function<void(GeneratorWorld& world, std::uint32_t id, float distance)>
        set_min_spawn_distance;
};

class MissionScriptHost final : public Host {
public:
    struct ObjectTable {
        explicit ObjectTable(const Population& population);

        RuntimeObjectRegistry registry;
        std::map<std::uint32_t, std::string> kinds;
        std::map<std::uint32_t, std::uint32_t> object_types;
        std::set<std::uint32_t> spawned_npcs;
        std::uint32_t player_id = 0;
    };

    struct PopulationReceiver {
        std::string kind;  // "ai", "player", "object/<type>" or the record kind
        ScriptContext::Receiver receiver;
    };

    // A choose-menu native handed to the menu sink: 0 SetMenuReceiver,
    // 1 SetMenuTitle, 2 AddMenuChoice, 3 LaunchChooseMenu.
    struct ChooseMenuCall {
        std::uint32_t kind = 0;
        std::uint32_t receiver = 0;
        std::string text;
    };
    // HUD texts the scripts placed, which the play session's HUD drawing
    // reads: callouts over objects, at most one per (target, slot), and the
    // location line of each of the four clients (0: the single player's).
    struct HudState {
        struct Callout {
            std::uint32_t target = 0;
            float number = 0;
            std::uint32_t slot = 0;
            std::string text;
            bool flag = false;
            friend bool operator==(const Callout&, const Callout&) = default;
        };
        struct ClientLocation {
            std::uint32_t location = 0;
            bool set = false;
            friend bool operator==(const ClientLocation&, const ClientLocation&) = default;
        };
        std::vector<Callout> callouts;
        std::array<ClientLocation, 4> client_locations{};

        // An existing (target, slot) keeps its place and flag.
        void set_callout(std::uint32_t target, std::uint32_t slot, std::string text, float number,
                         bool flag);
        void remove_callout(std::uint32_t target, std::uint32_t slot);
        // Index 4 or more is out of range.
        void set_client_location(std::size_t index, std::uint32_t location);
    };

    // A HUD text shown on the other machines of a network game because a
    // native ran on this one. Texts travel as localization keys.
    struct NetHudMessage {
        std::uint32_t kind = 0;  // 0 notice, 1 callout, 2 quick chat or location, 3 marker removed
        std::int32_t quick_chat = -1;
        std::int32_t value = -1;
        std::uint8_t notice = 0;  // kind 0: 0 display label, 1 marker added, 2 PDA quip
        std::uint32_t id = 0;
        std::optional<std::string> label;
        std::optional<std::string> text;
        std::int32_t client = -1;
        bool clear = false;
        std::uint32_t slot = 0;
        float number = 0;
        std::int32_t extra = 0;
        bool first_flag = false;
        bool second_flag = false;
        friend bool operator==(const NetHudMessage&, const NetHudMessage&) = default;
    };
    // Installed by the play session in network games only.
    struct NetHudLink {
        std::function<void(const NetHudMessage&)> send;
        std::function<std::optional<std::uint32_t>(const RuntimeObjectHandle&)> client_of;
        std::int32_t local_client = 0;
    };

    struct FxLightDistance {
        std::uint32_t distance = 0;
        bool set = false;
    };
    struct Colour {
        float r = 0, g = 0, b = 0, a = 0;
        friend bool operator==(const Colour&, const Colour&) = default;
    };

    // The actor a retained-actor delivery addresses: its owner handle, whether
    // the receiver is a remote player's controller, and whether the message
    // goes to the controller projection rather than the object itself.
    struct RetainedActorReceiver {
        RuntimeObjectHandle owner;
        bool remote_controller = false;
        bool controller = false;
    };
    struct ActorMessageReceiver {
        std::uint32_t id = 0;
        bool controller = false;
        std::optional<RuntimeObjectHandle> retained;
        bool remote_controller = false;  // used only with `retained`
    };
    using ActorMessageResolver = std::function<ActorMessageReceiver()>;

    // One inventory change a script native made, in the order made.
    struct ItemChange {
        std::string key;
        std::int32_t item = 0;  // negative: the key is not registered
        std::int32_t requested = 0;
        std::int32_t applied = 0;
        std::int32_t count_after = 0;
        bool removed = false;
        std::uint32_t actor = 0;  // 0 for the local player
        friend bool operator==(const ItemChange&, const ItemChange&) = default;
    };

    struct CallRecord {
        std::string activity;
        std::string native;
        std::vector<std::string> arguments;
        std::optional<std::string> result;
        bool served = true;
    };

    // Entity script cells per record ID; an address's frame is the record ID.
    class EntityStorage final : public AddressSpace {
    public:
        struct Record {
            std::string script_name;
            std::string bound_module;
            std::vector<Value> cells;
        };
        Value& resolve(const Address& address) override;
        Address member_address(const Address& base, const ScriptType& type,
                               std::int64_t position) override;
        std::map<std::uint32_t, Record> records;
    };

    MissionScriptHost(std::map<std::string, Script> scripts, const Population& population,
                      MissionScriptWorld& world, MissionObjectiveInputs objective_inputs);
    MissionScriptHost(const MissionScriptHost&) = delete;
    MissionScriptHost& operator=(const MissionScriptHost&) = delete;
    ~MissionScriptHost() override;

    // Population records and run-time registrations.
    PopulationReceiver population_receiver(std::uint32_t id) const;
    void add_spawned_npc(std::uint32_t key, std::optional<std::uint32_t> actor);
    void flush_spawned_npc(std::uint32_t key);
    std::size_t delete_spawned_npc(std::uint32_t key);
    void register_remote_player(std::uint32_t key);
    void set_remote_player_figure(std::uint32_t key, std::uint32_t figure);
    RuntimeObjectHandle unregister_remote_player(std::uint32_t key);
    std::size_t destroy_retained_player(const RuntimeObjectHandle& owner);
    std::uint32_t runtime_backpack_id(std::uint32_t key);
    void add_runtime_backpack(std::uint32_t id);
    void register_received_npc_hotbox(std::uint32_t id);
    void register_received_tank(std::uint32_t tank, std::uint32_t body);
    ItemInventory& item_list(std::uint32_t id);
    ItemInventory& item_list_of(const RuntimeObjectHandle& handle);
    void reset_npc_item_list(std::uint32_t id);
    void apply_inventory_change(std::uint32_t id, std::int16_t item, std::uint8_t count,
                                bool added);
    void reattach_npc_script(std::uint32_t id);
    void remove_npc_from_groups(std::uint32_t id);
    void bind_entity_script(std::uint32_t id, const std::string& script_name);
    void bind_sound_script(std::uint32_t id, const std::string& script_name);
    struct NodePose {
        float x = 0, y = 0, z = 0, yaw = 0;
    };
    std::optional<NodePose> node_pose(std::uint32_t node) const;
    // The node an InteractGOBJ's agents stand at (its second-to-last
    // reference) and the key of its last reference; none for other IDs.
    struct InteractNode {
        std::uint32_t node = 0;
        NodePose pose;
        std::uint32_t last_reference = 0;
    };
    std::optional<InteractNode> interact_gobj_node(std::uint32_t id) const;

    // Game events delivered to the scripts' handlers; each answers whether a
    // handler handled the message.
    bool deliver_actor_message(std::uint32_t actor, const std::string& name,
                               const std::function<bool()>& controller_query);
    bool deliver_plain_actor_message(std::uint32_t actor,
                                     const std::function<bool()>& controller_query);
    bool deliver_actor_message_resolved(
        const std::string& name, const std::function<std::pair<std::uint32_t, bool>()>& resolver,
        std::optional<std::int32_t> personal = std::nullopt);
    bool deliver_actor_message_projected(const std::string& name,
                                         const ActorMessageResolver& resolver,
                                         std::optional<std::int32_t> personal = std::nullopt);
    bool deliver_actor_message_retained(const std::string& name,
                                        const std::function<RetainedActorReceiver()>& resolver);
    bool deliver_actor_hotbox(const RetainedActorReceiver& receiver, std::uint32_t value);
    RetainedActorReceiver hotbox_receiver(std::uint32_t actor) const;
    bool deliver_hotbox_to_actor(std::uint32_t actor, std::uint32_t value);
    ScriptContext::Receiver actor_receiver(const RuntimeObjectHandle& owner, bool remote_controller,
                                           bool controller) const;
    bool deliver_controller_message(const RuntimeObjectHandle& controller, bool remote_controller);
    RuntimeObjectHandle projected_actor_handle(std::optional<std::uint32_t> id) const;

    bool deliver_damage(std::optional<std::uint32_t> receiver,
                        std::optional<std::uint32_t> attacker, std::int32_t damage,
                        std::uint8_t type, std::uint8_t where);
    bool deliver_unattributed_damage(std::optional<std::uint32_t> receiver, std::int32_t damage,
                                     std::uint8_t type, std::uint8_t where);
    bool deliver_object_damage(std::uint32_t id, std::optional<std::uint32_t> attacker,
                               std::int32_t damage, std::uint8_t type, std::uint8_t where);
    bool deliver_crate_interact(std::uint32_t key, std::int32_t taken, std::int32_t given,
                                std::optional<std::uint32_t> who);
    bool deliver_received_crate_interact(std::uint32_t key, std::int32_t taken, std::int32_t given,
                                         const RuntimeObjectHandle& who);
    bool deliver_inventory(std::uint32_t key, std::int32_t taken, std::int32_t count);
    bool deliver_received_inventory(std::uint32_t key, std::int32_t taken, std::int32_t count,
                                    const RuntimeObjectHandle& who);
    bool deliver_menu_choice(std::uint32_t id, std::int32_t choice, std::uint32_t who);
    bool deliver_notify_checkpoint(std::optional<std::uint32_t> id);
    bool deliver_out_of_ammo(std::int32_t weapon);
    bool deliver_timer_expired(std::int32_t personal);
    bool deliver_weapon_vis_change(std::int32_t visibility, std::optional<std::uint32_t> target);

    // AI notifications of script NPCs.
    bool deliver_ai_body_moved(std::uint32_t id, std::optional<std::uint32_t> source,
                               std::uint8_t picked_up, bool has_source);
    bool deliver_ai_dead(std::uint32_t id, bool has_attacker, std::optional<std::uint32_t> attacker,
                         std::uint8_t damage_type);
    bool deliver_ai_dead_unattributed(std::uint32_t id, std::uint8_t damage_type);
    bool deliver_ai_disguise_taken(std::uint32_t id, std::optional<std::uint32_t> source,
                                   bool has_source);
    bool deliver_ai_mode_change(std::uint32_t id, std::uint8_t mode);
    bool deliver_ai_keyed_notice(std::uint32_t id, std::uint32_t key, std::int32_t node_index,
                                 std::optional<std::uint32_t> source, bool has_source);
    bool deliver_ai_pickupable_awareness(std::uint32_t id, std::optional<std::uint32_t> source);
    bool deliver_ai_time_elapsed(std::uint32_t id);
    bool deliver_ai_unconscious(std::uint32_t id, bool has_source,
                                std::optional<std::uint32_t> source);
    bool deliver_ai_weapon_fired(std::uint32_t id, bool has_source,
                                 std::optional<std::uint32_t> source, std::uint8_t thrown,
                                 std::int32_t weapon, std::int32_t count);
    bool deliver_ai_new_awareness(std::uint32_t id, std::optional<std::uint32_t> source,
                                  std::uint8_t cause, bool has_source);

    // Object and world notices.
    struct TriggerSource {
        std::optional<std::uint32_t> source;
        std::uint32_t data = 0;
    };
    bool deliver_beam(std::uint32_t id, const RuntimeObjectHandle& who);
    bool deliver_human_seen(std::uint32_t id, const RuntimeObjectHandle& who);
    bool deliver_human_seen_by_id(std::uint32_t id, std::optional<std::uint32_t> record);
    bool deliver_ni_notice(std::uint32_t id, std::uint8_t action);
    bool deliver_lift_notice(std::uint32_t id, bool elevator, std::int32_t action,
                             std::uint32_t data);
    // A pathed object's notice (kind 1) or trigger (kind 0) from its queue.
    bool deliver_pathed_message(std::uint32_t id, const ObjectMessage& message);
    // Whether a pathed object's trigger may name the agent: none (0), the
    // player, or a record of an NPC or a box. Any other is refused when the
    // trigger is delivered.
    bool trigger_agent_known(std::uint32_t agent) const;
    bool deliver_sound_message(std::uint32_t id, std::optional<bool> enable);
    bool deliver_gobj_trigger_event(std::uint32_t id, std::uint32_t action,
                                    const TriggerSource& trigger);
    bool deliver_type3_hotbox_trigger(std::uint32_t id, std::uint32_t action, std::uint32_t data,
                                      std::uint32_t box);
    bool deliver_hotbox_message(std::uint32_t id, std::uint32_t value,
                                std::optional<std::uint32_t> sender);
    bool deliver_generator_data(std::uint32_t id);
    bool deliver_generator_notice_resolved(
        std::uint32_t id, std::uint8_t kind,
        const std::function<std::optional<std::uint32_t>()>& npc_resolver);
    bool deliver_generator_link(std::uint32_t id, bool enable);
    bool deliver_ai_link(std::uint32_t id, bool enable);
    bool deliver_interact_link(std::uint32_t id, bool enable);

    // The host's script interface.
    std::optional<Value> call(const Script& script, const Function& function,
                              const std::vector<Value>& arguments) override;
    std::uint32_t external_enum(const ScriptEnum& enumeration, std::uint32_t position) override;
    Value lookup_runtime_object(std::uint32_t id) override;
    std::uint32_t runtime_object_id(const Value& object) override;
    RuntimeObjectHandle create_world_object(std::int32_t category) override;
    std::uint32_t random() override;

    std::uint32_t object_text(const RuntimeObjectHandle& object) override;
    std::optional<Address> entity_storage(const Value& object, std::uint32_t slot) override;
    std::optional<std::string> entity_holder_type(const Value& object) override;
    std::optional<std::string> entity_holder_of(const Value& object) override;

    static std::string value_text(const Value& value);
    ScriptContext::Message make_hotbox_message(std::uint32_t action,
                                               const RuntimeObjectHandle& who);
    static bool is_hosted_kind(const std::string& kind);
    static void add_message_fields(std::map<std::string, Value>& fields,
                                   const std::vector<std::pair<std::string, Value>>& pairs);
    bool has_gobj_trigger_handler(std::uint32_t id);
    std::size_t unserved_call_count() const;

    // Applies a HUD message another machine sent and answers the line the
    // network binding logs for it.
    std::string receive_net_hud(const NetHudMessage& message);
    // Starts weather preset `kind` (0 to 4; others do nothing and answer
    // false), sends it on when this machine decides for the network game,
    // and answers the world's result.
    bool start_atmosphere_effect(std::uint32_t kind);

    // Objectives the game's host decided, received in network games once the
    // mission scripts have started; false for an objective that is not live.
    bool receive_activation(std::uint32_t id, bool active);
    bool receive_outcome(std::uint32_t id, bool success);

    // Level start, event pump and harness calls.
    void set_network_context(bool networked, bool is_server);
    bool load_level();
    void run_start_level();
    void start_level();
    std::uint64_t pump_events(std::uint32_t milliseconds);
    void harness_call(const std::string& name);
    // Runs the mission's interface module "iarcade" (taken over) with the
    // HUD's interface settings and the font manager's table lent to the
    // interface colour and font natives meanwhile.
    void run_interface_script(Script script, HudInterfaceSettings* settings,
                              const std::vector<std::uint32_t>& fonts);

    // Members, in construction order (destroyed in reverse).
    std::map<std::string, Script> scripts;
    ObjectTable objects;
    std::map<std::uint32_t, std::uint32_t> runtime_backpacks;  // key -> backpack ID
    std::map<std::uint32_t, PopulationNode> nodes;
    std::vector<std::uint32_t> node_ids;
    std::vector<RuntimeObjectHandle> node_handles;
    std::map<std::uint32_t, std::vector<PopulationReference>> interact_references;
    MissionScriptWorld& world;
    ObjectiveNatives objective_natives;
    // The co-op partner aid (CPU partners play): game::IsMultiplayer answers 1
    // to the objective scripts' listed call sites; each call's site is kept.
    struct CoOpCallSite {
        std::string module;
        std::string function;
        std::uint64_t position = 0;
        bool matched = false;
        bool operator==(const CoOpCallSite&) const = default;
    };
    bool co_op_aid = false;
    std::vector<CoOpCallSite> co_op_call_sites;
    struct DisplayLabel {
        std::string key;
        std::optional<std::string> text;
        bool operator==(const DisplayLabel&) const = default;
    };
    std::vector<DisplayLabel> display_labels;
    std::vector<std::string> display_strings;
    // The world object carrying each objective's map marker.
    std::map<std::uint32_t, RuntimeObjectHandle> objective_map_objects;
    // Installed by the play session; an absent one leaves its native unserved.
    std::function<bool(const std::string& key)> objective_query;
    std::function<void(float seconds, std::optional<std::string> key)> start_global_timer;
    std::function<void(std::uint32_t object, float seconds, std::optional<std::string> key)>
        set_personal_timer;
    std::function<void(std::uint32_t object, bool on)> send_body_toss;
    std::function<void(std::uint32_t object, bool on)> send_super_jump;
    std::function<void(std::uint32_t player, std::uint32_t count)> send_max_active_npcs;
    std::int32_t max_active_npcs = -1;
    ItemTable item_table;
    std::vector<ItemChange> item_changes;
    ItemInventory player_inventory;
    std::map<std::uint32_t, ItemInventory> actor_inventories;
    std::map<std::uint64_t, ItemInventory> retained_inventories;  // by owner generation
    std::function<void(const RuntimeObjectHandle& owner, std::int16_t item, std::uint8_t count,
                       bool added)>
        send_retained_inventory_change;
    std::function<void(std::uint32_t actor, std::int16_t item, std::uint8_t count, bool added)>
        send_inventory_change;
    TeamTable team_table{};
    std::array<FxLightDistance, 5> fx_light_distances{};  // per vision mode
    std::map<std::uint32_t, std::uint32_t> spawned_npc_actors;
    HudState hud_state;
    // The play session's HUD, its interact prompt and the game sound manager;
    // each must outlive the host or be cleared before it goes.
    HudObject* hud = nullptr;
    GameScreenInteract* interact_prompt = nullptr;
    GameSoundManager* sound = nullptr;
    // Network games: whether an object-bound interact prompt (object, key or
    // none for a clear, button) is shown here; false ends the native.
    std::function<bool(std::optional<std::uint32_t> object, const std::optional<std::string>& key,
                       std::uint8_t button)>
        interact_filter;
    std::optional<NetHudLink> net_hud;
    // Network games: whether this machine decides (the server when absent),
    // and the sending of a started weather preset to the others.
    std::function<bool()> authority_query;
    std::function<void(std::uint32_t kind)> send_atmosphere;
    // Plays a streamed XA track, with an optional second text.
    std::function<void(const std::string& track, const std::optional<std::string>& second)>
        xa_player;
    // The entity storage (named apart from the host slot that addresses it).
    EntityStorage entity_store;
    std::set<std::uint32_t> scripted_objects;
    EngineStruct to_hit;
    ScriptContext context;
    std::string activity;
    std::vector<CallRecord> mission_calls;
    std::vector<CallRecord> interface_calls;
    // Lent while the interface script runs; null otherwise.
    HudInterfaceSettings* interface_settings = nullptr;
    const std::vector<std::uint32_t>* interface_fonts = nullptr;
    std::function<void(const ChooseMenuCall&)> menu_sink;
    Colour pickup_text_colour{0.3f, 0.55f, 0.75f, 1.0f};
    bool pickup_text_colour_set = false;
    Colour objective_colour{0.25f, 1.0f, 0.25f, 1.0f};
    Colour current_objective_colour{0.474f, 0.627f, 0.701f, 1.0f};
    Colour objective_success_colour{0.329f, 0.49f, 0.568f, 1.0f};
    Colour objective_failure_colour{0.568f, 0.513f, 0.329f, 1.0f};
    std::uint8_t objectives_font = 1;
    std::uint8_t objectives_header_font = 0;
    bool started = false;
    bool loaded = false;
    bool authority = true;
    bool networked = false;
    bool is_server = false;
    std::set<std::uint32_t> remote_players;
    std::set<std::uint32_t> departed_remote_players;
    std::map<std::uint32_t, std::uint32_t> remote_player_figures;  // key -> figure actor ID
    // The kind an ID had before a remote player took it over (none: no kind).
    std::map<std::uint32_t, std::optional<std::string>> previous_kinds;
    std::optional<std::uint32_t> local_client;
    // Level animations game::LoadAnimation loaded while the level started.
    std::vector<LoadedAnimation> animation_requests;
    // Hit points the scripts gave world objects, by ID; empty at the level start.
    std::map<std::uint32_t, float> hit_points;
    // Whether the scripts enabled (true) or disabled each game object, by ID.
    std::map<std::uint32_t, bool> object_enable_states;
    // An object the scripts never disabled is enabled: the level starts
    // with every object on.
    bool object_enabled(std::uint32_t id) const {
        const auto found = object_enable_states.find(id);
        return found == object_enable_states.end() || found->second;
    }
    // The Generator natives' operations; installed by the play session.
    GeneratorScriptHost generator_ops;
    // Network games: tells the other machines which run-time hotbox now
    // belongs to which NPC (NPC ID, hotbox ID); installed by the play session.
    std::function<void(std::uint32_t npc, std::uint32_t hotbox)> send_npc_hotbox;
    // Network games: tells the other machines that game::ForceHolster ran on
    // the object with this ID; installed by the network binding.
    std::function<void(std::uint32_t object)> send_force_holster;
    // The main program's "--freed-ai-resend-skip": ResendNewAwarenessMessage
    // through a handle of a deleted NPC does nothing and is counted instead
    // of refused.
    bool freed_ai_resend_skip = false;
    std::uint64_t skipped_resends = 0;
    // Node indexes at or above the limit (none when negative) belong to the
    // co-op partner's overlay nodes, which have no script object: the node
    // getters answer null for them and count it.
    std::int32_t node_limit = -1;
    std::uint64_t suppressed_node_answers = 0;
    // The end-of-run lines the main program prints for the two counts.
    std::string freed_ai_resend_skip_line() const;
    std::string overlay_node_line() const;

private:
    // The dispatcher's benchmark times hosted_call without the call log.
    friend struct HostedCallBench;

    std::optional<Value> hosted_call(const Script& script, const Function& function,
                                     const std::vector<Value>& arguments, bool& served);
    void set_footstep_sound_radius(const Script& script, const Function& function,
                                   const std::vector<Value>& arguments, bool& served);
    // The objective natives served with the objective natives' state; false
    // when the call is none of them.
    bool objective_host_native(const Script& script, const Function& function,
                               const std::vector<Value>& arguments, bool& served,
                               std::optional<Value>& result);
    // Posts the texts of the outcome records from `first_record` on to the
    // HUD ticker, when there is a HUD.
    void show_outcome_texts(std::size_t first_record);
    void check_network_objective_delivery() const;
    std::optional<Value> team_native(const Script& script, const Function& function,
                                     const TeamNative& native, const std::vector<Value>& arguments);
    void run_level_load();
    // The item natives; false when the call is none of them.
    bool item_native(const Script& script, const Function& function,
                     const std::vector<Value>& arguments, bool& served,
                     std::optional<Value>& result);
    bool player_item_native(const Script& script, const Function& function,
                            const std::vector<Value>& arguments, bool& served,
                            std::optional<Value>& result);
    bool npc_item_native(const Script& script, const Function& function,
                         const std::vector<Value>& arguments, bool& served,
                         std::optional<Value>& result);
    bool player_native(const Script& script, const Function& function,
                       const std::vector<Value>& arguments, bool& served,
                       std::optional<Value>& result);
    // The NPC methods (an NPC's or AI's controller as receiver); false when
    // the call does not take the NPC route.
    bool npc_native(const Script& script, const Function& function,
                    const std::vector<Value>& arguments, bool& served,
                    std::optional<Value>& result);
    // The generator, fire zone, particle, sound, game object and event object
    // methods, the hotbox and controller methods and game::MakeNPCInteractable;
    // false when the call is none of them.
    // Pathed objects, script tanks with game::CreateTank, and lifts.
    bool mover_native(const Script& script, const Function& function,
                      const std::vector<Value>& arguments, bool& served,
                      std::optional<Value>& result);
    bool object_native(const Script& script, const Function& function,
                       const std::vector<Value>& arguments, bool& served,
                       std::optional<Value>& result);
    // The actor action natives (game::PerformAction to StealPlayerWeapons);
    // false when the call is none of them.
    bool action_native(const Script& script, const Function& function,
                       const std::vector<Value>& arguments, bool& served,
                       std::optional<Value>& result);
    // The world effect, checkpoint, level end, animation and HUD style
    // natives; false when the call is none of them.
    bool effect_native(const Script& script, const Function& function,
                       const std::vector<Value>& arguments, bool& served);
    bool hud_style_native(const Script& script, const Function& function,
                          const std::vector<Value>& arguments, bool& served);
    // The actor and player natives (IsNPC to game::Print); false when the
    // call is none of them.
    bool actor_native(const Script& script, const Function& function,
                      const std::vector<Value>& arguments, bool& served,
                      std::optional<Value>& result);
    // The callout, location, fx light, XA, camera stack, weather and choose
    // menu natives; false when the call is none of them.
    bool hud_native(const Script& script, const Function& function,
                    const std::vector<Value>& arguments, bool& served);
    void callout_native(const Script& script, const Function& function,
                        const std::vector<Value>& arguments, bool& served);
    void set_location(const Script& script, const Function& function,
                      const std::vector<Value>& arguments, bool& served);
    bool choose_menu_native(const Script& script, const Function& function,
                            const std::vector<Value>& arguments, bool& served);
    void add_pda_quip(const Script& script, const Function& function,
                      const std::vector<Value>& arguments, bool& served);
    void interact_native(const Script& script, const Function& function,
                         const std::vector<Value>& arguments, bool& served);
    // The sound, quip and music natives; false when the call is none of them.
    bool sound_native(const Script& script, const Function& function,
                      const std::vector<Value>& arguments, bool& served);
    // The ID a sound plays from: the player, or a record of a kind that
    // sounds come from (event objects, sounds and fires only with
    // `world_sounds`); none for any other record.
    std::optional<std::uint32_t> sound_source(const std::string& native, const Value& object,
                                              bool world_sounds) const;
    // The mission's text lookup as the HUD takes it.
    HudObject::Localize hud_localize() const;
    // The key argument's item: its count when `count` is empty, else that
    // many added or removed and recorded.
    void item_count_or_change(ItemInventory& inventory, const std::string& native,
                              const std::vector<Value>& arguments,
                              std::optional<std::int32_t> count, std::uint32_t actor, bool& served,
                              std::optional<Value>& result);
    void change_items(ItemInventory& inventory, const std::string& native, const std::string& key,
                      std::int32_t item, std::int32_t count, std::uint32_t actor);
    // The shared end of every delivery: label, hand over, label back to
    // "running" however the handlers end.
    bool deliver_labelled(const std::string& label, const ScriptContext::Receiver& receiver,
                          ScriptContext::Message message);
    bool deliver_labelled(const std::string& label, const ScriptContext::ReceiverResolver& resolver,
                          ScriptContext::Message message);
    RuntimeObjectHandle object_handle(std::uint32_t id) const;
    RuntimeObjectHandle live_or_null(const RuntimeObjectHandle& handle) const;
    PopulationReceiver actor_controller_receiver(std::optional<std::uint32_t> id,
                                                 const std::string& refusal) const;
    void check_hosted_attacker(std::uint32_t id, const std::string& refusal) const;
    std::uint32_t backpack_record(std::uint32_t key, bool low_bits) const;
    PopulationReceiver backpack_receiver(std::uint32_t key, bool low_bits,
                                         const std::string& refusal) const;
    PopulationReceiver player_receiver(const std::string& refusal) const;
    // The record's receiver when its kind is one of `kinds`, else `refusal`.
    PopulationReceiver receiver_of_kind(std::uint32_t id,
                                        std::initializer_list<std::string_view> kinds,
                                        const std::string& refusal) const;
    PopulationReceiver ai_receiver(std::uint32_t id) const;
    // The object handle of a hosted source (the player record when empty),
    // or the null handle when the notification names none.
    RuntimeObjectHandle hosted_source(bool has_source, std::optional<std::uint32_t> source,
                                      const std::string& refusal) const;
    bool deliver_ai_notice(const PopulationReceiver& receiver, const std::string& label,
                           const std::string& name,
                           std::vector<std::pair<std::string, Value>> fields);
    bool deliver_link(std::uint32_t id, bool enable, std::string_view kind,
                      const std::string& refusal, bool refusal_names_kind);
    std::optional<std::uint32_t> holder_record(const Value& object) const;
    std::optional<std::uint32_t> remote_key_of_figure(std::uint32_t figure) const;
    void install_actor_change(ItemInventory& inventory, std::uint32_t id);
    void install_retained_change(ItemInventory& inventory, const RuntimeObjectHandle& owner);
};

}  // namespace tovik
