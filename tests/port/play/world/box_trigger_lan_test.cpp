// World messages between two play worlds, each over its own LAN core, with
// the message carried by the port's game transports on the loopback network:
// a client's box trigger reaching the session host's mission scripts, and a
// host's lift lock reaching the client's lift. The consoles' network engine
// is the recording library of the core tests: the sender's send routine
// hands the message to its transport, and on the receiver the test does what
// the engine's dispatch does (the received bytes to the core's receive
// service of the class); the receiver's frame then runs the network
// binding's world message pump.

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client_world_messages.h"
#include "hotbox_registry.h"
#include "interact_triggers.h"
#include "lan_core_fixture.h"
#include "lan_loopback_network.h"
#include "lan_net_core.h"
#include "lan_net_received.h"
#include "lan_net_world_receives_takes.h"
#include "lan_transport.h"
#include "world_hooks_level.h"
#include "lan_net_world_receives.h"

namespace box_trigger_lan_test {

using namespace tovik::play;
using namespace tovik::play::world_hooks;
using tovik::lan::LanLoopbackNetwork;
using tovik::lan::LanNetCore;
using tovik::lan::LanTransport;
using tovik::lan::LanTransportState;
using tovik::lan::test::RecordingLibrary;
using Lines = std::vector<std::string>;

constexpr std::uint16_t kGamePort = 7100;
constexpr unsigned kHostAddress = 0x7F000001u;
constexpr std::uint32_t kTriggerRegistration = 0x004F5470;
constexpr std::uint32_t kReceivedAt = 0x00E40000;

// The sending console's transport, for its console send routine (a
// translated routine is a plain function).
LanTransport* sending_wire = nullptr;

std::uint32_t send_over_transport(tovik::LevelLoadMemory& m, tovik::LevelLoadHost&,
                                  std::span<const std::uint32_t> w) {
    std::vector<unsigned char> bytes;
    for (std::uint32_t i = 0; i < w[1]; ++i) bytes.push_back(static_cast<unsigned char>(m.read(w[2] + i, 1)));
    return sending_wire->send(static_cast<std::uint16_t>(w[3]), bytes, static_cast<std::uint8_t>(w[4])) == 0
               ? 1u
               : 0u;
}

std::uint32_t clock_of_consoles(tovik::LevelLoadMemory&, tovik::LevelLoadHost&,
                                std::span<const std::uint32_t>) {
    return 0x700;
}

struct Console {
    RecordingLibrary library;
    std::unique_ptr<LanNetCore> core;
    WorldLanCore lan;
    WorldHooksLevel level;

    void start(LanTransport& transport, bool host) {
        core = std::make_unique<LanNetCore>(
            transport, [] { return std::uint64_t{0}; }, host, library.library());
        core->bind_routine("tovik::lan::network_clock", clock_of_consoles);
        core->memory.write(0x005721C8, 1, 1);
        core->memory.write(0x005721D0, 1, 1);
        core->memory.write(0x005721C0, 1, host ? 1 : 0);
        core->memory.write(kTriggerRegistration, 4, 0x2b);
        lan = bind_world_lan_core(*core);
    }
};

struct TwoConsoles {
    std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(20000);
    std::shared_ptr<LanLoopbackNetwork> network =
        std::make_shared<LanLoopbackNetwork>([now = now] { return *now; }, 1);
    std::unique_ptr<LanTransport> host_wire = make(kHostAddress, "Host");
    std::unique_ptr<LanTransport> joiner_wire = make(kHostAddress + 1, "Joiner");
    Console host;
    Console client;

