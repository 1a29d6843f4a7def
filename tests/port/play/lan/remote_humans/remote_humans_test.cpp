// Two LAN cores of one network game: client 1's human reaches the session
// host (client 0) through the host's real receive routines and human
// constructor, and the host's play side materialises it on its proxy figure,
// replays what client 1 does to it and drops what no longer matches.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent_part_cache.h"
#include "appearance_block.h"
#include "appearance_fixtures.h"
#include "appearance_manifest.h"
#include "error_text.h"
#include "lan_net_journal_event.h"
#include "lan_net_received.h"
#include "play_lan_fixture.h"
#include "remote_humans.h"
#include "lan_net_c_library.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_object_manager.h"
#include "lan_net_system_messages.h"

namespace tovik::remote_humans_test {
namespace {

using play::netbind::LanRemote;
using tovik::test::error_of;
using play::netbind::NpcFigure;
using play::netbind::Point4;
using play::netbind::RemoteCombat;
using play::netbind::RemoteHumanBinding;

constexpr std::uint32_t kPeerKey = 0x02000001;  // client 1's player
constexpr std::uint32_t kLiveBlockTag = 0xBEBAAFDE;
constexpr std::uint32_t kTransform = 0x00A00000;
constexpr std::uint32_t kCallerStack = 0x00A01000;
constexpr std::uint32_t kRemoveHuman = 0x01D38F0C;

std::uint32_t clock_now = 0;
std::uint32_t test_clock(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) { return clock_now; }

// The console's network object destructor, a translated routine: records
// the block it was run for.
std::vector<std::uint32_t> destroyed;
std::uint32_t record_destroy(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t> w) {
    destroyed.push_back(w.empty() ? 0 : w[0]);
    return 0;
}

std::uint32_t word_of(float f) { return std::bit_cast<std::uint32_t>(f); }

struct FakeActor {
    bool deleted = false;
    bool traversable = true;
    std::uint64_t world_key = 1;
    Point4 position{};
    std::uint32_t stamp = 0;
    float heading = 0.0f;
    Point4 motion{};
    std::optional<Point4> plane;
};

class FakeStates final : public play::netbind::LanActorStates {
public:
    explicit FakeStates(std::vector<FakeActor>& actors) : actors_(actors) {}
    bool deleted(std::uint64_t a) const override { return actors_.at(a).deleted; }
    bool traversable(std::uint64_t a) const override { return actors_.at(a).traversable; }
    std::uint64_t handle(std::uint64_t a) const override { return 0x100 + a; }

private:
    std::vector<FakeActor>& actors_;
};

// The host's play side: actor 0 the local player, actor 1 the proxy figure
// of client 1's slot; a returning client's figure becomes actor 2.
class RemoteHumans : public ::testing::Test {
protected:
    play_lan_test::PeerCores cores;
    lan::LanNetCore& core = *cores.receiver.core;
    std::vector<FakeActor> actors{FakeActor{}, FakeActor{}};
    FakeStates states{actors};
    play::netbind::NetworkRosters rosters;
    play::netbind::LanActorKeys keys{rosters, &core, states};
    std::ostringstream out;
    RemoteHumanBinding binding{rosters, keys, core, states, out};
    std::vector<std::string> calls;
    bool line_blocked = false;
    bool teleport_applies = true;
    // Whether a placement puts the figure at its goal at once; cleared, the
    // figure stays where a case puts it, as one whose walk is held up.
    bool placement_walks = true;

    void SetUp() override {
        clock_now = 0;
        core.bind_routine("tovik::lan::network_clock", test_clock);
        core.bind_routine("tovik::lan::net_object_destroy", record_destroy);
        destroyed.clear();
        NpcFigure proxy;
        proxy.name = "proxy1";
        proxy.key = kPeerKey;
        proxy.actor = 1;
        rosters.add_figure(std::move(proxy));
        LanRemote slot;
        slot.figure = &rosters.figure(0);
        slot.client = 1;
        rosters.lan_remotes.push_back(slot);
        wire_world();
    }

    void wire_world() {
        auto& w = binding.world;
        w.actor_count = [this] { return actors.size(); };
        w.world_key = [this](std::uint64_t a) { return actors.at(a).world_key; };
        w.removal_requested = [this](std::uint64_t a) { return !actors.at(a).traversable; };
        w.retire_actor = [this](std::uint64_t a) {
            actors.at(a).traversable = false;
            calls.push_back("retire " + std::to_string(a));
        };
        w.remove_remote_human = w.retire_actor;
        w.delete_actor = [this](std::uint64_t a) {
            actors.at(a).deleted = true;
            calls.push_back("delete " + std::to_string(a));
        };
        w.rebuild_returning_human = [this](const LanRemote& slot, std::uint32_t, const Point4&) {
            NpcFigure figure;
            figure.name = slot.figure->name + "b";
            figure.key = slot.figure->key;
            figure.actor = actors.size();
            actors.push_back(FakeActor{});
            calls.push_back("rebuild as " + std::to_string(figure.actor));
            return rosters.add_figure(std::move(figure));
        };
        w.place_remote_human = [this](std::uint64_t a, std::uint32_t, std::uint64_t token, const Point4& at,
                                      std::int32_t hp) {
            actors.at(a).position = at;
            calls.push_back("place " + std::to_string(a) + " token " + std::to_string(token) + " hp " +
                            std::to_string(hp));
        };
        w.root_position = [this](std::uint64_t a) { return actors.at(a).position; };
        w.network_stamp = [this](std::uint64_t a) { return actors.at(a).stamp; };
        w.placement_checkable = [](std::uint64_t) { return true; };
        w.line_blocked = [this](std::uint64_t, const Point4&, const Point4&) {
            calls.push_back("line check");
            return line_blocked;
        };
        w.teleport = [this](std::uint64_t a, const Point4& at) {
            if (teleport_applies) actors.at(a).position = at;
            return teleport_applies;
        };
        w.set_placement = [this](std::uint64_t a, const Point4& at, float heading) {
            if (placement_walks) actors.at(a).position = at;
            actors.at(a).heading = heading;
        };
        w.set_network_motion = [this](std::uint64_t a, const Point4& motion) { actors.at(a).motion = motion; };
        w.set_remote_plane = [this](std::uint64_t a, const Point4& plane) { actors.at(a).plane = plane; };
        w.apply_network_stamp = [this](std::uint64_t a, std::uint32_t stamp) {
            actors.at(a).stamp = std::max(actors.at(a).stamp, stamp);
        };
        w.receive_death_action = [this](std::uint64_t a, std::uint32_t code) {
            calls.push_back("death " + std::to_string(a) + " code " + std::to_string(code));
        };
    }

    void wire_combat() {
        RemoteCombat c;
        c.receive_grenade = [this](std::uint64_t a, std::uint32_t g, const Point4&, std::uint32_t) {
            calls.push_back("grenade " + std::to_string(a) + " " + std::to_string(g));
        };
        c.receive_shock = [this](std::uint64_t a, bool lethal, float duration, float) {
            calls.push_back("shock " + std::to_string(a) + " lethal " + std::to_string(lethal) + " for " +
                            std::to_string(duration));
        };
        c.receive_melee = [this](std::uint64_t a, std::optional<std::uint64_t> victim, bool takedown) {
            calls.push_back("melee " + std::to_string(a) + " victim " +
                            (victim ? std::to_string(*victim) : std::string("none")) + " takedown " +
                            std::to_string(takedown));
        };
        // Its figures' hands are up unless a case says otherwise.
        c.fire_waits_for_hands = [](std::uint64_t) { return false; };
        binding.combat = c;
    }

    // Client 1's human built by the host's constructor: its block, tagged
    // live as the console's constructor leaves it.
    // Client 3's human arrives at frame 7; the level has no slot for it.
    void arrive_without_a_slot() {
        lan::RemoteHumanLifecycle event;
        event.human.key = 0x04000003;
        event.human.block = 0x01D60000;
        core.journal().append_journal_event(event);
        binding.pump_remote_humans(7);
    }
    std::uint32_t construct_peer(float x, float y, std::int32_t health) {
        auto& m = core.memory;
        const std::uint32_t human = core.c_library().heap_allocate(13728);
        m.write(kTransform + 48, 4, word_of(x));
        m.write(kTransform + 52, 4, word_of(y));
        m.write(kTransform + 56, 4, word_of(0.0f));
        m.write(kCallerStack, 4, kCallerStack + 0x1000);
        m.write(kCallerStack + 0x1000, 4, kPeerKey);
        core.dispatch_client = 1;
        const std::vector<std::uint32_t> args{human, kTransform, 0, 0, static_cast<std::uint32_t>(health), 0, 0, 0};
        core.call_with_register_args(m, 0x001B8130, args, kCallerStack);
        m.write(human + 4, 4, kLiveBlockTag);
        m.write(human + 0x10, 4, kPeerKey);
        // The console's key map, which the translated code keeps.
        cores.receiver.library.netmap[kPeerKey] = {1, human};
        return human;
    }

    // Client 1 left: the core's removal of its human.
    void remove_peer(std::uint32_t block) {
        core.memory.write(block + 0x0C, 4, kPeerKey);
        const std::uint32_t args[] = {block};
        core.call(core.memory, kRemoveHuman, args);
        // The console's character list drops it as well.
        std::erase_if(core.humans().remote_humans, [&](const auto& h) { return h.block == block; });
    }

    // The frame's delivery of the world message queue, in order.
    void run_world_messages() {
        auto queued = std::exchange(core.system_messages().world_messages, {});
        std::stable_sort(queued.begin(), queued.end(),
                         [](const auto& a, const auto& b) { return a.order < b.order; });
        for (auto& message : queued) message.action();
    }

    // A locomotion message as the sender's heading update posts it: its
    // position row (+0x30, w = 1), its four-float vector (+0x40), its
    // heading (+0x50) and 1.0 (+0x54).
    void journal_locomotion(float x, float y, std::uint32_t stamp, std::uint64_t incarnation,
                            float heading = 0.0f, const Point4& vector = {}, float z = 0.0f) {
        lan::RemoteHumanLifecycle event;
        event.kind = 2;
        event.locomotion.key = kPeerKey;
        event.locomotion.stamp = stamp;
        event.locomotion.motion = {word_of(x),         word_of(y),         word_of(z),
                                   word_of(1.0f),      word_of(vector[0]), word_of(vector[1]),
                                   word_of(vector[2]), word_of(vector[3])};
        event.locomotion.word50 = word_of(heading);
        event.locomotion.word54 = word_of(1.0f);
        event.locomotion.incarnation = incarnation;
        core.journal().append_journal_event(event);
    }

