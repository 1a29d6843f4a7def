/*
 * Joins a hosting LAN console and one joiner over an in-process loopback network, then checks what
 * the GUI host tells the roster screens about both players. The fixture connects the two
 * transports, builds the network core on the host's side, writes the players' records into the
 * core's memory, and gives the GUI host that core and a roster lookup. The tests then call the GUI
 * host and compare its answers, its log lines, the callbacks it makes, the errors it raises or the
 * payloads that reached the joiner. The bound send routine is a plain function, so it finds the
 * host's transport through a namespace-level pointer that SetUp fills and TearDown clears. A
 * message arrives only through polling, so a test that expects one must call pump after the send.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "agent_statistics.h"
#include "error_text.h"
#include "frontend_session.h"
#include "gui_runtime.h"
#include "lan_core_fixture.h"
#include "lan_loopback_network.h"
#include "lan_net_core.h"
#include "lan_transport.h"
#include "localization.h"
#include "one_player_session.h"
#include "play_gui_host.h"
#include "play_gui_overlay.h"
#include "rank_awards_fixture.h"
#include "string_pool.h"
#include "temp_dir.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"

namespace play_roster_slots_test {

using namespace tovik;
using tovik::lan::LanLoopbackNetwork;
using tovik::lan::LanNetCore;
using tovik::lan::LanTransport;
using tovik::lan::LanTransportState;
using tovik::test::error_of;

constexpr std::uint16_t kGame = 7000;
// The loopback address as a 32-bit number. The joiner's transport takes the next number up, so the
// two ends stay distinct on the shared network.
constexpr unsigned kHostAddress = 0x7F000001u;
// A key's top byte is the client index plus one: 0x02000001 >> 24 is 2, which is client 1. The key
// bytes and the log text expected below depend on these values.
constexpr std::uint32_t kLocalKey = 0x01000001;   // client 0, the host
constexpr std::uint32_t kJoinerKey = 0x02000001;  // client 1
// This and the two values below are addresses in the core's memory, reached with m.read and
// m.write. They are not pointers of the test process.
constexpr std::uint32_t kJoinerBlock = 0x01D50000;
constexpr std::uint32_t kLocalObject = 0x01E10000;
constexpr std::uint32_t kJoinerObject = 0x01E20000;

// The engine's send as the host's transport carries it: the console send
// routine's message goes to every joined peer unchanged.
lan::LanGameTransport* host_transport = nullptr;
// The argument words used here are w[1], the byte count, w[2], the message's address in the core's
// memory, and w[4], whose low byte is handed on to the transport's send. The result is the number
// of peers whose send returned 0, so with the one joiner it is 1 or 0. host_transport must be set
// before the core sends.
std::uint32_t send_on_transport(LevelLoadMemory& m, LevelLoadHost&, std::span<const std::uint32_t> w) {
    std::vector<unsigned char> bytes(w[1]);
    // The message lies in the core's memory, so it is read out a byte at a time into a buffer that
    // the transport can take.
    for (std::uint32_t i = 0; i < w[1]; ++i) bytes[i] = static_cast<unsigned char>(m.read(w[2] + i, 1));
    std::uint32_t sent = 0;
    for (const std::uint16_t peer : host_transport->connected_peers())
        sent += host_transport->send(peer, bytes, static_cast<std::uint8_t>(w[4])) == 0 ? 1 : 0;
    return sent;
}
// A fixed clock makes the sent bytes predictable: the kick test finds this 0x40, shifted left by
// two, in the message's first word.
std::uint32_t quiet_clock(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) { return 0x40; }

// The host's console and a joiner on the loopback network; the host's core
// knows the joiner's human, both with their network objects.
class PlayRosterSlots : public ::testing::Test {
protected:
    // The order matters: the host must be up before the joiner joins, and the joined state is
    // reached by polling, so pump runs before it is asserted. ASSERT stops the set-up at the first
    // failed step, since what follows needs a connected peer.
    void SetUp() override {
        ASSERT_TRUE(host->host(kGame));
        core = std::make_unique<LanNetCore>(*host, [] { return std::uint64_t{0}; }, true, library.library());
        ASSERT_TRUE(joiner->join({kHostAddress, kGame}));
        pump();
        ASSERT_EQ(static_cast<LanTransportState>(joiner->state()), LanTransportState::joined);
        // Set before the send routine is bound, because that routine dereferences the pointer
        // without a check.
        host_transport = host.get();
        core->bind_routine("tovik::lan::send_packet", send_on_transport);
        core->bind_routine("tovik::lan::network_clock", quiet_clock);
        core->humans().remote_humans.push_back({kJoinerKey, kJoinerBlock, {}});
        auto& m = core->memory;
        // Both players' blocks hold their network object at the same offset, 0x3584: the local
        // block at 0x01D40000 and the joiner's at kJoinerBlock.
        m.write(0x01D40000 + 0x3584, 4, kLocalObject);
        m.write(kJoinerBlock + 0x3584, 4, kJoinerObject);
        m.write(0x005721C8, 1, 1);
        m.write(0x005721D0, 1, 1);
        m.write(0x005061C8, 4, 0x41);
        gui.lan_core = core.get();
        gui.runtime = &runtime;
        runtime.network_game = true;
        // The lookup knows two players. The tests use index 2 and index 7 as players that do not
        // exist, so adding a third entry here would change what they check.
        gui.network_roster_call = [](std::int32_t index) -> std::optional<std::uint32_t> {
            if (index == 0) return kLocalKey;
            if (index == 1) return kJoinerKey;
            return std::nullopt;
        };
    }
    // The transport belongs to the fixture and is destroyed with it, so the namespace-level
    // pointer must not outlast the test.
    void TearDown() override { host_transport = nullptr; }

    // Advances the shared clock 50 times by one and polls both ends at each step, the host first,
    // so that what the host sends in a step can be picked up by the joiner. Payloads are gathered
    // on the joiner's side alone; the host polls with empty handlers.
    void pump() {
        for (int ms = 0; ms < 50; ++ms) {
            ++*now;
            host->poll({});
            lan::LanTransportHandlers handlers;
            handlers.payload = [this](std::uint16_t, std::span<const unsigned char> bytes) {
                // The span is copied into a vector of its own, so the bytes can be examined after
                // the poll has returned.
                received.emplace_back(bytes.begin(), bytes.end());
            };
            joiner->poll(handlers);
        }
    }
    std::unique_ptr<LanTransport> make(unsigned address, const char* name) {
        return tovik::lan::test::loopback_transport(*network, address, name, now);
    }

    // Members are initialised in the order of their declaration, and make() reads both now and
    // network, so these two must stay above host and joiner.
    std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(10000);
    // The lambda holds its own copy of the shared pointer, so the network reads the same counter
    // that pump advances.
    std::shared_ptr<LanLoopbackNetwork> network =
        std::make_shared<LanLoopbackNetwork>([now = now] { return *now; }, 1);
    std::unique_ptr<LanTransport> host = make(kHostAddress, "Host");
    std::unique_ptr<LanTransport> joiner = make(kHostAddress + 1, "Joiner");
    lan::test::RecordingLibrary library;
    // Built in SetUp from *host. Being declared after the transports, it is destroyed before them.
    std::unique_ptr<LanNetCore> core;
    GuiFontSet fonts;
    PlayGuiHost gui{&fonts, [](const std::string&) { return std::optional<std::string>(); }};
    // The runtime is constructed on gui, so gui comes first, and the link back, gui.runtime, can
    // be set only in SetUp.
    gui::GuiRuntime runtime{gui};
    std::vector<std::vector<unsigned char>> received;
};

// The overlay's network players follow the player map while the level's
// network is up; the debrief releases them all and its frames leave them
// released, as do the frames after the level's network went.
TEST_F(PlayRosterSlots, TheOverlaysNetworkPlayersFollowTheMapUntilTheDebriefReleasesThem) {
    PlayGuiOverlay overlay;
    overlay.host = &gui;
    // Status 3 is set before any refresh and must turn up as the sixth byte of the joiner's record
    // below.
    gui.set_network_player_status(1, 3);
    core->level_network().level_network_ready = false;
    overlay.refresh_network_players();
    EXPECT_FALSE(overlay.network_players[0].in_use);
    core->level_network().level_network_ready = true;
    overlay.refresh_network_players();
    struct Case {
        std::size_t index;
        bool in_use;
        // The key takes the first four bytes, lowest byte first: 0x02000001 gives 01 00 00 02. For
        // the joiner, local 0, status 3 and headset 0 follow.
        std::array<std::uint8_t, 7> record;  // key, local, status, headset
    };
    for (const Case& c : {Case{0, true, {0x01, 0x00, 0x00, 0x01, 1, 0, 0}},
                          Case{1, true, {0x01, 0x00, 0x00, 0x02, 0, 3, 0}},
                          Case{2, false, {}}, Case{3, false, {}}}) {
        const PlayGuiOverlay::NetworkPlayerEntry& entry = overlay.network_players[c.index];
        EXPECT_EQ(entry.in_use, c.in_use) << c.index;
        EXPECT_TRUE(std::equal(c.record.begin(), c.record.end(), entry.record.begin())) << c.index;
        // The record is longer than the seven bytes compared above, and the rest of it must be
        // zero for used and unused entries alike.
        EXPECT_TRUE(std::all_of(entry.record.begin() + 7, entry.record.end(),
                                [](std::uint8_t b) { return b == 0; }))
            << c.index;
    }
    // Set before the release, because it is what keeps the next refresh from filling the entries
    // again while the level's network is still ready.
    gui.debrief_active = true;
    // The result counts the entries that were in use, here the host and the joiner. A second
    // release finds none and answers 0.
    EXPECT_EQ(overlay.release_network_players(), 2u);
    overlay.refresh_network_players();
    for (const PlayGuiOverlay::NetworkPlayerEntry& entry : overlay.network_players) {
        EXPECT_FALSE(entry.in_use);
        EXPECT_TRUE(std::all_of(entry.record.begin(), entry.record.end(), [](std::uint8_t b) { return b == 0; }));
    }
    EXPECT_EQ(overlay.release_network_players(), 0u);
}

TEST_F(PlayRosterSlots, ThePlayerMapShowsStatusAndHeadsetOfEachPlayer) {
    gui.set_network_player_status(1, 3);
    // 0x105 is 261, and its low byte is 5. The status reads back as 5, while the log line shows
    // both the argument 261 and the stored 5.
    gui.set_local_player_status(0x105);  // the low byte is stored
    core->memory.write(0x00582B88, 1, 1);
    gui.headset_update(1);
    EXPECT_EQ(gui.local_player_status(), 5);

    struct Case {
        std::int32_t index;
        std::int32_t key;
        std::uint8_t local, status, headset, present;
    };
    // Index 2 has no key, and the map answers it with zeros and present 0 instead of an error. The
    // setters checked below do refuse an unknown index.
    for (const Case& c : {Case{0, 0x01000001, 1, 5, 0, 1}, Case{1, 0x02000001, 0, 3, 1, 1}, Case{2, 0, 0, 0, 0, 0}}) {
        const gui::GuiHost::NetworkPlayer p = gui.network_player_map(c.index);
        EXPECT_EQ(p.key, c.key) << c.index;
        EXPECT_EQ(p.local, c.local) << c.index;
        EXPECT_EQ(p.status, c.status) << c.index;
        EXPECT_EQ(p.headset, c.headset) << c.index;
        EXPECT_EQ(p.present, c.present) << c.index;
    }
    // The comparison is exact, so it also shows that headset_update(1) writes no log line.
    EXPECT_EQ(gui.host_log, (std::vector<std::string>{
                                "00184c60 SetStatus(3) on player 1 key 0x2000001",
                                "00184c60 SetStatus(261) on the local player (block +32 now 5)"}));
    EXPECT_EQ(error_of([&] { gui.set_network_player_status(7, 1); }), "unhosted(0x184c60): no network player 7");
    EXPECT_EQ(error_of([&] { gui.headset_update(7); }), "unhosted(0x2a3314): no network player 7");

    // The game bytes the roster screens read and write.
    gui.set_network_ready_byte(static_cast<std::uint8_t>(0x1FF));
    // The cast in the call narrows 0x1FF to 0xFF before the GUI host sees it, and all eight bits
    // must come back.
    EXPECT_EQ(gui.network_ready_byte(), 0xFF);
    EXPECT_FALSE(gui.network_game_playing());
    core->memory.write(0x00572400, 1, 1);
    EXPECT_TRUE(gui.network_game_playing());
    // The two counts differ on purpose: the joiner is already a valid client, but client_count
    // leaves it out until the word at +0x0C of its block holds its key.
    EXPECT_EQ(gui.valid_client_count(), 2);
    EXPECT_EQ(gui.client_count(), 1);  // the joiner's block does not name its key yet
    core->memory.write(kJoinerBlock + 0x0C, 4, kJoinerKey);
    EXPECT_EQ(gui.client_count(), 2);
    // The host's lobby may start only once the level's world went out: the
    // network level set-up sends it.
    core->level_network().level_network_ready = false;
    EXPECT_TRUE(gui.pending_world_sends());
    core->level_network().level_network_ready = true;
    EXPECT_FALSE(gui.pending_world_sends());
}

TEST_F(PlayRosterSlots, AKickReachesTheOtherConsole) {
    // Without the local player nothing is sent.
    gui.kick_player(1);
    EXPECT_TRUE(gui.host_log.empty());
    // The kick needs a local player, so the test supplies a session as the player actor and marks
    // the local human bound before it tries again.
    test::OnePlayerSession player;
    gui.player_actor = player.session.get();
    core->humans().local_human_bound = true;
    gui.kick_player(1);
    pump();
    // received has been filling since SetUp, so a count of one also shows that neither the join
    // nor the earlier refused kick delivered a payload.
    ASSERT_EQ(received.size(), 1U);
    const std::vector<unsigned char>& kick = received[0];
    ASSERT_EQ(kick.size(), 20U);
    // Reads width bytes at an offset, lowest byte first. For example, bytes 1A 00 at offset 10
    // give 0x1A, which is 26.
    const auto word = [&](std::size_t at, std::size_t width) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < width; ++i) v |= static_cast<std::uint32_t>(kick[at + i]) << (8 * i);
        return v;
    };
    // The clock value sits above the two lowest bits, which are zero here: 0x40 << 2 is 0x100.
    EXPECT_EQ(word(0, 4), 0x40U << 2);
    EXPECT_EQ(word(8, 2), 8U);
    EXPECT_EQ(word(10, 2), 26U);  // cNetKickMsg
    EXPECT_EQ(word(12, 4), 0U);   // sent by client 0
    EXPECT_EQ(word(16, 4), 1U);   // client 1 is kicked
    EXPECT_EQ(gui.host_log, (std::vector<std::string>{"0029a698 cNetKickMsg ID26 sent to client 1"}));
}

TEST_F(PlayRosterSlots, SlotsWithoutTheirServiceNameWhatIsMissing) {
    PlayGuiHost& h = gui;
    struct Case {
        const char* slot;
        std::function<void()> call;
        std::string error;
    };
    // Starts with the closing bracket because each expected text below supplies only the opening
    // part: "unhosted(0x29a698" and this make one whole message.
    const std::string no_lan = "): the roster without the LAN game's memory";
    // These calls are refused even though the LAN core is present, since each needs something else
    // that the fixture leaves unset. The slot text only labels a failure.
    const Case with_core[] = {
        {"256", [&] { h.player_has_controller(0); }, "unhosted(0x29ae60): player controller +54"},
        {"263", [&] { h.headset_owner(); },
         "unhosted(0x437600): HeadsetSemaphore_GetOwner (no headset library: no player has the headset byte)"},
        {"272", [&] { h.disguise_skeleton_count(); },
         "unhosted(0x55de94): the mission SKL.HOG's DISGUISE_ count"},
        {"273", [&] { h.add_disguise(1, 2, 0x391020); },
         "unhosted(0x391020): cMan_AddDisguise 00391020 without the play session's models"},
        {"274", [&] { h.send_agent_data(); },
         "unhosted(0x12eee0): the roster's AgentData send without the LAN game"},
        {"276", [&] { h.network_rank_text(1); },
         "unhosted(0x336110): the network rank without the front end's AgentData"},
        {"278", [&] { h.loadout_pending_clear(); }, "unhosted(0x168844): the loadout pending byte 004ffc29"},
    };
    for (const Case& c : with_core) EXPECT_EQ(error_of(c.call), c.error) << c.slot;
    EXPECT_EQ(h.network_agent_name(1), std::nullopt);  // no name callback
    // The brackets make an empty name visible: "<>" below shows that the callback was called, and
    // called with an empty string.
    h.net_call_277 = [](const std::string& name) { return std::optional<std::string>("<" + name + ">"); };
    // Without the front end no player has a score agent.
    EXPECT_EQ(h.network_agent_name(1), std::optional<std::string>("<>"));
    EXPECT_EQ(h.agent_statistic(1, 0), 0);
    gui::AgentRecordBytes record;
    EXPECT_FALSE(h.player_agent_record(1, record));
    // With the LAN core and the name callback still in place, turning off the network game alone
    // is enough to have the name refused.
    runtime.network_game = false;
    EXPECT_EQ(error_of([&] { h.network_agent_name(1); }), "unhosted(0x336170): the agent name");

    // The lookup is removed while the core is still set, because its absence has its own message.
    // Once lan_core is null, the same call reports the missing LAN memory instead.
    h.network_roster_call = {};
    EXPECT_EQ(error_of([&] { h.network_player_map(0); }), "unhosted(0x3fb8d0): the network player map");
    h.lan_core = nullptr;
    const Case without_core[] = {
        {"255", [&] { h.network_player_map(0); }, "unhosted(0x3fb8d0" + no_lan},
        {"258", [&] { h.kick_player(1); }, "unhosted(0x29a698" + no_lan},
        {"259", [&] { h.set_network_player_status(1, 1); }, "unhosted(0x184c60" + no_lan},
        {"260", [&] { h.local_player_status(); }, "unhosted(0x184c80" + no_lan},
        {"262", [&] { h.headset_update(1); }, "unhosted(0x2a3314" + no_lan},
        {"264", [&] { h.valid_client_count(); }, "unhosted(0x2ebec8" + no_lan},
        {"265", [&] { h.client_count(); }, "unhosted(0x2a3ba0" + no_lan},
        {"267", [&] { h.network_game_playing(); }, "unhosted(0x572400" + no_lan},
        {"268", [&] { h.send_play_game(); }, "unhosted(0x429b30" + no_lan},
        {"270", [&] { h.set_network_ready_byte(1); }, "unhosted(0x5723f8" + no_lan},
    };
    for (const Case& c : without_core) EXPECT_EQ(error_of(c.call), c.error) << c.slot;
    // Only the absent score agents are noted, once each.
    EXPECT_EQ(h.host_log,
              (std::vector<std::string>{
                  "00336170: a player without a network score agent (left or not arrived) has no name",
                  "00333ee0: a player without a network score agent (left or not arrived) counts 0"}));
}

TEST_F(PlayRosterSlots, CallbacksAndLogLinesOfTheRosterScreens) {
    std::vector<std::string> calls;
    // Answers true for index 2 alone, so the true result below shows both that the index is passed
    // on and that the callback's answer is returned.
    gui.net_call_256 = [&](std::int32_t i) { calls.push_back("256 " + std::to_string(i)); return i == 2; };
    gui.net_call_273 = [&](std::int32_t a, std::int32_t b, std::int32_t r) {
        calls.push_back("273 " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(r));
    };
    gui.net_call_278 = [&] { calls.push_back("278"); };
    gui.agent_data_send_call = [&] { calls.push_back("agent data"); };
    // Supplies the count that disguise_skeleton_count refuses to give in the test above, and the
    // call then answers the 4.
    gui.net_state_272 = {4, true};
    EXPECT_TRUE(gui.player_has_controller(2));
    gui.add_disguise(1, 2, 3);
    gui.loadout_pending_clear();
    gui.send_agent_data();
    gui.mark_game_started();
    EXPECT_EQ(gui.disguise_skeleton_count(), 4);
    // Only the first eight characters reach the log: the twelve of "LONGNAME_XYZ" become
    // "LONGNAME".
    gui.roster_player_sound(std::string("LONGNAME_XYZ", 12), 0x02000001);
    // Bytes that do not print are logged as \x escapes, so this three-byte name appears as
    // a\x01\x7f.
    gui.roster_player_sound(std::string("a\x01\x7f", 3), 0x10);
    // The list keeps the order of the calls. mark_game_started and the two roster sounds reach
    // none of these callbacks and show up only in the log.
    EXPECT_EQ(calls, (std::vector<std::string>{"256 2", "273 1 2 3", "278", "agent data"}));
    EXPECT_EQ(gui.host_log,
              (std::vector<std::string>{
                  "00168844: 004ffc29 = 0 (00572400 set: the network game started)",
                  "0012eee0(G, 0, 0): full LAN AgentData sent (002a2f00 / 002c03c0: a player first seen)",
                  "004294c0 +26a0 = 1: no Halcot lobby object on LAN (PORT-ONLY: the LAN advertisement is the listing)",
                  "001ca210 roster sound \"LONGNAME\" for key 0x2000001 (no such bank entry; not played)",
                  "001ca210 roster sound \"a\\x01\\x7f\" for key 0x10 (no such bank entry; not played)"}));
}

// A booted front end on a fresh card folder whose agent is `name`; its
// level has started, so the agent's record is marked loaded (+b70).
struct RosterFrontend {
    // The session is given the folder's path and the address of boot. It is declared last, so it
    // is destroyed before either of them.
    tovik::test::TempDir folder;
    ProfileAwards boot = frontend_fixture::gun_and_knife_awards(3);
    std::unique_ptr<FrontendSession> session;

    RosterFrontend(std::uint8_t client, const std::string& name) {
        FrontendServices s;
        s.boot = &boot;
        s.card_folder = folder.path();
        // Gives each key back as its own text, so no lookup fails for lack of a string table.
        s.text_for_key = [](const std::string& key) -> std::optional<std::string> { return key; };
        session = std::make_unique<FrontendSession>(std::move(s));
        // A constructor cannot use the ASSERT macros, which return from the function, so a failure
        // here is recorded and the set-up goes on.
        EXPECT_TRUE(session->card().create_save_directory());
        // The character map is marked loaded by hand, and given its count, before boot_init runs.
        session->runtime().char_map.loaded = true;
        session->runtime().char_map.count = 222;
        session->boot_init();
        session->set_local_client(client);
        session->rename_agent(0x1000, name);
        session->start_agent_level();
    }
};

Localization roster_names() {
    StringPool pool;
    for (const char* key : {"playername0", "playername1"}) {
        StringPoolEntry entry;
        std::copy_n(key, std::char_traits<char>::length(key), entry.key.begin());
        // Index 10 is the digit after the ten letters of "playername", so playername0 becomes Red
        // and playername1 becomes Blue.
        entry.text = key[10] == '0' ? "Red" : "Blue";
        pool.entries.push_back(entry);
    }
    return Localization(pool);
}

// Names, ranks and statistics of both players as the host's front end knows
// them: its own agent with the actor's live statistics, the joiner's from
// the AgentData the joiner's front end sent.
TEST_F(PlayRosterSlots, TheRosterNamesEachPlayerAsTheFrontEndKnowsIt) {
    RosterFrontend host_front(0, "HOST");
    RosterFrontend joiner_front(1, "JOINER");
    // The statistics are four-byte words that start at offset 8, so number 5 lies at 8 + 20 = 28.
    // It must be written before the record is encoded below, or the host would not receive the 42.
    joiner_front.session->agent().data.set_word(8 + 4 * 5, 42);  // the joiner's statistic 5
    host_front.session->receive_network_agent_data(joiner_front.session->encode_agent_data(0, 1), nullptr);
    // The joiner's level has loaded: the host marks its record listed.
    host_front.session->agent_data_client(1)->data.record[0xB70] = 1;
    const Localization names = roster_names();
    // names and host_front are locals of the test while gui belongs to the fixture, so these
    // pointers are good only until the test body ends.
    gui.strings = &names;
    gui.frontend = host_front.session.get();

    // The local row reads the player actor's live statistics while the level
    // plays, so a network game without the actor names it.
    EXPECT_EQ(error_of([&] { gui.agent_name(0); }), "unhosted(0x333ee0): the player actor without --combat");
    test::OnePlayerSession player;
    gui.player_actor = player.session.get();
    player.session->agent_statistics() = AgentStatistics{};
    // The 7 is put in the actor's statistics and not in the front end's record, which lets the
    // checks below tell the two sources apart.
    player.session->agent_statistics()->words[5] = 7;

    struct Case {
        std::int32_t index;
        std::string name, callout, rank;
        std::int32_t statistic_5;
    };
    // Each expected rank comes from that player's own front end, so the joiner's row checks that
    // the host works out the same rank from the data it was sent.
    const std::string rank0 = *host_front.session->client_rank_string(0);
    const std::string rank1 = *joiner_front.session->client_rank_string(1);
    // The callout is the agent's name followed by the name slot's text in brackets, between the
    // bytes 0x11 and 0x10. "Blue" needs a literal of its own: B is a hexadecimal digit, and
    // "\x11Blue" would take it into the escape. The R of "Red" is not one.
    for (const Case& c : {Case{0, "HOST", "HOST [\x11Red\x10]", rank0, 7},
                          Case{1, "JOINER", "JOINER [\x11" "Blue\x10]", rank1, 42}}) {
        gui::AgentRecordBytes record;
        EXPECT_TRUE(gui.player_agent_record(c.index, record)) << c.index;
        EXPECT_EQ(gui.agent_name(c.index), c.name) << c.index;
        EXPECT_EQ(gui.player_callout_name(c.index), c.callout) << c.index;
        EXPECT_EQ(gui.network_rank_text(c.index), c.rank) << c.index;
        EXPECT_EQ(gui.agent_statistic(c.index, 5), c.statistic_5) << c.index;
        EXPECT_EQ(gui.agent_statistic(c.index, 31), 0) << c.index;  // past the counters
    }
    EXPECT_EQ(gui.network_agent_name(1), std::nullopt);  // no name callback
    gui.net_call_277 = [](const std::string& name) { return std::optional<std::string>("<" + name + ">"); };
    EXPECT_EQ(gui.network_agent_name(1), "<JOINER>");

    // The debrief reads the front end's own record, not the actor's.
    gui.debrief_active = true;
    // The actor still holds 7 here; the 0 comes from the host's own record, to which the test
    // wrote no statistic.
    EXPECT_EQ(gui.agent_statistic(0, 5), 0);

    // A player not listed yet has no name in its callout and is not listed;
    // a player the roster lookup does not know has no score agent.
    host_front.session->agent_data_client(1)->data.record[0xB70] = 0;
    gui::AgentRecordBytes record;
    EXPECT_FALSE(gui.player_agent_record(1, record));
    // Only the agent's name drops out. The space and the bracketed slot text stay, so the callout
    // begins with a blank.
    EXPECT_EQ(gui.player_callout_name(1), " [\x11" "Blue\x10]");
    // The roster lookup gives index 2 no key, and the answer is an empty name and no record
    // instead of an error.
    EXPECT_EQ(gui.agent_name(2), "");
    EXPECT_FALSE(gui.player_agent_record(2, record));
    // Outside a network game the callout carries the name slot alone.
    runtime.network_game = false;
    EXPECT_EQ(gui.player_callout_name(1), " [\x11" "Blue\x10]");
}

}  // namespace play_roster_slots_test