    std::unique_ptr<LanTransport> make(unsigned address, const char* name) {
        return tovik::lan::test::loopback_transport(*network, address, name, now);
    }
    void poll(const tovik::lan::LanTransportHandlers& on_host,
              const tovik::lan::LanTransportHandlers& on_joiner = {}) {
        ++*now;
        host_wire->poll(on_host);
        joiner_wire->poll(on_joiner);
    }
    TwoConsoles() {
        EXPECT_TRUE(host_wire->host(kGamePort));
        host.start(*host_wire, true);
        EXPECT_TRUE(joiner_wire->join({kHostAddress, kGamePort}));
        for (int ms = 0; ms < 50; ++ms) poll({});
        EXPECT_EQ(static_cast<LanTransportState>(joiner_wire->state()), LanTransportState::joined);
        client.library.local_index = 1;
        client.library.session_host_slot = 0;  // the host's client index on the LAN
        client.start(*joiner_wire, false);
        client.core->bind_routine("tovik::lan::send_packet", send_over_transport);
        sending_wire = joiner_wire.get();
    }
    ~TwoConsoles() { sending_wire = nullptr; }
};

TEST(BoxTriggerOverLan, AClientsBoxTriggerReachesTheHostsScripts) {
    TwoConsoles consoles;

    // The client: a population box around the door sends its trigger.
    Console& client = consoles.client;
    tovik::HotboxRegistry hotboxes;
    tovik::Hotbox box;
    box.id = 0x000c0001;
    box.population_index = 0;
    hotboxes.boxes = {box};
    InteractTriggerContext sender;
    sender.agents.lan = &client.lan;
    sender.hotboxes = &hotboxes;
    sender.lifts = &client.level.lifts;
    sender.population = &client.level.population.objects;
    sender.trace = &client.level.trace;
    sender.frame = &client.level.frame;
    client.level.frame = 40;
    const tovik::HotboxTrigger trigger{0, 0, static_cast<std::int32_t>(kDoor), 4, 2, 0x000c0001};
    ASSERT_TRUE(send_box_trigger_to_host(sender, trigger));

    // The host: its transport receives the message; the engine's dispatch
    // hands it to the core's receive service of the class.
    Console& host = consoles.host;
    std::vector<std::pair<std::uint16_t, std::vector<unsigned char>>> received;
    tovik::lan::LanTransportHandlers on_host;
    on_host.payload = [&](std::uint16_t peer, std::span<const unsigned char> bytes) {
        received.emplace_back(peer, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    };
    for (int ms = 0; ms < 50 && received.empty(); ++ms) consoles.poll(on_host);
    ASSERT_EQ(received.size(), 1u);
    const auto& [peer, bytes] = received[0];
    for (std::size_t i = 0; i < bytes.size(); ++i)
        host.core->memory.write(kReceivedAt + static_cast<std::uint32_t>(i), 1, bytes[i]);
    host.library.payload_length = static_cast<std::uint32_t>(bytes.size());
    const std::vector<std::uint32_t> args{0, 0, peer, kReceivedAt};
    EXPECT_EQ(host.core->call(host.core->memory, 0x00211700, args), 24u);

    // The host's frame: the network pump hands the received trigger of a
    // remote player to the mission scripts as a GOBJTriggerEventMsg from
    // that player.
    std::vector<RemotePlayerRecord> remotes{{1, 0x02000001, false, 2, 0x02000001}};
    InteractTriggerContext receiver;
    receiver.agents.remote_players = &remotes;
    receiver.scripts = &host.level.scripts;
    receiver.trace = &host.level.trace;
    tovik::HotboxRegistry host_boxes;
    host_boxes.boxes = {box};
    ClientWorldContext world;
    world.core = host.core.get();
    world.remotes = &remotes;
    world.hotboxes = &host_boxes;
    world.lifts = &host.level.lifts;
    world.queues = &host.level.queues;
    world.interact = &receiver;
    world.out = &host.level.trace;
    host.level.recording.handle = {"trigger 131078 4 from 33554433 +28 2"};
    pump_world_messages(world, 41);

    EXPECT_EQ(client.level.take_trace(),
              (Lines{"LAN (133lt4): GOBJTriggerEventMsg 4 (+28 2) of box 786433 to 131078 sent to "
                     "the session host (00171c90 kind 2) after frame 40"}));
    EXPECT_EQ(host.level.take_trace(),
              (Lines{"LAN (133lt4): 00211700 GOBJTriggerEventMsg 4 (+28 2, +2c 786433, +30 "
                     "0x2000001) to 131078 from client 1 at frame 41",
                     "LAN (133lt4): GOBJTriggerEventMsg 4 (+28 2) from player 0x2000001 -> 131078: "
                     "script handler at frame 41"}));
    EXPECT_TRUE(host.level.queues.lift_triggers.empty());
    EXPECT_TRUE(host.core->world_receives().take_received_trigger_messages().empty()) << "the pump took it";
    EXPECT_EQ(host.level.recording.log, (Lines{"trigger 131078 4 from 33554433 +28 2"}));
    EXPECT_TRUE(client.level.recording.log.empty()) << "the client's scripts never see it";
}

TEST(LiftLockOverLan, AHostsLiftLockIsAppliedSilentlyOnTheClient) {
    TwoConsoles consoles;
    Console& host = consoles.host;
    Console& client = consoles.client;
    host.core->bind_routine("tovik::lan::send_packet", send_over_transport);
    host.core->memory.write(0x004F54C0, 4, 0x2c);  // the lift lock's registration
    sending_wire = consoles.host_wire.get();
    host.lan.send_lock_elevator(kLift, 2, true);

    std::vector<std::pair<std::uint16_t, std::vector<unsigned char>>> received;
    tovik::lan::LanTransportHandlers on_joiner;
    on_joiner.payload = [&](std::uint16_t peer, std::span<const unsigned char> bytes) {
        received.emplace_back(peer, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    };
    for (int ms = 0; ms < 50 && received.empty(); ++ms) consoles.poll({}, on_joiner);
    ASSERT_EQ(received.size(), 1u);
    const auto& [peer, bytes] = received[0];
    for (std::size_t i = 0; i < bytes.size(); ++i)
        client.core->memory.write(kReceivedAt + static_cast<std::uint32_t>(i), 1, bytes[i]);
    client.library.payload_length = static_cast<std::uint32_t>(bytes.size());
    const std::vector<std::uint32_t> args{0, 0, peer, kReceivedAt};
    EXPECT_EQ(client.core->call(client.core->memory, 0x002115E0, args), 16u);

    ClientWorldContext world;
    world.core = client.core.get();
    world.lifts = &client.level.lifts;
    world.out = &client.level.trace;
    pump_world_messages(world, 12);
    EXPECT_EQ(client.level.take_trace(),
              (Lines{"LAN (133lt4): 002115e0 lift 131077 floor 2 locked from client 0 at frame 12: "
                     "applied silently"}));
    EXPECT_TRUE(client.level.lift->locked(2));
    EXPECT_TRUE(client.level.lift->events().empty()) << "a lock from the network is not announced";
    EXPECT_FALSE(host.level.lift->locked(2)) << "the host's own lift locks through its lift events";
}

// The bytes the session host's transport sends next, as the client's
// transport receives them.
std::vector<unsigned char> next_on_joiner(TwoConsoles& consoles) {
    std::vector<std::vector<unsigned char>> received;
    tovik::lan::LanTransportHandlers on_joiner;
    on_joiner.payload = [&](std::uint16_t, std::span<const unsigned char> bytes) {
        received.emplace_back(bytes.begin(), bytes.end());
    };
    for (int ms = 0; ms < 50 && received.empty(); ++ms) consoles.poll({}, on_joiner);
    EXPECT_EQ(received.size(), 1u);
    return received.empty() ? std::vector<unsigned char>{} : received[0];
}

std::uint32_t word_at(const std::vector<unsigned char>& bytes, std::size_t at) {
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
        word |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    return word;
}

// Client 1's player is the owner of its human everywhere.
std::uint32_t owner_is_client_1(tovik::LevelLoadMemory&, tovik::LevelLoadHost&,
                                std::span<const std::uint32_t>) {
    return 1;
}

// Client 1's player sets off the session host's InteractGOBJ: the host's
// pairing answers it action 37, which goes to every client as the ID47
// object action naming client 1's human before the host's figure of it
// plays it; the host's compare-and-set then releases that remote agent,
// which its owner is told as the cancel request (action 0x28, kind 2,
// count 1) instead of the host's figure being cancelled.
TEST(InteractGobjOverLan, TheHostsPairingActionAndReleaseOfARemoteAgentGoToItsConsole) {
    TwoConsoles consoles;
    Console& host = consoles.host;
    Console& client = consoles.client;
    host.core->bind_routine("tovik::lan::send_packet", send_over_transport);
    host.core->bind_routine("tovik::lan::object_owner", owner_is_client_1);
    host.core->memory.write(0x0055A200, 4, 0x2f);  // the object action's registration
    host.core->memory.write(0x0055A220, 4, 0x2b);  // the cancel count's
    sending_wire = consoles.host_wire.get();

    std::vector<RemotePlayerRecord> remotes{{1, 0x02000001, false, 2, 0x02000001}};
    std::map<std::uint32_t, tovik::InteractPairState> pairs;
    Lines calls;
    WorldActors actors;
    actors.height = [](std::uint64_t) { return 0.0f; };
    actors.object_action = [&calls](std::uint64_t actor, std::int32_t code, std::uint32_t object,
                                    const tovik::MissionScriptHost::InteractNode&, float) {
        calls.push_back("action " + std::to_string(code) + " on actor " + std::to_string(actor) +
                        " object " + std::to_string(object));
    };
    actors.request_cancel = [&calls](std::uint64_t actor, std::uint8_t, std::uint32_t) {
        calls.push_back("cancel actor " + std::to_string(actor));
    };
    InteractTriggerContext c;
    c.agents.lan = &host.lan;
    c.agents.remote_players = &remotes;
    c.actors = &actors;
    c.interact_gobj_node = [](std::uint32_t id) -> std::optional<tovik::MissionScriptHost::InteractNode> {
        if (id != kInteract) return std::nullopt;
        tovik::MissionScriptHost::InteractNode node;
        node.node = 0x00110001;
        return node;
    };
    c.pair_states = &pairs;
    c.population = &host.level.population.objects;
    c.trace = &host.level.trace;
    c.frame = &host.level.frame;
    ASSERT_TRUE(handle_interact_trigger(c, 0x02000001, {0, 0, static_cast<std::int32_t>(kInteract), 4, 0, 0}));
    EXPECT_EQ(calls, (Lines{"action 37 on actor 2 object 196609"}));
    const std::vector<unsigned char> action = next_on_joiner(consoles);
    ASSERT_EQ(action.size(), 28u);
    EXPECT_EQ(word_at(action, 4), 0x02000001u) << "the human the action is for";
    EXPECT_EQ(action[8], 37u);
    EXPECT_EQ(action[9], 7u);
    EXPECT_EQ(word_at(action, 12), kInteract);
    EXPECT_EQ(word_at(action, 16), 0xFFFFFFFFu);
    EXPECT_EQ(word_at(action, 20), std::bit_cast<std::uint32_t>(-1.0f));
    EXPECT_EQ(action[24], 0u);

    // The pair's release: client 1's agent is released on its own console.
    pairs[kInteract].first = 0x02000001;
    pairs[kInteract].done = 1;
    calls.clear();
    handle_interact_cas(c, 0x7fffffff00000001ull, kInteract, 13);
    EXPECT_TRUE(calls.empty()) << "the host does not cancel another console's agent";
    const std::vector<unsigned char> cancel = next_on_joiner(consoles);
    ASSERT_EQ(cancel.size(), 16u);
    EXPECT_EQ(word_at(cancel, 4), 0x02000001u);
    EXPECT_EQ(cancel[8], 0x28u);
    EXPECT_EQ(cancel[9], 2u);
    EXPECT_EQ(word_at(cancel, 12), 1u);

    // The client's receive routine of the ID47 class takes the whole
    // message (its door checks pass).
    for (std::size_t i = 0; i < action.size(); ++i)
        client.core->memory.write(kReceivedAt + static_cast<std::uint32_t>(i), 1, action[i]);
    client.library.payload_length = static_cast<std::uint32_t>(action.size());
    EXPECT_EQ(client.core->call(client.core->memory, 0x003E4AF0, std::vector<std::uint32_t>{0, 0, 0, kReceivedAt}),
              28u);
    // The program's own action codes fit the packed byte; a wider one is refused.
    EXPECT_THROW(host.lan.broadcast_interact_action(0x02000001, 0x100, kInteract), std::runtime_error);
}

}  // namespace box_trigger_lan_test
