/*
 * Exercises the teardown of a play level: the services it asks for and their order, the report it
 * gives, and the states it refuses. The state from ended() goes in, each service is answered by a
 * callback, by mirrored memory or by a LAN side, and a PlayTeardownReport records calls and frees.
 * ActionLog supplies callbacks that only write text, so order can be compared as a list. MirrorRun
 * takes the work in steps, which lets a test alter memory or add calls before the block runs. The
 * LAN tests put a network service or a built core behind the same teardown.
 */
#include "play_teardown.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "../../support/error_text.h"
#include "actor_flow_routines.h"
#include "actor_level_end.h"
#include "lan_core_fixture.h"
#include "level_load_memory.h"
#include "play_teardown_host.h"
#include "lan_net_level_network.h"

namespace play_teardown_test {

using tovik::ActorLevelEndState;
using tovik::LevelLoadMemory;
using tovik::PlayTeardownActions;
using tovik::PlayTeardownReport;
using tovik::TeardownHost;
using tovik::test::error_of;

// kRenderer is the base for the offsets the tests use to rewrite the mirror. kRendererTag is the
// third argument that, in a call of four arguments, makes a free at 0x36B130 count as the
// renderer's.
constexpr std::uint32_t kRenderer = 0x5381F0;
constexpr std::uint32_t kRendererTag = 0x4BC200;

// Builds the state a teardown starts from: 0x14 is the value its entry check demands. The
// arguments steer the outcome: next_is_front_end 1 leads to next state 0x01 and 0 to 0x0C, while
// debrief_handled 1 keeps the debrief call from being made.
ActorLevelEndState ended(std::uint8_t next_is_front_end, std::uint8_t debrief_handled) {
    ActorLevelEndState state;
    state.state = 0x14;
    state.previous_state = 0x13;
    state.end_now_b = debrief_handled;
    state.final_one = next_is_front_end;
    return state;
}

// The port's side of a teardown, recorded in call order.
struct ActionLog {
    std::vector<std::string> lines;
    // Each callback captures this, so the log must outlive the actions and stay in place while
    // they are used; the tests declare it first in the same scope.
    PlayTeardownActions actions() {
        PlayTeardownActions a;
        a.stop_pad_vibration = [this] { lines.push_back("stop vibration"); };
        a.set_pad_vibration = [this](std::uint32_t on) {
            lines.push_back("vibration " + std::to_string(on));
        };
        a.free_tremors = [this] { lines.push_back("tremors"); };
        a.set_vision_mode = [this](std::uint32_t mode, std::uint32_t flair) {
            lines.push_back("vision " + std::to_string(mode) + " " + std::to_string(flair));
        };
        a.set_vision_flair = [this](const std::array<float, 4>& f) {
            lines.push_back("flair " + std::to_string(f[0] + f[1] + f[2] + f[3]));
        };
        a.reset_vision = [this] { lines.push_back("reset vision"); };
        a.debrief = [this](std::uint32_t a0, std::uint32_t a1) {
            lines.push_back("debrief " + std::to_string(a0) + " " + std::to_string(a1));
        };
        return a;
    }
};

TEST(PlayLevelTeardown, TearsTheLevelDownAndBalancesTheRenderer) {
    struct Case {
        std::uint8_t final_one;
        std::uint8_t debrief_handled;
        std::uint8_t next_state;
        bool debrief;
    };
    const Case cases[] = {{0, 0, 0x0C, true}, {1, 0, 0x01, true}, {0, 1, 0x0C, false}};
    for (const Case& c : cases) {
        ActionLog log;
        const PlayTeardownActions actions = log.actions();
        const PlayTeardownReport report =
            tovik::run_play_level_teardown(ended(c.final_one, c.debrief_handled), actions);
        EXPECT_EQ(report.next_state, c.next_state);
        EXPECT_EQ(report.previous_state, 0x14);
        // 1172, 20, four blocks per packet half and the slot words.
        EXPECT_EQ(report.renderer_allocations, 11u);
        // The sum is 1 + 1 + 2 * 4 + 1 = 11, with two packet halves of four blocks. Each block has
        // to be freed once for the balance to hold.
        EXPECT_EQ(report.renderer_frees, 11u);
        EXPECT_TRUE(report.renderer_balanced);
        EXPECT_EQ(report.multiplayer, 0);
        std::vector<std::string> expected{"stop vibration", "vibration 0",    "tremors",
                                          "vision 0 1",     "flair 0.000000", "reset vision"};
        // The debrief comes last, after the vision reset. to_string writes decimal, so 0x4FFB50
        // appears in the log as 5241680.
        if (c.debrief) expected.push_back("debrief " + std::to_string(0x4FFB50) + " 0");
        EXPECT_EQ(log.lines, expected);
        EXPECT_EQ(tovik::count_teardown_calls(report, "port"), c.debrief ? 7u : 6u);
        EXPECT_EQ(tovik::count_teardown_calls(report, "native"),
                  8u);  // app teardown, two pool slots
        EXPECT_EQ(tovik::count_teardown_calls(report, "network"), 0u);
        EXPECT_GT(report.other_frees, 0u);
        // Offline the network manager reads as null, served by the mirror.
        bool null_manager = false;
        for (const auto& call : report.calls)
            if (call.address == 0x4294C0)
                null_manager =
                    call.kind == "mirror" && call.role == "network manager (null offline)";
        EXPECT_TRUE(null_manager);
    }
}

TEST(PlayLevelTeardown, DispositionTableHoldsEveryKind) {
    const auto& table = tovik::teardown_dispositions();
    EXPECT_EQ(table.size(), 83u);
    std::map<std::string, int> kinds;
    for (const auto& [address, entry] : table) {
        EXPECT_EQ(address, entry.address);
        ++kinds[entry.kind];
    }
    // The counts add up to the table size, 5 + 8 + 54 + 7 + 4 + 5 = 83. The kind native, which
    // reports also use, is not in this table, so a recorded kind need not be the table's.
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"mirror", 5},
                                                 {"network", 8},
                                                 {"pass", 54},
                                                 {"port", 7},
                                                 {"renderer", 4},
                                                 {"vq3", 5}}));
    EXPECT_EQ(&table, &tovik::teardown_dispositions());
}