    std::string take_out() {
        std::string text = out.str();
        out.str("");
        return text;
    }
};

std::vector<std::uint8_t> grenade_body(std::uint32_t grenade) {
    return play_lan_test::le_words({grenade, word_of(1.0f), word_of(2.0f), word_of(3.0f), 7});
}

std::vector<std::uint8_t> shock_body() {
    std::vector<std::uint8_t> body{1};
    for (const std::uint8_t b : play_lan_test::le_words({word_of(2.5f), word_of(4.0f)})) body.push_back(b);
    return body;
}

std::vector<std::uint8_t> melee_body() {
    std::vector<std::uint8_t> body = play_lan_test::le_words({0xFFFFFFFFu});
    body.push_back(1);
    return body;
}

TEST_F(RemoteHumans, ThePeersHumanIsPlacedOnItsSlotsFigureAndTakesEffectsInTheSendersOrder) {
    wire_combat();
    const std::uint32_t block = construct_peer(1.5f, -2.0f, 75);
    const std::uint64_t token = core.object_manager().object_for_key(kPeerKey);
    binding.pump_remote_humans(10);
    EXPECT_EQ(take_out(),
              "LAN (port-only, 132ln5f): 002c6b70: remote human key 02000001 from client 1 at (1.5, -2, 0) "
              "health 75 at frame 10; proxy1 (33554433) activated at (1.5, -2, 0)\n"
              "LAN (132ln5h6): no appearance with key 02000001 (no part cache): proxy1 keeps the player's parts\n");
    EXPECT_EQ(rosters.lan_remotes[0].key, kPeerKey);
    EXPECT_EQ(rosters.human_actor_of_block.at(block), 1u);
    EXPECT_EQ(rosters.human_token_of_key.at(kPeerKey), token);

    // Client 1's grenade, shock and melee arrive through the receive routine
    // and reach the figure in that order.
    calls.clear();
    cores.deliver_generic(21, kPeerKey, grenade_body(0x0300000A));
    cores.deliver_generic(8, kPeerKey, shock_body());
    cores.deliver_generic(5, kPeerKey, melee_body());
    binding.pump_remote_humans(11);
    EXPECT_EQ(calls, (std::vector<std::string>{"grenade 1 50331658", "shock 1 lethal 1 for 2.500000",
                                               "melee 1 victim none takedown 1"}));
    EXPECT_EQ(take_out(),
              "LAN generic21 received owner 0x02000001 target 0x0300000a at frame 11\n"
              "LAN generic8 received target 0x02000001 lethal 1 duration 2.5 value 4 at frame 11\n"
              "LAN generic5 received owner 0x02000001 target 0xffffffff takedown 1\n");
}

// The posts this console's remote controller of the human makes while it
// replays the owner's record, and posts to a key no human here holds, stay
// out of the journal. Each pump pass takes them, so they do not pile up
// over the level, and none reaches the figure a second time.
TEST_F(RemoteHumans, ActionsAndBodyEventsTheJournalDidNotCarryAreTakenEachPass) {
    wire_combat();
    construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    take_out();
    calls.clear();
    const std::uint64_t token = core.object_manager().object_for_key(kPeerKey);
    for (std::uint32_t frame = 2; frame < 5; ++frame) {
        lan::CapturedActorMessage replayed;
        replayed.target_key = kPeerKey;
        replayed.kind = 0x3B;
        replayed.npc_object = token;
        core.journal().captured_actor_messages.push_back(replayed);
        lan::CapturedActorMessage stranger;
        stranger.target_key = 0x0B000077;
        stranger.kind = 0x3B;
        core.journal().captured_actor_messages.push_back(stranger);
        lan::RemoteHumanBodyEvent aim;
        aim.key = kPeerKey;
        aim.token = token;
        core.journal().remote_human_body_events.push_back(aim);
        binding.pump_remote_humans(frame);
        EXPECT_TRUE(core.journal().captured_actor_messages.empty()) << frame;
        EXPECT_TRUE(core.journal().remote_human_body_events.empty()) << frame;
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(take_out(), "");
}

TEST_F(RemoteHumans, WithoutCombatTheEffectsAreIgnoredSilently) {
    construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    take_out();
    calls.clear();
    cores.deliver_generic(21, kPeerKey, grenade_body(5));
    cores.deliver_generic(8, kPeerKey, shock_body());
    cores.deliver_generic(5, kPeerKey, melee_body());
    EXPECT_NO_THROW(binding.pump_remote_humans(2));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(take_out(), "");
}

TEST_F(RemoteHumans, TheFigureFollowsItsLocomotionAfterTheQueueAndLogsOnlyOnAChange) {
    construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    const std::uint64_t token = core.object_manager().object_for_key(kPeerKey);
    take_out();
    calls.clear();
    clock_now = 100;
    journal_locomotion(0.4f, 0.3f, 1, token);
    binding.pump_remote_humans(2);
    // Queued: nothing reaches the figure before the world messages run.
    EXPECT_EQ(actors[1].position[0], 0.0f);
    run_world_messages();
    EXPECT_EQ(actors[1].position[0], 0.4f);
    EXPECT_TRUE(calls.empty());  // 100 units since the last check: no line check yet
    EXPECT_EQ(take_out(),
              "LAN (132ln5h3): 001a92a0: remote human key 02000001 locomotion (stamp 1) at frame 2: to "
              "(0.4, 0.3, 0) heading 0 deg; the figure walks (at (0, 0, 0))\n");
    // 0.5 from the printed position: no line.
    journal_locomotion(0.8f, 0.6f, 2, token);
    binding.pump_remote_humans(3);
    run_world_messages();
    EXPECT_EQ(take_out(), "");
    // 150 units on, a blocked line places the figure.
    clock_now = 250;
    line_blocked = true;
    journal_locomotion(0.9f, 0.6f, 3, token);
    binding.pump_remote_humans(4);
    run_world_messages();
    EXPECT_EQ(calls, (std::vector<std::string>{"line check", "line check"}));
    EXPECT_EQ(take_out(),
              "LAN (132ln5h3): 001a92a0: remote human key 02000001 locomotion (stamp 3) at frame 4: to "
              "(0.9, 0.6, 0) heading 0 deg; the figure placed (its line blocked) (at (0.8, 0.6, 0))\n");
    // A refused teleport still counts as the check.
    clock_now = 400;
    teleport_applies = false;
    journal_locomotion(1.0f, 0.6f, 4, token);
    binding.pump_remote_humans(5);
    run_world_messages();
    EXPECT_NE(take_out().find("placed (its line blocked), NOT applied"), std::string::npos);
    // Each applied record left its stamp: one sent before the last, arriving
    // after it, is stale.
    EXPECT_EQ(actors[1].stamp, 4u);
    journal_locomotion(0.2f, 0.2f, 2, token);
    binding.pump_remote_humans(6);
    run_world_messages();
    EXPECT_EQ(actors[1].position[0], 1.0f);
    EXPECT_EQ(take_out(), "");
    // A stale stamp and a token-less event change nothing.
    actors[1].stamp = 10;
    journal_locomotion(5.0f, 5.0f, 9, token);
    journal_locomotion(6.0f, 6.0f, 11, 0);
    binding.pump_remote_humans(6);
    run_world_messages();
    EXPECT_EQ(actors[1].position[0], 1.0f);
    EXPECT_EQ(take_out(), "");
}

// A player teleported across the level sends one record of its new place
// and then, standing, none. The figure walks there; one whose walk is held
// up short of it (against a lift's platform, lower than the line check
// looks) is placed at its goal once it made less than half a unit of way
// in two seconds, and only then: not a frame sooner, not while it still
// makes way, not within the walk's own arrival radius (and half a unit),
// and not for a slot that no longer applies. A refused placement is said
// and tried again after another stall.
TEST_F(RemoteHumans, AFigureWhoseWalkStallsShortOfItsGoalIsPlacedThere) {
    construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    const std::uint64_t token = core.object_manager().object_for_key(kPeerKey);
    placement_walks = false;
    // The figure's first record, at its place.
    journal_locomotion(0.0f, 0.0f, 1, token);
    binding.pump_remote_humans(2);
    run_world_messages();
    std::uint32_t frame = 3;
    std::uint32_t stamp = 1;
    float start = 0.0f;
    // The figure stands somewhere new (where its last walk left it), its
    // owner's record names a goal from there, and the figure stands or
    // creeps for `frames` frames from the frame it arrived at its place.
    const auto hold_up = [&](const Point4& goal, std::uint32_t frames, float way_a_second) {
        start += 20.0f;
        actors[1].position = {start, 0.0f, 0.0f, 1.0f};
        const std::uint32_t arrived = frame++;
        binding.pump_remote_humans(arrived);
        journal_locomotion(start + goal[0], goal[1], ++stamp, token, 0.0f, {}, goal[2]);
        for (std::uint32_t k = 1; k <= frames; ++k) {
            actors[1].position[0] += way_a_second / 60.0f;
            binding.pump_remote_humans(arrived + k);
            run_world_messages();
        }
        frame = arrived + frames + 1;
        return arrived;
    };
    struct Case {
        const char* what;
        Point4 goal;
        std::uint32_t frames;
        float way_a_second;
        bool placed;
    };
    const Case cases[] = {
        {"two seconds held up short of a goal across the floor", {8, 0, 0, 1}, 120, 0.0f, true},
        {"a frame less", {8, 0, 0, 1}, 119, 0.0f, false},
        {"creeping on, half a unit in two seconds", {8, 0, 0, 1}, 600, 0.26f, false},
        {"within the walk's arrival radius and half a unit", {1.4f, 0.5f, 0, 1}, 600, 0.0f, false},
        {"below its goal on a ledge", {0.5f, 0, 3.5f, 1}, 120, 0.0f, true},
    };
    for (const Case& c : cases) {
        take_out();
        const std::uint32_t arrived = hold_up(c.goal, c.frames, c.way_a_second);
        const Point4 at{start + c.goal[0], c.goal[1], c.goal[2], 1.0f};
        if (c.placed) {
            std::ostringstream line;
            line << "LAN (port-only, 132ln5h3): 001a92a0: remote human key 02000001: its figure's "
                    "walk stalled at ("
                 << start << ", 0, 0) short of its goal (" << at[0] << ", " << at[1] << ", "
                 << at[2] << ") at frame " << arrived + c.frames << "; placed there\n";
            EXPECT_NE(take_out().find(line.str()), std::string::npos) << c.what;
            EXPECT_EQ(actors[1].position, at) << c.what;
        } else {
            EXPECT_EQ(take_out().find("stalled"), std::string::npos) << c.what;
            EXPECT_NE(actors[1].position, at) << c.what;
        }
    }
    // Refused (its root hangs under a carrier), the placement is said, and
    // tried again only after another stall.
    teleport_applies = false;
    take_out();
    const std::uint32_t refused = hold_up({8, 0, 0, 1}, 240, 0.0f);
    const std::string twice = take_out();
    EXPECT_NE(
        twice.find("at frame " + std::to_string(refused + 120) + "; placed there, NOT applied\n"),
        std::string::npos)
        << twice;
    EXPECT_NE(
        twice.find("at frame " + std::to_string(refused + 240) + "; placed there, NOT applied\n"),
        std::string::npos)
        << twice;
    std::size_t lines = 0;
    for (std::size_t at = twice.find("stalled"); at != std::string::npos;
         at = twice.find("stalled", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << twice;
    // A slot that no longer applies (its client left) has no figure to place.
    teleport_applies = true;
    rosters.lan_remotes[0].retired = true;
    hold_up({8, 0, 0, 1}, 240, 0.0f);
    EXPECT_EQ(take_out().find("stalled"), std::string::npos);
}

// The record's words by their place in the message: the heading is the
// word after the vector, not the vector's last word, and the vector is the
// four words after the position row.
TEST_F(RemoteHumans, TheFigureTakesTheRecordsHeadingAndVectorFromTheirOwnWords) {
    construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    const std::uint64_t token = core.object_manager().object_for_key(kPeerKey);
    take_out();
    const Point4 plane{0.0f, 0.0f, 1.0f, -0.5f};
    journal_locomotion(2.0f, 3.0f, 1, token, 1.5707964f, plane);
    binding.pump_remote_humans(2);
    run_world_messages();
    EXPECT_EQ(actors[1].position, (Point4{2.0f, 3.0f, 0.0f, 1.0f}));
    EXPECT_EQ(actors[1].heading, 1.5707964f);
    EXPECT_EQ(actors[1].motion, plane);
    EXPECT_EQ(actors[1].plane, plane);
    EXPECT_EQ(take_out(),
              "LAN (132ln5h3): 001a92a0: remote human key 02000001 locomotion (stamp 1) at frame 2: to "
              "(2, 3, 0) heading 90 deg; the figure walks (at (0, 0, 0))\n");
}

// The destination's plane is the figure's ground plane from its first
// record on; a plane with a word that is not a number, or an infinite
// distance, guards nothing rather than throwing the figure away.
TEST_F(RemoteHumans, EachRecordGivesTheFigureItsGroundPlaneAndAPlaneNotFiniteGuardsNothing) {
    construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    const std::uint64_t token = core.object_manager().object_for_key(kPeerKey);
    EXPECT_EQ(actors[1].plane, std::nullopt);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        Point4 sent;
        Point4 kept;
    } cases[] = {
        {{0.0f, 0.6f, 0.8f, -2.0f}, {0.0f, 0.6f, 0.8f, -2.0f}},
        {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
        {{nan, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, 1.0f, inf}, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    std::uint32_t stamp = 0;
    for (const auto& c : cases) {
        ++stamp;
        journal_locomotion(1.0f + static_cast<float>(stamp), 0.0f, stamp, token, 0.0f, c.sent);
        binding.pump_remote_humans(1 + stamp);
        run_world_messages();
        EXPECT_EQ(actors[1].plane, c.kept) << "record " << stamp;
    }
}

// A departed client's backpacks are released when the console's removal
// asked for it (00257040 after 001b2e90), its figure's flashlight goes with
// the figure, and a removal that finds no figure still says what it did.
TEST_F(RemoteHumans, ALeavingPlayersBackpacksAreReleasedAndItsFigureAndFlashlightGo) {
    struct Case {
        const char* why;
        bool release;
        bool placed;
        std::vector<std::string> calls;
        std::string line;
    };
    const Case cases[] = {
        {"released, with its figure", true, true,
         {"release client 1", "flashlight 1", "retire 1"},
         "LAN (port-only, 132ln5g): 001b2e90: remote human key 02000001 of client 1 removed at frame 2 "
         "(HUD message \"\"); 00257040: 2 backpack(s) of client 1 released; proxy1 (33554433) removed from "
         "the traversal (0040b720) and deactivated (+60)\n"},
        // The same client back: its figure is the rebuilt one.
        {"no release asked", false, true,
         {"flashlight 2", "retire 2"},
         "LAN (port-only, 132ln5g): 001b2e90: remote human key 02000001 of client 1 removed at frame 2 "
         "(HUD message \"\"); proxy1b (33554433) removed from the traversal (0040b720) and deactivated "
         "(+60)\n"},
        {"a human this console never placed", true, false,
         {"release client 1"},
         "LAN (port-only, 132ln5g): 001b2e90: remote human key 02000001 of client 1 removed at frame 2 "
         "(HUD message \"\"); 00257040: 2 backpack(s) of client 1 released; no matching figure\n"},
    };
    for (const Case& c : cases) {
        RemoteCombat combat;
        combat.release_backpack_holds = [this](std::uint16_t client) {
            calls.push_back("release client " + std::to_string(client));
            return std::size_t{2};
        };
        combat.remove_flashlight = [this](std::uint64_t a) { calls.push_back("flashlight " + std::to_string(a)); };
        binding.combat = combat;
        const std::uint32_t block = construct_peer(0, 0, 50);
        if (c.placed) binding.pump_remote_humans(1);
        static_cast<void>(core.journal().take_remote_human_lifecycle());
        take_out();
        calls.clear();
        remove_peer(block);
        if (c.release) {
            const std::uint32_t client[] = {1};
            core.call(core.memory, 0x00257040, client);
        }
        binding.pump_remote_humans(2);
        EXPECT_EQ(calls, c.calls) << c.why;
        EXPECT_EQ(take_out(), c.line) << c.why;
    }
}

TEST_F(RemoteHumans, AReturningPlayerTakesANewFigureAndTheOldIncarnationsRecordsAreDropped) {
    wire_combat();
    const std::uint32_t first = construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    const std::uint64_t old_token = core.object_manager().object_for_key(kPeerKey);
    remove_peer(first);
    binding.pump_remote_humans(2);
    EXPECT_TRUE(rosters.lan_remotes[0].retired);
    EXPECT_EQ(binding.receive_remote_delete_now(first, 0), 0u);
    EXPECT_TRUE(actors[1].deleted);
    take_out();
    calls.clear();

    const std::uint32_t second = construct_peer(3, 4, 60);
    const std::uint64_t new_token = core.object_manager().object_for_key(kPeerKey);
    ASSERT_NE(new_token, old_token);
    binding.pump_remote_humans(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"rebuild as 2", "place 2 token " + std::to_string(new_token) +
                                                                   " hp 60"}));
    EXPECT_EQ(take_out(),
              "LAN (port-only, 132ln5f): 002c6b70: remote human key 02000001 from client 1 at (3, 4, 0) "
              "health 60 at frame 3\n\nLAN (port-only, 132ln5f): 002c6b70: remote human key 02000001; "
              "proxy1b (33554433) activated at (3, 4, 0)\n"
              "LAN (132ln5h6): no appearance with key 02000001 (no part cache): proxy1b keeps the player's parts\n");
    EXPECT_EQ(rosters.human_actor_of_block.at(second), 2u);
    EXPECT_EQ(rosters.human_actor_of_block.at(first), 1u);

    // The old incarnation's locomotion is dropped; the new one's moves the
    // new figure.
    journal_locomotion(9.0f, 9.0f, 1, old_token);
    journal_locomotion(3.5f, 4.0f, 1, new_token);
    binding.pump_remote_humans(4);
    run_world_messages();
    EXPECT_EQ(actors[2].position[0], 3.5f);
    const std::string moved = take_out();
    EXPECT_EQ(moved.find("to (9, 9, 0)"), std::string::npos) << moved;
    EXPECT_NE(moved.find("to (3.5, 4, 0)"), std::string::npos) << moved;
    // A grenade received after the return hits the new figure.
    calls.clear();
    cores.deliver_generic(21, kPeerKey, grenade_body(5));
    binding.pump_remote_humans(5);
    EXPECT_EQ(calls, (std::vector<std::string>{"grenade 2 5"}));
}

TEST_F(RemoteHumans, AnActivationWithANewTokenRetiresAndRebuildsInOneEntry) {
    construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    take_out();
    calls.clear();
    // The same client constructed again without a removal between.
    construct_peer(1, 1, 40);
    binding.pump_remote_humans(2);
    EXPECT_EQ(calls.front(), "retire 1");
    EXPECT_EQ(calls[1], "rebuild as 2");
    EXPECT_EQ(rosters.lan_remotes[0].figure->actor, 2u);
    // A second activation under the same token neither retires nor rebuilds.
    calls.clear();
    lan::RemoteHumanLifecycle again;
    again.human.key = kPeerKey;
    again.human.block = core.object_manager().human_block_of_key(kPeerKey);
    again.human.token = rosters.human_token_of_key.at(kPeerKey);
    core.journal().append_journal_event(again);
    binding.pump_remote_humans(3);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind("place 2", 0), 0u);
}

TEST_F(RemoteHumans, RecordsForAClientWithoutASlotAreLoggedAndDropped) {
    arrive_without_a_slot();
    EXPECT_EQ(take_out(),
              "LAN (port-only, 132ln5f): 002c6b70: remote human key 04000003 from client 3 at (0, 0, 0) "
              "health 0 at frame 7; no figure to place\n");
    EXPECT_TRUE(rosters.human_actor_of_block.empty());
}

// The player's name goes over its figure when its human arrives here, and
// again when it comes back as a new figure: the full AgentData that names
// it may have come while it had no figure, and no later one may come. A
// human with no figure here names no one. A human that leaves takes its
// name off its figure, which would stay where the figure last stood.
TEST_F(RemoteHumans, AnArrivingHumanWithAFigureHasItsClientNamedAndALeavingOneItsNameTakenOff) {
    wire_combat();
    std::vector<std::uint16_t> named;
    std::vector<std::uint32_t> unnamed;
    binding.player_arrived = [&named](std::uint16_t client) { named.push_back(client); };
    binding.player_figure_gone = [&unnamed](std::uint32_t key) { unnamed.push_back(key); };
    const std::uint32_t first = construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    EXPECT_EQ(named, (std::vector<std::uint16_t>{1}));
    EXPECT_TRUE(unnamed.empty());
    const std::uint32_t figure_key = rosters.lan_remotes[0].figure->key;
    remove_peer(first);
    binding.pump_remote_humans(2);
    EXPECT_EQ(unnamed, (std::vector<std::uint32_t>{figure_key}));
    construct_peer(3, 4, 60);
    binding.pump_remote_humans(3);
    EXPECT_EQ(named, (std::vector<std::uint16_t>{1, 1}));
    arrive_without_a_slot();
    EXPECT_EQ(named, (std::vector<std::uint16_t>{1, 1}));
}

// A human that arrived with no figure to place and then left: its DeleteNow
// has no actor to delete and still releases its network object, once; the
// console's level goes on.
TEST_F(RemoteHumans, TheDeleteNowOfAHumanThatHadNoFigureHereOnlyReleasesItsObject) {
    arrive_without_a_slot();
    take_out();
    calls.clear();
    binding.receive_remote_delete_now(0x01D60000, 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(destroyed, (std::vector<std::uint32_t>{0x01D60000}));
    EXPECT_EQ(take_out(),
              "LAN (port-only, 132ln5f): DeleteNow of remote human block 0x01d60000, which had no figure here: "
              "no actor to delete\n");
    EXPECT_EQ(binding.receive_remote_delete_now(0x01D60000, 0), 0u);
    EXPECT_EQ(destroyed, (std::vector<std::uint32_t>{0x01D60000}));
    EXPECT_EQ(take_out(),
              "LAN (port-only, 132ln5f): DeleteNow of remote human block 0x01d60000 again: its network object is "
              "already released\n");
}

TEST_F(RemoteHumans, RemoteDeleteNowRefusesWhatIsNotMaterializedOrStillInTheWorld) {
    // A human that left before this console's play took its creation (the
    // departure dropped the creation): its object is released, once, and
    // the level goes on.
    take_out();
    binding.receive_remote_delete_now(0x01D50000, 0);
    EXPECT_EQ(destroyed, (std::vector<std::uint32_t>{0x01D50000}));
    EXPECT_EQ(take_out(),
              "LAN (port-only, 132ln5f): DeleteNow of remote human block 0x01d50000, whose creation was dropped as "
              "it left: no actor to delete\n");
    destroyed.clear();
    const std::uint32_t block = construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    try {
        binding.receive_remote_delete_now(block, 0);
        ADD_FAILURE() << "a figure still in the traversal was deleted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Remote DeleteNow before scene removal admission");
    }
    // Already deleted: the deletion is skipped, the destructor still runs.
    actors[1].traversable = false;
    actors[1].deleted = true;
    calls.clear();
    binding.receive_remote_delete_now(block, 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(destroyed, (std::vector<std::uint32_t>{block}));
}

TEST_F(RemoteHumans, DeathActionsPrintTheirRecipientOrItsAbsence) {
    construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    take_out();
    lan::RemoteHumanLifecycle event;
    event.kind = 15;
    event.death_action.key = kPeerKey;
    event.death_action.value = 3;
    binding.deliver_received_death_action(event, 4);  // no receiver: no recipient key
    EXPECT_EQ(take_out(), "LAN: received death action has no live recipient key 0x02000001 at frame 4\n");
}

TEST_F(RemoteHumans, BasicActionsRefuseWhatTheyCannotApply) {
    struct Case {
        std::uint8_t action;
        std::uint8_t kind;
        bool combat;
        const char* ordered;
        const char* frame;
    };
    const Case cases[] = {
        {64, 1, false, "Unclassified retained basic action",
         "unhosted(0x001a92a0): base network action 64 parameter kind 1"},
        {58, 0, false, "ordered combat action requires combat session", "received combat action needs --combat"},
        {63, 0, false, "ordered combat action requires combat session", "received combat action needs --combat"},
    };
    construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        try {
            binding.apply_ordered_basic_action(1, c.action, c.kind);
            ADD_FAILURE();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.ordered);
        }
        try {
            binding.apply_frame_basic_action(kPeerKey, 1, c.action, c.kind, 2);
            ADD_FAILURE();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.frame);
        }
    }
    // Action 64 is an actor action.
    std::vector<int> applied;
    binding.world.apply_ai_action = [&](std::uint64_t, std::uint8_t a) { applied.push_back(a); };
    take_out();
    binding.apply_frame_basic_action(kPeerKey, 1, 64, 0, 2);
    EXPECT_EQ(applied, std::vector<int>{64});
    EXPECT_EQ(take_out(), "LAN: cCharActionMsg action 64 kind 0 key 0x02000001 from client 1: queued to actor 1 at frame 2\n");
}

// A basic action another console sent with parameter kind 0 (and those the
// core journals for a named NPC that arrives dead) comes due in the world
// message queue and reaches its actor at once: an actor action through the
// actor's receive, a combat action through the combat's; the frame's list
// holds the rest, where a record with a parameter kind is the sender's
// fault, dropped with its line while the records after it apply.
TEST_F(RemoteHumans, ReceivedBasicActionsReachTheirActorInOrderAndAFaultyOneIsDropped) {
    const std::uint32_t block = construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    wire_combat();
    std::vector<std::string> applied;
    binding.world.receive_basic_action = [&](std::uint64_t a, std::uint8_t action) {
        applied.push_back("receive " + std::to_string(a) + " action " + std::to_string(action));
    };
    binding.world.apply_ai_action = [&](std::uint64_t a, std::uint8_t action) {
        applied.push_back("queue " + std::to_string(a) + " action " + std::to_string(action));
    };
    binding.combat->receive_actor_action = [&](std::uint64_t a, const play::NetworkCombatAction& c) {
        applied.push_back("combat " + std::to_string(a) + " action " + std::to_string(c.action));
    };
    binding.combat->queue_actor_action = [&](std::uint64_t a, const play::NetworkCombatAction& c) {
        applied.push_back("combat queue " + std::to_string(a) + " action " + std::to_string(c.action));
    };
    // Between them a code no actor's basic handling takes (a garbled one),
    // dropped with its line.
    for (const std::uint8_t action : {std::uint8_t{64}, std::uint8_t{99}, std::uint8_t{58}}) {
        lan::RemoteHumanLifecycle event;
        event.kind = 14;
        event.char_action.target_key = kPeerKey;
        event.char_action.client = 1;
        event.char_action.action = action;
        event.char_action.target = core.object_manager().resolve_target(kPeerKey, block);
        event.char_action.journaled = true;
        core.journal().append_journal_event(event);
    }
    take_out();
    binding.pump_remote_humans(2);
    EXPECT_TRUE(applied.empty());  // queued until the world messages run
    run_world_messages();
    EXPECT_EQ(applied, (std::vector<std::string>{"receive 1 action 64", "combat 1 action 58"}));
    EXPECT_EQ(take_out(), "LAN: a received basic character action 99 for actor 1 that no actor takes (001a92a0): dropped\n");

    applied.clear();
    lan::RemoteCharAction faulty;
    faulty.target_key = kPeerKey;
    faulty.client = 1;
    faulty.action = 64;
    faulty.kind = 1;
    lan::RemoteCharAction next = faulty;
    next.kind = 0;
    next.action = 60;
    binding.apply_frame_basic_actions({faulty, next}, 3);
    EXPECT_EQ(applied, (std::vector<std::string>{"combat queue 1 action 60"}));
    EXPECT_EQ(take_out(),
              "unhosted(0x001a92a0): base network action 64 parameter kind 1\n"
              "LAN: cCharActionMsg action 60 kind 0 key 0x02000001 from client 1: queued to actor 1 at frame 3\n");
}

TEST_F(RemoteHumans, TheScriptsKnowThePlayerWhileItIsHereAndKeepItsHandleAfterItLeft) {
    play_lan_test::ScriptLevel level;
    level.host->networked = true;
    binding.mission = level.host.get();
    const std::uint32_t block = construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    EXPECT_TRUE(level.host->remote_players.contains(kPeerKey));
    remove_peer(block);
    binding.pump_remote_humans(2);
    EXPECT_FALSE(level.host->remote_players.contains(kPeerKey));
    ASSERT_TRUE(binding.retained_receivers.contains(block));
    binding.receive_remote_delete_now(block, 0);
    EXPECT_FALSE(binding.retained_receivers.contains(block));
}

TEST_F(RemoteHumans, TheFilterDropsDeadOrTokenlessTargetsAndHidesEventsFromAJoinersScripts) {
    play_lan_test::ScriptLevel level;
    const std::uint32_t block = construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    lan::RemoteHumanLifecycle event;
    event.kind = 2;
    event.locomotion.key = kPeerKey;
    EXPECT_TRUE(play::filter_network_actor_message(event, core, level.host.get(), {}));  // no token
    event.locomotion.incarnation = core.object_manager().object_for_key(kPeerKey);
    // This console hosts the session, but without scripts nothing consumes it.
    EXPECT_FALSE(play::filter_network_actor_message(event, core, nullptr, {}));
    // Nor do its scripts while the human has no figure here (no script
    // object of it): the message is not theirs to take.
    ASSERT_FALSE(level.host->remote_players.contains(kPeerKey));
    EXPECT_FALSE(play::filter_network_actor_message(event, core, level.host.get(), {}));
    // A joining console's scripts never see it.
    core.memory.write(0x005721C0, 1, 0);
    EXPECT_FALSE(play::filter_network_actor_message(event, core, level.host.get(), {}));
    // A receiver no longer live is dropped.
    core.memory.write(block + 4, 4, 0);
    EXPECT_TRUE(play::filter_network_actor_message(event, core, nullptr, {}));
    event.kind = 3;
    EXPECT_THROW(play::filter_network_actor_message(event, core, nullptr, {}), std::runtime_error);
}

// The network lobby holds the level while its network goes on: a message
// for the scripts that arrives before they started is not theirs to take
// (they have no receivers yet), and does not end the level.
TEST_F(RemoteHumans, ScriptsThatHaveNotStartedTakeNoNetworkMessage) {
    play_lan_test::ScriptLevel level;
    level.host->networked = true;
    binding.mission = level.host.get();
    construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    ASSERT_TRUE(level.host->remote_players.contains(kPeerKey));
    lan::RemoteHumanLifecycle event;
    event.kind = 2;
    event.locomotion.key = kPeerKey;
    event.locomotion.incarnation = core.object_manager().object_for_key(kPeerKey);
    level.host->started = false;
    EXPECT_FALSE(play::filter_network_actor_message(event, core, level.host.get(), {}));
}

TEST_F(RemoteHumans, FrameStatesPrintOnlyWhenTheirSummaryChangesOrTheyCarryHealth) {
    construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    take_out();
    std::vector<std::uint64_t> applied;
    binding.world.apply_frame_state = [&](std::uint64_t a, const auto&) { applied.push_back(a); };
    lan::RemoteHumanFrameState state;
    state.key = kPeerKey;
    state.state_bits = 0x80000002;
    state.flag_31b4 = true;
    core.humans().remote_human_frame_states = {state, state};
    binding.pump_remote_humans(2);
    EXPECT_EQ(applied, (std::vector<std::uint64_t>{1, 1}));
    EXPECT_EQ(take_out(),
              "LAN (132ln5h4): 001b1710: remote human key 02000001 animation fields at frame 2: +3248 net "
              "bits 0x80000002 (crouch), +31b3 0, +31b4 1, +31b5 0, +33a5 0\n");
    state.reported_health = 40;
    core.humans().remote_human_frame_states = {state};
    binding.pump_remote_humans(3);
    EXPECT_EQ(take_out(),
              "LAN (132ln5h4): 001b1710: remote human key 02000001 animation fields at frame 3: +3248 net "
              "bits 0x80000002 (crouch), +31b3 0, +31b4 1, +31b5 0, +33a5 0, health 003cc990 40\n");
    // A state of another key, or of a retired slot, is not applied.
    state.key = 0x02000002;
    core.humans().remote_human_frame_states = {state};
    binding.pump_remote_humans(4);
    EXPECT_EQ(applied.size(), 3u);
}

// The human's flashlight byte, when its frame state carries one, switches
// the figure's flashlight; a state without it leaves the light alone, and
// so does a level without combat.
TEST_F(RemoteHumans, AFrameStatesFlashlightByteSwitchesTheFiguresFlashlight) {
    construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    take_out();
    binding.world.apply_frame_state = [](std::uint64_t, const auto&) {};
    lan::RemoteHumanFrameState state;
    state.key = kPeerKey;
    core.humans().remote_human_frame_states = {state};
    binding.pump_remote_humans(2);  // no combat session: nothing to switch
    wire_combat();
    binding.combat->follow_flashlight = [this](std::uint64_t a, bool on) {
        calls.push_back("flashlight " + std::to_string(a) + " " + std::to_string(on));
    };
    struct Case {
        std::optional<bool> byte;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {std::nullopt, {}},
        {true, {"flashlight 1 1"}},
        {false, {"flashlight 1 0"}},
    };
    for (const Case& c : cases) {
        calls.clear();
        state.invulnerable = c.byte;
        core.humans().remote_human_frame_states = {state};
        binding.pump_remote_humans(3);
        EXPECT_EQ(calls, c.calls) << (c.byte ? int(*c.byte) : -1);
    }
}

TEST_F(RemoteHumans, AForcedHolsterOfTheLocalPlayerNeedsTheCombatSession) {
    lan::RemoteForceHolster holster;
    holster.head.target_key = core.object_manager().local_player_key();
    try {
        binding.receive_remote_force_holster(holster, 1);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "00185630: local player has no weapon inventory");
    }
    wire_combat();
    binding.combat->holster_player = [] { return RemoteCombat::Holster{3, -1, 2, 6}; };
    binding.receive_remote_force_holster(holster, 1);
    EXPECT_EQ(take_out(), "LAN generic7 received target 0x" + lan::hex8_text(core.object_manager().local_player_key()) +
                              " held item 3 -> -1 previous slot 2 -> 6 at frame 1\n");
    // The remote human's figure without a controller has no inventory.
    construct_peer(0, 0, 50);
    binding.pump_remote_humans(2);
    take_out();
    holster.head.target_key = kPeerKey;
    holster.object = core.object_manager().human_block_of_key(kPeerKey);
    try {
        binding.receive_remote_force_holster(holster, 3);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "00185630: remote human has no weapon inventory");
    }
}

