/*
 * Fills the mission scripts' send callbacks so that a script action on an object reaches the other
 * consoles. Most callbacks turn the script object into a network key with script_actor_key and
 * hand the message to the core, either at once or through run_or_defer. They share one
 * MissionNetworkSends object: the lambdas point into its inputs and its HUD state, so it can be
 * neither copied nor moved, and its destructor takes the callbacks off the scripts again. What an
 * object without a key leads to differs by message: a log line, an exception or silence.
 */
#include "mission_network_sends.h"

#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

#include "actor_world.h"
#include "lan_actor_keys.h"
#include "lan_net_core.h"
#include "lan_net_generic_senders.h"
#include "level_lan_session.h"
#include "mission_script_host.h"
#include "world_message_routing.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"

namespace tovik::play::netbind {
namespace {

// Set once the network game started (the console's game-running byte).
constexpr std::uint32_t kSendsGameRunningByte = 0x005721D0;

// Reads the byte anew on each call, so a lambda built on it sees the present state and not the one
// at installation.
bool sends_console_byte(lan::LanNetCore& core, std::uint32_t address) {
    return core.memory.read(address, 1) != 0;
}

// The range test guards the deleted() call, so an index past the end counts as not live.
bool sends_actor_live(const ActorWorld& world, std::uint64_t actor) {
    return actor < world.size() && !world.deleted(actor);
}

// The figure of an NPC key, live in the world; none otherwise.
const NpcFigure* live_npc_figure(const MissionNetworkSendInputs& in, std::uint32_t key) {
    // A figure that has the key but is no longer live does not end the search; a later live one
    // with the same key is still found.
    for (const NpcFigure& figure : in.rosters->npc_figures())
        if (figure.key == key && sends_actor_live(*in.world, figure.actor)) return &figure;
    return nullptr;
}

}  // namespace

// The order matters: the player's object is tested first because its script id need not equal its
// key. Remote players and authored NPCs use their key as the script id and get it back unchanged,
// and only spawned NPCs need translating from npc_id to key. Callers must treat 0 as no key.
std::uint32_t script_actor_key(const MissionNetworkSendInputs& in, std::uint32_t object) {
    if (object == in.player_object) return in.core->object_manager().local_player_key();
    for (const LanRemote& remote : in.rosters->lan_remotes)
        if (!remote.retired && remote.key == object && remote.figure != nullptr &&
            sends_actor_live(*in.world, remote.figure->actor))
            return object;
    // An authored NPC's script key is its network key: every console loads
    // the same level.
    if (live_npc_figure(in, object) != nullptr) return object;
    for (const auto& [actor, npc] : in.rosters->spawned_npcs())
        if (npc.npc_id == object && sends_actor_live(*in.world, actor) &&
            in.world->traversable(actor))
            return npc.key;
    return 0;
}

// The inputs are checked before the first callback is set, so a throw here leaves the scripts as
// they were. Localization is not checked, as it may be absent.
MissionNetworkSends::MissionNetworkSends(MissionScriptHost& scripts,
                                         MissionNetworkSendInputs inputs)
    : scripts_(scripts), inputs_(std::move(inputs)) {
    if (inputs_.core == nullptr || inputs_.rosters == nullptr || inputs_.world == nullptr ||
        inputs_.out == nullptr || !inputs_.run_or_defer)
        throw std::invalid_argument(
            "The mission scripts' network sends need the LAN core, the rosters, the actor world, "
            "the output and the play's run-or-defer");
    // The lambdas below keep this pointer to the member, not to the constructor's argument, which
    // has been moved from. Functions handed to run_or_defer carry it too, so this object must
    // still exist when they run.
    MissionNetworkSendInputs* in = &inputs_;
    lan::LanNetCore* core = inputs_.core;
    const auto running = [core] { return sends_console_byte(*core, kSendsGameRunningByte); };

    hud_.core = core;
    hud_.localization = inputs_.localization;
    hud_.run_or_defer = inputs_.run_or_defer;
    hud_.local_player_object = inputs_.player_object;
    // Looser than script_actor_key: a remote player that is not retired is found even while it has
    // no live figure.
    hud_.remote_key_of_object = [in](std::uint32_t object) {
        for (const LanRemote& remote : in->rosters->lan_remotes)
            if (!remote.retired && remote.key == object) return object;
        return std::uint32_t{0};
    };
    hud_.out = inputs_.out;
    MissionScriptHost::NetHudLink link;
    NetHudSends* hud = &hud_;
    link.send = [hud](const MissionScriptHost::NetHudMessage& message) {
        receive_net_hud_message(*hud, message);
    };
    // A client's slot is its key's top byte less one.
    link.client_of = [in](const RuntimeObjectHandle& object) -> std::optional<std::uint32_t> {
        // A key of 0x02000000 gives slot 1. A top byte of 0, which includes the result for an
        // unknown object, names no client.
        const std::uint32_t key = script_actor_key(*in, object.id);
        if ((key >> 24) == 0) return std::nullopt;
        return (key >> 24) - 1;
    };
    // Worked out once, so the local player's key must be assigned before this is installed. A key
    // with top byte 0 would give -1.
    link.local_client = static_cast<std::int32_t>((core->object_manager().local_player_key() >> 24) - 1);
    scripts.net_hud = std::move(link);

    scripts.send_atmosphere = [in](std::uint32_t kind) {
        // The kind is copied into the deferred function, and only its low 8 bits are sent.
        in->run_or_defer([in, kind] {
            static_cast<void>(tovik::lan::send_atmosphere(*in->core, static_cast<std::uint8_t>(kind)));
        });
    };
    // A change of a script item list (the player's, or an NPC's or a remote
    // player's the scripts keep here) goes to every console. An owner
    // without a key is one no other console knows: its change stays here,
    // told in one line, rather than ending the level.
    scripts.send_inventory_change = [in, running](std::uint32_t actor, std::int16_t item,
                                                  std::uint8_t count, bool added) {
        // Before the network game runs, the change is dropped without a log line, and the key is
        // not looked up.
        if (!running()) return;
        const std::uint32_t key = script_actor_key(*in, actor);
        if (key == 0) {
            *in->out << "LAN generic32: item inventory owner " << actor
                     << " has no live NetMap key (00470870); its change of item " << item
                     << " stays on this console\n";
            return;
        }
        tovik::lan::send_item_inventory(*in->core, key, static_cast<std::uint16_t>(item), count, added ? 1 : 0);
        *in->out << "LAN generic32 sent target 0x" << lan::hex8_text(key) << " item " << item
                 << (added ? " added " : " removed ") << static_cast<unsigned>(count) << "\n";
    };
    scripts.send_body_toss = [in, running](std::uint32_t object, bool on) {
        if (!running()) return;
        const std::uint32_t key = script_actor_key(*in, object);
        // Unlike an inventory change, a body toss on an object without a key is an error and
        // throws.
        if (key == 0) throw std::runtime_error("00476740: body toss target has no live NetMap key");
        tovik::lan::send_body_toss(*in->core, key, on);
    };
    scripts.send_super_jump = [in, running](std::uint32_t object, bool on) {
        // Both bytes and the key are read inside the deferred function, so the state at the time
        // it runs decides, not the state when the script asked. A missing key is passed over
        // silently.
        in->run_or_defer([in, running, object, on] {
            if (!sends_console_byte(*in->core, WorldLanCore::kNetworkGameByte) || !running())
                return;
            const std::uint32_t key = script_actor_key(*in, object);
            if (key != 0) tovik::lan::send_super_jump(*in->core, key, on);
        });
    };
    // The target goes to the core as given, without a lookup through script_actor_key.
    scripts.send_max_active_npcs = [in](std::uint32_t target, std::uint32_t count) {
        in->run_or_defer([in, target, count] {
            tovik::lan::send_max_active_npc_count(*in->core, target, static_cast<std::int32_t>(count));
        });
    };
    scripts.send_force_holster = [in](std::uint32_t object) {
        in->run_or_defer([in, object] {
            // Looked up when the deferred function runs, so an object that gained its key in the
            // meantime is still reached.
            const std::uint32_t key = script_actor_key(*in, object);
            if (key == 0) {
                *in->out << "LAN generic7 ForceHolster script actor " << object
                         << ": no live NetMap key\n";
                return;
            }
            tovik::lan::send_force_holster(*in->core, key);
        });
    };
    // MakeNPCInteractable: the NPC message 42 with the sender's ID and the
    // value.
    scripts.send_npc_hotbox = [in, running](std::uint32_t npc, std::uint32_t value) {
        if (!running()) return;
        // Stricter than the key lookup: only a live NPC figure may be the sender, so a player's
        // object or a generator's NPC without such a figure throws even if it has a key.
        if (live_npc_figure(*in, npc) == nullptr)
            throw std::runtime_error("00170460: MakeNPCInteractable sender has no live NPC actor");
        const std::uint32_t key = script_actor_key(*in, npc);
        if (key == 0)
            throw std::runtime_error("00170460: MakeNPCInteractable sender has no network key");
        constexpr std::uint8_t kInteractable = 42;
        in->core->level_network().send_npc_message(key, kInteractable, 4, npc, value, 0);
    };
}

// Runs before the members are destroyed, so the scripts lose the callbacks while what those point
// to still exists. The scripts themselves must still be alive here.
MissionNetworkSends::~MissionNetworkSends() {
    scripts_.net_hud.reset();
    scripts_.send_atmosphere = nullptr;
    scripts_.send_inventory_change = nullptr;
    scripts_.send_body_toss = nullptr;
    scripts_.send_super_jump = nullptr;
    scripts_.send_max_active_npcs = nullptr;
    scripts_.send_force_holster = nullptr;
    scripts_.send_npc_hotbox = nullptr;
}

// The core, rosters, world and output are borrowed, so they must outlive the returned object.
// Dropping that object ends the sends. An empty run_or_defer makes the constructor throw.
std::unique_ptr<MissionNetworkSends> install_mission_network_sends(
    LevelLanSession& lan, MissionScriptHost& scripts, ActorWorld& world,
    std::uint32_t player_object, std::function<void(std::function<void()>)> run_or_defer,
    std::ostream& out) {
    MissionNetworkSendInputs inputs;
    inputs.core = &lan.core();
    inputs.rosters = &lan.rosters();
    inputs.world = &world;
    inputs.player_object = player_object;
    inputs.run_or_defer = std::move(run_or_defer);
    const auto& strings = scripts.objective_natives.inputs().localization;
    // Points at the text held in the scripts' own inputs rather than a copy, so that text has to
    // stay in place while the sends are installed.
    inputs.localization = strings ? &*strings : nullptr;
    inputs.out = &out;
    return std::make_unique<MissionNetworkSends>(scripts, std::move(inputs));
}

}  // namespace tovik::play::netbind