// A teardown driven call by call over a seeded mirror: the case's calls
// run first, then (when asked) the teardown block, then the report.
struct MirrorRun {
    // Members are initialized in declaration order, so actions and report must stand before host,
    // which is built from them. Tests read report after calling through host, so host writes into
    // this very object; a copied MirrorRun would have a host still tied to the first one's report.
    LevelLoadMemory memory;
    PlayTeardownActions actions;
    PlayTeardownReport report;
    TeardownHost host{actions, report};
    std::vector<std::uint32_t> allocations;

    // ended(0, 1) marks the debrief as handled, so the empty actions are not asked for one. The
    // list that seeding returns is kept for the finishing step.
    MirrorRun() { allocations = tovik::seed_teardown_mirror(memory, ended(0, 1)); }
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args) {
        return host.call(memory, address, args);
    }
    // The order is fixed: the block makes the calls that fill the report, and the finishing step
    // then judges them against the allocations. Frees made earlier through call() land in the same
    // report and are counted too.
    void run_block() {
        tovik::actors::run_teardown_block(host, memory, 0x1D00000, 0x1F00000);
        tovik::finish_play_level_teardown(memory, host, allocations);
    }
};

TEST(PlayLevelTeardown, RendererBalanceCases) {
    struct Case {
        const char* name;
        std::function<void(MirrorRun&)> before;
        std::uint64_t frees;
        std::uint64_t other_frees_added;
        // Balance goes by which blocks are freed, not by totals: the second case has 11
        // allocations and 11 frees and still is not balanced. Frees counted as other ones leave it
        // untouched.
        bool balanced;
    };
    const Case cases[] = {
        {"every block freed once", [](MirrorRun&) {}, 11, 0, true},
        // The slot-word block's pointer names the packet state block: that
        // one is freed twice and the slot words never, with equal counts.
        {"a block freed twice",
         [](MirrorRun& run) {
             run.memory.write(kRenderer + 0x103C, 4, run.memory.read(kRenderer + 0x1058, 4));
         },
         11, 0, false},
        {"a free of another tag",
         [](MirrorRun& run) {
             run.call(0x36B130, {0, 0x0C000000, 0x49A890, 5});
         },
         11, 1, true},
        {"a renderer-tagged free of three arguments",
         [](MirrorRun& run) {
             run.call(0x36B130, {0, 0x0C000000, kRendererTag});
         },
         11, 1, true},
        {"one more renderer free",
         [](MirrorRun& run) {
             // With the tag and a fourth argument this counts as a renderer free, giving 12
             // against 11 allocations. The two cases before it each lack one of these and only
             // raise other_frees.
             run.call(0x36B130, {0, 0x0C000000, kRendererTag, 1});
         },
         12, 0, false},
    };
    // An untouched run shows how many other frees a teardown makes by itself, so each case states
    // only what it adds.
    std::uint64_t baseline_other = 0;
    {
        MirrorRun run;
        run.run_block();
        baseline_other = run.report.other_frees;
    }
    for (const Case& c : cases) {
        MirrorRun run;
        c.before(run);
        run.run_block();
        EXPECT_EQ(run.report.renderer_frees, c.frees) << c.name;
        EXPECT_EQ(run.report.renderer_allocations, 11u) << c.name;
        EXPECT_EQ(run.report.other_frees, baseline_other + c.other_frees_added) << c.name;
        EXPECT_EQ(run.report.renderer_balanced, c.balanced) << c.name;
    }
}