TEST_F(RemoteHumans, ATaserInModeTwoHasNoVictimAndPassesItsAimByte) {
    wire_combat();
    std::vector<std::string> tased;
    binding.combat->receive_taser = [&](std::uint64_t a, std::uint8_t mode, std::optional<std::uint64_t> victim,
                                        std::uint8_t node, std::int8_t aim, const Point4&) {
        tased.push_back(std::to_string(a) + " mode " + std::to_string(mode) + " victim " +
                        (victim ? std::to_string(*victim) : std::string("none")) + " node " +
                        std::to_string(node) + " aim " + std::to_string(aim));
    };
    const std::uint32_t block = construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    take_out();
    lan::RemoteTaser taser;
    taser.head.target_key = kPeerKey;
    taser.remote_human = true;
    taser.object = block;
    taser.token = core.object_manager().object_for_key(kPeerKey);
    taser.victim_key = static_cast<std::int32_t>(kPeerKey);
    taser.victim.remote_human = true;
    taser.victim.block = block;
    taser.byte17 = 9;
    taser.flag18 = true;
    taser.byte19 = 4;
    for (const std::uint8_t mode : {0, 1, 2}) {
        taser.mode = mode;
        binding.receive_remote_taser(taser, 5);
    }
    EXPECT_EQ(tased, (std::vector<std::string>{"1 mode 0 victim 257 node 4 aim 1", "1 mode 1 victim 257 node 4 aim 9",
                                               "1 mode 2 victim none node 4 aim 1"}));
    EXPECT_EQ(take_out().substr(0, 70), "LAN generic20 received owner 0x02000001 target 0x02000001 mode 0 at fr");
    // A record taken under another incarnation is dropped.
    taser.token += 1;
    binding.receive_remote_taser(taser, 6);
    EXPECT_EQ(tased.size(), 3u);
}

