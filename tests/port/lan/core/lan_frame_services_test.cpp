// The core's frame step, the quit notices, the retained core's entries and
// the small services the play session calls each frame or at a level's end.

#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_received.h"

#include "error_text.h"
#include "lan_net_engine_objects.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_npc_control.h"
#include "lan_net_object_manager.h"
#include "lan_net_path_objects.h"
#include "lan_net_script_registry.h"
#include "lan_net_session.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace lan_frame_services_test {

using tovik::LevelLoadHost;
using tovik::LevelLoadMemory;
using tovik::lan::LanNetCore;
using tovik::test::error_of;

// Addresses in the core's memory. The first three are read and written as single bytes. The title
// has room for exactly 16 bytes, since 0x005721E0 + 16 is where the text begins, so a full title
// is ended by its size and not by a zero byte.
constexpr std::uint32_t kNetworkGame = 0x005721C8;
constexpr std::uint32_t kGameStarted = 0x005721D0;
constexpr std::uint32_t kSessionHost = 0x005721C0;
constexpr std::uint32_t kTitle = 0x005721E0;
constexpr std::uint32_t kText = 0x005721F0;
constexpr std::uint32_t kKind = 0x005723B0;

// The runs of the console routines the tests count (bound as plain
// routines, which carry no state of their own).
int frames = 0;
// Counters have to be at namespace scope: their addresses are template arguments of record(),
// which is what lets the bound lambda do without a capture.
int manager_starts = 0;
int thread_starts = 0;

class FrameServices : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        build(true);
        record<frames>("tovik::lan::network_frame_hook");
        record<manager_starts>("tovik::lan::net_manager_start");
        record<thread_starts>("cHNE_StartUpdateThread");
    }

    // Counts the runs of a translated routine by its name.
    template <int& Counter>
    void record(const char* name) {
        // The counters outlive a single test, so each binding starts again from 0. Without this a
        // test's counts would depend on which tests ran before it in the same process.
        Counter = 0;
        core->bind_routine(name, [](LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) {
            ++Counter;
            return 0u;
        });
    }
    // The width is in bytes. Flags must be accessed with a width of 1, because the default of 4
    // would take in or overwrite the three bytes beside them.
    std::uint32_t rd(std::uint32_t a, std::uint32_t w = 4) { return core->memory.read(a, w); }
    void wr(std::uint32_t a, std::uint32_t v, std::uint32_t w = 4) { core->memory.write(a, w, v); }

    // A core between levels: the network game off, the lobby bound.
    void make_quiescent() {
        // Clears both game bytes and gives the session a lobby callback. The retained tick and the
        // resume also want level_network_ready to be false, which is not touched here, so a test
        // that sets it must clear it again.
        wr(kNetworkGame, 0, 1);
        wr(kGameStarted, 0, 1);
        core->session().bind_lobby_update([] {});
    }

};

TEST_F(FrameServices, TheFrameStepRunsTheNetManagerOnlyInANetworkGame) {
    // The flag is switched on first and then off on the same core. The hook's count goes from 1 to
    // 2 while the manager's stays at 1, which shows that the flag is looked at in each step and
    // that the hook does not depend on it.
    wr(kNetworkGame, 1, 1);
    core->session().run_frame_network();
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(manager_starts, 1);
    wr(kNetworkGame, 0, 1);
    core->session().run_frame_network();
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(manager_starts, 1);
    // Without an engine nothing was refused, so nothing is reported.
    for (const std::string& line : core->log_lines) EXPECT_EQ(line.find("refused"), std::string::npos) << line;
}

