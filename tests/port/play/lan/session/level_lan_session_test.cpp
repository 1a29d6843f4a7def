// Two consoles of one LAN game in one process, each with the whole
// translated network library over a game transport on 127.0.0.1, each
// playing a level of its own through the play's LAN session: the network
// level setup of each waits for the other's session start, so each console
// plays on a thread of its own, as two machines would. Each sees the other's
// player arrive as a remote human where it had walked to, and the level's
// end cleans the network on the core.
#include "level_lan_session.h"
#include "actor_fixtures.h"
#include "actor_world.h"
#include "actor_world_script_npcs.h"
#include "lan_impaired_socket.h"
#include "lan_net_core.h"
#include "lan_net_journal_event.h"
#include "lan_net_received.h"
#include "lan_udp_console.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "physical_state.h"
#include "received_character_actions.h"
#include "solo_actor_impl.h"
#include "solo_npc_actor_host.h"
#include "world_los.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace level_lan_session_test {

namespace lan = tovik::lan;
namespace netbind = tovik::play::netbind;
using lan::LanNetCore;
using lan::test::UdpConsole;

// Only ends a run that never gets there: on a machine whose every core is
// loaded, the sanitizer build's two consoles over lossy sockets took past
// a minute to see the guard handed on.
constexpr auto kDeadline = std::chrono::seconds(240);
// A crate both consoles' levels place; the joiner's player damages it.
constexpr std::uint32_t kCrateKey = 0x00000123;
constexpr char kCrateDamageLine[] =
    "LAN (132ln5h14c): damage message 0x004e08a0 received for +c 0x123";
// A route request another console sent for the guard this one follows.
constexpr char kNetPathLine[] = "LAN (134lt15): 002d7a80 MSGGAME_NET_PATH_REQUEST for 0x00070002 ";

// The level's placed objects as the play gives them to the core: the crate
// with the identity placement at (3, 4, 0).
std::optional<lan::PlacedObjectRecord> placed_crate(std::uint32_t key) {
    if (key != kCrateKey) return std::nullopt;
    lan::PlacedObjectRecord record{key, {}};
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 0, 1};
    for (std::size_t i = 0; i < 16; ++i) record.matrix[i] = std::bit_cast<std::uint32_t>(matrix[i]);
    return record;
}

// What the two threads tell each other: how far each has come. Each waits
// on the other with the lock and the condition, never by spinning.
struct Meeting {
    std::mutex lock;
    std::condition_variable changed;
    int host_stage = 0;
    int joiner_stage = 0;
    void reach(bool host, int stage) {
        {
            const std::lock_guard<std::mutex> hold(lock);
            (host ? host_stage : joiner_stage) = stage;
        }
        changed.notify_all();
    }
    int other(bool host) {
        const std::lock_guard<std::mutex> hold(lock);
        return host ? joiner_stage : host_stage;
    }
};

// How many of the other player's locomotion records each console follows
// before its level ends.
constexpr std::size_t kFollowedRecords = 3;
constexpr char kLocomotionLine[] = "LAN (132ln5h3): 001a92a0: remote human key ";

// The targets of a console's locomotion lines for the other player, in order.
std::vector<std::array<float, 3>> followed_targets(const std::string& text) {
    std::vector<std::array<float, 3>> targets;
    for (std::size_t at = text.find(kLocomotionLine); at != std::string::npos;
         at = text.find(kLocomotionLine, at + 1)) {
        const std::size_t to = text.find(": to (", at);
        if (to == std::string::npos) break;
        std::array<float, 3> t{};
        std::istringstream in(text.substr(to + 6));
        char comma = 0;
        in >> t[0] >> comma >> t[1] >> comma >> t[2];
        targets.push_back(t);
    }
    return targets;
}

// The level's authored guard's script key, its network key.
constexpr std::uint32_t kGuardKey = 0x00070002;

