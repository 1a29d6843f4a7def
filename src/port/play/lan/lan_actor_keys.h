#pragma once
// The play session's networked actors of one LAN level and the lookups
// between its naming (an actor's index in the actor world; the local player
// is actor 0) and the LAN core's (a 32-bit LAN key per shared object): the
// NPC figures, the world actors the level setup gave them, the authored NPCs
// the core registered, the NPCs generators spawned, the remote clients'
// human slots and the remote humans' blocks and incarnations.
//
// The rosters keep a key and an actor index beside each list so that the
// lookups, which most steps of the frame call, never scan the figures; a
// figure's key and actor are therefore fixed once it is appended.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tovik {
struct AgentData;
class ActorWorld;
class NpcAiController;
struct NpcRemoteLink;
struct BodyNativeLan;
struct LanHumanRosterEntry;
}  // namespace tovik

namespace tovik::lan {
class LanNetCore;
}  // namespace tovik::lan

namespace tovik::play::netbind {

// One figure of the play session: an authored NPC of the level, a
// generator's NPC, or the AI-driven proxy of a remote human.
// Releases a figure's controller when the figure owns it. A figure made
// with its controller owns it; a level's authored NPC lends the figure the
// controller the level keeps (and retains for the world's life).
struct FigureControllerRelease {
    bool owned = true;
    FigureControllerRelease() = default;
    FigureControllerRelease(std::default_delete<NpcAiController>) {}
    explicit FigureControllerRelease(bool owns) : owned(owns) {}
    void operator()(NpcAiController* controller) const;
};
using FigureController = std::unique_ptr<NpcAiController, FigureControllerRelease>;
// A controller the figure only borrows.
inline FigureController lent_controller(NpcAiController* controller) {
    return FigureController(controller, FigureControllerRelease(false));
}

struct NpcFigure {
    NpcFigure();
    NpcFigure(NpcFigure&&) noexcept;
    NpcFigure& operator=(NpcFigure&&) noexcept;
    ~NpcFigure();

    std::uint64_t record_id = 0;  // the level's NPC record it was built from
    std::string name;
    std::uint32_t key = 0;  // its NPC block's +0x0c; a proxy's the remote human's
    FigureController controller;  // may be absent
    std::uint64_t actor = 0;                      // its index in the actor world
    bool active = false;  // its actor's enabled state after the last control swap
};

// One NPC a generator spawned.
struct SpawnedNpc {
    std::uint64_t figure = 0;  // its index in the figures
    std::uint32_t generator = 0;
    std::uint32_t npc_id = 0;  // the id the mission scripts use
    std::uint32_t key = 0;
    std::uint64_t console_object = 0;  // the core's object of the key at spawn
};

inline constexpr std::size_t kLanAppearanceSize = 1088;

// One remote client's human slot.
struct LanRemote {
    const NpcFigure* figure = nullptr;  // the slot's current proxy, may be null
    std::uint32_t client = 0;           // 0 to 3
    std::uint32_t key = 0;              // 0 until the human was activated
    bool retired = false;               // the figure's actor was retired
    std::uint32_t shot_count = 0;
    std::uint32_t last_net_bits = 0;
    bool bits_logged = false;
    std::array<std::uint8_t, kLanAppearanceSize> appearance{};
    bool appearance_present = false;
    std::string model_name;
    std::string bone_scale_name;
    std::string third_name;
    std::uint8_t part_pairs = 0;

    // Whether this slot is the one of `key`: its client's key, and the key
    // the slot holds.
    bool belongs_to(std::uint32_t key_of_human) const {
        return key_of_human != 0 && client + 1 == key_of_human >> 24 && key == key_of_human;
    }
};

class NetworkRosters {
public:
    // Appends a figure; answers its index. Figures keep their place.
    std::uint64_t add_figure(NpcFigure figure);
    const std::deque<NpcFigure>& npc_figures() const { return npc_figures_; }
    // The figure at an index; the deque's out-of-range error beyond the end.
    NpcFigure& figure(std::uint64_t index) { return npc_figures_.at(index); }
    const NpcFigure& figure(std::uint64_t index) const { return npc_figures_.at(index); }