TEST_F(RemoteHumans, ABodyEventAimsOnlyUnderTheCurrentIncarnation) {
    wire_combat();
    std::vector<std::string> aims;
    binding.combat->actor_of = [](std::int32_t id) -> std::optional<std::uint64_t> {
        if (id == 44) return 0x100;
        return std::nullopt;
    };
    binding.combat->aim = [&](std::uint64_t a, std::optional<std::uint64_t> t, std::int32_t w, std::int32_t aim,
                              float weight) {
        aims.push_back(std::to_string(a) + " at " + std::to_string(t.value_or(0)) + " weapon " + std::to_string(w) +
                       " aim " + std::to_string(aim) + " weight " + std::to_string(weight));
    };
    construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    lan::RemoteHumanLifecycle event;
    event.kind = 17;
    event.body_event = {rosters.human_token_of_key.at(kPeerKey), kPeerKey, 44, 3};
    try {
        binding.dispatch_remote_human_event(event);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Controller aim requires live inventory");
    }
    binding.combat->held_weapon = [](std::uint64_t) -> std::optional<std::int32_t> { return 12; };
    binding.dispatch_remote_human_event(event);
    event.body_event.token += 1;  // a replaced incarnation's
    binding.dispatch_remote_human_event(event);
    event.body_event.token = 0;
    binding.dispatch_remote_human_event(event);
    EXPECT_EQ(aims, std::vector<std::string>{"1 at 256 weapon 12 aim 3 weight 1.000000"});
    // The hold state is combat action 57 of kind 1.
    std::vector<play::NetworkCombatAction> actions;
    binding.combat->receive_actor_action = [&](std::uint64_t, const play::NetworkCombatAction& a) {
        actions.push_back(a);
    };
    binding.apply_hold_state(1, 2);
    EXPECT_EQ(actions, (std::vector<play::NetworkCombatAction>{{57, 1, 2, std::nullopt}}));
}