// One console's play of a level: its actor world with the player and the
// play's LAN session over the console's core.
struct PlayConsole {
    explicit PlayConsole(const char* name) : net(name) {}
    UdpConsole net;
    tovik::test::RecordingAnimation animation;
    tovik::test::RecordingAnimation proxy_animation;
    std::ostringstream out;
    std::vector<std::uint32_t> agent_moves;
    // Where the player stands, walking along +y as the level's frames go.
    netbind::LanPlayerPose pose{
        {1.0f, 2.0f, 0.0f}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 100.0f, std::nullopt, 0};
    bool frames_played = false;
    bool crate_damage_sent = false;
    // The other player's proxy figure here: whether the network placed and
    // enabled it, its placement request and its newest network stamp.
    bool proxy_enabled = false;
    std::uint8_t proxy_placement_ready = 0;
    std::uint32_t proxy_stamp = 0;
    // The proxy's hit points, and what the frames' health mirror wrote into
    // the other human's block.
    float proxy_health = 0.0f;
    float mirrored_health = -1.0f;
    // The local player's invulnerable byte (+33A4 of its human block) once
    // the level made the player invulnerable.
    std::uint32_t mirrored_invulnerable = 0xFF;
    // Its ladder-slide byte (+31B5) after a pad action 29 cleared the
    // player's second pad byte, from 1 before.
    std::uint32_t mirrored_ladder_slide = 0xFF;
    // Whether the core had the level's placed-object lookup while the level
    // played, and after it.
    bool lookup_lent = false;
    bool lookup_after_level = true;
    // Whether the core had the play's NPC copy hooks after the level's
    // setup, and after the level.
    bool copy_hooks_set_up = false;
    bool copy_hooks_after_level = true;
    // The level's authored guard: its controller's remote mode at the
    // level's end, and the peers the host's activation told.
    std::uint8_t guard_remote = 0xFF;
    std::uint32_t guard_peers_told = 0;
    // The other player's figure after a ledge action it sent: its edge
    // root's position and the motions it noted, the climb first.
    tovik::Float4 proxy_edge_root{};
    std::vector<std::string> proxy_ledge_motions;
    std::string error;
};

// One console's level: its actor world with the player, the other client's
// proxy figure and the level's authored guard, and the play's LAN session
// over the console's core, set up to its first frame.
struct ConsoleLevel {
    ConsoleLevel(PlayConsole& c, bool host)
        : other_key(host ? 0x02000001u : 0x01000001u),
          player(world.add_player(tovik::test::npc_config(), &c.animation,
                                  tovik::ActorAnimationTuning{}, {}, true)),
          controller(ai, nodes, -1, other_key, random),
          guard(ai, nodes, -1, kGuardKey, random) {
        LanNetCore& core = *c.net.core;
        // The other client's proxy figure, as the level load derives it
        // from the player's record: an inactive AI actor with its
        // controller, known to the script NPCs by the other human's key.
        // The level has no collision, so no line is blocked.
        ai.actors = &actor_host;
        tovik::SoloActorController driven;
        driven.ai = &controller;
        proxy = world.add_ai_actor(tovik::test::npc_config(), &c.proxy_animation,
                                   tovik::ActorAnimationTuning{}, driven, false, {});
        script_npcs.add(other_key, proxy, controller);
        // The level's one authored NPC, population record 0 (the proxy is
        // record 1), inactive until the host activates it for the others.
        tovik::SoloActorController guarded;
        guarded.ai = &guard;
        guard_actor = world.add_ai_actor(tovik::test::npc_config(), &guard_animation,
                                         tovik::ActorAnimationTuning{}, guarded, false, {});
        script_npcs.add(kGuardKey, guard_actor, guard);
        los.gather = [](const std::array<float, 3>&, const std::array<float, 3>&) {
            return std::vector<tovik::ExpandedCollisionTriangle>{};
        };
        los.geometry_owner = [](std::uint64_t) { return std::uint64_t{0}; };
        los.nearest_hit = [](const tovik::LosSegmentQuery&, std::vector<tovik::LosTriangle>&) {
            return tovik::LosQueryResult{};
        };
        netbind::LevelLanInputs inputs{core, world, player, c.out, {}, nullptr, {},
                                       {},   {},    {},     {},    {}, nullptr, nullptr,
                                       {},   {},    false,  {},    {}};
        inputs.remote_humans.push_back({host ? 1u : 0u, 1, other_key, proxy, &controller});
        inputs.filter.population_records = 2;
        inputs.filter.remote_human_records.emplace_back(host ? 1u : 0u, 1);
        inputs.authored_npcs.push_back({0, kGuardKey, guard_actor, &guard});
        inputs.roster_name = [](std::uint64_t record) -> std::optional<std::string> {
            if (record == 0) return "guard";
            return std::nullopt;
        };
        inputs.script_npcs = &script_npcs;
        inputs.los = &los;
        inputs.hand_over.headless_loadout = true;
        inputs.hand_over.move_local_agent_data = [&c](std::uint32_t client) {
            c.agent_moves.push_back(client);
        };
        inputs.placed_objects = placed_crate;
        session = std::make_unique<netbind::LevelLanSession>(std::move(inputs));
        session->start_authored_npcs(false);
        session->finish_setup(c.pose);
    }
    // Whether the core has listed the other console's player as a remote
    // human: once it has, a departure that takes the human off the list
    // does not undo the meeting.
    bool seen(const LanNetCore& core) const {
        for (const tovik::lan::RemoteHuman& human : core.humans().remote_humans)
            if (human.key == other_key) saw_other = true;
        return saw_other;
    }
    mutable bool saw_other = false;