TEST(PlayLevelTeardown, ServiceAnswersAndRefusals) {
    struct Case {
        std::uint32_t address;
        std::vector<std::uint32_t> args;
        std::uint32_t result;
        const char* kind;  // the recorded kind; null when the call fails
        const char* error;
        const char* role = nullptr;  // the recorded role, where the case names it
    };
    const Case cases[] = {
        {0x4294C0, {}, 0, "mirror", nullptr, "network manager (null offline)"},
        {0x3CAA50, {0x4FFB50, 0x4F7578}, 0x0B000006, "mirror", nullptr, "G component lookup"},
        {0x3CAA50, {0x4FFB50, 0x4EA0B0}, 0x0B000003, "mirror", nullptr},
        {0x3CAA50, {0x4FFB50, 0x4F2CC0}, 0x0B000001, "mirror", nullptr},
        // The mirror's own objects, each at its address.
        {0x225CD0, {}, 0x0B000002, "mirror", nullptr, "the objective world"},
        {0x224530, {}, 0x0B000004, "mirror", nullptr, "zone object"},
        {0x3EBA50, {}, 0x0B000005, "mirror", nullptr, "async loader"},
        {0x3CAA50,
         {0x4FFB50, 0x12345678},
         0,
         nullptr,
         "Play level teardown: 003caa50 key 12345678 not in the mirror"},
        {0x3CAB50, {0x4FFB50, 0x0B000003}, 0x0B000010, "mirror", nullptr},
        {0x3E9C20, {}, 0, "pass", nullptr},
        {0x3813A0, {0, 1, 0}, 0, "renderer", nullptr},
        {0x00123456, {}, 0, nullptr, "Play level teardown: no disposition for ZH service 00123456"},
        {0x42B2D0, {}, 0, nullptr, "Play level teardown: missing multiplayer service 0042b2d0"},
    };
    for (const Case& c : cases) {
        // A fresh run for each case means the single recorded call must be the one made here;
        // seeding records none.
        MirrorRun run;
        if (c.error) {
            EXPECT_EQ(error_of([&] { run.call(c.address, c.args); }), c.error);
            continue;
        }
        EXPECT_EQ(run.call(c.address, c.args), c.result) << std::hex << c.address;
        ASSERT_EQ(run.report.calls.size(), 1u);
        EXPECT_EQ(run.report.calls[0].kind, c.kind);
        EXPECT_EQ(run.report.calls[0].args, c.args);
        if (c.role) {
            EXPECT_EQ(run.report.calls[0].role, c.role) << std::hex << c.address;
        }
    }
    // Services with float arguments have their own entry point, and an unknown address there is
    // refused with a text of its own.
    MirrorRun run;
    const std::vector<std::uint32_t> words{0x4FFB50};
    const std::vector<float> floats{1, 2, 3};
    EXPECT_EQ(error_of([&] { run.host.call_with_float_args(run.memory, 0x260990, words, floats); }),
              "Play level teardown: no disposition for ZH float-argument service 00260990");
}