TEST_F(FrameServices, EachNoticeIsReadBackAndPendingOnce) {
    // The text is what gets posted and the message is what must be read back. They differ in two
    // cases: an empty text comes back as no message, and a text of 200 characters comes back as
    // its first 128.
    struct Case {
        const char* name;
        bool kick;
        std::optional<std::string> text;
        std::uint8_t kind;
        std::string title;
        std::optional<std::string> message;
    };
    const std::string long_text(200, 'k');
    const Case cases[] = {
        {"host left", false, std::nullopt, 2, "HOST_LEFTGAME", std::nullopt},
        {"kick with a text", true, std::string("You were kicked"), 1, "KickTitleGet", "You were kicked"},
        {"kick without a text", true, std::nullopt, 1, "KickTitleGet", std::nullopt},
        {"kick with an empty text", true, std::string(), 1, "KickTitleGet", std::nullopt},
        {"kick with a long text", true, long_text, 1, "KickTitleGet", std::string(128, 'k')},
    };
    for (const Case& c : cases) {
        // The trace names the case in a failure, since all cases share the assertions below.
        SCOPED_TRACE(c.name);
        // What an earlier notice left in the block must not show through.
        for (std::uint32_t i = 0; i < 16; ++i) wr(kTitle + i, 'x', 1);
        // The fill reaches one byte past the 128 text bytes. If reading the long text ran over its
        // limit into leftovers, a 'y' would show up after the 128 'k's.
        for (std::uint32_t i = 0; i < 129; ++i) wr(kText + i, 'y', 1);
        if (c.kick)
            core->session().post_kick_notice(c.text ? std::optional<std::string_view>(*c.text) : std::nullopt);
        else
            core->session().post_host_left_notice();
        // Asking whether a notice is pending uses up the answer, so a caller gets true once for
        // each posted notice. The contents have no such effect and can be read again later, as the
        // end of the loop checks.
        EXPECT_TRUE(core->session().take_quit_notice_pending());
        EXPECT_FALSE(core->session().take_quit_notice_pending());
        const tovik::lan::QuitNotice notice = core->session().take_quit_notice();
        EXPECT_EQ(notice.kind, c.kind);
        EXPECT_EQ(notice.title_key, c.title);
        EXPECT_EQ(notice.message, c.message);
        // The rest of the title field must be zeroed, not just ended. "HOST_LEFTGAME" has 13
        // characters, so bytes 13 to 15 are checked; "KickTitleGet" has 12, so bytes 12 to 15 are.
        for (std::uint32_t i = static_cast<std::uint32_t>(c.title.size()); i < 16; ++i)
            EXPECT_EQ(rd(kTitle + i, 1), 0u) << i;
        // "You were kicked" has 15 characters, so bytes 15 to 127 must be zero. For the long text
        // the loop starts at 200 and does not run, as no space is left to clear.
        if (c.kick && c.text && !c.text->empty()) {
            for (std::uint32_t i = static_cast<std::uint32_t>(c.text->size()); i < 128; ++i)
                EXPECT_EQ(rd(kText + i, 1), 0u) << i;
        }
        // Reading the notice leaves it where it is.
        EXPECT_EQ(core->session().take_quit_notice(), notice);
    }
    // A title key that fills all 16 bytes has no terminator.
    for (std::uint32_t i = 0; i < 16; ++i) wr(kTitle + i, 'A' + i, 1);
    // An empty text keeps the leftover bytes out of this reading. Nothing is posted here, so the
    // kind is still the 1 of the last kick in the table.
    wr(kText, 0, 1);
    EXPECT_EQ(core->session().take_quit_notice().title_key, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(rd(kKind, 1), 1u);
}

TEST_F(FrameServices, ARetainedCoreTicksBetweenLevelsAndResumesWithItsHostRole) {
    // In a level the core is not quiescent.
    wr(kNetworkGame, 1, 1);
    // error_of hands back the text of what was thrown, or an empty string when nothing was. The
    // comparison therefore checks both that the call was refused and why.
    EXPECT_EQ(error_of([&] { core->session().tick_retained_frontend(16.0); }),
              "LAN retained frontend tick requires a quiescent MP-off core with a lobby");
    make_quiescent();
    core->level_network().level_network_ready = true;
    EXPECT_EQ(error_of([&] { core->session().tick_retained_frontend(16.0); }),
              "LAN retained frontend tick requires a quiescent MP-off core with a lobby");
    core->level_network().level_network_ready = false;
    // One value for each way to fail: below zero, not finite, and not a number. All are refused
    // before any work is done, which is why the thread count is still 0 after the loop.
    for (const double bad : {-0.5, std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_EQ(error_of([&] { core->session().tick_retained_frontend(bad); }),
                  "LAN retained frontend tick requires finite nonnegative elapsed time");
    EXPECT_EQ(thread_starts, 0);

    // No HNE thread yet: the tick starts it, then runs the interrupts.
    library.interrupts = 0;
    // Elapsed time of 0 is valid: it still starts the missing thread but runs no interrupts.
    EXPECT_EQ(error_of([&] { core->session().tick_retained_frontend(0.0); }), "");
    EXPECT_EQ(thread_starts, 1);
    EXPECT_EQ(library.interrupts, 0u);
    // The counting routine made no thread, so the state is put in by hand. With state 1 the next
    // tick leaves the thread alone; with state 2 it starts it again.
    core->hne_thread = std::make_unique<LanNetCore::HneThreadState>();
    core->hne_thread->state = 1;
    // One interrupt is run for each whole unit of elapsed time, so 16.67 gives 16.
    core->session().tick_retained_frontend(16.666666666666668);
    EXPECT_EQ(thread_starts, 1);
    EXPECT_EQ(library.interrupts, 16u);
    core->hne_thread->state = 2;  // the thread ended
    core->session().tick_retained_frontend(0.0);
    EXPECT_EQ(thread_starts, 2);

    // The next level of the room: same role, the network game on again and
    // the connected peers' client bytes cleared.
    transport.peers = {1, 3};
    // One byte for each client, at the base plus the client's number. Clients 1 and 3 are
    // connected and client 2 is not, so only the byte of client 2 may keep its 9.
    wr(0x00493A10 + 1, 9, 1);
    wr(0x00493A10 + 2, 9, 1);
    wr(0x00493A10 + 3, 9, 1);
    // The argument is the host role wanted for the next level. The core was built with the host
    // byte at 1, so 0 is a change of role. The refusal must come before the network game is
    // switched on, hence the check that its byte is still 0.
    EXPECT_EQ(error_of([&] { core->session().resume_retained_level(0); }),
              "LAN retained level resume changed the connected room's host role");
    EXPECT_EQ(rd(kNetworkGame, 1), 0u);
    ASSERT_EQ(rd(kSessionHost, 1), 1u);
    core->session().resume_retained_level(1);
    EXPECT_EQ(rd(kNetworkGame, 1), 1u);
    EXPECT_EQ(rd(0x00493A10 + 1, 1), 0u);
    EXPECT_EQ(rd(0x00493A10 + 2, 1), 9u);
    EXPECT_EQ(rd(0x00493A10 + 3, 1), 0u);
    // Resumed, it is in a network game and no longer quiescent.
    EXPECT_EQ(error_of([&] { core->session().resume_retained_level(1); }),
              "LAN retained level resume requires a quiescent MP-off core with a lobby");
}

TEST_F(FrameServices, TheDebriefTicksTheEndedLevelsCoreAndCountsItsUpdates) {
    wr(kNetworkGame, 0, 1);
    // The condition is the reverse of the retained tick's: this update wants the network game
    // still on, while the retained tick wants it off.
    EXPECT_EQ(error_of([&] { core->session().summary_net_update(16.0); }),
              "LAN summary net update requires the teardown's multiplayer core without a load pump");
    wr(kNetworkGame, 1, 1);
    EXPECT_EQ(error_of([&] { core->session().summary_net_update(-1.0); }),
              "LAN summary net update requires finite nonnegative elapsed time");
    // Neither refused call may be counted.
    EXPECT_EQ(core->session().summary_updates, 0u);
    library.interrupts = 0;
    // 2.5 gives two interrupts and 0.0 gives none, making 2 in all. The frame hook and the update
    // count go up for both calls, as they do not depend on the elapsed time.
    core->session().summary_net_update(2.5);
    core->session().summary_net_update(0.0);
    EXPECT_EQ(core->session().summary_updates, 2u);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(library.interrupts, 2u);
}

TEST_F(FrameServices, PlayerCountBackpackReleaseAndObjectiveRemoval) {
    // The count is the connected peers plus this console: 1 with no peers, 3 with two.
    EXPECT_EQ(core->humans().player_count(), 1u);
    transport.peers = {1, 2};
    EXPECT_EQ(core->humans().player_count(), 3u);

    // The last argument is the binding's number, and a release must quote the same one. A release
    // with 41 is therefore ignored, while one with 40 removes the key from both maps together.
    core->engine_objects().bind_backpack_key(0x02000005, 3, 40);
    core->engine_objects().release_backpack_binding(0x02000005, 41);
    EXPECT_TRUE(core->engine_objects().backpack_bindings.contains(0x02000005));
    core->engine_objects().release_backpack_binding(0x02000005, 40);
    EXPECT_FALSE(core->engine_objects().backpack_bindings.contains(0x02000005));
    EXPECT_FALSE(core->engine_objects().backpack_binding_numbers.contains(0x02000005));

    // The objective's key-map slot is cleared and the entry goes; an
    // unknown objective changes nothing.
    library.netmap[0x00000077] = {0, 0x01D46200};
    core->object_manager().objective_blocks[12] = {0x00000077, 0x01D46200};
    const std::uint32_t find[] = {0x00000077};
    // The slot's address is looked up before the removal, because afterwards the key can no longer
    // be expected to lead to it. Reading the kept address at the end shows that the slot itself
    // was zeroed.
    const std::uint32_t slot = core->call(core->memory, 0x003FBB10, find);
    ASSERT_NE(slot, 0u);
    core->humans().forget_objective(13);
    EXPECT_EQ(core->object_manager().objective_blocks.size(), 1u);
    core->humans().forget_objective(12);
    EXPECT_TRUE(core->object_manager().objective_blocks.empty());
    EXPECT_EQ(rd(slot), 0u);
}

TEST_F(FrameServices, ShockAndTaserTargetsAreCurrentWhileTheyNameTheSameObject) {
    const std::uint32_t key = 0x03000001;
    // The token stands for the object now bound to the key. Binding the key again gives a new
    // token, and from then on the old one no longer matches.
    const std::uint64_t token = core->object_manager().bind_incarnation(key);
    tovik::lan::RemoteShock shock;
    shock.head.target_key = key;
    EXPECT_FALSE(core->humans().shock_target_is_current(shock, 0));  // no token
    shock.token = token;
    // A stamp of 0 in the shock means that none was recorded, so the 77 is not compared. Once the
    // stamp is 5, only an expected value of 5 passes, even though the token still matches.
    EXPECT_TRUE(core->humans().shock_target_is_current(shock, 77));  // no expected stamp
    shock.key_stamp = 5;
    EXPECT_FALSE(core->humans().shock_target_is_current(shock, 4));
    EXPECT_TRUE(core->humans().shock_target_is_current(shock, 5));

    // A taser's target is the victim its hit names, not its shooter: a
    // shooter whose object is still the one it named says nothing of the
    // victim.
    tovik::lan::RemoteTaser taser;
    const std::uint32_t shooter = 0x02000001;
    taser.head.target_key = shooter;
    taser.token = core->object_manager().bind_incarnation(shooter);
    taser.victim_key = static_cast<std::int32_t>(key);
    taser.victim.token = token;
    EXPECT_TRUE(core->humans().taser_target_is_current(taser, 0));
    // Only the victim's token goes stale here; the shooter's still matches. A check that used the
    // head's key and token would wrongly go on answering true.
    core->object_manager().bind_incarnation(key);  // a newer object under the victim's key
    EXPECT_FALSE(core->humans().taser_target_is_current(taser, 0));
    // The current token is taken so that the object matches again and the next two results depend
    // on the stamp alone: 5 against 4, then 5 against 5.
    taser.victim.token = core->object_manager().object_for_key(key);
    taser.victim.stamp = 5;  // the victim as the sender saw it
    EXPECT_FALSE(core->humans().taser_target_is_current(taser, 4));
    EXPECT_TRUE(core->humans().taser_target_is_current(taser, 5));
    taser.victim_key = -1;  // none, whatever the token
    EXPECT_FALSE(core->humans().taser_target_is_current(taser, 5));
    // Without a token: the play's check stamp of the key.
    taser.victim_key = 0x00000123;
    // With a token of 0 the victim's stamp is compared with what check_stamp_source gives for its
    // key, and the argument plays no part: 9 matches the source's 9 although 0 is passed. Without
    // a source, or with a stamp of 0, the target is not current.
    taser.victim.token = 0;
    taser.victim.stamp = 9;
    EXPECT_FALSE(core->humans().taser_target_is_current(taser, 0));  // no stamp source
    core->humans().check_stamp_source = [](std::uint32_t k) { return k == 0x00000123 ? std::uint64_t{9} : 0; };
    EXPECT_TRUE(core->humans().taser_target_is_current(taser, 0));
    taser.victim.stamp = 0;
    EXPECT_FALSE(core->humans().taser_target_is_current(taser, 0));
}

TEST_F(FrameServices, APersonalTimerShowsHereOnlyForARelevantTargetThisConsoleOwns) {
    const std::uint32_t key = 0x00000456;
    const std::uint32_t target = 0x00A30000;
    const std::uint32_t controller = 0x00A31000;
    const std::uint32_t klass = 0x00A32000;
    int shown = 0;
    const auto show = [&] { ++shown; };
    const auto value = [] { return std::int32_t{12}; };
    const std::uint32_t sp = core->stack_pointer;
    // A key that maps to no target is an error, while a target without a controller is just
    // ignored. The mapping has to come first for the later steps to be reached.
    EXPECT_EQ(error_of([&] { core->humans().route_personal_timer(key, 3.0f, show, value); }),
              "unhosted(0x002679f0): a personal timer without a mapped target");
    library.netmap[key] = {0, target};
    // No controller, or one that finds the timer irrelevant: nothing.
    core->humans().route_personal_timer(key, 3.0f, show, value);
    // The relevance question is reached through a chain: key to target, the target's word at +0x58
    // to the controller, the controller's first word to its class, and the class's word at +0x54
    // to the routine that answers.
    wr(target + 0x58, controller);
    wr(controller, klass);
    wr(klass + 0x54, 0x00302260);  // answers 0
    core->humans().route_personal_timer(key, 3.0f, show, value);
    EXPECT_EQ(shown, 0);
    wr(klass + 0x54, 0x0012ED00);  // answers 1
    wr(target + 0x14, 1, 1);
    core->humans().route_personal_timer(key, 3.0f, show, value);
    EXPECT_EQ(shown, 1);
    // Asking the controller runs a routine on the core's stack, so the stack pointer must be back
    // where it was, also after the call that threw.
    EXPECT_EQ(core->stack_pointer, sp);
}

TEST_F(FrameServices, TheRemoteHumansFrameUpdateQueuesTheirStates) {
    const std::uint32_t block = 0x01D50000;
    core->humans().remote_humans.push_back({0x03000001, block, {}});
    // Skipping the update does not skip the report: the human is counted in humans_skipped and its
    // state is queued all the same.
    wr(block + 0x3269, 1, 1);  // its update is skipped
    wr(block + 0x3248, 0x00C0FFEE);
    wr(block + 0x31B3, 1, 1);
    // The value 7 shows that any nonzero byte is reported as a plain true.
    wr(block + 0x31B5, 7, 1);
    wr(block + 0x33A5, 1, 1);
    // The word at +0x3584 leads to a record whose byte at +0x52 is already 1. That is why the
    // expected state below leaves its invulnerable field at the default.
    wr(block + 0x3584, 0x00A40000);
    wr(0x00A40000 + 0x52, 1, 1);
    // Before the level's network runs, nothing.
    core->humans().update_remote_humans_frame();
    EXPECT_TRUE(core->humans().take_remote_human_frame_states().empty());
    EXPECT_EQ(core->humans().humans_skipped, 0u);
    core->level_network().level_network_ready = true;
    core->humans().update_remote_humans_frame();
    EXPECT_EQ(core->humans().humans_skipped, 1u);
    // Whole states are compared, so fields not set here are checked too: they must have their
    // default values.
    tovik::lan::RemoteHumanFrameState expected;
    expected.key = 0x03000001;
    expected.block = block;
    expected.state_bits = 0x00C0FFEE;
    expected.flag_31b3 = true;
    expected.flag_31b5 = true;
    expected.flag_33a5 = true;  // no invulnerable: the state byte was set before
    EXPECT_EQ(core->humans().take_remote_human_frame_states(), std::vector<tovik::lan::RemoteHumanFrameState>{expected});
    // Taking the states empties the queue, so a frame's states are handed out once.
    EXPECT_TRUE(core->humans().take_remote_human_frame_states().empty());
}

TEST_F(FrameServices, TheRawScriptRegistryIsReadyOnlyWithAPreparedTypeTable) {
    // A table counts as prepared when the ready byte is set, its address is not 0, no more entries
    // are used than held, and there is storage. The storage may be 0 only in the case where the
    // table holds no entries.
    struct Case {
        const char* name;
        std::uint8_t ready;
        std::uint32_t table, count, used, storage;
        bool expected;
    };
    const Case cases[] = {
        {"not ready", 0, 0x00A50000, 4, 2, 0x00A60000, false},
        {"no table", 1, 0, 0, 0, 0, false},
        {"more used than held", 1, 0x00A50000, 2, 3, 0x00A60000, false},
        {"entries without storage", 1, 0x00A50000, 2, 1, 0, false},
        {"empty without storage", 1, 0x00A50000, 0, 0, 0, true},
        {"prepared", 1, 0x00A50000, 4, 4, 0x00A60000, true},
    };
    for (const Case& c : cases) {
        wr(0x00554F10, c.ready, 1);
        wr(0x00554F28, c.table);
        // With a table address of 0 there is no header to fill in; the writes would land at
        // addresses 0, 4 and 8.
        if (c.table != 0) {
            wr(c.table, c.count);
            wr(c.table + 4, c.used);
            wr(c.table + 8, c.storage);
        }
        // The free function works on the memory alone, the member on the core that owns it. Both
        // must give the same answer for each state.
        EXPECT_EQ(tovik::lan::raw_script_registry_ready(core->memory), c.expected) << c.name;
        EXPECT_EQ(core->script_registry().script_registry_ready(), c.expected) << c.name;
    }
}

TEST_F(FrameServices, RecordPointFlagsAndQueuedTargets) {
    // No record pointer is set yet, so there is no flag to give. That is reported as nullopt,
    // which differs from a flag whose value is 0.
    EXPECT_EQ(core->session().record_point_flag(0), std::nullopt);
    // Key 0 uses the word at +0x3584 of the block at 0x01D40000, the same offset as in a remote
    // human's block. The local player's own key goes through a different word, 0x01D43B40, so the
    // two can give different flags (5 and 6).
    wr(0x01D43584, 0x00A00000);
    wr(0x00A00000, 5, 1);
    EXPECT_EQ(core->session().record_point_flag(0), 5u);
    wr(0x01D43B40, 0x00A00010);
    wr(0x00A00010, 6, 1);
    EXPECT_EQ(core->session().record_point_flag(core->object_manager().local_player_key()), 6u);
    // Another key: the last remote human with it.
    core->humans().remote_humans.push_back({0x02000001, 0x01D50000, {}});
    // The same key is entered twice with different blocks, and only the second block gets a record
    // pointer. The answer 7 can therefore only come from the later entry.
    core->humans().remote_humans.push_back({0x02000001, 0x01D54000, {}});
    wr(0x01D54000 + 0x3584, 0x00A00020);
    wr(0x00A00020, 7, 1);
    EXPECT_EQ(core->session().record_point_flag(0x02000001), 7u);
    EXPECT_EQ(core->session().record_point_flag(0x03000001), std::nullopt);

    tovik::lan::QueuedActorTarget target;
    EXPECT_FALSE(core->session().queued_target_current(target, 0));
    target.receiver = 0x01D50000;
    target.key = 0x02000001;
    EXPECT_FALSE(core->session().queued_target_current(target, 0));  // not a live block
    // A receiver counts as live when the word at +4 of its block has this value.
    wr(0x01D50004, 0xBEBAAFDE);
    EXPECT_TRUE(core->session().queued_target_current(target, 99));  // a stamp of 0 ignores the expected one
    target.stamp = 5;
    EXPECT_FALSE(core->session().queued_target_current(target, 4));
    EXPECT_TRUE(core->session().queued_target_current(target, 5));
    // So far the token was 0 and was not compared. Now it must match as well, so binding the key
    // to a newer object ends the target even though its stamp of 5 is still right.
    target.token = core->object_manager().bind_incarnation(0x02000001);
    EXPECT_TRUE(core->session().queued_target_current(target, 5));
    core->object_manager().bind_incarnation(0x02000001);
    EXPECT_FALSE(core->session().queued_target_current(target, 5));
}

// The local player's targeting lands in its network state: the state record
// is the word at +13700 of the player's block, its weapon part at +28.
TEST_F(FrameServices, TheLocalTargetAndAimPointReachThePlayersNetworkState) {
    // Without a state record the setters write nothing past the argument area.
    core->humans().publish_local_target(0x70002, 3);
    EXPECT_EQ(rd(0x01D43D00), 0x70002u);
    EXPECT_EQ(rd(0x01D43A00 + 320), 0u);

    constexpr std::uint32_t kState = 0x00A10000;
    // 13700 is 0x3584, so this is the word at 0x01D43584, the record pointer that the record point
    // test sets for key 0.
    wr(0x01D40000 + 13700, kState);
    core->humans().publish_local_target(0x70002, 3);
    EXPECT_EQ(rd(kState + 4), 0x70002u);
    EXPECT_EQ(rd(kState + 8), 0x70002u);
    EXPECT_EQ(rd(kState + 12, 1), 3u);
    EXPECT_EQ(rd(kState + 28 + 5, 1), 1u);  // marked set
    // Clearing resets the mark at +33 and leaves byte 0 of the record at 0. The aim point sets
    // that byte to 1 in the next step, so its value there comes from that call.
    core->humans().clear_local_target();
    EXPECT_EQ(rd(kState + 28 + 5, 1), 0u);
    EXPECT_EQ(rd(kState, 1), 0u);
    core->humans().publish_local_aim_point(1.5f, -2.0f, 3.0f);
    EXPECT_EQ(rd(kState, 1), 1u);
    EXPECT_EQ(rd(kState + 16), std::bit_cast<std::uint32_t>(1.5f));
    EXPECT_EQ(rd(kState + 20), std::bit_cast<std::uint32_t>(-2.0f));
    EXPECT_EQ(rd(kState + 24), std::bit_cast<std::uint32_t>(3.0f));
    // The three coordinates are followed by a fourth word of 1.0 in the argument area, at +12 from
    // 0x01D43D00.
    EXPECT_EQ(rd(0x01D43D0C), std::bit_cast<std::uint32_t>(1.0f));
}

// Each selection names the slot the Case expects and publishes the slot's id
// (0xFFFF for none) as the item of the player's network state.
TEST_F(FrameServices, TheSelectedTargetSlotFollowsItsIdAndFillsFreeSlotsFirst) {
    constexpr std::uint32_t kState = 0x00A10000;
    // The table has six slots of 16 bytes from 0x01D43C00, each with its id at +8. The chosen
    // index is the byte at 0x01D43C84, where 6 stands for no selection.
    wr(0x01D40000 + 13700, kState);
    // Leftovers of the table that the first selection frees.
    for (std::uint32_t slot = 0; slot < 6; ++slot) wr(0x01D43C08 + 16 * slot, 500 + slot);
    struct Case {
        std::int32_t id;
        std::uint32_t slot;
    };
    // Ids 11 and 12 take slots 0 and 1, and 11 is then found again in slot 0. Selecting -1 gives
    // index 6 and keeps the table. Ids 13 to 16 fill slots 2 to 5, so 17 replaces 11 in slot 0. 12
    // is still in slot 1, but 11 has to be entered anew and replaces 17.
    const Case cases[] = {{11, 0}, {12, 1}, {11, 0}, {-1, 6}, {13, 2}, {14, 3}, {15, 4}, {16, 5},
                          {17, 0},  // no slot free: slot 0 is overwritten
                          {12, 1}, {11, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        core->humans().select_local_target_slot(c.id);
        EXPECT_EQ(rd(0x01D43524), 0x01D43C00u);
        EXPECT_EQ(rd(0x01D43C84, 1), c.slot);
        // The item is only two bytes wide, so an id of -1 is expected as 0xFFFF and not as the
        // 32-bit value.
        EXPECT_EQ(rd(kState + 28 + 6, 2), c.id == -1 ? 0xFFFFu : static_cast<std::uint32_t>(c.id));
    }
    EXPECT_EQ(rd(0x01D43C08), 11u);  // 17 went into slot 0, then 11 took it back
    EXPECT_EQ(rd(0x01D43C08 + 16 * 5), 16u);
}

TEST_F(FrameServices, ANamedNpcFollowsItsOwnerWithTheOwnerKeyItsControllerHeld) {
    struct Case {
        const char* name;
        // The routine is called to learn the controller's kind. Only the answer 1 lets the owner
        // key at +0x150 of the controller be carried over.
        std::uint32_t kind_routine;  // the controller class's +0x88
        std::uint32_t owner;
    };
    const Case cases[] = {
        {"an AI controller (kind 1) hands its owner key on", 0x0012ED00, 0x03000001},
        {"another kind keeps none", 0x002D2A80, 0},
    };
    // Raised before each registration, so each case works on an NPC of its own that no earlier
    // attach has changed.
    std::uint32_t key = 0x01000040;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core->object_manager().register_npc(++key, -1);
        const std::uint32_t block = core->npc_control().npc_block_of_key(key);
        wr(0x00A10000 + 0x88, c.kind_routine);
        wr(block + 0x58, 0x00A20000);
        wr(0x00A20000, 0x00A10000);
        wr(0x00A20000 + 0x150, 0x03000001);
        // A leftover value, so that an expected owner of 0 shows that the word was really written
        // and not merely never set.
        wr(block + 0x3950, 0xDEAD);
        core->session().attach_remote_npc_controller(key);
        EXPECT_EQ(rd(block + 0x3950), c.owner);
        EXPECT_EQ(rd(block + 0x3800), 0x004DE2A0u);  // the remote controller's class
        EXPECT_EQ(rd(block + 0x14, 1), 0u);
    }
    // Without a controller the block keeps no owner key.
    core->object_manager().register_npc(++key, -1);
    const std::uint32_t block = core->npc_control().npc_block_of_key(key);
    wr(block + 0x58, 0);
    wr(block + 0x3950, 0xDEAD);
    core->session().attach_remote_npc_controller(key);
    EXPECT_EQ(rd(block + 0x3950), 0u);
    // A key that was never registered has no block to attach to and must be refused; just the fact
    // of the refusal is checked, not its text.
    EXPECT_NE(error_of([&] { core->session().attach_remote_npc_controller(0x01000999); }), "");
}

// A pathed object of the play session as the lookup hands it out: its
// storage, and what each member saw.
struct PathedObject {
    // The binding's functions point back to this object, so it must stay in place for as long as a
    // binding is in use. Each lookup makes a new binding, but all of them work on the same storage
    // and the same log.
    std::optional<tovik::PathedStorage> storage;
    std::vector<std::string> calls;
    std::vector<std::int32_t> updates;
    bool complete = true;

    tovik::lan::PathedBinding binding() {
        tovik::lan::PathedBinding b;
        b.storage = [this] { return storage; };
        b.release = [this] { calls.push_back("release"); };
        b.attach = [this](std::optional<tovik::PathedStorage> s) {
            // The kind is logged before the storage is moved away. An attach without a storage is
            // the detach, so the two share one function.
            calls.push_back(s ? (s->local ? "attach local" : "attach network") : "detach");
            storage = std::move(s);
        };
        b.published = [this] { calls.push_back("published"); };
        b.update = [this](std::int32_t v) { updates.push_back(v); };
        b.host_registered = [this] { calls.push_back("host registered"); };
        // Leaving out this single function is enough to make the binding incomplete for a host
        // registration.
        if (!complete) b.host_registered = nullptr;
        return b;
    }
};

// A local storage of three words, as the pathed object starts with.
tovik::PathedStorage local_storage(std::array<std::uint32_t, 3>& words) {
    // Offsets are in bytes: 0, 4 and 8 reach words 0, 1 and 2. The words are held by reference, so
    // the array must outlive the storage, and a write through it changes the caller's array.
    tovik::PathedStorage s;
    s.read = [&words](std::uint32_t offset) { return words[offset / 4]; };
    s.write = [&words](std::uint32_t offset, std::int32_t v) { words[offset / 4] = static_cast<std::uint32_t>(v); };
    s.local = true;
    return s;
}

// Builds a core of its own around the fixture's library, with three more engine calls answered
// here: look up an object, release one and create one. The flags let a test choose how the engine
// and the play answer, and the vectors keep what was asked.
class PathedStorageServices : public ::testing::Test {
protected:
    static constexpr std::uint32_t kObject = 0x00B00000;  // the engine's network object
    static constexpr std::uint32_t kData = 0x00B00100;    // its PathedGOBJ data
    static constexpr std::uint32_t kIdentifier = 0x1234;
    static constexpr std::uint32_t kPathedKey = 0x00050007;

    void SetUp() override {
        tovik::lan::LanNetLibrary l = built.library.library();
        // The previous functions are copied before they are replaced. Calling them through l
        // afterwards would lead the wrappers back into themselves.
        const auto serves = l.serves_hne_library;
        const auto served = l.hne_library_call;
        l.serves_hne_library = [serves](std::uint32_t a) {
            return a == 0x002EB650 || a == 0x002EC2A8 || a == 0x002EAF28 || serves(a);
        };
        l.hne_library_call = [this, served](LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t a,
                                            std::span<const std::uint32_t> args, std::uint32_t sp) -> std::uint32_t {
            // A missing argument reads as 0, so a call with fewer arguments than expected does not
            // read past the span.
            const auto word = [&](std::size_t i) { return i < args.size() ? args[i] : 0u; };
            if (a == 0x002EB650) {
                // Any nonzero result means failure. The out address in the first argument is
                // written only on success.
                if (word(1) != kIdentifier || !object_known) return 1;
                m.write(word(0), 4, kObject);
                return 0;
            }
            if (a == 0x002EC2A8) {
                released.push_back(word(0));
                return 0;
            }
            if (a == 0x002EAF28) {
                // The arguments are kept before the failure is decided, so a failed create can be
                // inspected too. A create that succeeds also makes the lookup above find the
                // object.
                created.assign(args.begin(), args.end());
                if (create_fails) return 3;
                m.write(word(0), 4, kIdentifier);
                object_known = true;
                return 0;
            }
            return served(m, h, a, args, sp);
        };
        core = std::make_unique<LanNetCore>(built.transport, [] { return std::uint64_t{0}; }, true, std::move(l));
        // A fixed serial makes the word at +0x18 of the data predictable.
        core->bind_routine("tovik::lan::next_object_serial",
                           [](LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) { return 0x51u; });
        core->memory.write(kObject + 0x1C, 4, kData);
        // As a signed number this is -16. A negative value is needed to tell a sign-extended high
        // word (all ones) from a zeroed one.
        core->memory.write(0x004F5480, 4, 0xFFFFFFF0u);
        core->memory.write(0x004F5488, 4, 0x22);
        core->path_objects().pathed_binding_lookup = [this](std::uint32_t key) -> std::optional<tovik::lan::PathedBinding> {
            // Noted before the key is judged, so an empty list proves that no lookup was made at
            // all.
            looked_up.push_back(key);
            if (key != kPathedKey || !known) return std::nullopt;
            return object.binding();
        };
    }
    // The core's functions refer to members declared after it, which would be destroyed before it.
    // Resetting it here ends the core while they are all still alive.
    void TearDown() override { core.reset(); }

    std::uint32_t rd(std::uint32_t a, std::uint32_t w = 4) { return core->memory.read(a, w); }
    void name_data() {
        // The key is stored as two halves: 0x00050007 becomes 5 at +0x0E and 7 at +0x10.
        core->memory.write(kData + 0x0E, 2, kPathedKey >> 16);
        core->memory.write(kData + 0x10, 2, kPathedKey & 0xFFFF);
    }

    tovik::lan::test::BuiltCore built;
    std::unique_ptr<LanNetCore> core;
    PathedObject object;
    std::array<std::uint32_t, 3> words{3, 1, 9};
    std::vector<std::uint32_t> looked_up;
    std::vector<std::uint32_t> released;
    std::vector<std::uint32_t> created;
    bool object_known = false;
    bool create_fails = false;
    bool known = true;
};

TEST_F(PathedStorageServices, TheHostRegistersAnInfoObjectOverItsLocalWords) {
    object.storage = local_storage(words);
    // Not yet ready, or not the host: nothing, and no lookup.
    core->path_objects().register_pathed_info_object(kPathedKey);
    core->memory.write(0x005721D0, 1, 1);
    // Both conditions are tried one at a time: first the game is not started, then it is started
    // but this console is not the host.
    core->memory.write(0x005721C0, 1, 0);
    core->path_objects().register_pathed_info_object(kPathedKey);
    EXPECT_TRUE(looked_up.empty());
    core->memory.write(0x005721C0, 1, 1);

    const std::uint32_t sp = core->stack_pointer;
    core->path_objects().register_pathed_info_object(kPathedKey);
    EXPECT_EQ(core->stack_pointer, sp);
    ASSERT_EQ(created.size(), 10u);
    EXPECT_EQ(created[1], 1u);
    EXPECT_EQ(created[2], 3u);
    // The three local words are copied below the stack pointer as the object's first state. They
    // can still be read after the return because the stack pointer was put back but the memory was
    // not cleared.
    EXPECT_EQ(created[7], sp - 256);  // the initial state record
    EXPECT_EQ(created[8], 0x004A4590u);  // the creation record's class word
    EXPECT_EQ(created[9], 0xFFFFFFF0u);  // its value's low word
    EXPECT_EQ(rd(sp - 256), 3u);
    EXPECT_EQ(rd(sp - 252), 1u);
    EXPECT_EQ(rd(sp - 248), 9u);
    EXPECT_EQ(rd(sp - 500), 0xFFFFFFFFu);  // the value sign-extended to 64 bits
    EXPECT_EQ(released, (std::vector<std::uint32_t>{}));
    // The order matters: the local storage is released and detached before the network storage
    // takes its place, and the play hears of the registration only once the new storage is
    // attached.
    EXPECT_EQ(object.calls, (std::vector<std::string>{"release", "detach", "attach network", "host registered"}));
    EXPECT_EQ(rd(kData + 0x0C, 1), 1u);
    EXPECT_EQ(rd(kData + 0x0E, 2), 0x05u);
    EXPECT_EQ(rd(kData + 0x10, 2), 0x07u);
    EXPECT_EQ(rd(kData + 0x14), 2u);  // the local slot
    EXPECT_EQ(rd(kData + 0x18), 0x51u);
    EXPECT_EQ(rd(kData + 0x1C), kIdentifier);
    EXPECT_EQ(core->path_objects().pathed_info_objects.at(kPathedKey), kData);
    // The network storage reads the info object's words.
    ASSERT_TRUE(object.storage);
    EXPECT_FALSE(object.storage->local);
    EXPECT_EQ(object.storage->opaque, kIdentifier);
    // The storage reads the data at the time of the call, not a copy taken at registration. Its
    // three words end at offset 11, so offset 12 is refused.
    core->memory.write(kData + 8, 4, 42);
    EXPECT_EQ(object.storage->read(8), 42u);
    EXPECT_EQ(error_of([&] { object.storage->read(12); }), "Pathed shared read offset");

    // A second registration fails, also on a client.
    core->memory.write(0x005721C0, 1, 0);
    // The number in the text is the key in decimal: 5 * 65536 + 7 = 327687. The duplicate is found
    // before the host role is looked at, since the host byte is 0 here.
    EXPECT_EQ(error_of([&] { core->path_objects().register_pathed_info_object(kPathedKey); }),
              "unhosted(0x00212220): a PathedGOBJ's info object created twice (327687)");

    // The level's network cleanup forgets the info objects, so the next
    // level of a kept room makes them anew.
    core->path_objects().published_paths[kIdentifier] = kPathedKey;
    core->level_network().clean_level_network(true);
    EXPECT_TRUE(core->path_objects().pathed_info_objects.empty());
    EXPECT_TRUE(core->path_objects().published_paths.empty());
    core->memory.write(0x005721C0, 1, 1);
    core->memory.write(0x005721D0, 1, 1);
    // This would throw as a duplicate if the cleanup had left the key in pathed_info_objects.
    core->path_objects().register_pathed_info_object(kPathedKey);
    EXPECT_EQ(core->path_objects().pathed_info_objects.at(kPathedKey), kData);
}

TEST_F(PathedStorageServices, AHostRegistrationNeedsACompleteBindingAndAFailedCreateKeepsTheLocalWords) {
    core->memory.write(0x005721D0, 1, 1);
    known = false;
    EXPECT_EQ(error_of([&] { core->path_objects().register_pathed_info_object(kPathedKey); }),
              "unhosted(0x00212220): host registration has no published path attachment");
    known = true;
    // A binding with one function missing is refused just like no binding at all, and before the
    // object is created.
    object.complete = false;
    EXPECT_EQ(error_of([&] { core->path_objects().register_pathed_info_object(kPathedKey); }),
              "unhosted(0x00212220): host registration has no published path attachment");
    object.complete = true;
    object.storage = local_storage(words);
    create_fails = true;
    const std::uint32_t sp = core->stack_pointer;
    core->path_objects().register_pathed_info_object(kPathedKey);
    EXPECT_EQ(core->stack_pointer, sp);
    // The local storage is given up only after the create has succeeded. A failed create therefore
    // leaves the object working on its own words, and no entry is made, so the registration can be
    // tried again.
    EXPECT_TRUE(object.calls.empty());
    EXPECT_TRUE(object.storage->local);
    EXPECT_TRUE(core->path_objects().pathed_info_objects.empty());
}

TEST_F(PathedStorageServices, PublicationMovesTheWordsAndUnpublicationForgetsTheObject) {
    object_known = true;
    name_data();
    // Without a storage yet: attached without a release, word +4 ends 1.
    core->call(core->memory, 0x00212700, std::vector<std::uint32_t>{0, kIdentifier});
    EXPECT_EQ(object.calls, (std::vector<std::string>{"attach network", "published"}));
    EXPECT_EQ(rd(kData + 4), 1u);
    EXPECT_EQ(rd(kData + 0x0C, 1), 1u);
    EXPECT_EQ(core->path_objects().published_paths.at(kIdentifier), kPathedKey);
    EXPECT_EQ(core->path_objects().published_path_count, 1u);
    EXPECT_EQ(rd(0x005723C8, 1), 0u);

    // Over a local storage: its first two words go first, then it goes.
    object.calls.clear();
    object.storage = local_storage(words);
    core->path_objects().publish_path_object(kIdentifier);
    EXPECT_EQ(object.calls, (std::vector<std::string>{"release", "detach", "attach network", "published"}));
    // The words 3 and 1 were carried over from the local storage into the object's data, so the
    // path keeps its state across the change.
    EXPECT_EQ(rd(kData + 0), 3u);
    EXPECT_EQ(rd(kData + 4), 1u);
    // Over a network storage: the engine releases the old object.
    object.calls.clear();
    core->path_objects().publish_path_object(kIdentifier);
    EXPECT_EQ(released, (std::vector<std::uint32_t>{0xFFFFFFF0u}));
    // Each completed publication is counted, also when it is the same identifier again; the map
    // still holds one entry for it.
    EXPECT_EQ(core->path_objects().published_path_count, 3u);

    // An object the play does not know, or one the engine has no object
    // for, is passed over.
    known = false;
    core->path_objects().publish_path_object(kIdentifier);
    EXPECT_EQ(core->path_objects().published_path_count, 3u);
    known = true;

    // Unpublishing detaches and forgets it in both maps, even without a
    // binding.
    core->path_objects().pathed_info_objects[kPathedKey] = kData;
    // An unrelated entry, which must survive the unpublication.
    core->path_objects().pathed_info_objects[99] = 0x00B00400;
    known = false;
    core->path_objects().unpublish_path_object(kIdentifier);
    EXPECT_TRUE(core->path_objects().published_paths.empty());
    EXPECT_EQ(core->path_objects().pathed_info_objects.size(), 1u);
    EXPECT_TRUE(core->path_objects().pathed_info_objects.contains(99));
    known = true;
    object.calls.clear();
    // The maps no longer know the object, yet the binding is still detached, so detaching does not
    // depend on an earlier publication being on record.
    core->path_objects().unpublish_path_object(kIdentifier);
    EXPECT_EQ(object.calls, (std::vector<std::string>{"detach"}));
}

TEST_F(PathedStorageServices, UpdatesGoToTheBindingOnlyForTheirValueAndANonNegativeWord) {
    object_known = true;
    name_data();
    core->memory.write(kData + 8, 4, 4);
    // The value must equal the 0x22 that the setup put at 0x004F5488, so 0x21 is ignored although
    // the data's word is valid. The next call has the right value but a word of -1. Neither is
    // counted.
    core->call(core->memory, 0x00212540, std::vector<std::uint32_t>{0, kIdentifier, 0x21});
    core->memory.write(kData + 8, 4, 0xFFFFFFFFu);
    core->path_objects().update_path_object(kIdentifier, 0x22);
    EXPECT_EQ(core->path_objects().path_updates, 0u);
    EXPECT_TRUE(object.updates.empty());
    core->memory.write(kData + 8, 4, 4);
    core->path_objects().update_path_object(kIdentifier, 0x22);
    EXPECT_EQ(core->path_objects().path_updates, 1u);
    EXPECT_EQ(object.updates, (std::vector<std::int32_t>{4}));
    EXPECT_EQ(rd(0x005723C8, 1), 0u);

    // Data without its PathedGOBJ record is the console's own fault.
    core->memory.write(kObject + 0x1C, 4, 0);
    // The lookup still succeeds, but the object's pointer to its data is now 0. That is an error
    // and not a skipped update, and the stack pointer must be restored although the call throws.
    const std::uint32_t sp = core->stack_pointer;
    EXPECT_EQ(error_of([&] { core->path_objects().update_path_object(kIdentifier, 0x22); }),
              "unhosted(0x00212700): NetGetObject succeeded without PathedGOBJ data (original "
              "dereferences it)");
    EXPECT_EQ(core->stack_pointer, sp);
    EXPECT_EQ(rd(0x005723C8, 1), 0u);
}

TEST_F(PathedStorageServices, AStorageReleaseNeedsItsServices) {
    tovik::lan::PathedBinding empty;
    // The two services are looked for in turn: the missing release is reported first, and the
    // missing attach only once a release is there.
    EXPECT_EQ(error_of([&] { core->path_objects().release_path_storage(empty, local_storage(words)); }),
              "unhosted(0x00212700): local path attachment has no release service");
    empty.release = [] {};
    EXPECT_EQ(error_of([&] { core->path_objects().release_path_storage(empty, local_storage(words)); }),
              "unhosted(0x00212700): path object has no attachment service");
}

}  // namespace lan_frame_services_test