    const std::uint32_t other_key;
    tovik::ActorWorld world = tovik::test::empty_world();
    const std::uint64_t player;
    tovik::SoloNpcActorHost actor_host;
    tovik::NpcAiSystem ai;
    tovik::NpcNodeGraph nodes;
    std::uint64_t random = 1;
    tovik::NpcAiController controller;
    std::uint64_t proxy = 0;
    tovik::ActorWorldScriptNpcs script_npcs{world, ai, player};
    tovik::test::RecordingAnimation guard_animation;
    tovik::NpcAiController guard;
    std::uint64_t guard_actor = 0;
    tovik::NpcLosWorld los;
    std::unique_ptr<netbind::LevelLanSession> session;
};

// One level of a console, from the hand-over to the level's end: the frames
// run until both consoles have the other's player as a remote human.
void play_level(PlayConsole& c, bool host, Meeting& meeting) {
    ConsoleLevel level(c, host);
    LanNetCore& core = *c.net.core;
    tovik::ActorWorld& world = level.world;
    const std::uint64_t proxy = level.proxy;
    tovik::NpcAiController& guard = level.guard;
    std::unique_ptr<netbind::LevelLanSession>& session = level.session;
    c.copy_hooks_set_up = core.npc_transfer().copy_fill_hook && core.npc_transfer().copy_convert_hook && core.npc_transfer().copy_restore_hook;
    const std::uint32_t other_key = level.other_key;
    const auto seen = [&core, &level] { return level.seen(core); };
    const auto give_up = std::chrono::steady_clock::now() + kDeadline;
    const auto followed = [&c] { return followed_targets(c.out.str()).size() >= kFollowedRecords; };
    bool activated = false;
    for (std::uint32_t frame = 0; std::chrono::steady_clock::now() < give_up; ++frame) {
        if (seen()) meeting.reach(host, 1);
        if (host && seen() && !activated) {
            // The host activates its guard for the other consoles. The
            // other's human may arrive before the core counts its console
            // as in the level (over impaired sockets, or when the joiner's
            // thread lags), and an activation then tells no one: the host
            // activates again each frame until one reaches the joiner.
            const std::uint32_t before = core.level_network().peer_activation_sends;
            core.level_network().activate_npc_for_peers(kGuardKey, false);
            c.guard_peers_told = core.level_network().peer_activation_sends - before;
            activated = c.guard_peers_told != 0;
        }
        // The joiner goes on until its guard follows the host's.
        if (seen() && followed() && (host || guard.remote != 0)) meeting.reach(host, 2);
        if (followed() && meeting.other(host) >= 2) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        c.pose.position[1] += 0.05f;
        session->frame(frame, 5.0, c.pose);
    }
    c.frames_played = seen();
    c.guard_remote = guard.remote;
    c.proxy_enabled = world.actor(proxy).enabled();
    c.proxy_placement_ready = world.actor(proxy).navigation_state().ready;
    c.proxy_stamp = world.actor(proxy).network_stamp();
    c.proxy_health = world.actor(proxy).health().hit_points;
    if (const std::uint32_t block = core.object_manager().human_block_of_key(other_key); block != 0)
        c.mirrored_health = std::bit_cast<float>(core.memory.read(block + 0x40, 4));
    // A revive's protection (set_invulnerable) reaches the player's human
    // block, which the peers read.
    if (c.frames_played) {
        world.actor(level.player).set_invulnerable(1);
        c.mirrored_invulnerable = core.memory.read(0x01D40000u + 0x33A4u, 1);
        // So does its ladder slide: pad action 29 clears the second pad
        // byte of the controlled player.
        tovik::SoloActorSimulation& player = world.actor(level.player);
        core.memory.write(0x01D40000u + 0x31B5u, 1, 1);
        player.set_second_pad_byte(1);
        player.set_controlled(1);
        player.impl().deliver_pad_action(29, false);
        c.mirrored_ladder_slide = core.memory.read(0x01D40000u + 0x31B5u, 1);
    }
    // The joiner's player damages the crate: the DamageMsg names it by its
    // key on both consoles, and the host's frame applies it. The joiner's
    // frames go on (carrying the message) until the host has it.
    // The host's guard, whose AI runs there, takes a route: the joiner's
    // figure of it, under the remote controller, is asked to take it too.
    // Each console's frames go on until the other has what it sent.
    if (c.frames_played) {
        if (!host)
            c.crate_damage_sent =
                !core.humans().send_damage({kCrateKey, core.object_manager().local_player_key(), 0, 2, 3, 4, 0, 40});
        if (host) {
            const float point[3] = {1.0f, 6.0f, 0.0f};
            core.level_network().send_net_path(kGuardKey, 0, 0xFFFFFFFFu, 1, point);
        }
        const auto done = [&] {
            if (!host) {
                if (c.out.str().find(kNetPathLine) == std::string::npos) return false;
                meeting.reach(host, 4);
                return meeting.other(host) >= 3;
            }
            // A joiner that failed sends nothing more.
            if (meeting.other(host) >= 100) return true;
            if (c.out.str().find(kCrateDamageLine) == std::string::npos) return false;
            meeting.reach(host, 3);
            return meeting.other(host) >= 4;
        };
        for (std::uint32_t frame = 1000; !done() && std::chrono::steady_clock::now() < give_up;
             ++frame) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            session->frame(frame, 5.0, c.pose);
        }
    }
    // The other console's player takes a ledge: the interaction parameters
    // it sends (action 42, a ledge action at a placement on no support)
    // reach its figure here, whose edge root goes to the sent position and
    // which plays the climb the flags ask for.
    if (c.frames_played) {
        c.proxy_animation.retained.has_node = true;
        tovik::lan::RemoteTypedCharAction ledge;
        ledge.target_key = other_key;
        ledge.class_word = 0x4E00E0;
        ledge.kind = 14;
        ledge.action = 42;
        ledge.words[1] = 0x2;  // climb down
        ledge.words[2] = 0xFFFFFFFFu;
        const std::array<float, 8> placement{0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 2.0f, 3.0f, 1.0f};
        for (std::size_t w = 0; w < placement.size(); ++w)
            ledge.words[5 + w] = std::bit_cast<std::uint32_t>(placement[w]);
        tovik::SoloActorSimulation::Impl& figure = world.actor(proxy).impl();
        tovik::SoloActorFrame frame;
        figure.current_frame = &frame;
        tovik::play::apply_frame_typed_actions(session->character_actions(), session->keys(), {ledge},
                                               2000, c.out);
        figure.current_frame = nullptr;
        c.proxy_edge_root = figure.roots.world_transform(figure.root_indexes[1]).position;
        c.proxy_ledge_motions = frame.notes;
    }
    c.lookup_lent = static_cast<bool>(core.object_manager().placed_object_lookup);
    // The level ends; its network goes with the session, the core stays
    // for the room's next level.
    session->end_level(true);
    session.reset();
    c.lookup_after_level = static_cast<bool>(core.object_manager().placed_object_lookup);
    c.copy_hooks_after_level =
        core.npc_transfer().copy_fill_hook || core.npc_transfer().copy_convert_hook || core.npc_transfer().copy_restore_hook;
}