// A remote human's controller state replayed on its figure: the aim at a
// target that takes part, then the hold, the aim at a point or at the
// target, and the repeat fire; one line when what the figure does changes.
TEST_F(RemoteHumans, AControllerUpdateReplaysTheOwnersAimHoldAndFireOnTheFigure) {
    using Action = play::NetworkCombatAction;
    using State = RemoteCombat::TargetState;
    struct Case {
        const char* name;
        bool has_target;
        bool act;
        bool vector;
        bool aimed;
        bool fire;
        std::optional<State> state;  // the target's (object 44), none: not in combat
        std::vector<Action> actions;
        std::vector<std::string> aims;
        const char* line;
    };
    const State ready{0, {1, 1}, 0, 9};
    auto aim_57 = [](std::int32_t w) {
        Action a{57, 11, 0, std::nullopt};
        a.second = w;
        a.third = -2;
        return a;
    };
    auto fire_59 = [](std::int32_t target) {
        Action a{59, 11, 0, std::nullopt};
        a.second = target;
        a.third = -2;
        return a;
    };
    Action at_point{57, 4, 0, play::ActionVector{1.0f, 2.0f, 3.0f, 1.0f}};
    const Case cases[] = {
        {"no state record holds", false, true, false, true, false, ready, {{57, 1, 4, std::nullopt}}, {},
         "holds (state 4)"},
        {"no weapon record holds", true, false, false, false, false, ready, {{57, 1, 4, std::nullopt}},
         {"1 at 256 weapon 12 aim -1"}, "holds (state 4)"},
        {"a dead target holds", true, true, false, true, false, State{3, {1, 1}, 0, 9},
         {{57, 1, 4, std::nullopt}}, {}, "holds (state 4)"},
        {"an unready target holds", true, true, false, true, false, State{0, {1, 0}, 0, 9},
         {{57, 1, 4, std::nullopt}}, {}, "holds (state 4)"},
        {"a blocked target holds", true, true, false, true, false, State{0, {1, 1}, 1, 9},
         {{57, 1, 4, std::nullopt}}, {}, "holds (state 4)"},
        {"a point needs no target", true, true, true, false, true, State{3, {1, 1}, 0, 9},
         {at_point, fire_59(-1)}, {}, "aims at a point and fires"},
        {"unaimed", true, true, false, false, false, ready, {{57, 1, 6, std::nullopt}},
         {"1 at 256 weapon 12 aim -1"}, "holds unaimed (state 6)"},
        {"aimed and firing", true, true, false, true, true, ready,
         {{62, 5, 9, std::nullopt}, aim_57(9), fire_59(44)}, {"1 at 256 weapon 12 aim -1"},
         "aims at object 9 and fires"},
    };
    wire_combat();
    construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    take_out();
    std::string previous;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Action> actions;
        std::vector<std::string> aims;
        binding.combat->receive_actor_action = [&](std::uint64_t a, const Action& action) {
            EXPECT_EQ(a, 1u);
            actions.push_back(action);
        };
        binding.combat->actor_of = [](std::int32_t id) -> std::optional<std::uint64_t> {
            if (id == 44) return 0x100;
            return std::nullopt;
        };
        binding.combat->target_state = [&](std::uint64_t t) {
            EXPECT_EQ(t, 0x100u);
            return c.state;
        };
        binding.combat->held_weapon = [](std::uint64_t) -> std::optional<std::int32_t> { return 12; };
        binding.combat->aim = [&](std::uint64_t a, std::optional<std::uint64_t> t, std::int32_t w,
                                  std::int32_t aim, float) {
            aims.push_back(std::to_string(a) + " at " + std::to_string(t.value_or(0)) + " weapon " +
                           std::to_string(w) + " aim " + std::to_string(aim));
        };
        lan::RemoteHumanLifecycle event;
        event.kind = 18;
        auto& u = event.controller_update;
        u.token = rosters.human_token_of_key.at(kPeerKey);
        u.key = kPeerKey;
        u.target_object = 44;
        u.has_target = c.has_target;
        u.act = c.act;
        u.vector = c.vector;
        u.aimed = c.aimed;
        u.fire = c.fire;
        u.value = 0xFFFFFFFEu;
        u.hold_plain = 4;
        u.hold_unaimed = 6;
        u.point = {0x400000003F800000ull, 0x3F80000040400000ull};
        binding.dispatch_remote_human_event(event);
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(aims, c.aims);
        // What the figure did before says nothing again.
        const std::string line = previous == c.line ? std::string()
                                                    : std::string("LAN (port-only, 132ln5h): 002d83c0: the remote "
                                                                  "human 02000001 follows its controller: ") +
                                                          c.line + " at frame 1\n";
        EXPECT_EQ(take_out(), line);
        previous = c.line;
        binding.dispatch_remote_human_event(event);
        EXPECT_EQ(take_out(), "");
        // Another incarnation's update is not this figure's.
        actions.clear();
        u.token += 1;
        binding.dispatch_remote_human_event(event);
        EXPECT_TRUE(actions.empty());
    }
    // A target whose state the combat cannot say ends the pass.
    binding.combat->target_state = [](std::uint64_t) { return std::optional<State>(); };
    lan::RemoteHumanLifecycle event;
    event.kind = 18;
    event.controller_update.token = rosters.human_token_of_key.at(kPeerKey);
    event.controller_update.key = kPeerKey;
    event.controller_update.target_object = 44;
    event.controller_update.has_target = true;
    EXPECT_EQ(error_of([&] { binding.dispatch_remote_human_event(event); }),
              "002d83c0: target virtual state is not hosted");
}

