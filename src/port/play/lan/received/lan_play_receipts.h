#pragma once
// What a LAN level answers for three kinds of message other consoles send:
// a SpecFx (a particle or a light another console's scripts spawned on an
// object), whose target the core asks the play for while it decodes it and
// whose effect the frame's network step then starts here; a cTimerExpiredMsg,
// whose script receiver the core asks for; and a client interact prompt,
// shown or cleared on this console's HUD.
//
// The core outlives the level: each installer takes back what it gave the
// core when its record goes. Game thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>

#include "actor_network_hooks.h"
#include "effect_spawns.h"
#include "lan_net_core.h"
#include "remote_player_screens.h"

namespace tovik {
class ActorWorld;
class GameScreenInteract;
class MissionScriptHost;
struct LevelLights;
}  // namespace tovik

namespace tovik::play {

struct PlayParticleState;

namespace netbind {
class LevelLanSession;
}

// The level's particle effects a received SpecFx starts. Without a
// particle world whose effect table is loaded (--weapon-models) the service
// is not ready, and a received SpecFx stops the level saying so.
struct SpecFxEffects {
    EffectService* service = nullptr;  // the level's, which its frames advance
    PlayParticleState* particles = nullptr;  // null: not ready
    LevelLights* lights = nullptr;  // null: no point lights, a light is dropped
    std::ostream* out = nullptr;
};

// The received SpecFx records as the effect spawns take them: the short
// form is a particle effect (its value byte the effect index), the long form
// a point light (its two words the outer radius and the duration), each at
// the target the core found for it, under the record's stamp.
std::vector<LanSpawnRecord> spec_fx_spawn_records(
    const std::vector<lan::RemoteSpecFx>& received);

class LanPlayReceipts {
public:
    // Installs the SpecFx lookup and the timer binding on the session's core
    // (in a load transaction: the load pump may run) and the SpecFx effect
    // step on its network event step.
    LanPlayReceipts(netbind::LevelLanSession& session, ActorWorld& world, SpecFxEffects effects);
    ~LanPlayReceipts();
    LanPlayReceipts(const LanPlayReceipts&) = delete;
    LanPlayReceipts& operator=(const LanPlayReceipts&) = delete;

    const SpawnCounters& spawned() const { return counters_; }

private:
    NetworkResolverContext& context();
    void spawn_received(const std::vector<lan::RemoteSpecFx>& received, std::uint32_t frame);

    netbind::LevelLanSession& session_;
    WorldActorNetwork world_;
    NetworkResolverContext context_;
    SpecFxEffects effects_;
    SpawnCounters counters_;
};

// The client interact receiver bound on the core (after the load pump
// stopped); each receipt prints one line with the frame. Unbound again when
// the record goes, unless the core's level cleanup already emptied it.
class LanClientInteract {
public:
    LanClientInteract(lan::LanNetCore& core, ClientInteractReceipt receipt,
                      std::function<std::uint32_t()> frame, std::ostream& out);
    ~LanClientInteract();
    LanClientInteract(const LanClientInteract&) = delete;
    LanClientInteract& operator=(const LanClientInteract&) = delete;

    void receive(const lan::RemoteClientInteract& record);

private:
    lan::LanNetCore& core_;
    ClientInteractReceipt receipt_;
    std::function<std::uint32_t()> frame_;
    std::ostream& out_;
};

// Binds the receiver over the HUD's interact element (`gui_up`: the level
// runs the in-game GUI) and applies what arrived while the level loaded.
std::unique_ptr<LanClientInteract> bind_lan_client_interact(lan::LanNetCore& core,
                                                            GameScreenInteract* interact, bool gui_up,
                                                            MissionScriptHost* mission,
                                                            std::function<std::uint32_t()> frame,
                                                            std::ostream& out);

}  // namespace tovik::play