void run_console(PlayConsole& c, bool host, Meeting& meeting) {
    try {
        // The front end's level hand-over: the core's level load starts.
        c.net.core->level_network().begin_level_network_load(nullptr);
        play_level(c, host, meeting);
    } catch (const std::exception& e) {
        c.error = e.what();
        meeting.reach(host, 100);
    }
}

// Both consoles' levels, each on its own thread, once their transports see
// each other; then what each console's level printed and did.
void play_both_and_check(PlayConsole& host, PlayConsole& joiner) {
    ASSERT_TRUE(lan::test::host_join_and_connect(host.net, joiner.net));
    Meeting meeting;
    std::thread joining([&] { run_console(joiner, false, meeting); });
    run_console(host, true, meeting);
    joining.join();
    ASSERT_EQ(host.error, "") << host.out.str() << "\n==== joiner\n" << joiner.out.str();
    ASSERT_EQ(joiner.error, "") << joiner.out.str();

    for (PlayConsole* c : {&host, &joiner}) {
        const std::string text = c->out.str();
        const bool is_host = c == &host;
        EXPECT_NE(text.find("LAN (port-only, 132ln5e): the network level load's 001350e0 is the "
                            "play's level setup"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("LAN startup: " + std::string(is_host ? "host" : "joiner") +
                            " constructed 1 authored NPCs before Init"),
                  std::string::npos)
            << text;
        // The other console's player arrived as a remote human of the other
        // client, where that player had walked to by then: y = 2 or beyond,
        // as the other console may send its first record before its player's
        // first step (its game thread runs apart from this one's).
        EXPECT_TRUE(c->frames_played);
        // The authored guard runs its AI on the host, which activated it
        // for the joiner; the joiner's guard runs the remote controller.
        EXPECT_EQ(c->guard_remote, is_host ? 0 : 1) << text;
        if (is_host) {
            EXPECT_EQ(c->guard_peers_told, 1u) << text;
        } else {
            EXPECT_NE(text.find("LAN (134lt9): 001b3b60: authored guard (actor 2, key 0x70002) is "
                                "another console's: "
                                "the remote NPC controller 0x004de2a0 (cNetNPC)"),
                      std::string::npos)
                << text;
            // From the swap on its section is another console's.
            EXPECT_NE(text.find("LAN (132ln5h14b): 001b1710: NPC +c 0x00070002 (actor 2) network "
                                "section at frame "),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("another console's (+14 clear): the actor follows its cNetHuman"),
                      std::string::npos)
                << text;
        }
        const std::string arrival =
            std::string("LAN (port-only, 132ln5f): 002c6b70: remote human key ") +
            (is_host ? "02000001 from client 1 at (1, " : "01000001 from client 0 at (1, ");
        const std::size_t at = text.find(arrival);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_GE(std::stof(text.substr(at + arrival.size())), 2.0f) << text;
        // It took the other client's proxy figure: placed, enabled, and
        // from then on steered by each locomotion record the other console
        // sent as its player walked along +y from (1, 2).
        const std::string other = is_host ? "33554433" : "16777217";
        EXPECT_NE(text.find("; LAN remote human record 1 (" + other + ") activated at (1, "),
                  std::string::npos)
            << text;
        EXPECT_TRUE(c->proxy_enabled);
        EXPECT_EQ(c->proxy_placement_ready, 1);
        EXPECT_GT(c->proxy_stamp, 0u);
        EXPECT_GT(c->proxy_health, 0.0f);
        EXPECT_EQ(c->mirrored_health, c->proxy_health);
        EXPECT_EQ(c->mirrored_invulnerable, 1u);
        EXPECT_EQ(c->mirrored_ladder_slide, 0u);
        EXPECT_EQ(c->proxy_edge_root, (tovik::Float4{1.0f, 2.0f, 3.0f, 1.0f})) << text;
        ASSERT_FALSE(c->proxy_ledge_motions.empty()) << text;
        EXPECT_EQ(c->proxy_ledge_motions.front(), "animClimbDown4") << text;
        const std::vector<std::array<float, 3>> targets = followed_targets(text);
        ASSERT_GE(targets.size(), kFollowedRecords) << text;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            EXPECT_EQ(targets[i][0], 1.0f) << text;
            EXPECT_EQ(targets[i][2], 0.0f) << text;
            if (i > 0) {
                EXPECT_GT(targets[i][1], targets[i - 1][1]) << text;
            }
        }
        EXPECT_EQ(text.find("no figure to place"), std::string::npos) << text;
        // The core had the level's placed objects while it played, and no
        // longer has them once the level's network is cleaned.
        EXPECT_TRUE(c->lookup_lent);
        EXPECT_FALSE(c->lookup_after_level);
        // The same for the hooks that carry an NPC's AI state between the
        // consoles.
        EXPECT_TRUE(c->copy_hooks_set_up);
        EXPECT_FALSE(c->copy_hooks_after_level);
        // The local AgentData went to this console's client slot.
        EXPECT_EQ(c->agent_moves, (std::vector<std::uint32_t>{is_host ? 0u : 1u}));
        // The level's end cleaned its network on the core.
        EXPECT_NE(
            text.find(
                "LAN (port-only, 132ln5e): the level's network cleaned (the session goes on)"),
            std::string::npos)
            << text;
        EXPECT_FALSE(c->net.core->level_network().level_network_ready);
        EXPECT_TRUE(c->net.core->humans().remote_humans.empty());
    }
    // The joiner's damage to the crate went to the network (its core found
    // the crate through the level's lookup), and the host's core found the
    // crate the same way and kept the damage for the frame's damage step.
    // Its source is the joiner's player, whose proxy figure the host now
    // has; the crate itself is no actor of this level, so the step drops it
    // for its receiver.
    EXPECT_TRUE(joiner.crate_damage_sent);
    // The host's route request for its guard reached the joiner's figure
    // of it, which the remote controller steers.
    const std::string joined = joiner.out.str();
    const std::size_t path = joined.find(kNetPathLine);
    ASSERT_NE(path, std::string::npos) << joined;
    EXPECT_EQ(joined.substr(path + std::string(kNetPathLine).size(),
                            joined.find(" from client ", path) - path - std::string(kNetPathLine).size()),
              "(+2c 0, +30 4294967295, +34 1 (1, 6, 0))")
        << joined;
    EXPECT_NE(joined.find(": 002d4ff0 on the remote controller\n", path), std::string::npos) << joined;
    const std::string text = host.out.str();
    const std::size_t at = text.find(kCrateDamageLine);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.substr(at + std::string(kCrateDamageLine).size(),
                          text.find(" at frame ", at) - at - std::string(kCrateDamageLine).size()),
              " (source 0x2000001, category 4, type 3, 40): no actor of the key here (PORT-ONLY: "
              "dropped)")
        << text;
}

