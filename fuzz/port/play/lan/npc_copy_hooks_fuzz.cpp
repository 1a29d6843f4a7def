// The NPC copy hooks a LAN level installs, over another console's AI record
// of any bytes: the first byte picks the hook (the NPC becomes this console's
// AI again from the copy, or continues from its dropped owner's last state)
// (its lowest bit), the next 736 bytes are the record. The level's
// guard is an authored NPC with its real AI controller in an actor world;
// the state it took is then read back for the next copy. A record the
// controller cannot take is refused with a sentence; nothing crashes or
// reads outside the record.
//
// One console serves a run of 256 inputs (an input meets the state the
// earlier ones left); TOVIK_FUZZ_FRESH=1 builds it afresh for every input.

#include "actor_fixtures.h"
#include "actor_world.h"
#include "fuzz_quiet_transport.h"
#include "lan_actor_keys.h"
#include "lan_net_core.h"
#include "lan_net_library.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_copy_hooks.h"
#include "npc_network_control.h"
#include "npc_route_manager.h"
#include "solo_npc_actor_host.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

constexpr std::uint32_t kGuardKey = 0x00010007u;

struct Console {
    tovik::lan::fuzz::QuietTransport transport{true};
    std::unique_ptr<tovik::lan::LanNetCore> core = std::make_unique<tovik::lan::LanNetCore>(
        transport, [] { return std::uint64_t{0}; }, false, tovik::lan::lan_net_library());
    tovik::test::RecordingAnimation player_animation, npc_animation;
    tovik::ActorWorld world = tovik::test::empty_world();
    std::uint64_t player = world.add_player(tovik::test::npc_config(), &player_animation,
                                            tovik::ActorAnimationTuning{}, {}, true);
    tovik::SoloNpcActorHost actor_host;
    tovik::NpcAiSystem ai;
    tovik::NpcNodeGraph nodes;
    std::unique_ptr<tovik::NpcRouteManager> routes;
    std::uint64_t random = 1;
    tovik::play::netbind::NetworkRosters rosters;
    tovik::play::netbind::WorldActorStates states{world};
    std::unique_ptr<tovik::play::netbind::LanActorKeys> keys;
    std::ostringstream out;
    std::unique_ptr<tovik::play::netbind::NpcNetworkBinding> binding;
    std::uint64_t guard = 0;

    Console() {
        ai.actors = &actor_host;
        // A line of four nodes, one apart, each linked to its neighbours.
        nodes.nodes.resize(4);
        for (std::size_t i = 0; i < nodes.nodes.size(); ++i) {
            nodes.nodes[i].position = {static_cast<float>(i), 0.0f, 0.0f};
            if (i > 0) nodes.nodes[i].links.push_back({static_cast<std::int32_t>(i - 1), 0});
            if (i + 1 < nodes.nodes.size())
                nodes.nodes[i].links.push_back({static_cast<std::int32_t>(i + 1), 0});
            nodes.nodes[i].region = 0;
        }
        routes = std::make_unique<tovik::NpcRouteManager>(&nodes, nullptr);
        ai.routes = routes.get();
        tovik::play::netbind::NpcFigure made;
        made.record_id = 0;
        made.name = "guard";
        made.key = kGuardKey;
        made.controller = std::make_unique<tovik::NpcAiController>(ai, nodes, -1, 0x20, random);
        tovik::SoloActorController controller;
        controller.ai = made.controller.get();
        guard = world.add_ai_actor(tovik::test::npc_config(), &npc_animation,
                                   tovik::ActorAnimationTuning{}, controller, false, {});
        made.actor = guard;
        const std::uint64_t figure = rosters.add_figure(std::move(made));
        rosters.map_figure_actor(guard, figure);
        core->object_manager().register_npc(kGuardKey, 0);
        keys = std::make_unique<tovik::play::netbind::LanActorKeys>(rosters, core.get(), states);
        binding.reset(new tovik::play::netbind::NpcNetworkBinding{
            rosters, *keys, core.get(), world, out, {}, {}, nullptr, {}});
        binding->filter.population_records = 1;
        tovik::NpcTransferSources sources;
        // Odd object IDs are objects of the level.
        sources.object_by_id = [](std::int32_t id) -> std::uint64_t {
            return (id & 1) != 0 ? static_cast<std::uint64_t>(id) : 0;
        };
        sources.actor_live = [this](std::uint64_t handle) {
            for (std::uint64_t i = 0; i < world.size(); ++i)
                if (world.actor(i).handle() == handle) return true;
            return false;
        };
        binding->remote_link_for_key = [](std::uint32_t) {
            tovik::NpcRemoteLink link;
            link.aim = [] { return std::optional<tovik::NpcRemoteAim>{}; };
            link.motion = [] { return std::optional<tovik::NpcRemoteMotion>{}; };
            link.teleport = [](const std::array<float, 4>&) {};
            link.owner_key = [] { return 0x01000000u; };
            link.owner_present = [](std::uint32_t) { return true; };
            link.object_of_key = [](std::uint32_t) { return std::uint64_t{0}; };
            link.release_owner = [](std::uint32_t) {};
            return link;
        };
        tovik::play::netbind::install_npc_control_network_hooks(*binding);
        tovik::play::netbind::install_npc_copy_hooks(*binding, std::move(sources));
    }
    tovik::NpcAiController& controller() { return *rosters.figure(0).controller; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const bool fresh = std::getenv("TOVIK_FUZZ_FRESH") != nullptr;
    static const bool show = std::getenv("TOVIK_FUZZ_SHOW_REFUSALS") != nullptr;
    static std::unique_ptr<Console> console;
    static int runs = 0;
    if (!console || fresh || ++runs % 256 == 0) console = std::make_unique<Console>();
    Console& c = *console;
    std::array<std::uint8_t, tovik::lan::LanNpcTransfer::kNpcCopyPayloadSize> record{};
    std::copy_n(data + 1, std::min(size - 1, record.size()), record.begin());
    const tovik::lan::LanNpcTransfer::NpcCopyView view(record);
    try {
        // The copy that makes the NPC this console's AI again comes to an
        // NPC another console ran: the guard is handed to the remote
        // controller first, as the hand-over before it did.
        if ((data[0] & 1) == 0 && c.controller().remote == 0)
            c.core->npc_transfer().swap_npc_controller({kGuardKey, 2, 0});
        if ((data[0] & 1) == 0)
            c.core->npc_transfer().copy_convert_hook(kGuardKey, view);
        else
            c.core->npc_transfer().copy_restore_hook(kGuardKey, view);
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).empty()) __builtin_trap();
        if (show) std::fprintf(stderr, "refused: %s\n", e.what());
        return 0;
    } catch (const std::out_of_range& e) {
        if (std::string_view(e.what()).empty()) __builtin_trap();
        if (show) std::fprintf(stderr, "refused: %s\n", e.what());
        return 0;
    }
    if (show) std::fprintf(stderr, "taken: %s", c.out.str().c_str());
    // What the NPC took reads back for the next copy.
    std::array<std::uint8_t, tovik::lan::LanNpcTransfer::kNpcCopyPayloadSize> back{};
    try {
        c.core->npc_transfer().copy_fill_hook(kGuardKey,
                                              tovik::lan::LanNpcTransfer::NpcCopyPayload(back));
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).empty()) __builtin_trap();
    }
    c.out.str("");
    return 0;
}