// A shot the owner fired that reaches the figure while the figure's hands
// still come up (its aim came just before, over a slow link) waits for
// them as a player's own press does: taken at the first update that finds
// them up, in the order fired, one an update; lapsed with its line when
// they stay down 45 frames or the figure holds another weapon by then, and
// dropped past eight waiting. A figure whose hands are up fires at once.
TEST_F(RemoteHumans, AShotThatComesWhileTheFiguresHandsComeUpIsTakenOnceTheyAreUp) {
    constexpr std::uint32_t kNever = 0xFFFFFFFFu;
    struct Case {
        const char* name;
        std::vector<std::uint32_t> fires;  // the frames whose update carries the owner's fire
        std::uint32_t hands_up;            // the first frame the figure's hands are up
        std::uint32_t switched;            // the first frame it holds item 13, not 12
        std::vector<std::uint32_t> shots;  // the frames its fire reaches the combat
        std::vector<std::string> lines;
    };
    const std::string shot =
        "LAN (port-only, 132ln5h): 002d83c0: a shot of the remote human 02000001 ";
    const auto waits = [&](int f) {
        return shot + "waits for its figure's hands to come up at frame " + std::to_string(f);
    };
    const auto taken = [](int f) {
        return "LAN (port-only, 132ln5h): 002d83c0: a waiting shot of the remote human 02000001 is "
               "taken, its "
               "figure's hands up, at frame " +
               std::to_string(f);
    };
    const auto down = [&](int f) {
        return shot + "lapsed: its figure's hands did not come up within 45 frames at frame " +
               std::to_string(f);
    };
    std::vector<std::uint32_t> nine;
    std::vector<std::string> nine_lines;
    for (std::uint32_t f = 10; f < 19; ++f) {
        nine.push_back(f);
        nine_lines.push_back(
            f < 18
                ? waits(f)
                : shot +
                      "is dropped: 8 of its shots wait for its figure's hands already at frame 18");
    }
    for (std::uint32_t f = 56; f < 64; ++f) nine_lines.push_back(down(f));
    const Case cases[] = {
        {"hands up", {10}, 0, kNever, {10}, {}},
        {"hands up three frames later", {10}, 13, kNever, {13}, {waits(10), taken(13)}},
        {"two shots bunched",
         {10, 11},
         12,
         kNever,
         {12, 13},
         {waits(10), waits(11), taken(12), taken(13)}},
        {"a shot behind a waiting one",
         {10, 12},
         12,
         kNever,
         {12, 13},
         {waits(10), waits(12), taken(12), taken(13)}},
        {"hands never up", {10}, kNever, kNever, {}, {waits(10), down(56)}},
        {"up with the next weapon",
         {10},
         14,
         12,
         {},
         {waits(10),
          shot + "lapsed: it was fired with item 12, its figure holds item 13 at frame 14"}},
        {"nine shots with the hands down", nine, kNever, kNever, {}, nine_lines},
    };
    wire_combat();
    construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    take_out();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t frame = 0;
        std::vector<std::uint32_t> shots;
        binding.combat->receive_actor_action = [&](std::uint64_t a,
                                                   const play::NetworkCombatAction& action) {
            EXPECT_EQ(a, 1u);
            if (action.action == 59) shots.push_back(frame);
        };
        binding.combat->fire_waits_for_hands = [&](std::uint64_t a) {
            EXPECT_EQ(a, 1u);
            return frame < c.hands_up;
        };
        binding.combat->held_weapon = [&](std::uint64_t) -> std::optional<std::int32_t> {
            return frame < c.switched ? 12 : 13;
        };
        std::vector<std::string> lines;
        for (frame = 10; frame < 70; ++frame) {
            lan::RemoteHumanLifecycle event;
            event.kind = 18;
            auto& u = event.controller_update;
            u.token = rosters.human_token_of_key.at(kPeerKey);
            u.key = kPeerKey;
            u.has_target = true;
            u.act = true;
            u.vector = true;
            u.fire = std::find(c.fires.begin(), c.fires.end(), frame) != c.fires.end();
            u.point = {0x400000003F800000ull, 0x3F80000040400000ull};
            core.journal().append_journal_event(event);
            binding.pump_remote_humans(frame);
            std::istringstream text(take_out());
            for (std::string line; std::getline(text, line);)
                if (line.find("shot of the remote human") != std::string::npos)
                    lines.push_back(line);
        }
        EXPECT_EQ(shots, c.shots);
        EXPECT_EQ(lines, c.lines);
    }
}

// A switch of weapons that comes while shots of the weapon the figure holds
// still wait for its hands (a burst of its owner's updates after a slow
// spell) waits for them, as the session asks before it hands the figure
// the next weapon: the shots leave from the weapon they were fired with,
// then the figure takes the next one. Without waiting shots, or once they
// lapsed, it switches at once.
TEST_F(RemoteHumans, ASwitchThatComesWhileShotsWaitForTheHandsWaitsForThem) {
    constexpr std::uint32_t kNever = 0xFFFFFFFFu;
    struct Case {
        const char* name;
        std::uint32_t fire;                // the frame whose update carries the owner's fire
        std::uint32_t hands_up;            // the first frame the figure's hands are up
        std::uint32_t sent;                // the first frame the owner's state names item 13
        std::vector<std::uint32_t> shots;  // the frames its fire reaches the combat
        std::uint32_t switched;            // the first frame the figure holds item 13
        std::vector<std::string> lines;
    };
    const std::string kept =
        "LAN (port-only, 132ln5h): 001439b0: the remote human 02000001 keeps item 12 for its 1 "
        "waiting shot(s) before it takes item 13 at frame 11";
    const Case cases[] = {
        {"hands up before the switch", 10, 0, 11, {10}, 11, {}},
        {"the switch while the shot waits", 10, 14, 11, {14}, 15, {kept}},
        // Taken in the frame before the fire's update: the shot waits with
        // the next weapon.
        {"the switch with the fire", 10, 12, 10, {12}, 10, {}},
        {"hands never up",
         10,
         kNever,
         11,
         {},
         57,
         {kept,
          "LAN (port-only, 132ln5h): 002d83c0: a shot of the remote human 02000001 lapsed: its "
          "figure's hands did not come up within 45 frames at frame 56"}},
    };
    wire_combat();
    construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    take_out();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t frame = 0;
        std::int32_t held = 12;
        std::vector<std::uint32_t> shots;
        binding.combat->receive_actor_action = [&](std::uint64_t,
                                                   const play::NetworkCombatAction& action) {
            if (action.action == 59) shots.push_back(frame);
        };
        binding.combat->fire_waits_for_hands = [&](std::uint64_t) { return frame < c.hands_up; };
        binding.combat->held_weapon = [&](std::uint64_t) -> std::optional<std::int32_t> {
            return held;
        };
        std::uint32_t switched = kNever;
        std::vector<std::string> lines;
        for (frame = 10; frame < 70; ++frame) {
            // The session's step: the owner's weapon before its controller's update.
            const std::int32_t wanted = frame >= c.sent ? 13 : 12;
            if (held != wanted &&
                !binding.keeps_weapon_for_waiting_shots(kPeerKey, held, wanted, frame)) {
                held = wanted;
                switched = frame;
            }
            lan::RemoteHumanLifecycle event;
            event.kind = 18;
            auto& u = event.controller_update;
            u.token = rosters.human_token_of_key.at(kPeerKey);
            u.key = kPeerKey;
            u.has_target = true;
            u.act = true;
            u.vector = true;
            u.fire = frame == c.fire;
            u.point = {0x400000003F800000ull, 0x3F80000040400000ull};
            core.journal().append_journal_event(event);
            binding.pump_remote_humans(frame);
            std::istringstream text(take_out());
            for (std::string line; std::getline(text, line);)
                if (line.find(" keeps item ") != std::string::npos ||
                    line.find(" lapsed: ") != std::string::npos)
                    lines.push_back(line);
        }
        EXPECT_EQ(shots, c.shots);
        EXPECT_EQ(switched, c.switched);
        EXPECT_EQ(lines, c.lines);
    }
}

// An owner that lets go of its aim while its shots still wait for its
// figure's hands (the aim, the shots and the release in one bunched burst)
// leaves the figure aiming where they were fired until they are taken or
// lapse, so that its hands come up for them; then it holds as its owner
// does. A figure whose shot left at once holds at once.
TEST_F(RemoteHumans, AWaitingShotKeepsTheFiguresAimWhenItsOwnerLetsGoOfIt) {
    constexpr std::uint32_t kNever = 0xFFFFFFFFu;
    struct Case {
        const char* name;
        std::uint32_t hands_up;            // the first frame the figure's hands are up
        std::vector<std::uint32_t> shots;  // the frames its fire reaches the combat
        std::uint32_t held;                // the first frame the figure is told to hold
        std::vector<std::string> lines;
    };
    const std::string kept =
        "LAN (port-only, 132ln5h): 002d83c0: a waiting shot keeps the aim of the remote human "
        "02000001 after its owner let go of it at frame 11";
    const Case cases[] = {
        {"the shot left at once", 0, {10}, 11, {}},
        {"the hands up three frames after the release", 14, {14}, 15, {kept}},
        {"the hands never up", kNever, {}, 57, {kept}},
    };
    wire_combat();
    construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    take_out();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t frame = 0;
        std::vector<std::uint32_t> shots;
        std::uint32_t held = kNever;
        bool aimed_after_release = false;
        binding.combat->receive_actor_action = [&](std::uint64_t,
                                                   const play::NetworkCombatAction& action) {
            if (action.action == 59) shots.push_back(frame);
            if (action.action == 57 && action.kind == 1 && held == kNever && frame > 10)
                held = frame;
            // Where it keeps aiming: the point its shots were fired at.
            if (action.action == 57 && action.kind == 4 && frame > 10) {
                aimed_after_release = true;
                ASSERT_TRUE(action.vector.has_value());
                EXPECT_EQ((*action.vector)[0], 1.0f);
                EXPECT_EQ((*action.vector)[1], 2.0f);
                EXPECT_EQ((*action.vector)[2], 3.0f);
            }
        };
        binding.combat->fire_waits_for_hands = [&](std::uint64_t) { return frame < c.hands_up; };
        binding.combat->held_weapon = [&](std::uint64_t) -> std::optional<std::int32_t> {
            return 12;
        };
        std::vector<std::string> lines;
        for (frame = 10; frame < 70; ++frame) {
            lan::RemoteHumanLifecycle event;
            event.kind = 18;
            auto& u = event.controller_update;
            u.token = rosters.human_token_of_key.at(kPeerKey);
            u.key = kPeerKey;
            // It aims at (1, 2, 3) and fires in frame 10, and lets go after.
            u.has_target = frame == 10;
            u.act = true;
            u.vector = frame == 10;
            u.fire = frame == 10;
            u.point = {0x400000003F800000ull, 0x3F80000040400000ull};
            core.journal().append_journal_event(event);
            binding.pump_remote_humans(frame);
            std::istringstream text(take_out());
            for (std::string line; std::getline(text, line);)
                if (line.find(" keeps the aim ") != std::string::npos) lines.push_back(line);
        }
        EXPECT_EQ(shots, c.shots);
        EXPECT_EQ(held, c.held);
        EXPECT_EQ(aimed_after_release, c.held > 11);
        EXPECT_EQ(lines, c.lines);
    }
}