// The player's pose carries the plane and geometry of the support it stands
// on, and nothing while the last physical frame found no floor.
TEST(LevelLanSession, ThePlayersPoseCarriesTheSupportItStandsOn) {
    tovik::ActorWorld world = tovik::test::empty_world();
    tovik::test::RecordingAnimation animation;
    const std::uint64_t player = world.add_player(tovik::test::npc_config(), &animation,
                                                  tovik::ActorAnimationTuning{}, {}, true);
    tovik::ActorPhysicalFrameState& physical = world.actor(player).physical_state();
    physical.floor_found = 0;
    physical.floor_geometry = 4;
    EXPECT_FALSE(netbind::actor_player_pose(world, player).support.has_value());
    physical.floor_found = 1;
    physical.floor_plane = {0.0f, 0.6f, 0.8f, -1.5f};
    const netbind::LanPlayerPose pose = netbind::actor_player_pose(world, player);
    ASSERT_TRUE(pose.support.has_value());
    EXPECT_EQ(*pose.support, (std::array<std::uint32_t, 4>{0, std::bit_cast<std::uint32_t>(0.6f),
                                                           std::bit_cast<std::uint32_t>(0.8f),
                                                           std::bit_cast<std::uint32_t>(-1.5f)}));
    EXPECT_EQ(pose.support_geometry, 4u);
}

