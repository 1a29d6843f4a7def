// Two consoles of one LAN game in one process, each with the whole
// translated network library over a game transport on 127.0.0.1, each
// playing a level of its own through the play's LAN session: the network
// level setup of each waits for the other's session start, so each console
// plays on a thread of its own, as two machines would. Each sees the other's
// player arrive as a remote human and follows its walk; the level's end
// cleans the network so that the next level of the room starts on the same
// cores.
#include "actor_fixtures.h"
#include "actor_world.h"
#include "lan_net_core.h"
#include "lan_net_received.h"
#include "lan_udp_console.h"
#include "level_lan_session.h"

#include <gtest/gtest.h>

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

constexpr auto kDeadline = std::chrono::seconds(15);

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

// One console's play of a level: its actor world with the player and the
// play's LAN session over the console's core.
struct PlayConsole {
    explicit PlayConsole(const char* name) : net(name) {}
    UdpConsole net;
    tovik::test::RecordingAnimation animation;
    std::ostringstream out;
    std::vector<std::uint32_t> agent_moves;
    // Where the player stands, walking along +y as the level's frames go.
    netbind::LanPlayerPose pose{{1.0f, 2.0f, 0.0f}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 100.0f};
    // The other console's player as this console's core last received it:
    // the y of its locomotion targets, in order of arrival.
    std::vector<float> other_walk;
    std::string error;
};

// One level of a console, from the hand-over to the level's end: the frames
// run until both consoles have seen the other walk past y = 4.
void play_level(PlayConsole& c, bool host, Meeting& meeting, int level) {
    tovik::ActorWorld world = tovik::test::empty_world();
    const std::uint64_t player =
        world.add_player(tovik::test::npc_config(), &c.animation, tovik::ActorAnimationTuning{}, {}, true);
    LanNetCore& core = *c.net.core;
    netbind::LevelLanInputs inputs{core, world, player, c.out, {}, nullptr, {}, {}, {}, {}};
    inputs.hand_over.headless_loadout = true;
    inputs.hand_over.move_local_agent_data = [&c](std::uint32_t client) { c.agent_moves.push_back(client); };
    auto session = std::make_unique<netbind::LevelLanSession>(std::move(inputs));
    session->start_authored_npcs(false);
    session->finish_setup(c.pose);
    meeting.reach(host, 2 * level);
    const std::uint32_t other_key = host ? 0x02000000u : 0x01000000u;
    c.other_walk.clear();
    const auto give_up = std::chrono::steady_clock::now() + kDeadline;
    const auto seen = [&c] { return !c.other_walk.empty() && c.other_walk.back() > 4.0f; };
    for (std::uint32_t frame = 0; std::chrono::steady_clock::now() < give_up; ++frame) {
        if (seen()) meeting.reach(host, 2 * level + 1);
        if (seen() && meeting.other(host) >= 2 * level + 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        c.pose.position[1] += 0.05f;
        session->frame(frame, 5.0, c.pose);
        for (const LanNetCore::RemoteLocomotion& r : core.locomotion_records)
            if ((r.key & 0xFF000000u) == other_key)
                c.other_walk.push_back(std::bit_cast<float>(r.motion[1]));
    }
    // The level ends; its network goes with the session, the core stays
    // for the room's next level.
    c.out << "-- walk " << c.other_walk.size() << " humans " << core.remote_humans.size() << " local net human "
          << std::hex << core.memory.read(0x01D43584, 4) << " +14 " << core.memory.read(0x01D40014, 1) << std::dec
          << " state " << core.memory.read(0x01D40000 + 13700, 4) << "\n";
    session->end_level(true);
    session.reset();
}

void run_console(PlayConsole& c, bool host, Meeting& meeting) {
    try {
        for (int level = 1; level <= 2; ++level) {
            // The front end's level hand-over: the core's level load
            // starts, and the other console is there.
            c.net.core->begin_level_network_load(nullptr);
            play_level(c, host, meeting, level);
            c.out << "-- level " << level << " ended\n";
            // Both consoles are between levels before either starts the next.
            std::unique_lock<std::mutex> hold(meeting.lock);
            meeting.changed.wait_for(hold, kDeadline, [&] {
                return (host ? meeting.joiner_stage : meeting.host_stage) >= 2 * level + 1;
            });
        }
    } catch (const std::exception& e) {
        c.error = e.what();
        meeting.reach(host, 100);
    }
}

TEST(LevelLanSession, TwoConsolesSeeEachOthersPlayerWalkAndStartTheNextLevel) {
    PlayConsole host("Host");
    PlayConsole joiner("Joiner");
    ASSERT_TRUE(lan::test::host_and_join(host.net, joiner.net));
    // The transports see each other before the consoles' levels start.
    lan::test::poll_until(
        [&] { return !host.net.transport->connected_peers().empty() && !joiner.net.transport->connected_peers().empty(); },
        [&] {
            host.net.transport->poll({});
            joiner.net.transport->poll({});
        });
    Meeting meeting;
    std::thread joining([&] { run_console(joiner, false, meeting); });
    run_console(host, true, meeting);
    joining.join();
    ASSERT_EQ(host.error, "") << host.out.str() << "\n==== joiner\n" << joiner.out.str();
    ASSERT_EQ(joiner.error, "") << joiner.out.str();

    for (PlayConsole* c : {&host, &joiner}) {
        const std::string text = c->out.str();
        EXPECT_NE(text.find("LAN (port-only, 132ln5e): the network level load's 001350e0 is the play's level setup"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("LAN startup: " + std::string(c == &host ? "host" : "joiner") +
                            " constructed 0 authored NPCs before Init"),
                  std::string::npos)
            << text;
        // The other console's player arrived as a remote human.
        const std::string other = c == &host ? "02" : "01";
        EXPECT_NE(text.find("002c6b70: remote human key " + other), std::string::npos) << text;
        // Its walk went on past y = 4 and only forward.
        ASSERT_FALSE(c->other_walk.empty());
        EXPECT_GT(c->other_walk.back(), 4.0f);
        for (std::size_t i = 1; i < c->other_walk.size(); ++i) EXPECT_GE(c->other_walk[i], c->other_walk[i - 1]);
        EXPECT_NE(text.find("-- level 2 ended"), std::string::npos) << text;
        EXPECT_EQ(c->agent_moves, (std::vector<std::uint32_t>{c == &host ? 0u : 1u, c == &host ? 0u : 1u}));
        EXPECT_FALSE(c->net.core->level_network_ready);
    }
}

}  // namespace level_lan_session_test