// The owner turned on the spot to aim, which sends no locomotion: the
// figure turns itself to the point or the target its controller aims at,
// standing on its last goal, so that its shot leaves the way it aims. An
// aim within 4 units, an unready target (a hold) and a figure still a walk
// away from its goal leave it as it faced. Whatever way it faces, its shots
// are given the aim; a hold takes it away. They take a point onto its line
// (the aim view's point, where its owner's rounds went), and the target's
// eye where the figure's own aim on it points (as the owner's gun is held at
// its lock); the aim ahead's far heading, and a target the figure's aim has
// not settled on, only across the ground.
TEST_F(RemoteHumans, AnAimTurnsTheStandingFigureToItsAimPointOrTarget) {
    struct Case {
        const char* name;
        bool vector;
        Point4 point;      // the aim point sent (vector) or the target's place
        bool target_ready;
        float heading;     // the figure's heading after the update
        float short_of = 0.5f;  // how far short of its goal the figure stands
        std::optional<Point4> eye = std::nullopt;  // where the figure's own aim points
        bool on_line = true;  // whether its shots take the aim onto its line
    };
    constexpr float kQuarter = 1.5707964f;
    const Case cases[] = {
        {"a point to the east", true, {15.0f, 4.5f, 1.0f, 1.0f}, true, -kQuarter},
        {"a point behind", true, {5.0f, -10.0f, 0.0f, 1.0f}, true, -3.1415927f},
        {"a point within 4 units", true, {7.0f, 4.5f, 0.0f, 1.0f}, true, 0.0f},
        {"a heading far ahead", true, {5.0f, 5004.5f, 0.0f, 1.0f}, true, 0.0f, 0.5f, std::nullopt, false},
        {"a target to the west", false, {-5.0f, 4.5f, 0.0f, 1.0f}, true, kQuarter, 0.5f, std::nullopt, false},
        {"a target whose eye the figure aims at", false, {-5.0f, 4.5f, 0.0f, 1.0f}, true, kQuarter, 0.5f,
         Point4{-5.0f, 4.6f, 1.5f, 1.0f}},
        {"an unready target", false, {-5.0f, 4.5f, 0.0f, 1.0f}, false, 0.0f},
        {"still walking to its goal", true, {15.0f, 2.0f, 1.0f, 1.0f}, true, 0.0f, 3.0f},
    };
    wire_combat();
    construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    const std::uint64_t token = core.object_manager().object_for_key(kPeerKey);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // It walked north to (5, 5) and stands there, facing north.
        journal_locomotion(5.0f, 5.0f, 1, token, 0.0f);
        binding.pump_remote_humans(2);
        run_world_messages();
        actors[1].position = {5.0f, 5.0f - c.short_of, 0.0f, 1.0f};
        actors[0].position = c.point;
        binding.combat->receive_actor_action = [](std::uint64_t, const play::NetworkCombatAction&) {};
        // Object 44 is the local player, actor 0, whose combat handle is 0x100.
        binding.combat->actor_of = [](std::int32_t id) -> std::optional<std::uint64_t> {
            if (id == 44) return 0x100;
            return std::nullopt;
        };
        binding.combat->target_state = [&](std::uint64_t) {
            return std::optional<RemoteCombat::TargetState>(
                RemoteCombat::TargetState{0, {1, static_cast<std::uint8_t>(c.target_ready ? 1 : 0)}, 0, 9});
        };
        binding.combat->held_weapon = [](std::uint64_t) -> std::optional<std::int32_t> { return 12; };
        binding.combat->aim = [](std::uint64_t, std::optional<std::uint64_t>, std::int32_t, std::int32_t, float) {};
        binding.combat->aimed_point = [&c](std::uint64_t actor) {
            return actor == 1 ? c.eye : std::nullopt;
        };
        lan::RemoteHumanLifecycle event;
        event.kind = 18;
        auto& u = event.controller_update;
        u.token = rosters.human_token_of_key.at(kPeerKey);
        u.key = kPeerKey;
        u.target_object = 44;
        u.has_target = true;
        u.act = true;
        u.vector = c.vector;
        u.aimed = true;
        u.fire = true;
        u.point = {(std::uint64_t{word_of(c.point[1])} << 32) | word_of(c.point[0]),
                   (std::uint64_t{word_of(1.0f)} << 32) | word_of(c.point[2])};
        binding.dispatch_remote_human_event(event);
        EXPECT_FLOAT_EQ(actors[1].heading, c.heading);
        // Its shots take the aim, however far it turned: none once it holds.
        EXPECT_EQ(binding.shot_aim(1), c.target_ready ? std::optional<ReplicaShotAim>(ReplicaShotAim{
                                                            c.eye.value_or(c.point), c.on_line})
                                                      : std::nullopt);
        EXPECT_EQ(binding.shot_aim(0), std::nullopt);
        // It turns where it was going, not where it stood.
        if (c.heading != 0.0f) {
            EXPECT_EQ(actors[1].position, (Point4{5.0f, 5.0f, 0.0f, 1.0f}));
        }
    }
}

// A SpecFx made on a remote human replays from the journal: at once at the
// target it arrived with, or, when it came behind a move of the human, at
// the figure's place after that move; an effect of another incarnation is
// dropped with its sentence.
TEST_F(RemoteHumans, ASpecFxOnARemoteHumanReplaysInOrderWithItsMoves) {
    construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    take_out();
    std::vector<std::string> made;
    binding.world.create_spec_fx = [&](const lan::RemoteSpecFx& fx, std::uint32_t frame) {
        made.push_back(std::to_string(fx.target.object) + " at " + std::to_string(fx.target.position[0]) +
                       " frame " + std::to_string(frame));
    };
    const std::uint64_t token = rosters.human_token_of_key.at(kPeerKey);
    lan::RemoteHumanLifecycle fx;
    fx.kind = 10;
    fx.spec_fx.inner_key = kPeerKey;
    fx.spec_fx.remote_human = true;
    fx.spec_fx.human_token = token;
    fx.spec_fx.target.object = 7;
    fx.spec_fx.target.position = {5.0f, 0.0f, 0.0f};
    core.journal().append_journal_event(fx);
    binding.pump_remote_humans(2);
    EXPECT_EQ(made, std::vector<std::string>{"7 at 5.000000 frame 2"});
    // Behind a move: the effect waits for the move and takes the figure's
    // place after it.
    made.clear();
    journal_locomotion(8.0f, 1.0f, 10, token);
    fx.spec_fx.move_dependent = true;
    core.journal().append_journal_event(fx);
    binding.pump_remote_humans(3);
    EXPECT_TRUE(made.empty());
    run_world_messages();
    EXPECT_EQ(made, std::vector<std::string>{"257 at 8.000000 frame 3"});
    take_out();
    // Another incarnation's effect, and a move with no figure to take its
    // place, are dropped with their sentences.
    made.clear();
    fx.spec_fx.move_dependent = false;
    fx.spec_fx.human_token = token + 1;
    core.journal().append_journal_event(fx);
    binding.pump_remote_humans(4);
    fx.spec_fx.human_token = token;
    fx.spec_fx.move_dependent = true;
    rosters.lan_remotes[0].retired = true;
    core.journal().append_journal_event(fx);
    binding.pump_remote_humans(5);
    run_world_messages();
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(take_out(),
              "00230ce0/00230980: remote SpecFx creation was not materialized in order\n"
              "00230ce0/00230980: ordered move has no live SpecFx human\n");
    // Without the effect service the level cannot show it.
    rosters.lan_remotes[0].retired = false;
    binding.world.create_spec_fx = nullptr;
    fx.spec_fx.move_dependent = false;
    core.journal().append_journal_event(fx);
    EXPECT_EQ(error_of([&] { binding.pump_remote_humans(6); }),
              "00230ce0/00230980: network SpecFx effect service is unavailable");
}

TEST_F(RemoteHumans, OrderedTypedActionsAndNpcCountsReachTheirActorAfterTheQueue) {
    const std::uint32_t block = construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    play::CharacterActionWorld actions;
    std::vector<std::uint64_t> moved;
    actions.receive_network_locomotion = [&](std::uint64_t a, auto&, float, float, std::uint8_t) {
        moved.push_back(a);
    };
    lan::RemoteHumanLifecycle event;
    event.kind = 13;
    event.typed_action.target_key = kPeerKey;
    event.typed_action.class_word = 0x4E0120;
    event.typed_action.kind = 12;
    event.typed_action.target.receiver = block;
    event.typed_action.target.key = kPeerKey;
    core.journal().append_journal_event(event);
    binding.pump_remote_humans(2);
    EXPECT_THROW(run_world_messages(), std::runtime_error);  // no typed action operations wired
    binding.actions = &actions;
    core.journal().append_journal_event(event);
    binding.pump_remote_humans(3);
    EXPECT_TRUE(moved.empty());
    run_world_messages();
    EXPECT_EQ(moved, std::vector<std::uint64_t>{1});

    // A maximum NPC count addressed to a remote human changes nothing.
    std::vector<std::uint32_t> counts;
    binding.world.set_max_active_npcs = [&](std::uint32_t c) { counts.push_back(c); };
    lan::RemoteHumanLifecycle npc_count;
    npc_count.kind = 24;
    npc_count.max_active_npc_count.count = 6;
    npc_count.max_active_npc_count.target.receiver = block;
    binding.deliver_received_death_action(npc_count, 4);
    EXPECT_TRUE(counts.empty());
}