TEST(LevelLanSession, TwoConsolesSetUpTheLevelSeeEachOthersPlayerAndCleanTheNetworkAtItsEnd) {
    PlayConsole host("Host");
    PlayConsole joiner("Joiner");
    play_both_and_check(host, joiner);
}

// The same over sockets that drop, duplicate and hold back datagrams on
// their way out (a fixed seed on each side): the reliable messages still
// arrive, a copy or a late record of the other player's walk never takes the
// figure back, and each side follows the other's walk in its order.
TEST(LevelLanSession, OverImpairedSocketsEachConsoleStillFollowsTheOthersWalkInOrder) {
    PlayConsole host("Host");
    PlayConsole joiner("Joiner");
    // One counter set per console: each console's sockets run on its own
    // thread, and the counters are plain integers of one thread.
    auto host_stats = std::make_shared<lan::LanImpairmentStats>();
    auto joiner_stats = std::make_shared<lan::LanImpairmentStats>();
    const auto impair = [](PlayConsole& c, const char* name, std::uint64_t seed,
                           const std::shared_ptr<lan::LanImpairmentStats>& stats) {
        lan::LanImpairment impairment;
        impairment.loss = 0.2;
        impairment.dup = 0.1;
        impairment.reorder = 0.2;
        impairment.seed = seed;
        lan::LanTransportConfig config;
        config.name = name;
        config.clock = lan::lan_steady_clock();
        config.socket_factory =
            lan::lan_impaired_socket_factory(lan::lan_udp_socket_factory(lan::test::kLocalhost),
                                             impairment, stats, lan::lan_steady_clock());
        c.net.transport = std::make_unique<lan::LanTransport>(std::move(config));
    };
    impair(host, "Host", 7, host_stats);
    impair(joiner, "Joiner", 11, joiner_stats);
    play_both_and_check(host, joiner);
    // The sockets did lose, copy and hold back datagrams on the way.
    EXPECT_GT(host_stats->dropped + joiner_stats->dropped, 0u);
    EXPECT_GT(host_stats->duplicated + joiner_stats->duplicated, 0u);
    EXPECT_GT(host_stats->delayed + joiner_stats->delayed, 0u);
}

