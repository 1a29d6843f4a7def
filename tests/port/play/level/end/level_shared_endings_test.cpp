#include "level_shared_endings.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "actor_fader.h"
#include "actor_fixtures.h"
#include "actor_level_end.h"
#include "error_text.h"
#include "lan_core_fixture.h"
#include "lan_net_journal_event.h"
#include "lan_net_received.h"
#include "level_load_memory.h"
#include "play_teardown.h"
#include "lan_net_level_network.h"
#include "lan_net_session.h"

namespace level_shared_endings_test {

using tovik::MultiplayerEndServices;
using tovik::play::SharedEndingSlot;
using tovik::test::error_of;

TEST(LanEndResults, TheOptionNeedsTheFrontEndAndCanvasWithoutTheNativeFlow) {
    const struct Case {
        bool front_end, canvas, native_flow;
        bool refused;
    } cases[] = {
        {true, true, false, false},
        {false, true, false, true},
        {true, false, false, true},
        {true, true, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] { tovik::play::check_lan_end_results(c.front_end, c.canvas, c.native_flow); }),
                  c.refused ? "--lan-end-results requires the front end and GUI canvas, without --native-flow" : "")
            << c.front_end << c.canvas << c.native_flow;
}

// Switched on in a LAN level from the front end with the GUI canvas and
// without the native flow; given, it stays on (the check above then judges
// it).
TEST(LanEndResults, AFrontEndLanLevelWithTheCanvasSwitchesTheEndingsOnByItself) {
    const struct Case {
        bool given, network, front_end, canvas, native_flow;
        bool on;
    } cases[] = {
        {false, true, true, true, false, true},    {false, false, true, true, false, false},
        {false, true, false, true, false, false},  {false, true, true, false, false, false},
        {false, true, true, true, true, false},    {true, false, false, false, false, true},
        {true, true, true, true, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tovik::play::lan_end_results_on(c.given, c.network, c.front_end, c.canvas, c.native_flow),
                  c.on)
            << c.given << c.network << c.front_end << c.canvas << c.native_flow;
}

// The record over a recording link: what the actor's services call reaches.
struct Calls {
    std::vector<std::string> calls;
    bool ready = true;
    MultiplayerEndServices record(bool with_host_left) {
        MultiplayerEndServices s;
        s.connected = true;
        s.send_final_records = [this] { calls.push_back("final records"); };
        s.request_end_level = [this](std::uint8_t flags, std::uint8_t kind, std::uint32_t quit) {
            calls.push_back("request " + std::to_string(flags) + " " + std::to_string(kind) + " " +
                            std::to_string(quit));
        };
        s.remote_records_ready = [this] {
            calls.push_back("ready?");
            return ready;
        };
        if (with_host_left) s.send_host_left = [this] { calls.push_back("host left"); };
        return s;
    }
};

TEST(SharedEndings, TheActorsEndingReachesTheRecordAndAnIncompleteOneIsRefused) {
    for (const bool host : {true, false}) {
        SCOPED_TRACE(host ? "host" : "joiner");
        Calls c;
        auto player = tovik::test::lone_actor();
        // Without the host-left notice the record is still whole.
        player->set_level_end_services(tovik::play::actor_level_end_services(c.record(false), host));
        player->request_level_end(2);
        EXPECT_EQ(c.calls, (std::vector<std::string>{"final records",
                                                     std::string("request ") + (host ? "5" : "1") + " 2 1"}));
    }
    const auto without = [](auto drop) {
        Calls c;
        MultiplayerEndServices s = c.record(true);
        drop(s);
        auto player = tovik::test::lone_actor();
        return error_of([&] { player->set_level_end_services(tovik::play::actor_level_end_services(s, true)); });
    };
    const std::string incomplete = "Level end: multiplayer services are incomplete";
    EXPECT_EQ(without([](MultiplayerEndServices& s) { s.send_final_records = nullptr; }), incomplete);
    EXPECT_EQ(without([](MultiplayerEndServices& s) { s.request_end_level = nullptr; }), incomplete);
    EXPECT_EQ(without([](MultiplayerEndServices& s) { s.remote_records_ready = nullptr; }), incomplete);
    EXPECT_EQ(without([](MultiplayerEndServices&) {}), "");
}

TEST(SharedEndings, OnlyBitTwoOfTheFlagsSendsTheEndLevel) {
    std::vector<std::pair<int, bool>> sent;
    const auto send = [&sent](std::uint8_t kind, bool quit) { sent.emplace_back(kind, quit); };
    std::ostringstream out;
    tovik::play::SentEndLevel last;
    tovik::play::request_shared_end_level(send, 1, 2, 1, 40, last, out);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(out.str(), "");
    tovik::play::request_shared_end_level(send, 5, 3, 0, 41, last, out);
    tovik::play::request_shared_end_level(send, 4, 2, 7, 42, last, out);
    EXPECT_EQ(sent, (std::vector<std::pair<int, bool>>{{3, false}, {2, true}}));
    EXPECT_EQ(out.str(),
              "LAN ENDLEVEL sent: kind 3, quit 0, frame 41\n"
              "LAN ENDLEVEL sent: kind 2, quit 7, frame 42\n");
}

// A level whose scripts end it on each of a box's messages asks for the
// ENDLEVEL again while it ends: the peers have it, so it goes once; another
// kind, or the same kind as a quit, still goes.
TEST(SharedEndings, ARepeatedEndLevelIsSentOnce) {
    struct Case {
        int kind;
        std::uint32_t quit;
        bool sends;
    };
    const Case cases[] = {{0, 0, true}, {0, 0, false}, {0, 3, true}, {0, 1, false}, {3, 1, true}};
    std::vector<std::pair<int, bool>> sent;
    const auto send = [&sent](std::uint8_t kind, bool quit) { sent.emplace_back(kind, quit); };
    tovik::play::SentEndLevel last;
    std::uint32_t frame = 50;
    for (const Case& c : cases) {
        std::ostringstream out;
        sent.clear();
        tovik::play::request_shared_end_level(send, 5, static_cast<std::uint8_t>(c.kind), c.quit,
                                              frame, last, out);
        const std::string words = "kind " + std::to_string(c.kind) + ", quit " +
                                  std::to_string(c.quit) + ", frame " + std::to_string(frame);
        EXPECT_EQ(out.str(), c.sends ? "LAN ENDLEVEL sent: " + words + "\n"
                                     : "LAN ENDLEVEL asked again: " + words + ", already sent\n");
        EXPECT_EQ(sent.size(), c.sends ? 1u : 0u) << words;
        ++frame;
    }
}

TEST(SharedEndings, RecordsReadyCountsTheLocalSlotAndKeptRemotesWithActors) {
    const std::vector<SharedEndingSlot> remotes = {
        {1, true, false, true},   // counted
        {2, true, true, true},    // released
        {3, true, false, false},  // no actor
        {4, true, false, true},   // past the four slots
        {2, false, false, true},  // not present
    };
    std::array<std::uint8_t, 4> asked{};
    bool answer = false;
    const auto final_query = [&](const std::array<std::uint8_t, 4>& present) {
        asked = present;
        return answer;
    };
    std::ostringstream out;
    EXPECT_FALSE(tovik::play::shared_remote_records_ready(0, remotes, final_query, 9, out));
    EXPECT_EQ(asked, (std::array<std::uint8_t, 4>{1, 1, 0, 0}));
    EXPECT_EQ(out.str(), "");
    answer = true;  // as the front end answers with its shared endings off
    EXPECT_TRUE(tovik::play::shared_remote_records_ready(3, {}, final_query, 10, out));
    EXPECT_EQ(asked, (std::array<std::uint8_t, 4>{0, 0, 0, 1}));
    EXPECT_EQ(out.str(), "LAN ending: all present remote AgentData ready at frame 10\n");
    EXPECT_EQ(error_of([&] { tovik::play::shared_remote_records_ready(4, {}, final_query, 11, out); }),
              "LAN ending: the local client slot 4 is outside the four slots");
}

TEST(SharedEndings, AReceivedEndLevelIsAppliedOrIgnoredAndItsStateBytesCopiedEitherWay) {
    Calls c;
    auto player = tovik::test::lone_actor();
    player->set_level_end_services(tovik::play::actor_level_end_services(c.record(true), false));
    tovik::LevelLoadMemory memory;
    std::ostringstream out;

    // Outside the states that take a remote end: ignored, the bytes copied.
    player->level_end_state().state = 3;
    player->level_end_state().previous_state = 2;
    memory.write(0x005721D0, 1, 1);
    EXPECT_FALSE(tovik::play::receive_shared_end_level(*player, memory, 1, 2, 0, 30, out));
    EXPECT_EQ(memory.read(0x004FFBA0, 1), 3u);
    EXPECT_EQ(memory.read(0x004FFBA1, 1), 2u);

    // In state 15 of a started game it applies; a quit sends the host-left notice.
    player->level_end_state().state = 15;
    EXPECT_TRUE(tovik::play::receive_shared_end_level(*player, memory, 0, 2, 1, 31, out));
    EXPECT_EQ(memory.read(0x004FFBA0, 1), player->level_end_state().state);
    EXPECT_EQ(memory.read(0x004FFBA1, 1), 15u);
    EXPECT_EQ(c.calls.front(), "host left");

    // Before the game started the same message is ignored.
    player->level_end_state().state = 18;
    memory.write(0x005721D0, 1, 0);
    EXPECT_FALSE(tovik::play::receive_shared_end_level(*player, memory, 0, 2, 0, 32, out));
    EXPECT_EQ(memory.read(0x004FFBA0, 1), 18u);
    EXPECT_EQ(out.str(),
              "LAN ENDLEVEL received: origin 1, kind 2, quit 0, frame 30, ignored by game state\n"
              "LAN ENDLEVEL received: origin 0, kind 2, quit 1, frame 31, applied\n"
              "LAN ENDLEVEL received: origin 0, kind 2, quit 0, frame 32, ignored by game state\n");
}

// A LAN level's shared ending on a core: the player's end sends its final
// record and waits for the others', a received ENDLEVEL reaches the player,
// and the front end's report is the core's lobby exit, so a level that
// leaves its lobby at its teardown gets past the lobby-exit check.
struct InstalledEnding {
    tovik::lan::test::BuiltCore built;
    std::unique_ptr<tovik::SoloActorSimulation> player = tovik::test::lone_actor();
    std::vector<std::string> reports;
    bool others_final = false;
    std::uint32_t frame = 70;
    std::ostringstream out;

    void install(bool with_report) {
        built.build();
        tovik::play::SharedEndingRecords records;
        records.final_records = [] { return std::vector<std::uint8_t>{0, 0, 1}; };
        records.all_remote_final = [this](const std::array<std::uint8_t, 4>& present) {
            reports.push_back("asked " + std::to_string(present[0]) + std::to_string(present[1]) +
                              std::to_string(present[2]) + std::to_string(present[3]));
            return others_final;
        };
        if (with_report)
            records.level_ended = [this](bool completed) {
                reports.push_back(completed ? "ended completed" : "ended");
            };
        tovik::play::install_shared_ending({*built.core, *player, true, records,
                                            [] {
                                                return std::vector<SharedEndingSlot>{
                                                    {1, true, false, true}, {2, true, true, true}};
                                            },
                                            [this] { return frame; }, out});
    }
};

// (The recording library sends nothing: the disc's two-console run sends
// the records and the ENDLEVEL.)
TEST(SharedEndings, InstalledOnTheCoreTheEndWaitsForTheOthersAndAnEndLevelReachesThePlayer) {
    InstalledEnding e;
    e.install(true);
    tovik::lan::LanNetCore& core = *e.built.core;
    ASSERT_TRUE(core.session().end_level_receiver);
    EXPECT_EQ(e.out.str(), "LAN shared endings: native request, final records, results and teardown enabled\n");
    e.out.str("");
    // A player outside play ignores the remote end; its state bytes go to
    // the core's image all the same.
    core.memory.write(0x005721D0, 1, 1);
    e.player->level_end_state().state = 3;
    tovik::lan::RemoteEndLevel message;
    message.client = 1;
    message.kind = 2;
    core.session().end_level_receiver(message);
    EXPECT_EQ(core.memory.read(0x004FFBA0, 1), 3u);
    // Its own end faded out, the player asks about the present remote slot
    // 1 (slot 2 was released) until that client's final record is in.
    e.player->level_end_state().state = 0x13;
    e.player->fader().duration = 0.0f;
    EXPECT_FALSE(e.player->finish_level_end_fade(0));
    e.others_final = true;
    EXPECT_TRUE(e.player->finish_level_end_fade(0));
    EXPECT_EQ(e.reports, (std::vector<std::string>{"asked 1100", "asked 1100"}));
    EXPECT_EQ(e.out.str(),
              "LAN ENDLEVEL received: origin 1, kind 2, quit 0, frame 70, ignored by game state\n"
              "LAN ending: all present remote AgentData ready at frame 70\n");
}

// A host that quits its level sends an ENDLEVEL with the quit flag: on the
// joiner's installed ending it applies in play and posts the host-left
// notice the console shows (it once ended the joiner's program on the
// ending's missing host-left service).
TEST(SharedEndings, AHostsQuittingEndLevelPostsTheHostLeftNoticeOnTheInstalledEnding) {
    InstalledEnding e;
    e.install(true);
    tovik::lan::LanNetCore& core = *e.built.core;
    core.memory.write(0x005721D0, 1, 1);
    e.player->level_end_state().state = 15;
    tovik::lan::RemoteEndLevel message;
    message.client = 0;
    message.kind = 2;
    message.value = 1;
    // (The ending then sends this console's final record, which the
    // recording library cannot: the two-program road sends it.)
    EXPECT_EQ(error_of([&] { core.session().end_level_receiver(message); }),
              "unhosted(0x0012eee0): the AgentUpdate message registrations are unavailable");
    const tovik::lan::QuitNotice notice = core.session().take_quit_notice();
    EXPECT_EQ(notice.kind, 2u);
    EXPECT_EQ(notice.title_key, "HOST_LEFTGAME");
}

// A level without the equipment screen starts its player in state 0, where
// a peer's ENDLEVEL would be ignored and this console's level would never
// end with the others': the installed ending puts that player in play
// (0x0f), where the peer's end is applied. A player on the equipment screen
// (0x12) or already ending (0x13) keeps its state.
TEST(SharedEndings, APlayerNotYetInPlayEntersPlaySoAPeersEndLevelEndsItsLevel) {
    // Installed on a core, the ending puts a player in state 0 in play.
    InstalledEnding installed;
    installed.install(true);
    EXPECT_EQ(installed.player->level_end_state().state, 0x0f);
    EXPECT_EQ(installed.player->level_end_state().previous_state, 0);
    struct Case {
        std::uint8_t before;
        std::uint8_t in_play;
        bool applied;
    };
    for (const Case c : {Case{0, 0x0f, true}, Case{0x12, 0x12, true}, Case{0x13, 0x13, false}}) {
        SCOPED_TRACE(int{c.before});
        Calls calls;
        auto player = tovik::test::lone_actor();
        player->set_level_end_services(tovik::play::actor_level_end_services(calls.record(true), false));
        player->level_end_state().state = c.before;
        tovik::play::enter_play_without_loadout_screen(*player);
        EXPECT_EQ(player->level_end_state().state, c.in_play);
        tovik::LevelLoadMemory memory;
        memory.write(0x005721D0, 1, 1);
        std::ostringstream out;
        EXPECT_EQ(tovik::play::receive_shared_end_level(*player, memory, 1, 0, 0, 40, out), c.applied);
        EXPECT_EQ(out.str(), std::string("LAN ENDLEVEL received: origin 1, kind 0, quit 0, frame 40, ") +
                                 (c.applied ? "applied" : "ignored by game state") + "\n");
        // An applied end of kind 0 starts this console's fade-out.
        if (c.applied) {
            EXPECT_EQ(player->level_end_state().state, tovik::kLevelEnding);
        }
    }
}

TEST(SharedEndings, TheFrontEndsReportIsTheCoresLobbyExit) {
    for (const bool with_report : {true, false}) {
        InstalledEnding e;
        e.install(with_report);
        tovik::lan::LanNetCore& core = *e.built.core;
        EXPECT_EQ(static_cast<bool>(core.session().lobby_exit_service), with_report);
        // A LAN level in a lobby leaves it at a teardown that keeps no room.
        core.level_network().level_network_ready = true;
        core.memory.write(0x5721C8, 1, 1);
        core.memory.write(0x572480, 4, 0x01D31000);
        core.memory.write(0x572488, 1, 1);
        tovik::ActorLevelEndState state;
        state.state = 0x14;
        state.previous_state = 0x13;
        tovik::PlayTeardownActions actions;
        actions.stop_pad_vibration = [] {};
        actions.set_pad_vibration = [](std::uint32_t) {};
        actions.free_tremors = [] {};
        actions.set_vision_mode = [](std::uint32_t, std::uint32_t) {};
        actions.set_vision_flair = [](const std::array<float, 4>&) {};
        actions.reset_vision = [] {};
        actions.debrief = [](std::uint32_t, std::uint32_t) {};
        const std::string error = error_of([&] {
            tovik::run_lan_play_level_teardown(core, state, actions, tovik::LanTeardownSession::exit);
        });
        // Past the lobby check the recording library serves no network
        // routine of the teardown.
        EXPECT_EQ(error, with_report ? "unhosted(0x0042e6d0): the translated routine cNetObjectMgr_Reset has not landed"
                                     : "LAN level teardown requires a lobby-exit service");
        if (!with_report) continue;
        const std::uint32_t lobby[] = {0x01D31000};
        e.player->level_end_state().local_request = 1;
        EXPECT_EQ(core.call(core.memory, 0x0044E340, lobby), 0u);
        EXPECT_EQ(e.reports, (std::vector<std::string>{"ended completed"}));
    }
}

}  // namespace level_shared_endings_test
