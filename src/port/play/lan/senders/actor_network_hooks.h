#pragma once
// The glue between the play world and the LAN core that neither side's
// types know. Hooks go out: every live actor carries callables the actor
// simulation calls when peers must learn of a change (invulnerability,
// ladder slide, damage or death, AI notices), and the combat world one for
// weapon inventory changes. Resolvers come in: the core asks the play what
// only it knows while it decodes a message (a weapon's slot and the rounds a
// grant gives, the SpecFx target of a key, the script receiver a timer
// reaches).
//
// Game thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <vector>

#include "actor_health.h"
#include "lan_actor_keys.h"
#include "lan_net_core.h"
#include "lan_net_humans.h"

namespace tovik {
class ActorWorld;
class ActorWorldBlastObjects;
class CombatWorld;
class FrontendSession;
class MissionScriptHost;
class WeaponDatabase;
}  // namespace tovik

namespace tovik::play {

// What the hooks and resolvers ask of the actor world beyond the key map's
// questions.
class ActorNetworkWorld : public netbind::LanActorStates {
public:
    virtual std::uint64_t size() const = 0;
    // The actor's removal was requested: play-side loops pass it over.
    virtual bool removal_flag(std::uint64_t actor) const = 0;
    // ActorWorld::key.
    virtual std::uint64_t world_key(std::uint64_t actor) const = 0;
    // The position part of the actor's root pose.
    virtual std::array<float, 4> root_position(std::uint64_t actor) const = 0;
};

// The answers of a real actor world.
class WorldActorNetwork final : public ActorNetworkWorld {
public:
    explicit WorldActorNetwork(ActorWorld& world) : world_(world) {}
    bool deleted(std::uint64_t actor) const override;
    bool traversable(std::uint64_t actor) const override;
    std::uint64_t handle(std::uint64_t actor) const override;
    std::uint64_t size() const override;
    bool removal_flag(std::uint64_t actor) const override;
    std::uint64_t world_key(std::uint64_t actor) const override;
    std::array<float, 4> root_position(std::uint64_t actor) const override;

private:
    ActorWorld& world_;
};

// The network hooks one actor carries for a frame. The damage hook answers
// true when the damage is to apply on this console.
struct ActorNetworkHookSet {
    std::function<void(bool value, std::uint8_t publish)> invulnerability;
    std::function<void(bool value, std::uint8_t publish)> ladder_slide;
    bool network_game = true;
    bool host = false;
    std::function<bool(const ActorDamageEvent&)> damage;
    // The network clock, which stamps the actor's respawn notices: an
    // ignition another console sent before the respawn is then older than
    // it and is dropped, so a revived NPC does not burn again.
    std::function<std::uint32_t()> frame_stamp;
};

// The hooks' state of one level and what they reach. The damage event's
// bytes are read as the DamageMsg's: `type` a, `zone` b, `report_code` the
// message kind, `report_flag` c, `report_bits` the flags word, `value` the
// amount or the death code.
struct ActorNetworkHooks {
    lan::LanNetCore* core = nullptr;
    const netbind::LanActorKeys* keys = nullptr;
    const ActorNetworkWorld* world = nullptr;
    ActorWorldBlastObjects* blast_objects = nullptr;  // null without them
    CombatWorld* combat_world = nullptr;              // null without --combat
    std::ostream* out = nullptr;
    // The actor simulation's installers of an actor's network hooks (its
    // invulnerability, ladder slide and damage hooks, and the AI notice
    // forwarder beside them). Empty while the actor simulation offers none.
    std::function<void(std::uint64_t actor, ActorNetworkHookSet hooks)> install_hooks;

    std::uint32_t frame = 0;
    bool inventory_hook_installed = false;
    std::set<std::uint64_t> reported_without_key;
};

// The frame's first network step: the host flag and the frame for the
// hooks, the blast objects told of the network game, the combat world's
// inventory hook once, and every live actor's hooks anew.
void apply_network_actor_state(ActorNetworkHooks& hooks, std::uint32_t frame);

// An actor's damage or death event told to the peers. True: the damage
// applies here (it had no key, or it echoed to an actor of this console).
bool send_actor_damage_event(ActorNetworkHooks& hooks, std::uint64_t actor,
                             const ActorDamageEvent& event);

// The rounds a weapon grant gives: a clip, and the clips times the clip,
// raised by a fifth for an agent of `client` whose unlock bit 5 is set.
lan::WeaponAmmoGrant weapon_ammo_grant(const WeaponDatabase& database,
                                                   FrontendSession* frontend,
                                                   std::int32_t weapon,
                                                   std::optional<std::uint8_t> client);

// What the resolvers read of the play beyond the hooks' state.
struct NetworkResolverContext {
    const netbind::NetworkRosters* rosters = nullptr;
    lan::LanNetCore* core = nullptr;
    const netbind::LanActorKeys* keys = nullptr;
    const ActorNetworkWorld* world = nullptr;
    MissionScriptHost* mission = nullptr;  // null when no scripts run
    // The pose of a script object by its projected id (key | 0x80000000);
    // empty without --combat.
    std::function<std::optional<std::array<float, 3>>(std::uint32_t projected)> script_object_pose;
};

std::optional<lan::SpecFxTarget> spec_fx_target_of_key(const NetworkResolverContext& context,
                                                                   std::uint32_t key);
std::optional<lan::TimerExpiredBinding> timer_binding_of_key(
    const NetworkResolverContext& context, std::uint32_t key);

// The weapon class resolver (a weapon's inventory slot) and the ammunition
// grant resolver on the core; the database and the front end outlive it.
void install_network_weapon_resolvers(lan::LanNetCore& core, const WeaponDatabase& database,
                                      FrontendSession* frontend);

}  // namespace tovik::play