// How the joiner's level ends while both consoles play.
enum class MidLevelEnd { host_leaves, kicked };

// Once each console has the other's player, the host's console leaves the
// game (its level ends and its transport closes) or the host kicks the
// joiner and plays on until the joiner's level ended. The joiner's frames go
// on until its session took a quit notice (its frame loop ends there), and
// its level then ends.
void play_until_the_joiner_quits(PlayConsole& c, bool host, Meeting& meeting, MidLevelEnd how,
                                 std::optional<tovik::lan::QuitNotice>& notice) {
    LanNetCore& core = *c.net.core;
    core.level_network().begin_level_network_load(nullptr);
    ConsoleLevel level(c, host);
    const auto give_up = std::chrono::steady_clock::now() + kDeadline;
    std::uint32_t frame = 0;
    const auto play_frame = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        c.pose.position[1] += 0.05f;
        level.session->frame(frame++, 5.0, c.pose);
    };
    while (std::chrono::steady_clock::now() < give_up) {
        if (level.seen(core)) meeting.reach(host, 1);
        if (level.seen(core) && meeting.other(host) >= 1) break;
        play_frame();
    }
    c.frames_played = level.seen(core);
    if (host) {
        if (how == MidLevelEnd::kicked) {
            core.humans().send_kick(1);
            while (meeting.other(host) < 2 && std::chrono::steady_clock::now() < give_up)
                play_frame();
        }
        level.session->end_level(false);
        level.session.reset();
        if (how == MidLevelEnd::host_leaves) c.net.transport->close();
        return;
    }
    while (!level.session->quit_notice() && std::chrono::steady_clock::now() < give_up)
        play_frame();
    notice = level.session->quit_notice();
    meeting.reach(host, 2);
    level.session->end_level(false);
    level.session.reset();
}