// A LAN level: the network services and the three live level services go
// to the LAN core's side, in the teardown's order.
TEST(PlayLevelTeardown, ALanLevelRunsItsNetworkServicesOnTheCore) {
    std::vector<std::uint32_t> served;
    tovik::LanTeardownService network;
    network.bytes = {1, 0, 0, 0};
    network.call = [&](LevelLoadMemory&, std::uint32_t address, std::span<const std::uint32_t>) {
        served.push_back(address);
        return 0u;
    };
    ActionLog log;
    const PlayTeardownActions actions = log.actions();
    const PlayTeardownReport report =
        tovik::run_play_level_teardown(ended(1, 0), actions, &network);
    // 0x4294C0, answered by the mirror offline, now reaches the network callback, as does
    // 0x42B2D0, which is refused when there is no network. 0x3E9C20 is served on both sides of
    // 0x3C8C70, so the list checks repeats as well as order.
    EXPECT_EQ(served,
              (std::vector<std::uint32_t>{0x42E6D0, 0x3E56F0, 0x42B2D0, 0x4294C0, 0x42B1F0,
                                          0x3FBCD0, 0x4294C0, 0x3E9C20, 0x3C8C70, 0x3E9C20}));
    EXPECT_EQ(report.multiplayer, 0);
    EXPECT_EQ(report.next_state, 0x01);
    EXPECT_TRUE(report.renderer_balanced);
    std::vector<std::string> live;
    // 0x3E9C20 is recorded as pass in the offline cases but as native here, so the kind depends on
    // whether a network service is present and not on the address alone.
    for (const auto& call : report.calls)
        if (call.address == 0x3C8C70 || call.address == 0x3E9C20 || call.address == 0x3FBCD0)
            live.push_back(call.kind + " " + call.role);
    EXPECT_EQ(live,
              (std::vector<std::string>{"network cNetObj_Clear", "native live raw callback flush",
                                        "port live retained pending-message clear",
                                        "native live raw callback flush"}));
}

TEST(PlayLevelTeardown, ALanServiceMustBeComplete) {
    // This service has a callback but keeps its default bytes, and the next has bytes but no
    // callback; either gap gives the same refusal. The actions are empty in both calls, so
    // completeness is checked before the debrief.
    tovik::LanTeardownService offline;
    offline.call = [](LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t>) {
        return 0u;
    };
    EXPECT_EQ(error_of([&] { tovik::run_play_level_teardown(ended(0, 0), {}, &offline); }),
              "Play level teardown: multiplayer network service is incomplete");
    tovik::LanTeardownService no_call;
    no_call.bytes = {1, 0, 0, 0};
    EXPECT_EQ(error_of([&] { tovik::run_play_level_teardown(ended(0, 0), {}, &no_call); }),
              "Play level teardown: multiplayer network service is incomplete");
    // With both parts in place the check moves on: ended(0, 0) needs a debrief and the empty
    // actions have none.
    tovik::LanTeardownService lan = offline;
    lan.bytes = {1, 0, 0, 0};
    EXPECT_EQ(error_of([&] { tovik::run_play_level_teardown(ended(0, 0), {}, &lan); }),
              "Play level teardown: multiplayer debrief service is missing");
}

TEST(PlayLevelTeardown, RefusesALevelNotInTeardown) {
    ActorLevelEndState state = ended(0, 0);
    state.state = 0x13;
    EXPECT_EQ(error_of([&] { tovik::run_play_level_teardown(state, {}); }),
              "Play level teardown: G+50 is not 0x14");
}