    // The world actor the level setup gave a figure. A figure index outside
    // the figures is refused: the lookups would fail on it every frame.
    void map_figure_actor(std::uint64_t actor, std::uint64_t figure);
    const std::map<std::uint64_t, std::uint64_t>& figure_of_actor() const { return figure_of_actor_; }

    // A generator's NPC under its actor index (a second record for the same
    // actor replaces the first), and its removal.
    void add_spawned_npc(std::uint32_t actor, const SpawnedNpc& record);
    void remove_spawned_npc(std::uint32_t actor);
    const std::map<std::uint32_t, SpawnedNpc>& spawned_npcs() const { return spawned_npcs_; }

    // The authored NPCs whose console blocks the core built or registered.
    std::set<std::uint32_t> authored_npc_keys;
    // One slot per remote client the network set-up lists; never resized
    // during the level.
    std::vector<LanRemote> lan_remotes;
    // A remote human's console block -> the actor that materialises it
    // (kept after the actor is deleted), and its key -> the incarnation token
    // it was materialised under.
    std::map<std::uint32_t, std::uint64_t> human_actor_of_block;
    std::map<std::uint32_t, std::uint64_t> human_token_of_key;

    // The indexes beside the lists. A key's entry holds, in the lists'
    // orders, its spawned NPCs' actors, the world actors whose figure has
    // it, and its figures.
    struct KeyEntry {
        std::set<std::uint32_t> spawned;
        std::set<std::uint64_t> mapped;
        std::vector<std::uint64_t> figures;
    };
    const KeyEntry* key_entry(std::uint32_t key) const;
    // An actor's entry: its spawned record's key, its mapped figure's key,
    // and its figures in their order.
    struct ActorEntry {
        std::optional<std::uint32_t> spawned_key;
        std::optional<std::uint32_t> mapped_key;
        std::vector<std::uint64_t> figures;
    };
    const ActorEntry* actor_entry(std::uint64_t actor) const;

private:
    std::deque<NpcFigure> npc_figures_;
    std::map<std::uint64_t, std::uint64_t> figure_of_actor_;
    std::map<std::uint32_t, SpawnedNpc> spawned_npcs_;
    std::unordered_map<std::uint32_t, KeyEntry> by_key_;
    std::unordered_map<std::uint64_t, ActorEntry> by_actor_;
};

// A generator's NPC, made here or received from its owner, entered in the
// rosters: a figure that borrows the NPC's AI controller (the level keeps
// it) and its spawned-NPC record under the actor. The core's questions about
// the key (its readiness, its node terrain, its network section) then find
// the NPC. Answers the figure's index.
struct SpawnedNpcEntry {
    std::uint32_t actor = 0;
    std::uint32_t generator = 0;
    std::uint32_t npc_id = 0;
    std::uint32_t key = 0;
    std::uint64_t console_object = 0;
    std::string name;  // its GEN record's label
    NpcAiController* controller = nullptr;
};
std::uint64_t enter_spawned_npc(NetworkRosters& rosters, const SpawnedNpcEntry& npc);

// What the lookups ask of the actor world.
class LanActorStates {
public:
    virtual ~LanActorStates() = default;
    virtual bool deleted(std::uint64_t actor) const = 0;
    virtual bool traversable(std::uint64_t actor) const = 0;
    virtual std::uint64_t handle(std::uint64_t actor) const = 0;
};

// The actor world's answers.
class WorldActorStates final : public LanActorStates {
public:
    explicit WorldActorStates(const ActorWorld& world) : world_(world) {}
    bool deleted(std::uint64_t actor) const override;
    bool traversable(std::uint64_t actor) const override;
    std::uint64_t handle(std::uint64_t actor) const override;

private:
    const ActorWorld& world_;
};

// The lookups of one level, over the rosters, the level's core (none outside
// a LAN game) and the actor world; all three outlive it.
class LanActorKeys {
public:
    LanActorKeys(const NetworkRosters& rosters, tovik::lan::LanNetCore* core, const LanActorStates& states)
        : rosters_(rosters), core_(core), states_(states) {}