// A departed host and a kick each give the joiner one quit notice, of its
// kind and title, which its frame step takes with one line; the joiner's
// level then ends with its network cleaned, the room not kept.
TEST(LevelLanSession, ADepartedHostAndAKickEachEndTheJoinersLevelWithOneQuitNotice) {
    struct Case {
        const char* name;
        MidLevelEnd how;
        std::uint8_t kind;
        const char* title;
    };
    const Case cases[] = {
        {"the host's console leaves", MidLevelEnd::host_leaves, 2, "HOST_LEFTGAME"},
        {"the host kicks the joiner", MidLevelEnd::kicked, 1, "KickTitleGet"},
    };
    const auto count = [](const std::string& text, const std::string& line) {
        std::size_t n = 0;
        for (std::size_t at = text.find(line); at != std::string::npos;
             at = text.find(line, at + 1))
            ++n;
        return n;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PlayConsole host("Host");
        PlayConsole joiner("Joiner");
        ASSERT_TRUE(lan::test::host_join_and_connect(host.net, joiner.net));
        Meeting meeting;
        std::optional<tovik::lan::QuitNotice> notice;
        std::optional<tovik::lan::QuitNotice> host_notice;
        const auto run = [&meeting, &k](PlayConsole& c, bool is_host,
                                        std::optional<tovik::lan::QuitNotice>& n) {
            try {
                play_until_the_joiner_quits(c, is_host, meeting, k.how, n);
            } catch (const std::exception& e) {
                c.error = e.what();
                meeting.reach(is_host, 100);
            }
        };
        std::thread joining([&] { run(joiner, false, notice); });
        run(host, true, host_notice);
        joining.join();
        const std::string text = joiner.out.str();
        ASSERT_EQ(host.error, "") << host.out.str();
        ASSERT_EQ(joiner.error, "") << text;
        EXPECT_TRUE(host.frames_played && joiner.frames_played) << text;
        ASSERT_TRUE(notice.has_value()) << text;
        const tovik::lan::QuitNotice expected{k.kind, k.title, std::nullopt};
        EXPECT_EQ(*notice, expected);
        EXPECT_EQ(count(text, "LAN: the quit request (00169360) at frame "), 1u) << text;
        EXPECT_EQ(count(text, std::string(" (") + k.title +
                                  "): ending the process outside opt-in gameplay recovery\n"),
                  1u)
            << text;
        EXPECT_EQ(count(text, "LAN (port-only, 132ln5e): the session host left at frame "),
                  k.how == MidLevelEnd::host_leaves ? 1u : 0u)
            << text;
        EXPECT_EQ(count(text, "LAN cNetKickMsg received at frame "),
                  k.how == MidLevelEnd::kicked ? 1u : 0u)
            << text;
        // Nothing is left pending for a later take.
        EXPECT_FALSE(joiner.net.core->session().take_quit_notice_pending());
        EXPECT_NE(text.find("LAN (port-only, 132ln5e): the level's network cleaned\n"),
                  std::string::npos)
            << text;
        EXPECT_FALSE(joiner.net.core->level_network().level_network_ready);
        // The host takes no notice of its own.
        EXPECT_EQ(host.out.str().find("LAN: the quit request"), std::string::npos)
            << host.out.str();
    }
}

}  // namespace level_lan_session_test