TEST(PlayLevelTeardown, ARendererLeftLiveFails) {
    MirrorRun run;
    // A video object that reads live once the teardown has run.
    run.run_block();
    // Zero is what reads as live in this word. run_block() has already finished once without an
    // error, so it is the second finish, after the write, that fails.
    run.memory.write(kRenderer, 4, 0);
    EXPECT_EQ(
        error_of([&] { tovik::finish_play_level_teardown(run.memory, run.host, run.allocations); }),
        "Play level teardown: 0037e320 left the video object live");
}

// A LAN game's level: its state is checked before anything is torn down,
// and a refusal leaves the core in its level.
TEST(LanLevelTeardown, TheLanGameIsCheckedFirst) {
    struct Case {
        bool loaded;
        std::uint8_t multiplayer;
        std::uint8_t keep_game;
        tovik::LanTeardownSession room;
        bool lobby;  // the core is in a lobby (004294c0 answers it)
        std::string error;
    };
    using tovik::LanTeardownSession;
    // Each case breaks one condition and keeps the others valid. An unloaded level and a
    // multiplayer byte of 0 share one text.
    const Case cases[] = {
        {false, 1, 0, LanTeardownSession::exit, false,
         "LAN level teardown requires a loaded multiplayer game"},
        {true, 0, 0, LanTeardownSession::exit, false,
         "LAN level teardown requires a loaded multiplayer game"},
        {true, 1, 1, LanTeardownSession::exit, false,
         "LAN level teardown: G+1c7 keep-game continuation is not hosted"},
        {true, 1, 0, LanTeardownSession::retain, false,
         "LAN level teardown: retained session requires G+1c7"},
        {true, 1, 0, LanTeardownSession::exit, true,
         "LAN level teardown requires a lobby-exit service"},
    };
    for (const Case& c : cases) {
        tovik::lan::test::BuiltCore built;
        built.build();
        tovik::lan::LanNetCore& core = *built.core;
        core.level_network().level_network_ready = c.loaded;
        core.memory.write(0x5721C8, 1, c.multiplayer);
        // A word at 0x572480 and the byte at 0x572488 together put the core in a lobby. The call
        // below passes no lobby-exit service, hence the refusal.
        if (c.lobby) {
            core.memory.write(0x572480, 4, 0x01D31000);
            core.memory.write(0x572488, 1, 1);
        }
        ActorLevelEndState state = ended(1, 1);
        // flag_d carries the keep-game choice: 1 is refused even with exit, and 0 is refused with
        // retain.
        state.flag_d = c.keep_game;
        ActionLog log;
        const PlayTeardownActions actions = log.actions();
        EXPECT_EQ(error_of([&] {
                      tovik::run_lan_play_level_teardown(core, state, actions, c.room);
                  }),
                  c.error);
        EXPECT_TRUE(log.lines.empty());
        EXPECT_EQ(core.level_network().level_network_ready, c.loaded);
    }
}

// Past its checks the teardown runs the network services on the core; one
// the core does not serve ends it with the core's own refusal, the core
// still in its level.
TEST(LanLevelTeardown, ANetworkServiceTheCoreLacksEndsIt) {
    tovik::lan::test::BuiltCore built;
    built.build();
    tovik::lan::LanNetCore& core = *built.core;
    core.level_network().level_network_ready = true;
    core.memory.write(0x5721C8, 1, 1);
    ActionLog log;
    const PlayTeardownActions actions = log.actions();
    const std::string error = error_of([&] {
        tovik::run_lan_play_level_teardown(core, ended(1, 1), actions,
                                           tovik::LanTeardownSession::exit);
    });
    // 0x42e6d0 is the first network address in the LAN order tested above, so the failure comes at
    // the first network call, when the six port services are already done. With the debrief marked
    // as handled, no seventh line is due.
    EXPECT_EQ(error,
              "unhosted(0x0042e6d0): the translated routine cNetObjectMgr_Reset has not landed");
    EXPECT_TRUE(core.level_network().level_network_ready);
    // The port's services ran before the network ones were reached.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"stop vibration", "vibration 0", "tremors",
                                                   "vision 0 1", "flair 0.000000",
                                                   "reset vision"}));
}

}  // namespace play_teardown_test