    // The actor's LAN key, 0 when it has none.
    std::uint32_t lan_key_of_actor(std::uint64_t actor) const;
    // The actor of a key: a block hint names a remote human's actor
    // directly; otherwise an actor that is not deleted and, unless
    // `any_state`, traversable.
    std::optional<std::uint64_t> actor_of_lan_key(std::uint32_t key, bool any_state = false,
                                                  std::uint32_t block_hint = 0) const;
    // `lan_key_of_actor`, else an authored figure's key also without a core.
    std::uint32_t lan_key_of_actor_or_pending(std::uint64_t actor) const;
    // The figure with an AI controller of an NPC key; throws a sentence that
    // begins with `caller` when there is none.
    const NpcFigure& ai_actor_of_npc_key(std::uint32_t key, std::string_view caller) const;
    // The actor handle a generator NPC's remote link targets: 0 for no
    // target; throws for a key no roster lists.
    std::uint64_t spawned_npc_target_handle(std::uint32_t key) const;

    // The remote controller's link of an NPC key over the core's per-key NPC
    // services: what the owner's block publishes (aim, fire gate, motion),
    // the node teleport, the owner word, the owner's liveness, the releases
    // and the terrain activation, and a target key's actor handle. Needs a
    // core; the link refers to this lookup and the core, which outlive it.
    NpcRemoteLink make_npc_remote_link(std::uint32_t key) const;
    // The same link for a generator-spawned NPC: its targets are the
    // spawned NPCs' (spawned_npc_target_handle), and the core's terrain
    // activation is told the NPC is generator-spawned.
    NpcRemoteLink make_spawned_npc_remote_link(std::uint32_t key) const;

    // `lan_key_of_actor` as the combat session and the body natives take it.
    std::function<std::uint32_t(std::uint64_t)> actor_key_lookup() const;

private:
    bool is_local_key(std::uint32_t key) const;
    bool passes(std::uint64_t actor, bool any_state) const;
    std::optional<std::uint32_t> authored_key_of(std::uint64_t actor) const;

    const NetworkRosters& rosters_;
    tovik::lan::LanNetCore* core_;
    const LanActorStates& states_;
};

// The resolver of the received actions' support IDs.
std::function<std::optional<std::uint64_t>(std::uint32_t)> network_support_resolver(
    const std::map<std::uint32_t, std::uint64_t>& support);

// Where the level's combat stands an actor (its handle), as four floats;
// nothing for an object it does not know.
using CombatPositionOf = std::function<std::optional<std::array<float, 4>>(std::uint64_t handle)>;

// The play's position of a remote human that the translated code asks for
// by its key and the object the core registered for it: nothing once the
// key names another incarnation, nor without an actor of the key or without
// the level's combat (`combat`, asked at each call, empty while there is
// none); else where the combat stands the key's actor.
std::function<std::optional<std::array<float, 4>>(std::uint32_t key, std::uint64_t object)>
network_target_position(const LanActorKeys& keys, const tovik::lan::LanNetCore& core,
                        const LanActorStates& states, std::function<CombatPositionOf()> combat);

// Whether another console's player has the increased-ammunition perk: for
// the actor of the first remote slot still in play whose client is one of
// the four, unlock 5 of that client's agent (`agent_of_client`, none without
// the front end's agents: false); nothing for an actor no slot has.
std::function<std::optional<bool>(std::uint64_t actor)> network_ammo_perk_resolver(
    const NetworkRosters& rosters, std::function<const AgentData*(std::uint32_t client)> agent_of_client);

// The body natives' LAN part over the lookups and the core: keys by actor,
// the restore's and the switch's world messages.
BodyNativeLan body_native_lan(const LanActorKeys& keys, tovik::lan::LanNetCore& core);

// The remote humans as the disguise natives read them: one entry per slot,
// its figure while it has one, its client, its key and its appearance.
std::vector<LanHumanRosterEntry> lan_human_roster(const NetworkRosters& rosters);

}  // namespace tovik::play::netbind