// Another console's human picked up a weapon: the operation reaches its
// figure here in the queue's order, the human's console block takes the
// figure's inventory after it, and a level without combat takes nothing.
TEST_F(RemoteHumans, AWeaponOperationReachesTheFigureAfterTheQueueAndItsBlockFollows) {
    const std::uint32_t block = construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    take_out();
    lan::RemoteHumanLifecycle event;
    event.kind = 20;
    event.weapon.target_key = kPeerKey;
    event.weapon.operation = 5;
    event.weapon.argument = 112;
    event.weapon.value = 3;
    event.weapon.target.receiver = block;
    event.weapon.target.key = kPeerKey;
    core.journal().append_journal_event(event);
    binding.pump_remote_humans(2);
    run_world_messages();
    EXPECT_EQ(take_out(), "");  // no combat: nothing to arm

    std::vector<std::string> operations;
    RemoteCombat combat;
    combat.apply_weapon_operation = [&](std::uint64_t actor, std::uint8_t operation, std::uint8_t slot,
                                        std::int32_t value) {
        operations.push_back(std::to_string(actor) + " " + std::to_string(operation) + " " +
                             std::to_string(slot) + " " + std::to_string(value));
        return std::string("Add item 112");
    };
    binding.combat = combat;
    WeaponInventory carried;
    carried.slots[4].weapon_id = 112;
    binding.combat_inventory = [&](std::uint64_t) -> std::optional<WeaponInventory> { return carried; };
    core.journal().append_journal_event(event);
    binding.pump_remote_humans(3);
    EXPECT_TRUE(operations.empty());  // it waits in the queue
    run_world_messages();
    EXPECT_EQ(operations, std::vector<std::string>{"1 5 112 3"});
    EXPECT_EQ(take_out(), "LAN: cNetWeaponMsg key 0x02000001 operation 5 -> Add item 112 at frame 3\n");
    const std::uint32_t replica = core.memory.read(block + 0x3524, 4);
    ASSERT_NE(replica, 0u);
    EXPECT_EQ(core.memory.read(replica + 0x08 + 16 * 4, 4), 112u);
}

TEST_F(RemoteHumans, AShockForAnNpcReRegisteredSinceItWasSentIsDropped) {
    wire_combat();
    constexpr std::uint32_t kNpcKey = 0x01000010;
    actors.push_back(FakeActor{});
    NpcFigure npc;
    npc.name = "guard";
    npc.key = kNpcKey;
    npc.actor = 2;
    const std::uint64_t index = rosters.add_figure(std::move(npc));
    rosters.map_figure_actor(2, index);
    rosters.authored_npc_keys.insert(kNpcKey);
    lan::RemoteShock shock;
    shock.head.target_key = kNpcKey;
    shock.token = core.object_manager().bind_incarnation(kNpcKey);
    shock.first = word_of(1.0f);
    binding.receive_remote_shock(shock, 1);
    EXPECT_EQ(calls, std::vector<std::string>{"shock 2 lethal 0 for 1.000000"});
    core.object_manager().bind_incarnation(kNpcKey);  // a newer NPC under the key
    binding.receive_remote_shock(shock, 2);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(RemoteHumans, ACombatActionPostedForImmediateDeliverySkipsTheQueue) {
    const std::uint32_t block = construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    lan::RemoteHumanLifecycle event;
    event.kind = 16;
    event.captured.target_key = kPeerKey;
    event.captured.target_object = block;
    event.captured.kind = 59;
    event.captured.post_flags = 1;
    core.journal().append_journal_event(event);
    try {
        binding.pump_remote_humans(2);
        ADD_FAILURE() << "applied without the combat session";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ordered combat action requires combat session");
    }
    wire_combat();
    std::vector<std::uint32_t> received;
    binding.combat->receive_actor_action = [&](std::uint64_t, const play::NetworkCombatAction& a) {
        received.push_back(a.action);
    };
    core.journal().append_journal_event(event);
    binding.pump_remote_humans(3);
    EXPECT_EQ(received, std::vector<std::uint32_t>{59});
    EXPECT_TRUE(core.system_messages().world_messages.empty());
    // Without the immediacy it waits for the queue.
    event.captured.post_flags = 0;
    core.journal().append_journal_event(event);
    binding.pump_remote_humans(4);
    EXPECT_EQ(received.size(), 1u);
    run_world_messages();
    EXPECT_EQ(received, (std::vector<std::uint32_t>{59, 59}));
}

// The remote controller aims its proxy every frame (action 63 kind 0, then
// the hold state 57), armed or not. Without a combat session those two are
// dropped with one line a level; any other immediate combat action still
// needs the session.
TEST_F(RemoteHumans, WithoutCombatTheControllersAimPostsAreDroppedOnceReported) {
    const std::uint32_t block = construct_peer(0, 0, 50);
    binding.pump_remote_humans(1);
    take_out();
    struct Case {
        std::uint32_t action;
        std::uint8_t subkind;
        bool raises;
    };
    const Case cases[] = {{63, 0, false}, {57, 1, false}, {63, 0, false}, {62, 5, true}, {59, 11, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        lan::RemoteHumanLifecycle event;
        event.kind = 16;
        event.captured.target_key = kPeerKey;
        event.captured.target_object = block;
        event.captured.kind = c.action;
        event.captured.subkind = c.subkind;
        event.captured.post_flags = 1;
        core.journal().append_journal_event(event);
        if (c.raises) {
            EXPECT_THROW(binding.pump_remote_humans(2), std::runtime_error);
        } else {
            EXPECT_NO_THROW(binding.pump_remote_humans(2));
        }
    }
    EXPECT_EQ(take_out(),
              "LAN (port-only, 132ln5h): without --combat the remote humans' figures take no combat actions "
              "(action 63 kind 0 to key 0x02000001 at frame 2 and those after it)\n");
    EXPECT_TRUE(core.system_messages().world_messages.empty());
}

TEST_F(RemoteHumans, QueuedEventsLeaveWithTheLevelsBinding) {
    construct_peer(0, 0, 50);
    const std::uint64_t token = core.object_manager().object_for_key(kPeerKey);
    std::function<void()> other = [] {};
    core.system_messages().queue_world_message(nullptr, other);
    {
        RemoteHumanBinding level{rosters, keys, core, states, out};
        level.world = binding.world;
        level.pump_remote_humans(1);
        journal_locomotion(1.0f, 1.0f, 1, token);
        level.pump_remote_humans(2);
        EXPECT_EQ(core.system_messages().world_messages.size(), 2u);
    }
    ASSERT_EQ(core.system_messages().world_messages.size(), 1u);
    EXPECT_EQ(core.system_messages().world_messages[0].receiver, nullptr);
}


// The look the peer's console sent: with the level's part cache, a look
// whose parts the disc has rebuilds the proxy's figure from its CUSTOM
// manifest before the figure is placed; a look naming a part the disc does
// not have is dropped with one line and the figure keeps its look.
class RemoteHumanLooks : public RemoteHumans {
protected:
    const std::string start =
        "LAN (port-only, 132ln5f): 002c6b70: remote human key 02000001 from client 1 at (1.5, -2, 0) "
        "health 75 at frame 10\n";
    const std::string activated =
        "LAN (port-only, 132ln5f): 002c6b70: remote human key 02000001; proxy1 (33554433) activated "
        "at (1.5, -2, 0)\n";

    // The peer arrives with a one-pair look of `part`.
    void arrive_in(const char* part, bool refuse = false) {
        auto cache = std::make_shared<tovik::AgentPartCache>();
        cache->part_keys = {tovik::test::key_bytes("1HARD_BOD_DEFA0"),
                            tovik::test::key_bytes("1HEAD_FAC_AAAA0")};
        cache->texture_keys = {tovik::test::key_bytes("1HEAD_FAC_AAAA0")};
        core.humans().appearance_cache = cache;
        binding.world.rebuild_remote_look = [this, refuse](std::uint64_t a, std::uint32_t key,
                                                   const tovik::AppearanceManifest& manifest,
                                                   std::string_view why, const Point4& at) {
            char text[200];
            std::snprintf(text, sizeof text, "look %llu key %08x %s %zu pairs %s (%.*s) at %g %g",
                          static_cast<unsigned long long>(a), key, manifest.key.c_str(),
                          manifest.pairs.size(),
                          manifest.pairs.empty() ? "" : manifest.pairs[0].part.key.c_str(),
                          static_cast<int>(why.size()), why.data(), static_cast<double>(at[0]),
                          static_cast<double>(at[1]));
            if (refuse)
                throw std::runtime_error(
                    "002c6b70 -> 001b8130: the remote agent's look resolves no parts");
            calls.push_back(text);
            out << "rebuilt\n";
        };
        const std::string text = tovik::test::look_description({{part, "1HEAD_FAC_AAAA0"}});
        const tovik::AppearancePacking look =
            tovik::pack_appearance(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        construct_peer(1.5f, -2.0f, 75);
        EXPECT_FALSE(core.journal().remote_records.empty());
        if (!core.journal().remote_records.empty()) core.journal().remote_records.front().human.appearance = look.block.bytes;
        binding.pump_remote_humans(10);
    }
    std::vector<std::string> placements() const {
        std::vector<std::string> placed;
        for (const std::string& call : calls)
            if (call.rfind("place", 0) == 0) placed.push_back(call);
        return placed;
    }
};

TEST_F(RemoteHumanLooks, ALookOfTheDiscsPartsRebuildsTheFigureBeforeItIsPlaced) {
    arrive_in("1HEAD_FAC_AAAA0");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0],
              "look 1 key 02000001 CUSTOM 1 pairs 1HEAD_FAC_AAAA0 (new network incarnation) at 1.5 -2");
    EXPECT_EQ(calls[1].rfind("place 1 token", 0), 0u) << calls[1];
    EXPECT_EQ(take_out(), start + "rebuilt\n" + activated);
    EXPECT_TRUE(rosters.lan_remotes[0].appearance_present);
    EXPECT_EQ(rosters.lan_remotes[0].model_name, "CUSTOM");
    EXPECT_EQ(rosters.lan_remotes[0].part_pairs, 1u);
}

TEST_F(RemoteHumanLooks, ALookNamingAPartTheDiscLacksIsDroppedAndTheFigureKeepsItsLook) {
    arrive_in("1HEAD_FAC_ZZZZ0");
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(placements().size(), 1u);
    EXPECT_EQ(take_out(), start +
                              "LAN (132ln5h6): the look client 1 sent for key 02000001 is dropped: "
                              "pair 0's part \"1HEAD_FAC_ZZZZ0\" is no part this disc has: proxy1 "
                              "keeps the player's parts\n" +
                              activated);
    EXPECT_FALSE(rosters.lan_remotes[0].appearance_present);
}

TEST_F(RemoteHumanLooks, ALookWhoseRebuildFailsLeavesTheFigureAndTheGameGoingOn) {
    arrive_in("1HEAD_FAC_AAAA0", true);
    EXPECT_EQ(placements().size(), 1u);
    EXPECT_EQ(take_out(), start +
                              "LAN (132ln5h6): the look client 1 sent for key 02000001 could not be "
                              "built here (002c6b70 -> 001b8130: the remote agent's look resolves no "
                              "parts): proxy1 keeps the player's parts\n" +
                              activated);
    EXPECT_FALSE(rosters.lan_remotes[0].appearance_present);
}
}  // namespace
}  // namespace tovik::remote_humans_test
